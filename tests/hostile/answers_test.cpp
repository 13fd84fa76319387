// Hostile gateway answers: each one ends in a clear result (nothing read, or
// exactly what the answer holds), within the bounds the client sets.

#include "client/answer_reader.h"
#include "client/http_fetch.h"
#include "common/app_services.h"
#include "common/page_loader.h"
#include "fixture_server.h"
#include "hostile_fixture.h"

#include <QElapsedTimer>
#include <cstring>
#include <gtest/gtest.h>

namespace mirelo {

using namespace hostile;

namespace {

// The fields go in unescaped, so a test can place raw markup, entity references or CDATA inside an
// item.
QByteArray itemXml(const QByteArray &id, const QByteArray &fields = {})
{
    return "<taobaoke_item><num_iid>" + id + "</num_iid>" + fields + "</taobaoke_item>";
}

// The prolog stands between the XML declaration and the root element, the place where XML allows a
// document type.
QByteArray Page(const QByteArray &items, const QByteArray &prolog = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + prolog +
           "<taobaoke_items_get_response><taobaoke_items>" + items +
           "</taobaoke_items></taobaoke_items_get_response>";
}

// An internal subset whose entities would grow to 10^9 copies of "lol".
QByteArray billionLaughs()
{
    // Each level names the one before it ten times: lol1 is ten lol0, lol2 a hundred. The subset
    // itself stays small, while expanding &lol9; once would take about 3 GB.
    QByteArray dtd = "<!DOCTYPE taobaoke_items_get_response [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&lol" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>";
}

// Runs page loads against a local server and notes what the loader reports through its hooks: a
// row for each item and a count of the queued picture collections.
class AnswerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server or a folder.
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(app.isValid());
        services = app.makeServices();
        hooks.addRow = [this](const QString &id) { rows << id; };
        hooks.jobsQueued = [this](const QList<PictureJob> &) {
            ++collections; // the pictures are not the point here
        };
    }

    // Loads the page at path the way the window does.
    bool loadAnswerFile(const QString &path)
    {
        // Items, rows and the counter add up over loads, so they are reset first and the checks
        // see only this page. The result tells whether the transfer succeeded, not whether
        // anything was read.
        services->pages().items().clear();
        rows.clear();
        collections = 0;
        return loadItemPageInto(*services, server.url(path), hooks);
    }

    // Members are destroyed in reverse order, so the services go while the server and the
    // application folder still exist.
    FixtureServer server;
    NestedApp app;
    std::unique_ptr<AppServices> services;
    PageLoadHooks hooks;
    QStringList rows;
    int collections = 0;
};

struct AnswerCase
{
    const char *name;
    QByteArray body;
    int items;       // records read
    int collections; // collections whose picture jobs were queued
};

