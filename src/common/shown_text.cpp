/*
 * Turns a text into a bounded block of lines for display. fit unifies the line ends, passes each
 * line through cleanLine and collects the results until one more would exceed MaxLines; the joined
 * text is then held to MaxCharacters. Either cut adds one ellipsis, which comes on top of that
 * limit.
 */
#include "common/shown_text.h"

#include <QStringList>

namespace mirelo {

namespace ShownText {

namespace {

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// One line without its controls and with its runs of marks cut.
QString cleanLine(QStringView line)
{
    QString out;
    out.reserve(line.size());
    int marks = 0;
    for (const char32_t c : line.toUcs4()) {
        if (c == '\t') {
            out += QLatin1Char(' ');
            marks = 0;
            continue;
        }
        // Skipping here leaves marks as it is, so a control placed between combining marks does
        // not start a new run.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || isBidiControl(c) || c == 0xFFFE || c == 0xFFFF ||
            c == 0x2028 || c == 0x2029)
            continue;
        if (isMark(c)) {
            if (++marks > MaxMarksInARow)
                continue;
        } else {
            marks = 0;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

QString fit(const QString &text)
{
    QString unified = text;
    // Pairs go first: replacing single CRs before them would turn a CRLF into two line ends, and
    // so add a blank line.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    bool blankBefore = false;
    bool cut = false;
    for (QStringView raw : QStringView(unified).split(QLatin1Char('\n'))) {
        const QString line = cleanLine(raw);
        if (line.trimmed().isEmpty()) {
            blankBefore = !lines.isEmpty();
            continue;
        }
        // A pending blank line needs a place too: with 11 lines kept, a blank and the next line
        // would make 13, so neither is added.
        if (lines.size() + (blankBefore ? 2 : 1) > MaxLines) {
            cut = true;
            break;
        }
        if (blankBefore)
            lines.append(QString());
        blankBefore = false;
        lines.append(line);
    }
    QString shown = lines.join(QLatin1Char('\n'));
    if (shown.size() > MaxCharacters) {
        qsizetype end = MaxCharacters;
        if (shown.at(end - 1).isHighSurrogate())
            --end; // never half a character
        shown.truncate(end);
        cut = true;
    }
    if (cut)
        shown += QChar(0x2026);
    return shown;
}

} // namespace ShownText

} // namespace mirelo
