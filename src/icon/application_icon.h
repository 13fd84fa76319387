#pragma once

#include <QIcon>

class QPainter;

namespace mirelo {

// The application's icon: a shopping bag. One drawing serves the window, the
// tray and the icon theme files that the skin generator writes at build time.
namespace ApplicationIcon {

// Paints the icon into the square (0, 0, size, size) of painter's device.
void paint(QPainter *painter, qreal size);

// The icon at the sizes a desktop asks for.
QIcon icon();

} // namespace ApplicationIcon

} // namespace mirelo
