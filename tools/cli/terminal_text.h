#pragma once

// Text from the gateway, the favourites file or a skin reaches a terminal
// through this tool: control characters in it would be read as terminal
// commands (window title, clipboard writes, hidden text), so none is printed.

#include <QString>

namespace mirelo {

// Every C0 and C1 control character and DEL becomes U+FFFD; a tab or line end
// becomes a space, so that a value keeps its place in the table.
QString terminalCell(QString text);

// The same for a whole line of our own making (a message, an address).
QString terminalLine(const QString &text);

} // namespace mirelo
