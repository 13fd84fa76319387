/*
 * Builds an encrypted zip whose main entry is a compressed stream assembled from two small
 * prepared pieces, with ordinary entries beside it. writeZipBomb prepares the pieces, the checksum
 * and the stated size, then hands them to libzip through a callback source. libzip pulls the bytes
 * when the archive is closed, so the source object and the other entries' bytes must live until
 * then.
 */
#include "zip_bomb.h"

#include <QFile>
#include <cstring>
#include <zip.h>
#include <zlib.h>

namespace mirelo {

namespace testsupport {

namespace {

constexpr qint64 MiB = 1024 * 1024;

// One MiB of zeros as deflate blocks that stand alone: a full flush leaves
// no reference into earlier output, so the blocks can follow themselves.
QByteArray deflatedMiB(bool last)
{
    z_stream stream{};
    // Negative window bits give a raw deflate stream with no zlib header or trailer, which is the
    // form a zip entry holds.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray zeros(MiB, '\0');
    // The whole MiB goes through one deflate call, so the buffer needs room for the worst case and
    // the flush marker.
    QByteArray out(int(deflateBound(&stream, MiB)) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(zeros.data());
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    // A full flush ends on a byte boundary without the final-block bit, so a decoder reads on into
    // the next copy; Z_FINISH sets that bit and ends the stream.
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool ok = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return ok ? out : QByteArray();
}

// The stream as a libzip source that states it is already deflated, so that
// libzip only encrypts it.
struct DeflatedSource
{
    QByteArray block;    // one MiB, not final
    QByteArray lastMiB;  // the final MiB
    qint64 blocks = 0;   // of block, before lastMiB
    qint64 declared = 0; // inflated size stated
    zip_uint32_t crc = 0;
    qint64 position = 0; // in the compressed stream

    qint64 compressedSize() const { return blocks * block.size() + lastMiB.size(); }

    zip_int64_t read(char *data, zip_uint64_t length)
    {
        zip_uint64_t done = 0;
        while (done < length && position < compressedSize()) {
            // With blocks = 2, a block of 1000 bytes and a lastMiB of 990, position 1500 reads
            // from offset 500 of block, and position 2000 starts lastMiB at offset 0. Each pass
            // stops at the end of one copy, and a read after all 2990 bytes returns 0.
            const qint64 inBlocks = blocks * block.size();
            const QByteArray &from = position < inBlocks ? block : lastMiB;
            const qint64 offset = position < inBlocks ? position % block.size() : position - inBlocks;
            const qint64 n = std::min<qint64>(from.size() - offset, qint64(length - done));
            std::memcpy(data + done, from.constData() + offset, size_t(n));
            done += zip_uint64_t(n);
            position += n;
        }
        return zip_int64_t(done);
    }

    static zip_int64_t callback(void *user, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *self = static_cast<DeflatedSource *>(user);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            self->position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return self->read(static_cast<char *>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            stat->size = zip_uint64_t(self->declared);
            stat->comp_size = zip_uint64_t(self->compressedSize());
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->encryption_method = ZIP_EM_NONE;
            stat->crc = self->crc;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD |
                           ZIP_STAT_CRC;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(nullptr, data, length);
        // The object lives on writeZipBomb's stack, so there is nothing to release.
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
        }
    }
};

zip_uint32_t crcOfZeros(qint64 bytes)
{
    const QByteArray zeros(MiB, '\0');
    const uLong one = crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    uLong crc = 0;
    // Combining replaces a pass over the full size: 3 MiB takes one crc32 call and two combines. A
    // remainder below one MiB is dropped, so bytes must be a multiple of MiB.
    for (qint64 i = 0; i < bytes / MiB; ++i)
        crc = i == 0 ? one : crc32_combine(crc, one, MiB);
    return zip_uint32_t(crc);
}

} // namespace

QString writeZipBomb(const QString &path, const ZipBomb &bomb, const std::string &password,
                     const std::map<QString, QByteArray> &otherEntries)
{
    if (bomb.inflatedMiB < 1)
        return QStringLiteral("a bomb inflates to at least 1 MiB");
    DeflatedSource source;
    source.block = deflatedMiB(false);
    source.lastMiB = deflatedMiB(true);
    if (source.block.isEmpty() || source.lastMiB.isEmpty())
        return QStringLiteral("zlib could not deflate");
    // lastMiB supplies one MiB itself: 1024 MiB is 1023 copies of block plus lastMiB, and 1 MiB is
    // lastMiB alone.
    source.blocks = bomb.inflatedMiB - 1;
    source.declared = bomb.declaredBytes >= 0 ? bomb.declaredBytes : bomb.inflatedMiB * MiB;
    source.crc = crcOfZeros(bomb.inflatedMiB * MiB);

    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return QStringLiteral("zip_open failed: %1").arg(error);
    auto fail = [&] {
        // The text belongs to the archive, so it is copied before zip_discard frees it.
        const QString message = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return message;
    };
    auto encrypt = [&](zip_int64_t index) {
        return index >= 0 &&
               zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, password.c_str()) == 0;
    };
    zip_source_t *bombSource = zip_source_function(archive, &DeflatedSource::callback, &source);
    const zip_int64_t bombIndex =
        bombSource ? zip_file_add(archive, bomb.entry.toUtf8().constData(), bombSource, ZIP_FL_ENC_UTF_8) : -1;
    // zip_file_add takes over the source only when it succeeds; after a failure it is still ours
    // to free. The negative index then makes encrypt return false, so this failure leaves through
    // the same return.
    if (bombIndex < 0)
        zip_source_free(bombSource);
    if (!encrypt(bombIndex))
        return fail();
    for (const auto &[name, bytes] : otherEntries) {
        zip_source_t *entry = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = entry ? zip_file_add(archive, name.toUtf8().constData(), entry, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0)
            zip_source_free(entry);
        if (!encrypt(index))
            return fail();
    }
    // A failed close leaves the archive open, so fail can still read its error and discard it.
    if (zip_close(archive) != 0)
        return fail();
    return {};
}

} // namespace testsupport

} // namespace mirelo
