#pragma once

// The two lines of an item's title in the item list.

#include <QChar>
#include <QString>
#include <functional>
#include <utility>

namespace mirelo {

// Splits title into a first line that fits maxWidth and a second line that
// ends with the character crossing maxWidth (or the rest, when it fits), by
// the widths of single characters; charWidth gives a character's width in
// pixels. A surrogate pair is never cut in two.
std::pair<QString, QString> splitTitle(const QString &title, int maxWidth, const std::function<int(QChar)> &charWidth);

} // namespace mirelo
