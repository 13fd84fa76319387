#pragma once

namespace mirelo {

// When a part that draws skin pictures reads them: while it is made, or
// later, handed over by whoever owns the skin as they are read. The window
// reads every picture its first paint does not show after that paint.
enum class SkinReading { AtCreation, Later };

} // namespace mirelo
