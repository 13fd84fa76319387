// mirelo-cli against a sandbox gateway and an application folder laid out by mirelo-pack.

#include "cli_run.h"
#include "test_support.h"

#include <QFile>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

// The tests below pick cells by their position in this list: 3 is the price, 4 the commission, 5
// the cashback, 6 the credit, 7 the volume, 9 the picture and 10 the item's address.
const QStringList ItemHeader = {"num_iid",  "title",  "nick",          "price",   "commission", "cashback",
                                "seller_credit_score", "volume", "item_location", "pic_url", "click_url", "shop_click_url"};

// Gives files and folders, hidden ones included, relative to the path. The path must end with a
// slash, otherwise each entry would begin with one. Sorting is needed because the iterator
// promises no order, and two listings are compared as a whole.
QStringList listFilesUnder(const QString &path)
{
    QStringList files;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(path.size());
    files.sort();
    return files;
}

// The tests share one gateway and one application folder, which saves starting them for each test.
// Log lines and files therefore pile up from test to test, so a test counts what is there before
// its command and looks only at what was added.
class CliTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The gateway comes first because the folder is laid out with its address.
        s_sandbox = std::make_unique<testsupport::Sandbox>();
        s_dir = std::make_unique<testsupport::AppDir>(true, QStringList{"--gateway", s_sandbox->gatewayUrl()});
    }
    static void TearDownTestSuite()
    {
        // Taken down in reverse order, and here rather than with the program's static objects.
        s_dir.reset();
        s_sandbox.reset();
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so a gateway that didn't
        // start is reported as such and not as a wrong result.
        ASSERT_TRUE(s_sandbox->isRunning());
        ASSERT_TRUE(s_dir->isValid());
    }
    // Log lines of gateway requests (the sandbox also logs other paths).
    static QStringList gatewayLines()
    {
        QStringList lines;
        for (const QString &line : s_sandbox->logLines())
            if (line.startsWith("taobao."))
                lines << line;
        return lines;
    }

    static std::unique_ptr<testsupport::Sandbox> s_sandbox;
    static std::unique_ptr<testsupport::AppDir> s_dir;
};

std::unique_ptr<testsupport::Sandbox> CliTest::s_sandbox;
std::unique_ptr<testsupport::AppDir> CliTest::s_dir;

