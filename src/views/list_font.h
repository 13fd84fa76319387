#pragma once

// The font of the item list and the category tree. The rows are laid out in
// pixels, so the font is given in pixels and without hinting, which keeps the
// character widths the same whatever the user's font settings are.

#include <QFont>
#include <QString>

namespace mirelo {

// The Song-style face used for all list texts.
QString listFontFamily();

// 12 px is the 9 pt text of the rows, 20 px the 15 pt bold price and volume.
constexpr int ListTextPixels = 12;
constexpr int ListLargePixels = 20;

QFont listFont(int pixelSize = ListTextPixels, bool bold = false);

} // namespace mirelo
