/*
 * Turns the window's position, size and maximized state into short key=value text and back, and
 * keeps that text in a file. Reading passes the file's bytes to parse, which gathers the values
 * line by line, prefers the plain numbers and falls back on a stored geometry block decoded by
 * hand. Writing checks the target first and then replaces it with the output of format. The
 * functions share no state, and a value out of range counts as absent instead of being clamped.
 * Failures in file access end as an empty result or false, not as an exception.
 */
#include "app/window_place.h"

#include "common/private_files.h"

#include <QList>
#include <QtEndian>

namespace mirelo {

namespace WindowPlaceFile {

namespace {

// The bound holds for both signs, so "-5" passes for a width too; parse turns away sizes that are
// not positive.
std::optional<int> plainNumber(const QByteArray &text, int bound)
{
    // Digits with an optional sign; no spaces inside, no other base.
    const QByteArray trimmed = text.trimmed();
    // Eight characters give at most 99999999, which fits an int with room to spare.
    if (trimmed.isEmpty() || trimmed.size() > 8)
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed.at(i);
        // A minus counts only as the first character, and "+5" is refused. A lone "-" gets through
        // this loop and fails in toInt.
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    if (!ok || value < -bound || value > bound)
        return std::nullopt;
    return value;
}

// The byte text of QSettings' INI escaping (quotes, \x hex, \ octal and the
// C letters); nothing for anything else.
std::optional<QByteArray> unescapeIniBytes(const QByteArray &text)
{
    QByteArray out;
    bool quoted = false;
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (qsizetype i = 0; i < text.size();) {
        const char c = text.at(i);
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (c != '\\') {
            // Outside quotes these would start a comment or separate list entries in an INI value,
            // so the text is not one single value.
            if (!quoted && (c == ';' || c == ','))
                return std::nullopt;
            out.append(c);
            ++i;
            continue;
        }
        if (++i >= text.size())
            return std::nullopt;
        const char e = text.at(i);
        // Stays -1 when no letter escape matched, which sends the character on to the hex and
        // octal branches.
        int code = -1;
        switch (e) {
        case 'a': code = 7; break;
        case 'b': code = 8; break;
        case 'f': code = 12; break;
        case 'n': code = 10; break;
        case 'r': code = 13; break;
        case 't': code = 9; break;
        case 'v': code = 11; break;
        case '"': case '\'': case '?': case '\\': code = uchar(e); break;
        default: break;
        }
        if (code >= 0) {
            ++i;
        } else if (e == 'x') {
            ++i;
            code = 0;
            int digits = 0;
            // Takes up to four digits, which also keeps code small. "\x41" gives 65, while "\x1d9"
            // is read whole as 473 and refused below, not split into a byte and a "9".
            while (i < text.size() && isHex(text.at(i)) && digits < 4) {
                code = code * 16 + QByteArray(1, text.at(i)).toInt(nullptr, 16);
                ++digits;
                ++i;
            }
            if (digits == 0)
                return std::nullopt;
        } else if (e >= '0' && e <= '7') {
            code = 0;
            int digits = 0;
            // At most three digits: "\101" gives 65, while "\777" gives 511 and fails the byte
            // check below.
            while (i < text.size() && text.at(i) >= '0' && text.at(i) <= '7' && digits < 3) {
                code = code * 8 + (text.at(i) - '0');
                ++digits;
                ++i;
            }
        } else {
            return std::nullopt;
        }
        if (code > 255)
            return std::nullopt;
        out.append(char(code));
    }
    if (quoted)
        return std::nullopt;
    return out;
}

// QWidget::saveGeometry's layout (QDataStream, big-endian), versions 2 and 3:
// magic, major, minor, frame rectangle, normal rectangle, screen number,
// maximized, full screen, screen width[, geometry]. A rectangle is left, top,
// right, bottom.
std::optional<WindowPlace> storedGeometry(const QByteArray &bytes)
{
    // 4 magic + 2 + 2 version + 16 + 16 rectangles + 4 screen number + 1 + 1 flags + 4 screen
    // width = 50; the optional last rectangle adds 16. Checking the size first keeps every fixed
    // offset below inside the data.
    constexpr qsizetype Version2Size = 50;
    if (bytes.size() != Version2Size && bytes.size() != Version2Size + 16)
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const auto int32At = [data](qsizetype offset) { return qFromBigEndian<qint32>(data + offset); };
    if (qFromBigEndian<quint32>(data) != 0x1D9D0CB)
        return std::nullopt;
    const quint16 major = qFromBigEndian<quint16>(data + 4);
    if (major != 2 && major != 3)
        return std::nullopt;
    // Held in 64 bits because the stored values are arbitrary: right minus left of two extreme
    // 32-bit numbers would overflow an int before the range check.
    const qint64 frameLeft = int32At(8), frameTop = int32At(12);
    const qint64 normalLeft = int32At(24), normalTop = int32At(28), normalRight = int32At(32),
                 normalBottom = int32At(36);
    // Right and bottom are inclusive, hence the + 1: left 100 and right 899 make a width of 800.
    const qint64 width = normalRight - normalLeft + 1, height = normalBottom - normalTop + 1;
    if (qAbs(frameLeft) > MaxCoordinate || qAbs(frameTop) > MaxCoordinate || width < 1 || width > MaxSide ||
        height < 1 || height > MaxSide)
        return std::nullopt;
    WindowPlace place;
    place.framePosition = QPoint(int(frameLeft), int(frameTop));
    place.size = QSize(int(width), int(height));
    place.maximized = data[44] != 0;
    return place;
}

} // namespace

// Unknown keys are ignored, and a repeated key replaces the earlier value even when the new one is
// bad, which leaves it unset. A line without "=" or with nothing before it rejects the whole text.
std::optional<WindowPlace> parse(const QByteArray &text)
{
    std::optional<int> left, top, width, height, maximized;
    std::optional<WindowPlace> stored;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('[') || line.startsWith(';') || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            return std::nullopt;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "left")
            left = plainNumber(value, MaxCoordinate);
        else if (key == "top")
            top = plainNumber(value, MaxCoordinate);
        else if (key == "width")
            width = plainNumber(value, MaxSide);
        else if (key == "height")
            height = plainNumber(value, MaxSide);
        else if (key == "maximized")
            maximized = plainNumber(value, 1);
        else if (key == "geometry") {
            const std::optional<QByteArray> bytes = unescapeIniBytes(value);
            // The prefix is 11 characters and the closing bracket one more, so the content starts
            // at 11 and is 12 shorter than the whole: 62 bytes leave 50.
            if (bytes && bytes->startsWith("@ByteArray(") && bytes->endsWith(')'))
                stored = storedGeometry(bytes->mid(11, bytes->size() - 12));
        }
    }
    // The plain numbers win over a stored geometry wherever it stands in the text. If one is
    // missing or a size is not positive, the stored one is used, or nothing if there is none. A
    // missing maximized counts as 0.
    if (left && top && width && height && *width > 0 && *height > 0) {
        WindowPlace place;
        place.framePosition = QPoint(*left, *top);
        place.size = QSize(*width, *height);
        place.maximized = maximized.value_or(0) == 1;
        return place;
    }
    return stored;
}

