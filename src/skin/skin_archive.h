#pragma once

// SkinArchive: the reader of the password-protected skin archive. It opens the
// archive once, read-only, and hands out single entries. Nothing is kept from
// one read to the next, except the one-time start-up batch below.

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct zip;

namespace mirelo {

class SkinBatch;

class SkinArchive
{
public:
    // Opens the archive with the build's password. Throws Exception with a
    // message naming the file when it is missing or cannot be opened.
    explicit SkinArchive(const QString &archiveFile);
    SkinArchive(const QString &archiveFile, const std::string &password);
    ~SkinArchive();
    SkinArchive(const SkinArchive &) = delete;
    SkinArchive &operator=(const SkinArchive &) = delete;

    QString fileName() const { return m_fileName; }

    // Extracts the entry (no extension added) into the stream at its current
    // position, then rewinds the stream. False on any failure.
    bool readEntry(const QString &name, QBuffer &stream) const;

    // Picture readers: the extension is added (".bmp", ".gif", ".jpg", ".png")
    // and the entry is loaded as that picture kind. False on any failure.
    bool readBitmap(const QString &name, QImage &picture) const;
    bool readGif(const QString &name, QImage &picture) const;
    bool readJpeg(const QString &name, QImage &picture) const;
    bool readPng(const QString &name, QImage &picture) const;
    // The same by full entry name: the kind follows from its extension. False
    // also for an extension that is none of the four.
    bool readPictureEntry(const QString &entry, QImage &picture) const;

    // A picture is decoded only when its header claims at most
    // skinentry::MaxPictureSide a side and skinentry::MaxPicturePixels, and
    // while all the pictures this reader decoded stay within MaxDecodedPixels.
    static bool pictureWithinBounds(const QByteArray &bytes, const char *format);
    // Decodes bytes as a picture of that format only (no other image plugin
    // is asked, nor loaded); false when they are not one.
    static bool decodePicture(const QByteArray &bytes, const char *format, QImage &picture);
    static constexpr qint64 MaxDecodedPixels = 16LL * 1024 * 1024;

    // Raw bytes of an entry; empty and false on failure. Every entry must be
    // encrypted and within skinentry::MaxEntryBytes (skin_entry.h).
    bool readBytes(const QString &entry, QByteArray &bytes) const;

    // Reads the named entries (full names, extensions included) at once,
    // several threads each through its own archive handle, so that the key
    // derivation of each AES entry runs beside the others'. An entry that a
    // single read would refuse is left out, and so is any entry past a total
    // of MaxBatchBytes.
    QHash<QString, QByteArray> readEntries(const QStringList &entries) const;
    static constexpr qint64 MaxBatchBytes = 32 * 1024 * 1024;

    // The start-up batch: the named entries are read in the background, in
    // the order given, on every core, while the caller goes on; the next
    // single read of each name takes its bytes from there (waiting for it if
    // need be), once, and any later read goes to the archive again.
    // dropPrefetched stops the batch and forgets what no read took. Start-up
    // reads AES entries one after another; this lets their key derivations
    // overlap with each other and with the rest of start-up.
    // settled, when given, runs on a reader thread whenever entries of the
    // batch stop being pending; it may only wake its owner (see SkinBatch).
    void prefetchOnce(const QStringList &entries, std::function<void()> settled = {});
    // The same batch started before the archive is opened here (its readers
    // open it on their own, with the build's password), so that the caller
    // can go on with other work first; adoptPrefetched hands it to the
    // reader. When the archive is missing or broken every entry is left to
    // its single read, which reports it as before.
    static std::unique_ptr<SkinBatch> prefetch(const QString &archiveFile, const QStringList &entries);
    void adoptPrefetched(std::unique_ptr<SkinBatch> batch);
    void dropPrefetched();
    // Waits for the batch to be read; the entries it holds that no read took.
    qsizetype prefetchedCount() const;
    // Without waiting: true when the next read of the entry will not wait for
    // the batch (no batch, not in it, or read or given up by it).
    bool isPrefetchSettled(const QString &entry) const;

private:
    bool readPicture(const QString &name, const char *extension, const char *format, QImage &picture) const;

    QString m_fileName;
    std::string m_password;
    zip *m_archive = nullptr;
    mutable std::atomic<qint64> m_decodedPixels{0};
    // Handed over by the reads, which are const: taking an entry from the
    // batch gives what a read of the archive would have given.
    std::unique_ptr<SkinBatch> m_prefetched;
};

} // namespace mirelo
