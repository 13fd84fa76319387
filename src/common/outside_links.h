#pragma once

// Opening addresses in the system browser. Settings, items and templates are
// outside input, so only http and https addresses are ever handed on.

#include <QString>
#include <functional>

namespace mirelo {

// Receives the address exactly as it was built (only trimmed): encodings the
// client chose, such as "%61" for "a", reach the browser unchanged.
using AddressOpener = std::function<void(const QString &address)>;

// Replaces the opener (tests record what would have been opened). An empty
// function restores the desktop's own opener. Returns the previous opener.
AddressOpener setAddressOpener(AddressOpener opener);

// True when the address is an absolute http or https address with a host.
bool isWebAddress(const QString &address);

// Opens the address when it is a web address; returns whether it was handed on.
bool openAddress(const QString &address);

} // namespace mirelo
