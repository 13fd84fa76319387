// Batch reads of the skin archive on several threads, and the one-time
// start-up batch that single reads take their bytes from.

#include "skin/skin_archive.h"
#include "skin/skin_prefetch_scope.h"

#include "skin/startup_entries.h"
#include "test_support.h"
#include "zip_fixture.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <zip.h>

namespace mirelo {

using namespace skintest;

namespace {

const std::string Password = "Test.Password#12345";

// Forty pictures that differ from each other, and the settings.
std::map<QString, QByteArray> manyEntries()
{
    std::map<QString, QByteArray> entries{{"config.ini", "[config]\nCaption=Batch\n"}};
    for (int n = 0; n < 40; ++n) {
        QImage image(3 + n % 5, 2 + n % 3, QImage::Format_RGB32);
        image.fill(qRgb(n * 6, 255 - n * 6, n));
        entries[QStringLiteral("p%1.bmp").arg(n)] = encodeImage(image, "BMP");
    }
    return entries;
}

class BatchRead : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (!zip_encryption_method_supported(zip_uint16_t(GetParam()), 1))
            GTEST_SKIP() << "libzip cannot write this encryption method";
        m_path = m_dir.filePath("skin.isn");
        ASSERT_EQ(writeArchive(m_path, manyEntries(), GetParam(), Password), QString());
    }