TEST_F(CliTest, SearchPrintsAHeaderAndOneRowPerItemWithOneRequest)
{
    // Requests of earlier tests are already in the log; mid(before) below leaves only those of
    // this command.
    const int before = gatewayLines().size();
    const CliRun run = runCli(*s_dir, {"search", "连衣裙"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Standard error holds the number of goods found, and nothing else.
    EXPECT_TRUE(QRegularExpression("^total [1-9][0-9]*\n$").match(run.err).hasMatch()) << run.err.toStdString();
    const QStringList lines = run.lines();
    // One header and a full page of 40 items.
    ASSERT_EQ(lines.size(), 41);
    EXPECT_EQ(lines.first(), ItemHeader.join('\t'));

    const QRegularExpression money("^\\d+\\.\\d\\d$");
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split('\t');
        ASSERT_EQ(cells.size(), ItemHeader.size()) << line.toStdString();
        EXPECT_TRUE(cells[1].contains(QStringLiteral("连衣裙"))) << line.toStdString();
        EXPECT_FALSE(cells[1].contains("<span")) << "highlight marks are removed";
        EXPECT_TRUE(money.match(cells[5]).hasMatch()) << cells[5].toStdString();
        const double commission = cells[4].toDouble();
        // Cashback is the commission divided by 3.57, rounded to the cent: 12.34 / 3.57 is 3.4566,
        // or 345.66 cents, which rounds to 346 and prints as 3.46. In the default rounding mode
        // nearbyint takes exact halves to the even cent.
        const double cashback = std::nearbyint(commission / 3.57 / 0.01) * 0.01;
        EXPECT_EQ(cells[5], QString::number(cashback, 'f', 2)) << "commission " << commission;
        // The picture's address may go on after the id, so only its start is checked; the item's
        // address must match in full.
        EXPECT_TRUE(cells[9].startsWith(s_sandbox->baseUrl() + "/pic/" + cells[0]));
        EXPECT_EQ(cells[10], s_sandbox->baseUrl() + "/item/" + cells[0]);
    }

    const QStringList requests = gatewayLines().mid(before);
    ASSERT_EQ(requests.size(), 1) << "one fetch per command";
    EXPECT_TRUE(requests.first().startsWith("taobao.taobaoke.items.get\t"));
    // The line is split at its tabs and compared field by field, so a longer keyword that merely
    // contains this one wouldn't pass.
    EXPECT_TRUE(requests.first().split('\t').contains(QStringLiteral("keyword=连衣裙")));
    EXPECT_TRUE(requests.first().split('\t').contains(QStringLiteral("nick=米罗导购")));
}

// The order and the bounds reach the request as the platform's fields, every
// row keeps to them in order, and the total is the gateway's for that search.
TEST_F(CliTest, OrderAndBoundsReachTheRequestAndTheTotalIsPrinted)
{
    // value() gives an empty string for a missing column, which then reads as 0 instead of
    // stopping the test.
    auto column = [](const QString &line, int index) { return line.split('\t').value(index); };
    struct Case
    {
        const char *name;
        QStringList arguments;
        QStringList sent; // parameters the request carries
    };
    // Bounds that aren't given still travel with their defaults: the first case sends the lowest
    // credit and commission rate, the second the price limits. The commission rate is sent
    // tenfold, so 150 becomes 1500.
    const Case cases[] = {
        {"a price range, lowest first",
         {"search", "女装", "--order", "price_asc", "--min-price", "20", "--max-price", "80.5"},
         {"sort=price_asc", "start_price=20", "end_price=80.5", "start_credit=1heart", "start_commissionRate=1000"}},
        {"a category by sales, credit and commission",
         {"category", "16", "--order", "volume_desc", "--min-credit", "1crown", "--min-commission-rate", "150"},
         {"sort=volume_desc", "cid=16", "start_credit=1crown", "start_commissionRate=1500", "start_price=1",
          "end_price=500000"}},
        {"credit, lowest first, page 2", {"search", "", "--order", "credit_asc", "--page", "2"},
         {"sort=credit_asc", "page_no=2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, since each one adds its own request.
        const int before = gatewayLines().size();
        const CliRun run = runCli(*s_dir, c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList requests = gatewayLines().mid(before);
        ASSERT_EQ(requests.size(), 1);
        const QStringList params = requests.first().split('\t');
        // Looks for whole parameters, so "cid=16" isn't satisfied by "cid=162" or "parent_cid=16".
        for (const QString &sent : c.sent)
            EXPECT_TRUE(params.contains(sent)) << sent.toStdString() << " in " << requests.first().toStdString();

        const QRegularExpressionMatch total = QRegularExpression("^total ([0-9]+)\n$").match(run.err);
        ASSERT_TRUE(total.hasMatch()) << run.err.toStdString();
        const QStringList rows = run.lines().mid(1);
        EXPECT_GT(rows.size(), 0);
        EXPECT_LE(rows.size(), 40);
        // The page can't hold more than the whole search found, which ties the printed total to
        // the rows.
        EXPECT_LE(rows.size(), total.captured(1).toInt());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const double price = column(rows[i], 3).toDouble();
            if (c.arguments.contains("--min-price")) {
                EXPECT_GE(price, 20.0);
                EXPECT_LE(price, 80.5);
            }
            if (c.arguments.contains("--min-credit")) {
                // The column holds the credit as a number; 1crown corresponds to 11.
                EXPECT_GE(column(rows[i], 6).toInt(), 11);
            }
            // The order checks below compare a row with the one before it, which the first row
            // doesn't have.
            if (i == 0)
                continue;
            if (c.arguments.contains("price_asc")) {
                // Neighbours may be equal, here and in the two checks below, because items can
                // share a price, a volume or a credit.
                EXPECT_LE(column(rows[i - 1], 3).toDouble(), price);
            }
            if (c.arguments.contains("volume_desc")) {
                EXPECT_GE(column(rows[i - 1], 7).toInt(), column(rows[i], 7).toInt());
            }
            if (c.arguments.contains("credit_asc")) {
                EXPECT_LE(column(rows[i - 1], 6).toInt(), column(rows[i], 6).toInt());
            }
        }
    }

    // Without options the request is the one the window sends by default.
    const CliRun plain = runCli(*s_dir, {"url", "search", "女装", "--timestamp", "2010-05-01 09:05:03"});
    const CliRun defaults = runCli(*s_dir, {"url", "search", "女装", "--timestamp", "2010-05-01 09:05:03",
                                              "--order", "credit_desc"});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, defaults.out);
    EXPECT_TRUE(plain.out.contains("&sort=credit_desc&start_commissionNum=5&start_commissionRate=1000"
                                   "&start_credit=1heart&start_price=1&")) << plain.out.toStdString();
}

TEST_F(CliTest, PagesAndCategoriesSelectWhatIsAsked)
{
    const CliRun first = runCli(*s_dir, {"search", "女装"});
    const CliRun second = runCli(*s_dir, {"search", "女装", "--page", "2"});
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_EQ(second.exitCode, 0);
    ASSERT_EQ(second.lines().size(), 41);
    // The ids of the first rows are compared, which shows that page 2 isn't page 1 again.
    EXPECT_NE(first.lines()[1].section('\t', 0, 0), second.lines()[1].section('\t', 0, 0));
    // last() is the request of page 2 only as long as no other command runs in between.
    EXPECT_TRUE(gatewayLines().last().split('\t').contains("page_no=2"));

    // Far past the last page: the header only, and no failure.
    const CliRun past = runCli(*s_dir, {"search", "女装", "--page", "99"});
    EXPECT_EQ(past.exitCode, 0) << past.err.toStdString();
    EXPECT_EQ(past.lines(), QStringList{ItemHeader.join('\t')});

    const CliRun category = runCli(*s_dir, {"category", "16"});
    ASSERT_EQ(category.exitCode, 0) << category.err.toStdString();
    EXPECT_EQ(category.lines().size(), 41);
    const QStringList request = gatewayLines().last().split('\t');
    EXPECT_TRUE(request.contains("cid=16"));
    // A category request leaves the keyword out altogether instead of sending it empty.
    EXPECT_FALSE(request.join('\t').contains("keyword="));
}

TEST_F(CliTest, CategoriesPrintsTheTopLevelAndSubCategories)
{
    const CliRun top = runCli(*s_dir, {"categories"});
    ASSERT_EQ(top.exitCode, 0) << top.err.toStdString();
    const QStringList lines = top.lines();
    // The header and at least six categories.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.first(), "cid\tparent_cid\tname\tis_parent");
    QStringList names;
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split('\t');
        ASSERT_EQ(cells.size(), 4);
        // Parent 0 marks the top level, and it is also what the request asks for when no category
        // is given.
        EXPECT_EQ(cells[1], "0");
        EXPECT_EQ(cells[3], "true");
        names << cells[2];
    }
    EXPECT_TRUE(names.contains(QStringLiteral("女装/女士精品")));
    EXPECT_TRUE(gatewayLines().last().split('\t').contains("parent_cid=0"));

    const CliRun children = runCli(*s_dir, {"categories", "16"});
    ASSERT_EQ(children.exitCode, 0);
    ASSERT_GE(children.lines().size(), 2);
    // With an id given, the rows are the children of that category, so each one names 16 as its
    // parent.
    for (const QString &line : children.lines().mid(1))
        EXPECT_EQ(line.section('\t', 1, 1), "16");
    // The tabs on both sides make this match a whole name, not a part of a longer one.
    EXPECT_TRUE(children.out.contains(QStringLiteral("\t连衣裙\t")));
}

TEST_F(CliTest, UrlSearchPrintsTheSignedAddressWithoutSendingIt)
{
    // Counts the whole log, not just the gateway's methods, so a request to any other path would
    // be noticed too.
    const int before = s_sandbox->logLines().size();
    const CliRun run = runCli(*s_dir, {"url", "search", "shoes", "--timestamp", "2010-05-01 09:05:03"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QByteArray fields = "num_iid,title,nick,pic_url,price,click_url,commission,commission_rate,commission_num,"
                              "commission_volume,shop_click_url,seller_credit_score,item_location,volume";
    const QByteArray nick = QStringLiteral("米罗导购").toUtf8();
    // The signed text is the secret followed by each parameter's name and value, sorted by name,
    // with nothing between them: app_key and 21000001 become "app_key21000001". Values go in as
    // plain text, before any percent encoding, and the signature itself isn't part of it.
    const QByteArray signedText = "mirelo-sandbox-secret"
                                  "app_key21000001"
                                  "end_commissionRate9500"
                                  "end_credit5goldencrown"
                                  "end_price500000"
                                  "fields" + fields + "formatxml"
                                  "keywordshoes"
                                  "methodtaobao.taobaoke.items.get"
                                  "nick" + nick + "page_no1"
                                  "page_size40"
                                  "sortcredit_desc"
                                  "start_commissionNum5"
                                  "start_commissionRate1000"
                                  "start_credit1heart"
                                  "start_price1"
                                  "timestamp2010-05-01 09:05:03"
                                  "v2.0";
    // The signature is the MD5 sum as 32 upper-case hexadecimal digits; the comparison below is
    // case-sensitive.
    const QByteArray sign = QCryptographicHash::hash(signedText, QCryptographicHash::Md5).toHex().toUpper();
    // The address lists the same parameters in the same order, with sign in its alphabetical place
    // after page_size. Only the keyword is percent-encoded, byte by byte even for plain letters,
    // so the s of shoes becomes %73. The nick and the space in the timestamp stay as they are.
    const QString expected = s_sandbox->gatewayUrl() + "app_key=21000001&end_commissionRate=9500&end_credit=5goldencrown"
                             "&end_price=500000&fields=" + fields + "&format=xml&keyword=%73%68%6F%65%73"
                             "&method=taobao.taobaoke.items.get&nick=" + QString::fromUtf8(nick)
                             + "&page_no=1&page_size=40&sign=" + sign + "&sort=credit_desc&start_commissionNum=5"
                             "&start_commissionRate=1000&start_credit=1heart&start_price=1"
                             "&timestamp=2010-05-01 09:05:03&v=2.0";
    EXPECT_EQ(run.out, expected + '\n');
    EXPECT_EQ(s_sandbox->logLines().size(), before) << "nothing is sent";

    const CliRun page = runCli(*s_dir, {"url", "search", "red shoes", "--page", "12", "--timestamp", "2010-05-01 09:05:03"});
    ASSERT_EQ(page.exitCode, 0);
    // The space is dropped from the keyword, not encoded: after red (%72%65%64) comes the s of
    // shoes at once.
    EXPECT_TRUE(page.out.contains("&keyword=%72%65%64%73%68%6F%65%73&"));
    EXPECT_TRUE(page.out.contains("&page_no=12&"));
}

TEST_F(CliTest, FavouritesListsTheStoredRows)
{
    // A folder of its own, because the row inserted below would otherwise show up in the shared
    // one.
    testsupport::AppDir dir(true, {"--gateway", s_sandbox->gatewayUrl()});
    ASSERT_TRUE(dir.isValid());
    const CliRun empty = runCli(dir, {"favourites"});
    ASSERT_EQ(empty.exitCode, 0) << empty.err.toStdString();
    EXPECT_EQ(empty.lines(), QStringList{ItemHeader.join('\t')});

    // A user who never opened the window has no database: an empty list too,
    // and the tool does not create one.
    testsupport::AppDir newUser(true, {"--gateway", s_sandbox->gatewayUrl()});
    // The packed folder comes with a database, so it is removed to get the state of a new user.
    ASSERT_TRUE(newUser.isValid() && QFile::remove(newUser.file("data/data.db")));
    const CliRun none = runCli(newUser, {"favourites"});
    ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_EQ(none.lines(), QStringList{ItemHeader.join('\t')});
    EXPECT_FALSE(QFile::exists(newUser.file("data/data.db")));

    {
        // Qt keeps connections by name for the whole process, and a fresh UUID can't collide with
        // one that another test uses.
        const QString connection = QUuid::createUuid().toString();
        {
            // The inner block ends the database and query objects before removeDatabase is called.
            // Qt requires this: a connection that is still in use can't be removed properly.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
            db.setDatabaseName(dir.file("data/data.db"));
            ASSERT_TRUE(db.open());
            QSqlQuery insert(db);
            ASSERT_TRUE(insert.prepare("INSERT INTO info VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            // Thirteen values in the order of the table's columns, which differs from the printed
            // order. The picture stands between commission and cashback here, the volume 321 comes
            // last, and the 0 isn't printed at all.
            const QVariantList values = {"4000000011", QStringLiteral("雪纺连衣裙"), QStringLiteral("小美"),
                                         "http://127.0.0.1:9/item/4000000011", "http://127.0.0.1:9/shop/6", "128.00",
                                         "12.34", "http://127.0.0.1:9/pic/4000000011", "3.46", 0, 7,
                                         QStringLiteral("浙江 杭州"), 321};
            for (const QVariant &value : values)
                insert.addBindValue(value);
            ASSERT_TRUE(insert.exec());
        }
        QSqlDatabase::removeDatabase(connection);
    }
    const CliRun listed = runCli(dir, {"favourites"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    ASSERT_EQ(listed.lines().size(), 2);
    // The row comes back in the order of the header, with the price still written as 128.00.
    EXPECT_EQ(listed.lines()[1], QStringLiteral("4000000011\t雪纺连衣裙\t小美\t128.00\t12.34\t3.46\t7\t321\t浙江 杭州\t"
                                                "http://127.0.0.1:9/pic/4000000011\thttp://127.0.0.1:9/item/4000000011\t"
                                                "http://127.0.0.1:9/shop/6"));
}

TEST_F(CliTest, CommandsLeaveTheApplicationFolderAsItWas)
{
    QStringList before = listFilesUnder(s_dir->path());
    // Makes sure that the listing really sees the folder; two empty lists would also be equal.
    ASSERT_TRUE(before.contains("data/skin.isn"));
    for (const QStringList &arguments : {QStringList{"search", "连衣裙"}, QStringList{"categories"},
                                         QStringList{"favourites"}, QStringList{"url", "search", "x"}})
        EXPECT_EQ(runCli(*s_dir, arguments).exitCode, 0) << arguments.join(' ').toStdString();
    // Only the price memory beside the favourites is added: the search's prices are remembered.
    QStringList after = listFilesUnder(s_dir->path());
    // An earlier test may already have searched in this shared folder, so the price memory is
    // either new or was there before. removeAll has to stand on the left of ||, where it runs in
    // both cases.
    EXPECT_TRUE(after.removeAll("data/prices.db") == 1 || before.contains("data/prices.db"));
    // Taken out of both lists, so that they can be compared whatever ran earlier. Names are
    // compared here, not contents.
    before.removeAll("data/prices.db");
    EXPECT_EQ(after, before);
}

TEST_F(CliTest, GatewayErrorsAndFailuresGoToStandardErrorWithStatus1)
{
    // Each of these folders differs from a working one in a single point: the secret, the key, the
    // gateway's address, or having been laid out at all.
    testsupport::AppDir wrongSecret(true, {"--gateway", s_sandbox->gatewayUrl(), "--app-secret", "not-the-secret"});
    testsupport::AppDir wrongKey(true, {"--gateway", s_sandbox->gatewayUrl(), "--app-key", "999"});
    testsupport::AppDir noGateway(true, {"--gateway", "http://127.0.0.1:1/router/rest?"});
    testsupport::AppDir empty(false);
    ASSERT_TRUE(wrongSecret.isValid() && wrongKey.isValid() && noGateway.isValid() && empty.isValid());

    // The cases point to the folders instead of holding them, so the folders above must outlive
    // the loop. An id such as "16&sort=price_asc" has to be refused, as it would bring a parameter
    // of its own into the request. A rate of 951 would be sent as 9510, above the upper limit of
    // 9500 that goes with a search.
    const struct
    {
        const testsupport::AppDir *dir;
        QStringList arguments;
        QString message; // a part of the message on standard error
        int exitCode;    // 2: a usage error, 1: the command failed
    } cases[] = {
        {&wrongSecret, {"search", "连衣裙"}, "Invalid Signature", 1},
        {&wrongSecret, {"categories"}, "Invalid Signature", 1},
        {&wrongKey, {"category", "16"}, "Invalid App Key", 1},
        {&noGateway, {"search", "连衣裙"}, "no answer from the gateway at http://127.0.0.1:1/router/rest: ", 1},
        {&noGateway, {"categories"}, "start one with: mirelo-sandbox --port 1", 1},
        {&empty, {"search", "连衣裙"}, "skin.isn", 1},
        {s_dir.get(), {}, "no command", 2},
        {s_dir.get(), {"fly"}, "unknown command", 2},
        {s_dir.get(), {"search"}, "search takes", 2},
        {s_dir.get(), {"category", "16&sort=price_asc"}, "whole number", 2},
        {s_dir.get(), {"search", "x", "--page", "0"}, "--page", 2},
        {s_dir.get(), {"url", "search", "x", "--timestamp", "2010-05-01"}, "--timestamp", 2},
        {s_dir.get(), {"search", "x", "--order", "cheapest"}, "--order takes price_asc|price_desc|credit_desc|credit_asc|volume_desc", 2},
        {s_dir.get(), {"search", "x", "--min-price", "ten"}, "--min-price", 2},
        {s_dir.get(), {"search", "x", "--max-price", "-5"}, "--max-price", 2},
        {s_dir.get(), {"search", "x", "--min-price", "30", "--max-price", "20"}, "price range is empty", 2},
        {s_dir.get(), {"category", "16", "--min-credit", "6heart"}, "--min-credit", 2},
        {s_dir.get(), {"search", "x", "--min-commission-rate", "12.5"}, "--min-commission-rate", 2},
        {s_dir.get(), {"search", "x", "--min-commission-rate", "951"}, "--min-commission-rate", 2},
        {s_dir.get(), {"categories", "--order", "price_asc"}, "only go with search and category", 2},
    };
    for (const auto &c : cases) {
        const CliRun run = runCli(*c.dir, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        // Standard output stays empty on failure, without even a header, so a script that reads it
        // can't take a failed command for an empty result.
        EXPECT_TRUE(run.out.isEmpty()) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("mirelo-cli: ")) << run.err.toStdString();
        // Only a part of the message is compared, enough to tell that the command failed for the
        // expected reason and not for another one with the same status.
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
}

} // namespace

} // namespace mirelo
