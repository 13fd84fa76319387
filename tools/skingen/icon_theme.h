#pragma once

// The application icon as a freedesktop hicolor theme tree: a scalable SVG
// and PNGs from 16 to 256 pixels, all from the one drawing the window uses.

#include <QString>

namespace mirelo {

namespace skingen {

// Writes ROOT/scalable/apps/NAME.svg and ROOT/SxS/apps/NAME.png.
bool writeIconTheme(const QString &root, const QString &name, QString *error);

} // namespace skingen

} // namespace mirelo