// Checks no ranges; parse does that on the way back, so a place with width 0 is written but not
// read again as a place.
QByteArray format(const WindowPlace &place)
{
    return QByteArrayLiteral("[window]\n") + "left=" + QByteArray::number(place.framePosition.x()) + "\ntop=" +
           QByteArray::number(place.framePosition.y()) + "\nwidth=" + QByteArray::number(place.size.width()) +
           "\nheight=" + QByteArray::number(place.size.height()) + "\nmaximized=" +
           QByteArray(place.maximized ? "1" : "0") + '\n';
}

std::optional<WindowPlace> read(const QString &path) noexcept
{
    if (path.isEmpty())
        return std::nullopt;
    try {
        return parse(PrivateFiles::readFile(path, MaxBytes));
    } catch (...) {
        // A link, a FIFO, another user's file, one too large: the default place.
        return std::nullopt;
    }
}

bool write(const QString &path, const WindowPlace &place) noexcept
{
    if (path.isEmpty())
        return false;
    try {
        // Throws for a refused target, so replaceFile is not reached and the catch turns the
        // refusal into false.
        PrivateFiles::checkFile(path); // missing, or a regular file of the user's own
        PrivateFiles::replaceFile(path, format(place));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace WindowPlaceFile

} // namespace mirelo
