#pragma once

// The skin entries that the client reads before its window's first paint:
// the packaged settings and the pictures that paint shows (the bars, the
// normal pictures of the picture buttons, the loading picture). Reading them
// in one batch lets their key derivations run side by side. Every other
// picture (hover and pressed pictures, the lists' pictures, the credit icons)
// is read after the first paint, in the background.

#include <QStringList>

namespace mirelo {

namespace skinnames {

// Full entry names, extensions included, in the order start-up reads them.
QStringList firstPaintEntries();

} // namespace skinnames

} // namespace mirelo
