// mirelo-cli's price memory and favourites commands against sandbox gateways:
// prices remembered from searches, CSV export and import, the price refresh.

#include "cli_run.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

// Serves as the head of the files to import and as the expected start of an export. It ends with
// its own line break, so rows can be appended directly.
const QByteArray CsvHeader = "num_iid,title,nick,price,commission,cashback,seller_credit_score,volume,item_location,"
                             "pic_url,click_url,shop_click_url\r\n";

// A file that can't be opened gives the same empty array as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened and the whole length was accepted. The file closes on return, so a
// command started afterwards reads the complete content.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A log line starts with the gateway method and a tab, followed by the parameters. Matching the
// tab as well keeps out methods whose names merely begin the same way.
QStringList detailCalls(const testsupport::Sandbox &sandbox)
{
    QStringList lines;
    for (const QString &line : sandbox.logLines())
        if (line.startsWith("taobao.taobaoke.items.detail.get\t"))
            lines << line;
    return lines;
}

TEST(CliPrices, ASearchsPricesAreRememberedOneLineADay)
{
    testsupport::Sandbox sandbox;
    testsupport::AppDir dir(true, {"--gateway", sandbox.gatewayUrl()});
    ASSERT_TRUE(sandbox.isRunning() && dir.isValid());
    // The given timestamp decides the day a price is stored under, so the test doesn't depend on
    // the clock.
    const CliRun first = runCli(dir, {"search", "连衣裙", "--timestamp", "2026-03-02 10:00:00"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // Nothing but the number of goods found: no warning about the memory.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\Atotal \\d+\n\\z")).match(first.err).hasMatch())
        << first.err.toStdString();
    ASSERT_GE(first.lines().size(), 2);
    const QStringList row = first.lines()[1].split('\t');
    const QString id = row[0], price = row[3];

    CliRun prices = runCli(dir, {"prices", id});
    ASSERT_EQ(prices.exitCode, 0) << prices.err.toStdString();
    EXPECT_EQ(prices.out, "2026-03-02\t" + price + "\n");

    // An earlier day comes first; the same day again keeps one line.
    ASSERT_EQ(runCli(dir, {"search", "连衣裙", "--timestamp", "2026-03-01 10:00:00"}).exitCode, 0);
    // 23:00 on a day already stored at 10:00: the day is the key, not the time, so no third line
    // appears.
    ASSERT_EQ(runCli(dir, {"search", "连衣裙", "--timestamp", "2026-03-02 23:00:00"}).exitCode, 0);
    prices = runCli(dir, {"prices", id});
    EXPECT_EQ(prices.out, "2026-03-01\t" + price + "\n2026-03-02\t" + price + "\n");

    EXPECT_EQ(runCli(dir, {"prices", "123456"}).out, "") << "an item never seen has no lines";
    EXPECT_EQ(runCli(dir, {"prices", "12a"}).exitCode, 2) << "a usage error";
    // The mask keeps the four group and other bits; an empty result means that only the owner can
    // read or write the file.
    QFile memory(dir.file("data/prices.db"));
    EXPECT_EQ(memory.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                      QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST(CliPrices, ExportImportedIntoAFreshFolderIsTheSameByteForByte)
{
    testsupport::Sandbox sandbox;
    testsupport::AppDir first(true, {"--gateway", sandbox.gatewayUrl()});
    testsupport::AppDir fresh(true, {"--gateway", sandbox.gatewayUrl()});
    ASSERT_TRUE(first.isValid() && fresh.isValid());
    // Each row carries something a CSV round trip can lose: a comma and doubled quotes, a tab and
    // emoji inside a title, an empty location, a number with an exponent, and a title that a
    // spreadsheet would take for a formula.
    const QByteArray made =
        CsvHeader +
        QStringLiteral("101,\"commas, and \"\"quotes\"\"\",小美,128.00,12.34,3.46,7,321,浙江 杭州,http://p/1,http://c/1?a=1&b=2,http://s/1\r\n"
                       "102,tab\there 👗✨,店'主,9.9,0,0,20,0,,http://p/2,http://c/2,http://s/2\r\n"
                       "103,'=1+2,nick,0.5,1.5E-6,0,1,1,x,http://p/3,http://c/3,http://s/3\r\n")
            .toUtf8();
    const QString input = first.file("in.csv");
    ASSERT_TRUE(writeAll(input, made));
    const CliRun imported = runCli(first, {"favourites", "import", input});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "3 added, 0 kept as stored\n");
    const CliRun listed = runCli(first, {"favourites"});
    ASSERT_EQ(listed.lines().size(), 4);
    EXPECT_EQ(listed.lines()[3].section('\t', 1, 1), "=1+2") << "the guard quote is taken off";

    const QString exported = first.file("out.csv");
    ASSERT_EQ(runCli(first, {"favourites", "export", exported}).exitCode, 0);
    const QByteArray bytes = readAll(exported);
    EXPECT_TRUE(bytes.startsWith(CsvHeader));
    EXPECT_TRUE(bytes.contains("103,'=1+2,")) << "a formula stays a text in a spreadsheet";

    const CliRun again = runCli(fresh, {"favourites", "import", exported});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // The listing shows that the values survived; the second export below shows that their written
    // form did too, such as the quoting and the number format.
    EXPECT_EQ(runCli(fresh, {"favourites"}).out, listed.out);
    const QString second = fresh.file("out.csv");
    ASSERT_EQ(runCli(fresh, {"favourites", "export", second}).exitCode, 0);
    EXPECT_EQ(readAll(second), bytes);

    // Importing again keeps what is there.
    const CliRun twice = runCli(fresh, {"favourites", "import", exported});
    // Rows whose items are already stored count as kept, and the listing stays the same.
    EXPECT_EQ(twice.out, "0 added, 3 kept as stored\n");
    EXPECT_EQ(runCli(fresh, {"favourites"}).out, listed.out);
}

TEST(CliPrices, ABadFileChangesNothingAndNamesItsLine)
{
    testsupport::Sandbox sandbox;
    testsupport::AppDir dir(true, {"--gateway", sandbox.gatewayUrl()});
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = "201,t,n,1.00,0,0,1,1,l,p,c,s\r\n";
    ASSERT_TRUE(writeAll(dir.file("good.csv"), CsvHeader + good));
    ASSERT_EQ(runCli(dir, {"favourites", "import", dir.file("good.csv")}).exitCode, 0);
    // The state is captured in two forms: the listing for a readable comparison after each case,
    // and the raw database bytes for the end.
    const QString before = runCli(dir, {"favourites"}).out;
    const QByteArray databaseBefore = readAll(dir.file("data/data.db"));

    struct Case
    {
        const char *name;
        QByteArray file;
        const char *line;
    };
    const Case cases[] = {
        {"missing id", CsvHeader + "202,t,n,1,0,0,1,1,l,p,c,s\r\n,t,n,1,0,0,1,1,l,p,c,s\r\n", "line 3"},
        {"price not a number", CsvHeader + "203,t,n,1,0,0,1,1,l,p,c,s\r\n204,t,n,¥5,0,0,1,1,l,p,c,s\r\n", "line 3"},
        {"wrong column count", CsvHeader + "205,t,n,1,0,0,1,1,l,p,c\r\n", "line 2"},
        {"control character", CsvHeader + good + good + "206,t\x07,n,1,0,0,1,1,l,p,c,s\r\n", "line 4"},
    };
    // In three of the cases valid rows come before the bad one. The unchanged listing shows that
    // they aren't stored either, so an import is taken whole or not at all.
    for (const Case &c : cases) {
        ASSERT_TRUE(writeAll(dir.file("bad.csv"), c.file));
        const CliRun run = runCli(dir, {"favourites", "import", dir.file("bad.csv")});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(c.line)) << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(runCli(dir, {"favourites"}).out, before) << c.name;
    }
    // The raw bytes would also reveal a write that the listing doesn't show.
    EXPECT_EQ(readAll(dir.file("data/data.db")), databaseBefore) << "not a byte written";
}

TEST(CliPrices, RefreshAsksTenIdsACallAndPrintsWhatGotCheaper)
{
    testsupport::Sandbox plain;
    testsupport::AppDir saved(true, {"--gateway", plain.gatewayUrl()});
    ASSERT_TRUE(plain.isRunning() && saved.isValid());
    const CliRun search = runCli(saved, {"search", "连衣裙"});
    ASSERT_EQ(search.exitCode, 0) << search.err.toStdString();
    const QStringList rows = search.lines().mid(1);
    ASSERT_GE(rows.size(), 25);
    // 25 favourites at their search price, one the gateway no longer has,
    // one saved cheaper than it will be.
    QByteArray csv = CsvHeader;
    QStringList expected;
    for (int i = 0; i < 25; ++i) {
        const QStringList cells = rows[i].split('\t');
        csv += (cells[0] + ",t" + QString::number(i) + ",n," + cells[3] + ",0,0,1,1,l,p,c,s\r\n").toUtf8();
        // Prices are compared in whole cents to keep floating-point noise out: 128.00 becomes
        // 12800, lowered to 11520 and printed as 115.20. The padding below turns 5 cents into
        // "05".
        const qint64 cents = qRound64(cells[3].toDouble() * 100);
        const qint64 lowered = qRound64(double(cents) * 90 / 100.0);
        // Rounding can undo the cut: 5 cents less a tenth is 4.5, which rounds back to 5. Such an
        // item got no cheaper and must not be printed.
        if (lowered < cents)
            expected << cells[0] + '\t' + cells[3] + '\t' + QString::number(lowered / 100) + '.' +
                            QString::number(lowered % 100).rightJustified(2, '0');
    }
    csv += "999999999999,gone,n,5.00,0,0,1,1,l,p,c,s\r\n";
    csv += rows[25].section('\t', 0, 0).toUtf8() + ",cheap,n,0.01,0,0,1,1,l,p,c,s\r\n";
    ASSERT_TRUE(writeAll(saved.file("f.csv"), csv));
    ASSERT_EQ(runCli(saved, {"favourites", "import", saved.file("f.csv")}).exitCode, 0);

    // The gateway lowers every price by a tenth; the same favourites on a
    // folder that asks it.
    testsupport::Sandbox shifted({"--price-shift", "10"});
    testsupport::AppDir later(true, {"--gateway", shifted.gatewayUrl()});
    ASSERT_TRUE(shifted.isRunning() && later.isValid());
    // QFile::copy doesn't overwrite, so the database already in the folder has to go first.
    QFile::remove(later.file("data/data.db"));
    ASSERT_TRUE(QFile::copy(saved.file("data/data.db"), later.file("data/data.db")));

    // Only data.db was copied, not the price memory, so what this folder remembers comes from this
    // refresh alone.
    const CliRun refresh = runCli(later, {"favourites", "refresh", "--timestamp", "2026-04-01 08:00:00"});
    ASSERT_EQ(refresh.exitCode, 0) << refresh.err.toStdString();
    // The output has no header and follows the order of the favourites. The item that is gone and
    // the one saved at 0.01 give no line.
    EXPECT_EQ(refresh.lines(), expected);
    const QStringList calls = detailCalls(shifted);
    ASSERT_EQ(calls.size(), 3) << "27 favourites: 10, 10 and 7 ids";
    for (const QString &call : calls) {
        for (const QString &param : call.split('\t')) {
            if (param.startsWith("num_iids=")) {
                // "num_iids=" is nine characters long, so mid(9) leaves the comma-separated ids.
                EXPECT_LE(param.mid(9).split(',').size(), 10) << call.toStdString();
            }
        }
    }
    const QString first = expected.first().section('\t', 0, 0);
    // The memory holds the new price, the third column of the refresh line, not the one the
    // favourite was saved with.
    EXPECT_EQ(runCli(later, {"prices", first}).out, "2026-04-01\t" + expected.first().section('\t', 2, 2) + "\n");
    // The header and 27 favourites.
    EXPECT_EQ(runCli(later, {"favourites"}).lines().size(), 28) << "the gone one is kept";
}

TEST(CliPrices, ADamagedMemoryIsSaidAndTheSearchStillAnswers)
{
    testsupport::Sandbox sandbox;
    testsupport::AppDir dir(true, {"--gateway", sandbox.gatewayUrl()});
    ASSERT_TRUE(dir.isValid());
    // Plain filler in place of a database, so the price memory exists but can't be used.
    ASSERT_TRUE(writeAll(dir.file("data/prices.db"), QByteArray(4096, 'x')));
    const CliRun search = runCli(dir, {"search", "连衣裙"});
    // The search succeeds with its full page, the header and 40 items; the memory only adds a
    // warning on standard error.
    EXPECT_EQ(search.exitCode, 0);
    EXPECT_EQ(search.lines().size(), 41);
    EXPECT_TRUE(search.err.contains("not remembered")) << search.err.toStdString();
    EXPECT_TRUE(search.err.contains(dir.file("data/prices.db"))) << search.err.toStdString();
    // This command has nothing but the memory to answer from, so here the same damage is a
    // failure.
    const CliRun prices = runCli(dir, {"prices", "1"});
    EXPECT_EQ(prices.exitCode, 1);
    EXPECT_TRUE(prices.err.contains(dir.file("data/prices.db"))) << prices.err.toStdString();
    // Neither command repairs, empties or replaces the damaged file.
    EXPECT_EQ(readAll(dir.file("data/prices.db")), QByteArray(4096, 'x')) << "left as it was";
    // Favourites are kept in data.db, so damage to the price memory doesn't reach them.
    EXPECT_EQ(runCli(dir, {"favourites"}).exitCode, 0);
}

} // namespace

} // namespace mirelo
