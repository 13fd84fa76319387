#pragma once

// The main window's place between runs, kept in window.ini beside the local
// config.ini. The file is the user's alone and read like config.ini: never
// through a link, a regular file of the user's own of at most MaxBytes, 0600,
// replaced whole. It holds plain numbers only; nothing in it is handed to a
// deserialiser, so a planted file can at worst put the window elsewhere.

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

namespace mirelo {

struct WindowPlace
{
    QPoint framePosition; // the frame's top-left corner, as move() takes it
    QSize size;           // the window's own size without the frame, as resize() takes it
    bool maximized = false;
};

namespace WindowPlaceFile {

constexpr qint64 MaxBytes = 4096;
// Wider than any desktop; a number past these is not a place.
constexpr int MaxCoordinate = 100000;
constexpr int MaxSide = 20000;

// The place in the file's text; nothing for text that is not a place.
// Reads the plain numbers this client writes, and the geometry an earlier
// version stored through QSettings (its numbers read by hand).
std::optional<WindowPlace> parse(const QByteArray &text);
QByteArray format(const WindowPlace &place);

// Nothing when the file is missing, refused or not a place; never throws.
std::optional<WindowPlace> read(const QString &path) noexcept;
// Replaces the file, unless its name holds something else than a regular
// file of the user's own (a link, a FIFO, another user's file), which stays
// as it is. False when nothing was written.
bool write(const QString &path, const WindowPlace &place) noexcept;

} // namespace WindowPlaceFile

} // namespace mirelo