TEST_F(AnswerTest, MalformedAnswersReadNothingOrExactlyWhatIsThere)
{
    // A reader that called itself for each level could run out of stack at this depth.
    const QByteArray deepOpen = QByteArray("<a>").repeated(100000);
    const QByteArray deepClose = QByteArray("</a>").repeated(100000);
    // An answer that breaks off gives nothing at all, not the items before the break: the
    // mid-element cut leaves "<num_ii" of the second item, and the complete first item is not
    // reported either. Items count only in a collection at its expected place, so the one below
    // 100,000 extra levels is not found. The binary case passes its length, because the leading
    // zero byte would otherwise end the text.
    const QList<AnswerCase> cases{
        {"empty", QByteArray(), 0, 0},
        {"not XML", "{\"taobaoke_items\": [1, 2, 3]} <html>", 0, 0},
        {"only a declaration", "<?xml version=\"1.0\"?>", 0, 0},
        {"truncated mid-element",
         Page(itemXml("1") + itemXml("2")).left(Page(itemXml("1") + itemXml("2")).indexOf("<num_iid>2") + 7), 0, 0},
        {"truncated mid-text", "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid><title>abc", 0, 0},
        {"100,000 levels deep, balanced, inside a title",
         Page(itemXml("7", "<title>" + deepOpen + "x" + deepClose + "</title>")), 1, 1},
        {"100,000 levels deep, never closed", "<r>" + deepOpen, 0, 0},
        {"100,000 levels deep around the collection",
         "<r>" + deepOpen + "<taobaoke_items>" + itemXml("1") + "</taobaoke_items>" + deepClose + "</r>", 0, 0},
        {"error answer of the platform", "<error_response><code>25</code><msg>bad</msg></error_response>", 0, 0},
        {"wrong root children only", "<r><items><taobaoke_item><num_iid>1</num_iid></taobaoke_item></items></r>", 0,
         0},
        {"binary bytes", QByteArray("\x00\xff\xfe<r>\x01\x02", 9), 0, 0},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The hex form makes a plain path from names with spaces and commas: "empty" becomes
        // 656d707479.
        const QString path = QStringLiteral("/answer/%1").arg(QString::fromLatin1(QByteArray(c.name).toHex()));
        server.serve(path, c.body);
        EXPECT_TRUE(loadAnswerFile(path)) << "the transfer itself succeeded";
        EXPECT_EQ(services->pages().items().count(), c.items);
        EXPECT_EQ(rows.size(), c.items);
        EXPECT_EQ(collections, c.collections);
    }
    // The deep title reads as its own text children only: none.
    server.serve("/deep", Page(itemXml("7", "<title>" + deepOpen + "x" + deepClose + "</title>")));
    ASSERT_TRUE(loadAnswerFile("/deep"));
    ASSERT_EQ(services->pages().items().count(), 1);
    EXPECT_EQ(services->pages().items().at(0).num_iid, "7");
    EXPECT_TRUE(services->pages().items().at(0).title.isEmpty());
}

