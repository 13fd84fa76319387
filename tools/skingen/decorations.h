#pragma once

// Backgrounds, headers, the placeholder picture and the category marker.

#include <QImage>

namespace mirelo {

namespace skingen {

QImage toolbarBackground();     // 900 x 66, wordmark at the right
QImage sortBarBackground();     // 700 x 25
QImage selectedRowBackground(); // 16 x 84, stretched over a whole row
QImage categoryHeader();        // 203 x 24
QImage picturePlaceholder();    // 80 x 80
QImage categoryMarker();        // 7 x 9, with alpha

} // namespace skingen

} // namespace mirelo
