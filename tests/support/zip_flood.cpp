/*
 * Lays out a zip archive in memory by hand, then writes it to disk. One loop builds two buffers
 * side by side, the local headers and the central directory, and the end records then state where
 * the directory starts and how large it is. Offsets count from the start of the file, so the
 * buffers must be written in that order.
 */
#include "zip_flood.h"

#include <QByteArray>
#include <QFile>

namespace mirelo {

namespace testsupport {

namespace {

// Appends the low bytes of value in little-endian order, as zip fields are stored: 0x1234 in 2
// bytes becomes 34 12.
void put(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

bool writeEmptyEntries(const QString &path, qint64 count)
{
    QByteArray locals, directory;
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray name = "e" + QByteArray::number(i);
        // Taken before the header is appended, since the directory record must point at the
        // header's first byte: e0 takes 30 + 2 bytes, so e1 starts at 32.
        const quint64 offset = quint64(locals.size());
        locals.append("PK\x03\x04", 4);
        put(locals, 10, 2); // version needed
        put(locals, 0, 2);  // flags
        put(locals, 0, 2);  // stored
        put(locals, 0, 4);  // time, date
        put(locals, 0, 4);  // crc
        put(locals, 0, 4);  // compressed size
        put(locals, 0, 4);  // size
        put(locals, quint64(name.size()), 2);
        put(locals, 0, 2);
        locals.append(name);

        directory.append("PK\x01\x02", 4);
        put(directory, 20, 2); // made by
        put(directory, 10, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, 0, 4);
        put(directory, 0, 4);
        put(directory, 0, 4);
        put(directory, quint64(name.size()), 2);
        put(directory, 0, 2); // extra
        put(directory, 0, 2); // comment
        put(directory, 0, 2); // disk
        put(directory, 0, 2); // internal attributes
        put(directory, 0, 4); // external attributes
        put(directory, offset, 4);
        directory.append(name);
    }
    QByteArray end;
    const quint64 directoryOffset = quint64(locals.size());
    // 65,535 is itself the marker for a count kept in the ZIP64 record, so that count already
    // needs one.
    const bool zip64 = count > 0xfffe;
    if (zip64) {
        const quint64 recordOffset = directoryOffset + quint64(directory.size());
        end.append("PK\x06\x06", 4);
        // The record's length after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put(end, 44, 8);
        put(end, 45, 2);
        put(end, 45, 2);
        put(end, 0, 4);
        put(end, 0, 4);
        put(end, quint64(count), 8);
        put(end, quint64(count), 8);
        put(end, quint64(directory.size()), 8);
        put(end, directoryOffset, 8);
        end.append("PK\x06\x07", 4);
        put(end, 0, 4);
        put(end, recordOffset, 8);
        put(end, 1, 4);
    }
    end.append("PK\x05\x06", 4);
    put(end, 0, 2);
    put(end, 0, 2);
    put(end, zip64 ? 0xffff : quint64(count), 2);
    put(end, zip64 ? 0xffff : quint64(count), 2);
    put(end, quint64(directory.size()), 4);
    put(end, directoryOffset, 4);
    put(end, 0, 2);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(locals) == locals.size() &&
           file.write(directory) == directory.size() && file.write(end) == end.size();
}

} // namespace testsupport

} // namespace mirelo