TEST_F(AnswerTest, DocumentTypeEntitiesAreNeverExpandedNorFetched)
{
    // The document type points to this server twice, once for the DTD and once for an entity, so
    // that a fetch would show up in the request count. The third address is a local file.
    const QByteArray external = "<!DOCTYPE taobaoke_items_get_response SYSTEM \"" + server.url("/dtd/doc").toUtf8() +
                                "\" [<!ENTITY xxe SYSTEM \"file:///etc/passwd\"><!ENTITY web SYSTEM \"" +
                                server.url("/dtd/entity").toUtf8() + "\">]>";
    const QByteArray fields = "<title>A&lol9;B</title><nick>&xxe;</nick><item_location>&web;</item_location>"
                              "<click_url>&amp;&lt;ok&gt;</click_url>";
    server.serve("/laughs", Page(itemXml("1", fields), billionLaughs()));
    server.serve("/external", Page(itemXml("1", fields), external));

    for (const char *path : {"/laughs", "/external"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(loadAnswerFile(QString::fromLatin1(path)));
        ASSERT_EQ(services->pages().items().count(), 1);
        const Item &item = services->pages().items().at(0);
        // Undeclared-to-us entities stay as their literal reference text.
        EXPECT_EQ(item.title, "A&lol9;B");
        EXPECT_EQ(item.nick, "&xxe;");
        EXPECT_EQ(item.item_location, "&web;");
        // On a system that has this file, its content would show here if the entity were resolved.
        EXPECT_FALSE(item.nick.contains("root:"));
        // The five predefined entities still read.
        EXPECT_EQ(item.click_url, "&<ok>");
    }
    EXPECT_EQ(server.countRequests("/dtd"), 0) << "no DTD or entity address is ever fetched";

    // The category reader over the same prologs.
    const QByteArray category = "<itemcats_get_response><item_cats><item_cat><cid>1</cid><name>&lol9;&xxe;</name>"
                                "</item_cat></item_cats></itemcats_get_response>";
    // The category reader is called directly, without a page load, and has to leave the references
    // unexpanded in the same way.
    for (const QByteArray &prolog : {billionLaughs(), external}) {
        QStringList names;
        EXPECT_TRUE(readCategoryAnswer(prolog + category, [&](const Category &c) { names << c.name; }));
        EXPECT_EQ(names, QStringList{"&lol9;&xxe;"});
    }
    EXPECT_EQ(server.countRequests("/dtd"), 0);
}

TEST_F(AnswerTest, FieldsPastTheBoundReadEmptyAndTenThousandItemsAreReadWhole)
{
    // As found in review: a 15 MB title inside the 16 MB answer bound took
    // the client to 639 MB and stalled it 1.9 s.
    struct Case
    {
        const char *name;
        qsizetype bytes; // of each text field and each number
        bool read;       // the texts read whole (else empty)
    };
    const Case cases[] = {
        {"fields of the bound (8,192 bytes)", MaxAnswerFieldBytes, true},
        {"one byte past the bound", MaxAnswerFieldBytes + 1, false},
        {"1 MB fields", 1024 * 1024, false},
        {"15 MB title alone", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Zero stands for the single long title: 15 MB is 15,728,640 bytes, below the answer limit
        // of 16,777,216. The transfer succeeds, so it is the field bound that is tested. The 1 MB
        // case has nine such fields and stays below the limit too.
        const qsizetype size = c.bytes ? c.bytes : 15 * 1024 * 1024;
        const QByteArray text(size, 'a');
        QByteArray fields;
        // The nick has 10 bytes outside the CDATA section and the rest inside. At 8,193 bytes the
        // parts are 10 and 8,183, neither past the bound alone, so only a reader that adds them up
        // leaves the nick empty.
        for (const char *name : {"title", "nick", "click_url", "shop_click_url", "price", "pic_url", "item_location"}) {
            if (!c.bytes && std::strcmp(name, "title") != 0)
                continue;
            // The nick is split over a CDATA section: the texts count together.
            const QByteArray value =
                std::strcmp(name, "nick") == 0 ? text.left(10) + "<![CDATA[" + text.mid(10) + "]]>" : text;
            fields += "<" + QByteArray(name) + ">" + value + "</" + QByteArray(name) + ">";
        }
        if (c.bytes) {
            fields += "<commission>" + QByteArray(c.bytes, '9') + "</commission>";
            fields += "<volume>" + QByteArray(c.bytes, '7') + "</volume>";
        }
        // The size is part of the path, so each case has an address of its own.
        const QString path = QStringLiteral("/long-texts-%1").arg(size);
        server.serve(path, Page(itemXml("1", fields)));
        ASSERT_TRUE(loadAnswerFile(path));
        ASSERT_EQ(services->pages().items().count(), 1);
        const Item &item = services->pages().items().at(0);
        // A text past the bound is dropped whole and not cut to 8,192 bytes, while its item is
        // still read.
        EXPECT_EQ(item.title.size(), c.read ? size : 0);
        if (c.bytes) {
            for (const QString *field : {&item.nick, &item.click_url, &item.shop_click_url, &item.price,
                                         &item.pic_url, &item.item_location})
                EXPECT_EQ(field->size(), c.read ? size : 0);
        }
        // Thousands of nines are not a finite number, thousands of sevens no 32-bit integer: both read as 0.
        EXPECT_EQ(item.commission, 0);
        EXPECT_EQ(item.cashback, 0);
        EXPECT_EQ(item.volume, 0);
    }

    // Categories and the gateway's error message have the same bound.
    const QByteArray longName(MaxAnswerFieldBytes + 1, 'n');
    QStringList names;
    ASSERT_TRUE(readCategoryAnswer("<r><item_cats><item_cat><cid>1</cid><name>" + longName +
                                       "</name></item_cat><item_cat><cid>2</cid><name>ok</name></item_cat></item_cats></r>",
                                   [&names](const Category &category) { names << category.name; }));
    // The category with the long name is still reported, with an empty name, and the one after it
    // is not affected.
    EXPECT_EQ(names, QStringList({QString(), "ok"}));
    QString code, msg;
    ASSERT_TRUE(readErrorAnswer("<error_response><code>25</code><msg>" + longName + "</msg></error_response>", &code,
                                &msg));
    // The bound applies to each field by itself, so the code is read although the message is
    // dropped.
    EXPECT_EQ(code, "25");
    EXPECT_TRUE(msg.isEmpty());

    // Each id and title carries its own index, so the first, last and 4321st checks below also
    // prove the order.
    QByteArray items;
    for (int i = 0; i < 10000; ++i)
        items += itemXml(QByteArray::number(i), "<title>t" + QByteArray::number(i) + "</title><pic_url>" +
                                                 server.url("/none/").toUtf8() + "</pic_url>");
    server.serve("/many", Page(items));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(loadAnswerFile("/many"));
    // The time is only printed, since a fixed limit would depend on the machine.
    std::printf("[ figure ] 10,000 items read in %lld ms\n", static_cast<long long>(timer.elapsed()));
    ASSERT_EQ(services->pages().items().count(), 10000);
    EXPECT_EQ(rows.size(), 10000);
    // The picture jobs of the whole page are queued in one call, not one call for each item.
    EXPECT_EQ(collections, 1);
    EXPECT_EQ(rows.first(), "0");
    EXPECT_EQ(rows.last(), "9999");
    EXPECT_EQ(services->pages().items().at(4321).title, "t4321");
}

TEST_F(AnswerTest, AnswersOverTheLimitFailWithoutReadingTheRest)
{
    const qint64 size = 50LL * 1024 * 1024;
    // A well-formed start that goes on and on: only the size can stop it.
    const QByteArray head = Page(itemXml("1")).left(Page(itemXml("1")).indexOf("</taobaoke_items>"));
    // The pieces are made on request, so the 50 MB never have to be held in memory at once. Only
    // the piece at offset 0 carries the head.
    auto fill = [head](qint64 offset, qint64 length) {
        QByteArray piece;
        if (offset == 0)
            piece = head;
        while (piece.size() < length)
            piece += "<taobaoke_item><num_iid>2</num_iid></taobaoke_item>";
        return piece.left(length);
    };
    // The first answer states its length in advance, so it can be refused early. The chunked one
    // does not, and its size shows only by counting the bytes as they arrive.
    server.serveGenerated("/huge/declared", size, true, fill);
    server.serveGenerated("/huge/chunked", size, false, fill);
    ASSERT_EQ(services->requests().answerFetch().maxBodyBytes, 16 * 1024 * 1024);

    for (const char *path : {"/huge/declared", "/huge/chunked"}) {
        SCOPED_TRACE(path);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(loadAnswerFile(QString::fromLatin1(path)));
        const qint64 ms = timer.elapsed();
        // A complete item was in the part that arrived, but a failed transfer hands nothing to the
        // reader.
        EXPECT_EQ(services->pages().items().count(), 0);
        EXPECT_EQ(collections, 0);
        // The server could hand some megabytes to the socket buffers before the
        // client hung up, but never the whole 50.
        EXPECT_LT(server.bytesSent(path), 36LL * 1024 * 1024);
        std::printf("[ figure ] %s: failed after %lld ms, server sent %lld bytes of %lld\n", path, static_cast<long long>(ms),
                    static_cast<long long>(server.bytesSent(path)), static_cast<long long>(size));

        // The page load gives only true or false, so the same address is fetched directly to see
        // the reason. The body has to be empty and must not hold the part received up to the
        // limit.
        const FetchResult direct = fetchUrl(server.url(path), services->requests().answerFetch());
        EXPECT_FALSE(direct.ok);
        EXPECT_TRUE(direct.body.isEmpty());
        EXPECT_TRUE(direct.error.contains("larger")) << direct.error.toStdString();
    }
}

} // namespace

} // namespace mirelo
