#pragma once

// The default skin's links to the demo sandbox (channels, help, similar
// items) name the sandbox's gateway origin. When app-dir moves the gateway
// to a sandbox on another port, they move with it.

#include "ini_text.h"

#include <QByteArray>

namespace mirelo {

// When the settings' Gateway and newGateway are both the sandbox's loopback
// address (http://127.0.0.1:PORT/router/rest), every other value that begins
// with the old origin plus "/" begins with the new one instead; protected
// values are decrypted, moved and protected again. Gateway itself is left to
// the caller.
void moveDemoLinks(IniEntries &settings, const QByteArray &newGateway);

} // namespace mirelo
