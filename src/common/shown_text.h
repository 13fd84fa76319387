#pragma once

// Text from outside (a gateway's answer, a file, a database) as the window
// shows it in a notice or a message box. Shown as plain text it cannot carry
// markup, but it can still turn itself around (bidirectional controls),
// push what follows it out of view (thousands of blank lines) or make every
// paint slow (long runs of combining marks). What is kept reads the same.

#include <QString>

namespace mirelo {

namespace ShownText {

// A combining mark after this many in a row is dropped (a real script needs
// at most a few on one letter).
constexpr int MaxMarksInARow = 4;
// Lines kept, one blank line at most between two others.
constexpr int MaxLines = 12;
// Characters kept; the text then ends with "…".
constexpr int MaxCharacters = 600;

// Bidirectional embeddings, overrides, isolates and marks removed; other
// control characters but line ends removed too (a tab becomes a space);
// line ends made "\n", runs of blank lines cut to one, leading and trailing
// blank lines dropped; runs of combining marks cut; the text bounded.
QString fit(const QString &text);

} // namespace ShownText

} // namespace mirelo
