// The search bounds as the user writes them, and what the user's searches
// leave for the next run: the remembered keywords and the kept bounds, in
// files of the user's alone that are never written through a link.

#include "common/search_filters.h"
#include "common/search_memory.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

namespace {

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty, so only a comparison with non-empty content
    // proves that it is there.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    // lstat looks at the name itself, so a link shows its own mode and not that of its target. The
    // 0 returned on failure cannot pass for 0600.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // Keeps the set-id and sticky bits beside the permissions, so an unexpected one fails the
    // comparison too.
    return status.st_mode & 07777;
}

} // namespace

TEST(SearchFiltersTest, PricesAndRatesAsTyped)
{
    struct Case
    {
        const char *text;
        bool reads;
        qint64 cents;
    };
    // A missing second decimal counts as zero, so "12.5" is 1250 cents, while a third decimal is
    // refused and not rounded. The largest accepted text here, 999999999.99, gives 99999999999
    // cents, which needs the 64-bit type; one cent more is refused.
    const Case prices[] = {
        {"12", true, 1200},     {"12.5", true, 1250},  {" 0.05 ", true, 5}, {"0", true, 0},
        {"12.", true, 1200},    {"12.345", false, 0},  {"abc", false, 0},   {"-3", false, 0},
        {"1e3", false, 0},      {"", false, 0},        {"12,5", false, 0},  {"999999999.99", true, 99999999999},
        {"1000000000", false, 0},
    };
    for (const Case &c : prices) {
        SCOPED_TRACE(c.text);
        // A value that no case produces, so any write to it shows.
        qint64 cents = -7;
        QString problem;
        EXPECT_EQ(readYuan(QString::fromUtf8(c.text), &cents, &problem), c.reads);
        if (c.reads) {
            EXPECT_EQ(cents, c.cents);
        } else {
            EXPECT_EQ(cents, -7); // nothing is taken from text that does not read
            EXPECT_FALSE(problem.isEmpty());
        }
    }
    // The way back drops zeros at the end only: 1250 gives "12.5", 1205 keeps its inner zero as
    // "12.05", and 100 loses the decimals altogether.
    EXPECT_EQ(yuanText(1250), QStringLiteral("12.5"));
    EXPECT_EQ(yuanText(1205), QStringLiteral("12.05"));
    EXPECT_EQ(yuanText(100), QStringLiteral("1"));

    int rate = -1;
    QString problem;
    EXPECT_TRUE(readPercent(QStringLiteral("12.5"), &rate, &problem));
    // Rates are held in hundredths of a percent, so 12.5 becomes 1250. The refusals below cover a
    // negative rate, a word and anything just above 100.
    EXPECT_EQ(rate, 1250);
    EXPECT_FALSE(readPercent(QStringLiteral("-1"), &rate, &problem));
    EXPECT_FALSE(readPercent(QStringLiteral("ten"), &rate, &problem));
    EXPECT_FALSE(readPercent(QStringLiteral("100.01"), &rate, &problem));
}