    QStringList allNames() const
    {
        QStringList names;
        for (const auto &entry : manyEntries())
            names << entry.first;
        return names;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_P(BatchRead, GivesWhatSingleReadsGiveAndLeavesOutWhatTheyRefuse)
{
    SkinArchive zip(m_path, Password);
    const QStringList names = allNames() + QStringList{"missing.bmp", "P0.bmp", ""};
    const QHash<QString, QByteArray> batch = zip.readEntries(names);
    EXPECT_EQ(batch.size(), qsizetype(manyEntries().size()));
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QByteArray single;
        const bool read = zip.readBytes(name, single);
        EXPECT_EQ(batch.contains(name), read);
        EXPECT_EQ(batch.value(name), single);
    }
    EXPECT_TRUE(zip.readEntries({}).isEmpty());
    // A name asked twice is read like any other.
    EXPECT_EQ(zip.readEntries({"p3.bmp", "p3.bmp"}).value("p3.bmp"), manyEntries().at("p3.bmp"));

    SkinArchive wrong(m_path, "Wrong.Password#1234");
    EXPECT_TRUE(wrong.readEntries(names).isEmpty());
}

TEST_P(BatchRead, SingleReadsServeWhenTheBatchCannotOpenTheArchive)
{
    // The archive's name is gone once the reader has it open: the batch's
    // threads cannot open their own handles, and every read goes through the
    // reader's own handle as it would without a batch.
    SkinArchive zip(m_path, Password);
    ASSERT_TRUE(QFile::remove(m_path));
    zip.prefetchOnce(allNames());
    EXPECT_EQ(zip.prefetchedCount(), 0);
    EXPECT_TRUE(zip.readEntries(allNames()).isEmpty());
    for (const auto &[name, bytes] : manyEntries()) {
        QByteArray read;
        EXPECT_TRUE(zip.readBytes(name, read)) << name.toStdString();
        EXPECT_EQ(read, bytes) << name.toStdString();
    }
}

TEST_P(BatchRead, EachPrefetchedEntryServesOneReadThenTheArchiveServesAgain)
{
    SkinArchive zip(m_path, Password);
    zip.prefetchOnce({"p1.bmp", "p2.bmp", "config.ini", "missing.bmp"});
    EXPECT_EQ(zip.prefetchedCount(), 3);

    QImage direct;
    {
        SkinArchive other(m_path, Password);
        ASSERT_TRUE(other.readBitmap("p1", direct));
    }
    QImage picture;
    ASSERT_TRUE(zip.readBitmap("p1", picture));
    EXPECT_EQ(picture, direct);
    EXPECT_EQ(zip.prefetchedCount(), 2);
    // Taken: the next read goes to the archive and gives the same.
    QImage again;
    ASSERT_TRUE(zip.readBitmap("p1", again));
    EXPECT_EQ(again, direct);
    EXPECT_EQ(zip.prefetchedCount(), 2);

    // A read under another reader's extension does not take the entry.
    EXPECT_FALSE(zip.readGif("p2", picture));
    EXPECT_EQ(zip.prefetchedCount(), 2);

    QBuffer stream;
    ASSERT_TRUE(zip.readEntry("config.ini", stream));
    EXPECT_EQ(stream.data(), manyEntries().at("config.ini"));
    EXPECT_EQ(zip.prefetchedCount(), 1);

    zip.dropPrefetched();
    EXPECT_EQ(zip.prefetchedCount(), 0);
    ASSERT_TRUE(zip.readBitmap("p2", picture)); // from the archive
    EXPECT_EQ(picture.size(), QSize(5, 4));
}

TEST_P(BatchRead, ReadsInTheBatchOrderOrAnyOtherWhileItIsRead)
{
    // Reads start at once, from the end of the list and in between, while the
    // batch's threads are still reading; each gets its own entry.
    SkinArchive zip(m_path, Password);
    const QStringList names = allNames();
    zip.prefetchOnce(names);
    QStringList order = names;
    std::reverse(order.begin(), order.end());
    for (const QString &name : order) {
        QByteArray bytes;
        EXPECT_TRUE(zip.readBytes(name, bytes)) << name.toStdString();
        EXPECT_EQ(bytes, manyEntries().at(name)) << name.toStdString();
    }
    EXPECT_EQ(zip.prefetchedCount(), 0);
    // Stopping a batch in the middle leaves the reader as it was.
    zip.prefetchOnce(names);
    zip.dropPrefetched();
    QByteArray bytes;
    EXPECT_TRUE(zip.readBytes("p7.bmp", bytes));
    EXPECT_EQ(bytes, manyEntries().at("p7.bmp"));
}

TEST_P(BatchRead, APrefetchScopeDropsWhatIsLeftAlsoOnAnError)
{
    SkinArchive zip(m_path, Password);
    {
        const SkinPrefetchScope scope(zip, allNames());
        EXPECT_EQ(zip.prefetchedCount(), qsizetype(manyEntries().size()));
    }
    EXPECT_EQ(zip.prefetchedCount(), 0);
    try {
        const SkinPrefetchScope scope(zip, allNames());
        QImage picture;
        ASSERT_TRUE(zip.readBitmap("p0", picture));
        throw std::runtime_error("creation failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(zip.prefetchedCount(), 0);
}

TEST_P(BatchRead, TellsWhenEntriesSettleSoThatReadsNeedNotWait)
{
    // The late pictures' way: a notice from the readers, then reads of the
    // entries that no longer wait, each once, until none is left.
    SkinArchive zip(m_path, Password);
    const QStringList names = allNames() + QStringList{"missing.bmp"};
    std::atomic<int> notices{0};
    zip.prefetchOnce(names, [&notices] { ++notices; });
    QStringList left = names;
    QElapsedTimer limit;
    limit.start();
    while (!left.isEmpty() && limit.elapsed() < 20000) {
        for (const QString &name : QStringList(left)) {
            if (!zip.isPrefetchSettled(name))
                continue;
            left.removeOne(name);
            QByteArray bytes;
            const bool read = zip.readBytes(name, bytes);
            EXPECT_EQ(read, name != "missing.bmp") << name.toStdString();
            if (read) {
                EXPECT_EQ(bytes, manyEntries().at(name)) << name.toStdString();
            }
        }
        QThread::msleep(1);
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    EXPECT_GE(notices.load(), 1);
    EXPECT_EQ(zip.prefetchedCount(), 0); // every entry was taken from the batch
    EXPECT_TRUE(zip.isPrefetchSettled("not.asked"));
    zip.dropPrefetched();
    EXPECT_TRUE(zip.isPrefetchSettled("p1.bmp"));
}

TEST_P(BatchRead, ReadsAPictureByItsFullEntryName)
{
    SkinArchive zip(m_path, Password);
    struct Case
    {
        const char *entry;
        bool read;
    };
    const Case cases[] = {
        {"p4.bmp", true}, {"p4", false}, {"p4.gif", false}, {"config.ini", false}, {"none.png", false},
    };
    for (const Case &c : cases) {
        QImage picture;
        EXPECT_EQ(zip.readPictureEntry(c.entry, picture), c.read) << c.entry;
        if (c.read) {
            QImage direct;
            ASSERT_TRUE(zip.readBitmap("p4", direct));
            EXPECT_EQ(picture, direct);
        }
    }
}

TEST(BatchReadTotal, StopsKeepingEntriesPastTheBatchBound)
{
    // Nine entries at the single-entry bound: eight fill the batch, the
    // ninth is left to its own read, which still gives it.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.isn");
    std::map<QString, QByteArray> entries;
    QStringList names;
    for (int n = 0; n < 9; ++n) {
        names << QStringLiteral("big%1.bin").arg(n);
        entries[names.last()] = QByteArray(4 * 1024 * 1024, char('a' + n));
    }
    ASSERT_EQ(SkinArchive::MaxBatchBytes, 8 * 4 * 1024 * 1024);
    ASSERT_EQ(writeArchive(path, entries, ZIP_EM_AES_256, Password), QString());
    SkinArchive zip(path, Password);
    const QHash<QString, QByteArray> batch = zip.readEntries(names);
    EXPECT_EQ(batch.size(), 8);
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        EXPECT_EQ(it.value(), entries.at(it.key())) << it.key().toStdString();
    for (const QString &name : names) {
        QByteArray bytes;
        EXPECT_TRUE(zip.readBytes(name, bytes)) << name.toStdString();
        EXPECT_EQ(bytes, entries.at(name)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, BatchRead, ::testing::Values(ZIP_EM_AES_256, ZIP_EM_TRAD_PKWARE),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return std::string(param.param == ZIP_EM_AES_256 ? "Aes256" : "Traditional");
                         });

TEST(StartupEntries, NameEveryFirstPaintEntryOnceWithItsExtension)
{
    const QStringList names = skinnames::firstPaintEntries();
    // Settings, three bars, the normal pictures of 15 buttons, the loading picture.
    EXPECT_EQ(names.size(), 1 + 3 + 15 + 1);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.first(), QStringLiteral("config.ini")); // its failure ends the start
    for (const char *name : {"shopclass.jpg", "t_top.bmp", "img_clienttop.bmp", "xin_1.bmp", "B_sc_1.bmp",
                             "xb_jx_1.bmp", "load.gif"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    // Nothing the first paint does not show.
    for (const char *name : {"1.gif", "treedown.bmp", "class_1.png", "loadimg.jpg", "xin_2.bmp", "B_sc_3.bmp"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(name))) << name;
}

TEST(StartupEntries, TheDefaultSkinHoldsEveryOneReadably)
{
    // Every entry read before the first paint passes the reader's checks in
    // the skin the project ships, so the first paint is served by one batch.
    if (!QFileInfo(testsupport::defaultSkin()).isFile())
        GTEST_SKIP() << "the default skin archive is not built in this tree";
    SkinArchive zip(testsupport::defaultSkin());
    const QStringList names = skinnames::firstPaintEntries();
    const QHash<QString, QByteArray> batch = zip.readEntries(names);
    for (const QString &name : names)
        EXPECT_TRUE(batch.contains(name)) << name.toStdString();
}

} // namespace mirelo
