/*
 * Starts mirelo-pack for the tests, catching its exit code and both output streams, and offers
 * helpers to prepare files and look into the archives it writes.
 */
#include "pack_fixture.h"

#include "skin/skin_archive.h"
#include "test_support.h"

#include <QBuffer>
#include <QFile>
#include <zip.h>

namespace mirelo {

namespace packtest {

PackRun runPack(const QStringList &arguments)
{
    PackRun run;
    run.exitCode = testsupport::runProgram(testsupport::packBin(), arguments, &run.out, &run.err);
    return run;
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<EntryInfo> listEntries(const QString &archive)
{
    QList<EntryInfo> list;
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    // An archive that can't be opened gives an empty list, so callers should check the entries
    // they expect.
    if (!zip)
        return list;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0)
            continue;
        // libzip marks in valid which fields it filled, so the encryption method counts only with
        // its flag set.
        list.append({QString::fromUtf8(st.name),
                     (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_AES_256});
    }
    zip_discard(zip);
    return list;
}

QByteArray readConfig(const QString &archive)
{
    SkinArchive zip(archive);
    QBuffer stream;
    if (!zip.readEntry(QStringLiteral("config.ini"), stream))
        return {};
    return stream.data();
}

} // namespace packtest

} // namespace mirelo
