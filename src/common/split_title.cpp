#include "common/split_title.h"

namespace mirelo {

std::pair<QString, QString> splitTitle(const QString &title, int maxWidth, const std::function<int(QChar)> &charWidth)
{
    // Steps over whole characters, so a surrogate pair is never cut in two;
    // its width is the sum of its halves' widths.
    auto characterEnd = [](const QString &text, qsizetype at) {
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            return at + 2;
        return at + 1;
    };
    auto widthOf = [&](const QString &text, qsizetype from, qsizetype to) {
        int width = 0;
        for (qsizetype k = from; k < to; ++k)
            width += charWidth(text.at(k));
        return width;
    };

    qsizetype breakAt = -1;
    int sum = 0;
    for (qsizetype i = 0; i < title.size();) {
        const qsizetype next = characterEnd(title, i);
        sum += widthOf(title, i, next);
        if (sum > maxWidth) {
            breakAt = i;
            break;
        }
        i = next;
    }
    if (breakAt < 0)
        return {title, QString()};

    const QString line1 = title.left(breakAt);
    const QString rest = title.mid(breakAt);
    sum = 0;
    for (qsizetype j = 0; j < rest.size();) {
        const qsizetype next = characterEnd(rest, j);
        sum += widthOf(rest, j, next);
        if (sum > maxWidth)
            return {line1, rest.left(next)}; // line 2 ends with the crossing character
        j = next;
    }
    return {line1, rest};
}

} // namespace mirelo
