/*
 * Checks the key derivation against known vectors, then decrypts entries written by libzip, so
 * that two independent implementations have to agree. SetUp writes 18 entries, one for each mix of
 * three key lengths, deflate or store, and three contents, then reopens the archive to fetch their
 * bytes still encrypted. The tests feed those bytes to winzipaes::decrypt(), and the first also
 * reads the archive through skinentry::read(). The vectors names and entries run in parallel, and
 * their index is also the entry's index in the archive.
 */
#include "skin/skin_entry.h"
#include "skin/winzip_aes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace mirelo {

namespace {

const std::string Password = "s3cret-skin";

TEST(WinZipAes, DerivesTheKeysOfTheStandardVectors)
{
    // RFC 6070's PBKDF2-HMAC-SHA1 vectors, and one with a password longer
    // than a SHA-1 block, which is hashed first.
    struct Case
    {
        QByteArray password, salt;
        int rounds, length;
        const char *hex;
    };
    // SHA-1 gives 20 bytes a block, so length 25 needs a second block cut to 5 bytes, and 16 cuts
    // the first one short. The last case passes explicit lengths because a plain literal would end
    // at the zero byte, leaving "pass" and "sa".
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case &c : cases) {
        const QByteArray key = winzipaes::deriveKey(c.password, c.salt, c.rounds, c.length);
        ASSERT_EQ(key.size(), c.length);
        EXPECT_EQ(key.toHex(), QByteArray(c.hex)) << c.password.constData() << " " << c.rounds;
    }
    // A password longer than a block is the same as its SHA-1 digest.
    const QByteArray longPassword(80, 'k');
    // The block is 64 bytes, so the 80-byte password is over it. A length of 40 compares two full
    // output blocks.
    EXPECT_EQ(winzipaes::deriveKey(longPassword, "salt", 3, 40),
              winzipaes::deriveKey(QCryptographicHash::hash(longPassword, QCryptographicHash::Sha1), "salt", 3, 40));
}

// An archive of one entry per case, written by libzip.
struct StoredEntry
{
    QByteArray plain;
    QByteArray stored; // as in the archive: salt, check value, data, code
    // 128, 192 or 256. The salt takes keyBits / 16 bytes: 8, 12 or 16.
    int keyBits;
    bool deflated;
};

class WinZipAesEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("skin.zip"));
        QByteArray text;
        for (int i = 0; i < 2000; ++i)
            text += "line " + QByteArray::number(i) + " of a settings text\n";
        // Random bytes that deflate cannot shrink, in contrast to the repetitive text above. The
        // fixed seed gives the same bytes on every run.
        QByteArray noise(70000, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char &c : noise)
            c = char(generator.bounded(256));
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        int n = 0;
        for (const int method : {ZIP_EM_AES_128, ZIP_EM_AES_192, ZIP_EM_AES_256}) {
            for (const bool deflate : {true, false}) {
                for (const QByteArray *plain : std::initializer_list<const QByteArray *>{&text, &noise, &empty}) {
                    const QByteArray name = "entry" + QByteArray::number(n++);
                    // The final 0 leaves ownership with the caller. libzip reads the buffers only
                    // in zip_close(), so text, noise and empty must stay alive and unchanged until
                    // then.
                    zip_source_t *source = zip_source_buffer(archive, plain->constData(), zip_uint64_t(plain->size()), 0);
                    const zip_int64_t index = zip_file_add(archive, name.constData(), source, 0);
                    ASSERT_GE(index, 0);
                    ASSERT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0), 0);
                    ASSERT_EQ(zip_file_set_encryption(archive, zip_uint64_t(index), zip_uint16_t(method), Password.c_str()), 0);
                    names.push_back(QString::fromLatin1(name));
                    entries.push_back({*plain, {}, method == ZIP_EM_AES_128 ? 128 : method == ZIP_EM_AES_192 ? 192 : 256, deflate});
                }
            }
        }
        // Compression, encryption and writing happen here; before this call there are no stored
        // bytes to read back.
        ASSERT_EQ(zip_close(archive), 0);
        // The stored bytes, as libzip reads them without decrypting.
        archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        ASSERT_NE(archive, nullptr);
        for (size_t i = 0; i < entries.size(); ++i) {
            zip_stat_t stat;
            ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
            // ZIP_FL_ENCRYPTED returns the data as it lies in the archive, so no password is
            // needed and comp_size covers the salt, check value and code too.
            zip_file_t *file = zip_fopen_index(archive, i, ZIP_FL_ENCRYPTED);
            ASSERT_NE(file, nullptr);
            QByteArray stored(qsizetype(stat.comp_size), Qt::Uninitialized);
            ASSERT_EQ(zip_fread(file, stored.data(), stat.comp_size), zip_int64_t(stat.comp_size));
            zip_fclose(file);
            entries[i].stored = stored;
        }
        zip_close(archive);
    }

    QTemporaryDir dir;
    QString path;
    const QByteArray empty;
    std::vector<QString> names;
    std::vector<StoredEntry> entries;
};