TEST(SearchFiltersTest, BoundsThatCannotBeSent)
{
    struct Case
    {
        const char *name;
        qint64 minPrice, maxPrice;
        int minRate;
        bool sendable;
    };
    // A bound of -1 is not set. A single bound is then checked against the default on the other
    // side: 50 cents lies under the lowest price of 1 yuan, and 50000001 cents is one cent over
    // 500000 yuan. The rate limit of 9500 is itself allowed.
    const Case cases[] = {
        {"none", -1, -1, -1, true},
        {"a range", 1000, 2000, -1, true},
        {"one price both ends", 1000, 1000, -1, true},
        {"lowest above highest", 2000, 1000, -1, false},
        {"highest below the default lowest of 1 yuan", -1, 50, -1, false},
        {"lowest above the default highest of 500000 yuan", 50000001, -1, -1, false},
        {"a rate of 95 %", -1, -1, 9500, true},
        {"a rate above 95 %", -1, -1, 9501, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SearchFilters filters;
        filters.minPriceCents = c.minPrice;
        filters.maxPriceCents = c.maxPrice;
        filters.minCommissionRate = c.minRate;
        EXPECT_EQ(filters.problem().isEmpty(), c.sendable) << filters.problem().toStdString();
    }
    // The default filters send the values every search has always sent.
    const SearchFilters none;
    EXPECT_FALSE(none.hasBounds());
    EXPECT_EQ(none.sortValue(), QStringLiteral("credit_desc"));
    EXPECT_EQ(none.startPrice(), QStringLiteral("1"));
    EXPECT_EQ(none.endPrice(), QStringLiteral("500000"));
    EXPECT_EQ(none.startCredit(), QStringLiteral("1heart"));
    EXPECT_EQ(none.startCommissionRate(), QStringLiteral("1000"));
    // Each grade has five levels, counted on from the one before: 8 is the five hearts plus 3, so
    // 3diamond, and 4crown is 10 plus 4. A name outside the grades, such as 6heart, gives 0.
    EXPECT_EQ(creditLevelName(1), QStringLiteral("1heart"));
    EXPECT_EQ(creditLevelName(8), QStringLiteral("3diamond"));
    EXPECT_EQ(creditLevelName(20), QStringLiteral("5goldencrown"));
    EXPECT_EQ(creditLevelFromName(QStringLiteral("4crown")), 14);
    EXPECT_EQ(creditLevelFromName(QStringLiteral("6heart")), 0);
}

// The directory outlives the SearchMemory objects made in a test, so each new object on it plays
// the part of a later run.
class SearchMemoryTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

TEST_F(SearchMemoryTest, KeywordsComeBackMostRecentFirstInAFileOfTheUsersAlone)
{
    {
        SearchMemory memory(dir.path());
        memory.load();
        EXPECT_TRUE(memory.keywords().isEmpty());
        // The second "shoes" moves the keyword to the front and adds no second entry, which is why
        // three keywords are expected below, not four.
        for (const char *keyword : {"连衣裙", "shoes", "女装", "shoes"})
            EXPECT_TRUE(memory.remember(QString::fromUtf8(keyword)));
        EXPECT_FALSE(memory.remember(QString()));
        EXPECT_FALSE(memory.remember(QStringLiteral("two\nlines")));
    }
    // A new object has nothing in memory, so what it lists after load must have come from the
    // file.
    SearchMemory next(dir.path());
    next.load();
    EXPECT_EQ(next.keywords(), QStringList({QStringLiteral("shoes"), QStringLiteral("女装"), QStringLiteral("连衣裙")}));
    EXPECT_EQ(modeOf(next.keywordsPath()), mode_t(0600));

    // Fifty are kept: the oldest go.
    for (int i = 0; i < 60; ++i)
        next.remember(QStringLiteral("k%1").arg(i));
    SearchMemory third(dir.path());
    third.load();
    // With the three from before, 63 different keywords were handed in. The last fifty of them run
    // from k59 down to k10.
    ASSERT_EQ(third.keywords().size(), SearchMemory::MaxKeywords);
    EXPECT_EQ(third.keywords().first(), QStringLiteral("k59"));
    EXPECT_EQ(third.keywords().last(), QStringLiteral("k10"));

    // A file far larger than fifty keywords is no file of the client's: it is not read.
    {
        QFile huge(third.keywordsPath());
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A hundred lines of 1001 bytes make 100100 bytes. Each line could pass for a long
        // keyword, so the file stands out by its size.
        const QByteArray line = QByteArray(1000, 'x') + '\n';
        for (int i = 0; i < 100; ++i)
            huge.write(line);
    }
    SearchMemory oversized(dir.path());
    oversized.load();
    EXPECT_TRUE(oversized.keywords().isEmpty());

    // This object loaded its fifty keywords before the file was overwritten; once it has forgotten
    // them, a new reader must find none.
    EXPECT_TRUE(third.forgetKeywords());
    SearchMemory fourth(dir.path());
    fourth.load();
    EXPECT_TRUE(fourth.keywords().isEmpty());
}

TEST_F(SearchMemoryTest, ALinkAtTheNameIsNeitherReadNorWrittenThrough)
{
    const QString target = dir.filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("planted\n");
    }
    SearchMemory memory(dir.path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(memory.keywordsPath()).constData()), 0);
    // Both names lead to the same target, so one look at its content further down covers both
    // kinds of write.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(memory.filtersPath()).constData()), 0);
    memory.load();
    EXPECT_TRUE(memory.keywords().isEmpty()); // the link's target is not read

    // The link is no reason to fail: saving succeeds and leaves a regular file at the name, with
    // the target as it was.
    EXPECT_TRUE(memory.remember(QStringLiteral("shoes")));
    SearchFilters filters;
    filters.minPriceCents = 500;
    EXPECT_TRUE(memory.keepFilters(filters));
    EXPECT_EQ(readAll(target), QByteArray("planted\n"));
    EXPECT_FALSE(QFileInfo(memory.keywordsPath()).isSymLink());
    EXPECT_FALSE(QFileInfo(memory.filtersPath()).isSymLink());
    EXPECT_EQ(modeOf(memory.filtersPath()), mode_t(0600));
}

TEST_F(SearchMemoryTest, BoundsAreKeptAndTheOrderIsNot)
{
    SearchFilters filters;
    // Set to something other than the default, so that the loss of the order on saving can be
    // seen.
    filters.order = SearchOrder::PriceDescending;
    filters.minPriceCents = 1050;
    filters.maxPriceCents = 20000;
    filters.minCreditLevel = 11;
    filters.minCommissionRate = 1500;
    {
        SearchMemory memory(dir.path());
        memory.load();
        EXPECT_FALSE(memory.filters().hasBounds());
        EXPECT_TRUE(memory.keepFilters(filters));
    }
    SearchMemory next(dir.path());
    next.load();
    SearchFilters expected = filters;
    expected.order = SearchOrder::Default;
    EXPECT_EQ(next.filters(), expected);

    // A file edited into bounds that contradict each other keeps none.
    QFile file(next.filtersPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The lowest price of 300 exceeds the highest of 20. The credit bound is fine by itself but is
    // dropped with them, so the file counts as a whole.
    file.write("[filters]\nmin_price=300\nmax_price=20\nmin_credit=2crown\n");
    file.close();
    // Loads again on an object that already holds valid bounds; those must go as well and not
    // linger from the first load.
    next.load();
    EXPECT_FALSE(next.filters().hasBounds());
}

} // namespace mirelo
