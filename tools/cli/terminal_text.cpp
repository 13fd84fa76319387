/*
 * Replaces control characters one UTF-16 unit at a time, so the text keeps its length.
 */
#include "terminal_text.h"

namespace mirelo {

namespace {

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

} // namespace

QString terminalCell(QString text)
{
    for (QChar &c : text) {
        // Tested before isControl, which matches these three as well and would make them U+FFFD.
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (isControl(c.unicode()))
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

QString terminalLine(const QString &text) { return terminalCell(text); }

} // namespace mirelo