TEST_F(WinZipAesEntries, ReadsWhatLibzipWroteForEveryKeyLengthAndMethod)
{
    QString error;
    zip *archive = skinentry::openArchive(path, Password, &error);
    ASSERT_NE(archive, nullptr) << error.toStdString();
    for (size_t i = 0; i < entries.size(); ++i) {
        QByteArray bytes;
        EXPECT_TRUE(skinentry::read(archive, Password, names[i], bytes)) << names[i].toStdString();
        EXPECT_EQ(bytes, entries[i].plain) << names[i].toStdString();
        // Stored entries decrypt to their text; the check value and the
        // authentication code are what decrypt() takes off.
        QByteArray compressed;
        ASSERT_TRUE(winzipaes::decrypt(entries[i].stored, entries[i].keyBits, QByteArray::fromStdString(Password), &compressed));
        // With AES-256 the overhead is 16 + 2 + 10 = 28 bytes, so the stored 70000-byte noise
        // takes 70028. With AES-128 it is 8 + 2 + 10 = 20.
        EXPECT_EQ(compressed.size(), entries[i].stored.size() - entries[i].keyBits / 16 - 2 - 10);
        // decrypt() does not inflate, so a deflated entry comes out still compressed. Its text is
        // compared through skinentry::read() above.
        if (!entries[i].deflated) {
            EXPECT_EQ(compressed, entries[i].plain);
        }
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
}

TEST_F(WinZipAesEntries, RefusesAWrongPasswordAndAnyChangedByte)
{
    for (const StoredEntry &entry : entries) {
        // A stored empty entry has no data byte for the third position below to change.
        if (entry.plain.isEmpty())
            continue;
        // Filled beforehand to show that a failed decrypt() clears the output and does not just
        // leave it alone.
        QByteArray compressed("left over");
        // A two-byte check value lets about one wrong password in 65536 through, so the
        // authentication code has to refuse those.
        EXPECT_FALSE(winzipaes::decrypt(entry.stored, entry.keyBits, "another password", &compressed));
        EXPECT_TRUE(compressed.isEmpty());
        const qsizetype saltBytes = entry.keyBits / 16;
        // A byte of the salt, of the check value, of the data, of the code.
        for (const qsizetype at : {qsizetype(0), saltBytes, saltBytes + 2 + entry.stored.size() / 3, entry.stored.size() - 1}) {
            QByteArray changed = entry.stored;
            // Flipping one bit guarantees that the byte really differs, whatever it was.
            changed[at] = char(changed[at] ^ 0x20);
            EXPECT_FALSE(winzipaes::decrypt(changed, entry.keyBits, QByteArray::fromStdString(Password), &compressed))
                << "byte " << at << " of " << entry.stored.size();
        }
        // Nine bytes after the salt and check value are one too few for the 10-byte code, even
        // with no data at all.
        EXPECT_FALSE(winzipaes::decrypt(entry.stored.first(saltBytes + 2 + 9), entry.keyBits,
                                        QByteArray::fromStdString(Password), &compressed));
        // The bytes and password are right, so only the key length, which AES does not have, can
        // cause the refusal.
        EXPECT_FALSE(winzipaes::decrypt(entry.stored, 64, QByteArray::fromStdString(Password), &compressed));
    }
}

} // namespace

} // namespace mirelo
