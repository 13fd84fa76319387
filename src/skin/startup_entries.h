#pragma once

// The skin entries that the client's start-up reads: the packaged settings,
// the credit icons, the pictures of the window, its picture buttons and the
// two list views. Reading them in one batch lets their key derivations run
// side by side; a name missing here is only read on its own, a little later.

#include <QStringList>

namespace skinnames {

// Full entry names, extensions included, in the order start-up reads them.
QStringList startupEntries();

} // namespace skinnames
