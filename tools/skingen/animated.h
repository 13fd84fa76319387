#pragma once

// The loading animation and the seller credit icons, both written as GIF.

#include "gif_writer.h"

namespace mirelo {

namespace skingen {

// Frames of the 197 x 47 loading picture: a turning spinner and a sliding
// bar beside "正在加载…".
QList<GifFrame> loadingFrames();

// Credit icon of level 1..20: 1-5 red hearts, 6-10 blue diamonds, 11-15 blue
// crowns, 16-20 golden crowns; 16 pixels high, 16 pixels per symbol.
QImage creditIcon(int level);

} // namespace skingen

} // namespace mirelo
