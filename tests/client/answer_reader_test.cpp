/*
 * Pins down how XML answers become items, picture jobs, categories and error texts, and how
 * titles, numbers and cashback are worked out on the way. For item answers a test usually wraps a
 * fragment with Answer(), hands it to readItemAnswer() with the callbacks of a Recorder, and
 * compares the event texts, so the order of the calls is checked along with the values. The result
 * of readItemAnswer() tells whether the XML was well formed, not whether items were found. An
 * exception from a callback ends the walk but does not reach the caller. The helpers for titles,
 * numbers and cashback are tested directly with tables.
 */
#include "client/answer_reader.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mirelo {

namespace {

// Records everything the reader reports, in order, as short event texts.
struct Recorder
{
    // Shared by the four callbacks, so the order between rows, items and the limits of a
    // collection shows in a single list.
    QStringList events;
    std::vector<Item> records;
    std::vector<PictureJob> jobs;

    // The lambdas capture this, so the Recorder must stay in place and outlive the callbacks it
    // returns.
    ItemAnswerCallbacks callbacks()
    {
        ItemAnswerCallbacks cb;
        cb.beginCollection = [this] { events << "begin"; };
        cb.rowAdded = [this](const QString &id) { events << "row " + id; };
        cb.itemRead = [this](Item &&r, PictureJob &&j) {
            // The text has to be built before the moves below, which may leave num_iid and id
            // empty.
            events << "item " + r.num_iid + " job " + j.id;
            records.push_back(std::move(r));
            jobs.push_back(std::move(j));
        };
        cb.endCollection = [this] { events << "end"; };
        return cb;
    }
};

// total_results stays 1 however many items are passed in. Tests with two or three items still
// expect them all, so the count does not limit the reading.
QByteArray Answer(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><taobaoke_items_get_response>" + items +
           "<total_results>1</total_results></taobaoke_items_get_response>";
}

TEST(AnswerReader, ReadsEveryFieldOfAnItem)
{
    // The title is escaped twice. Parsing the XML undoes one level and leaves span tags and an
    // ampersand entity in the text; cleaning then removes both, which gives "AB Shoes". The
    // element named unknown must be passed over without disturbing the fields around it.
    const QByteArray xml = Answer(
        "<taobaoke_items><taobaoke_item>"
        "<num_iid>1001</num_iid>"
        "<title>A&amp;amp;B &lt;span class=H&gt;Shoes&lt;/span&gt;</title>"
        "<nick>卖家</nick><click_url>http://c/1</click_url><shop_click_url>http://s/1</shop_click_url>"
        "<price>12.50</price><commission>10</commission><pic_url>http://p/1.jpg</pic_url>"
        "<seller_credit_score>12</seller_credit_score><item_location>杭州</item_location>"
        "<volume>345</volume><commission_rate>500</commission_rate><unknown>x</unknown>"
        "</taobaoke_item></taobaoke_items>");
    Recorder rec;
    EXPECT_TRUE(readItemAnswer(xml, rec.callbacks()));
    // The row is announced before its item is handed over, and the picture job carries the same id
    // as the item, so a picture can be matched to its row later.
    EXPECT_EQ(rec.events, (QStringList{"begin", "row 1001", "item 1001 job 1001", "end"}));
    ASSERT_EQ(rec.records.size(), 1u);
    const Item &r = rec.records[0];
    EXPECT_EQ(r.title, "AB Shoes");
    EXPECT_EQ(r.nick, QStringLiteral("卖家"));
    EXPECT_EQ(r.click_url, "http://c/1");
    EXPECT_EQ(r.shop_click_url, "http://s/1");
    EXPECT_EQ(r.price, "12.50");
    EXPECT_DOUBLE_EQ(r.commission, 10.0);
    // Derived from the commission, as the answer has no such element: 10 / 3.57 is 2.8011, rounded
    // to 2.80.
    EXPECT_NEAR(r.cashback, 2.80, 1e-9);
    EXPECT_EQ(r.pic_url, "http://p/1.jpg");
    EXPECT_TRUE(r.picture);
    EXPECT_EQ(r.seller_credit_score, 12);
    EXPECT_EQ(r.item_location, QStringLiteral("杭州"));
    EXPECT_EQ(r.volume, 345);
    // The volume element fills volume alone; sales_count keeps 0.
    EXPECT_EQ(r.sales_count, 0);
    EXPECT_EQ(rec.jobs[0].pic_url, "http://p/1.jpg");
}

TEST(AnswerReader, OddItems)
{
    // Three odd items and one foreign element: unreadable numbers, a missing num_iid, an
    // other_item that must be skipped although it has a num_iid, and values given as CDATA.
    const QByteArray xml = Answer(
        "<taobaoke_items>"
        "<taobaoke_item><num_iid>1</num_iid><commission>abc</commission><volume>many</volume>"
        "<seller_credit_score> 7 </seller_credit_score></taobaoke_item>"
        "<taobaoke_item><title>no id</title><pic_url>http://p/2</pic_url></taobaoke_item>"
        "<other_item><num_iid>99</num_iid></other_item>"
        "<taobaoke_item><num_iid><![CDATA[3]]></num_iid><title><![CDATA[<span class=H>x</span>]]></title></taobaoke_item>"
        "</taobaoke_items>");
    Recorder rec;
    readItemAnswer(xml, rec.callbacks());
    // The second item has no id, so its text is "item", two spaces and "job" with a trailing
    // space. It gets no row event but is still delivered, and 99 from other_item appears nowhere.
    EXPECT_EQ(rec.events, (QStringList{"begin", "row 1", "item 1 job 1", "item  job ", "row 3", "item 3 job 3", "end"}));
    ASSERT_EQ(rec.records.size(), 3u);

    // text that is not a number gives 0
    EXPECT_EQ(rec.records[0].commission, 0);
    EXPECT_EQ(rec.records[0].cashback, 0);
    EXPECT_EQ(rec.records[0].volume, 0);
    // Blanks around the digits are ignored, so " 7 " reads as 7.
    EXPECT_EQ(rec.records[0].seller_credit_score, 7);
    // no pic_url: no picture object and an empty job address
    EXPECT_FALSE(rec.records[0].picture);
    EXPECT_TRUE(rec.jobs[0].pic_url.isEmpty());
    // no num_iid: a record with an empty id and no row
    EXPECT_TRUE(rec.records[1].num_iid.isEmpty());
    EXPECT_TRUE(rec.records[1].picture);
    EXPECT_EQ(rec.jobs[1].pic_url, "http://p/2");
    // CDATA is text like any other
    EXPECT_EQ(rec.records[2].title, "x");
}

TEST(AnswerReader, TwoCollectionsGiveTwoBeginEndPairs)
{
    // The collections are siblings under the root. Each must be closed before the next begins,
    // rather than being merged into one run of three items.
    const QByteArray xml = Answer(
        "<taobaoke_items><taobaoke_item><num_iid>1</num_iid></taobaoke_item>"
        "<taobaoke_item><num_iid>2</num_iid></taobaoke_item></taobaoke_items>"
        "<taobaoke_items><taobaoke_item><num_iid>3</num_iid></taobaoke_item></taobaoke_items>");
    Recorder rec;
    readItemAnswer(xml, rec.callbacks());
    EXPECT_EQ(rec.events, (QStringList{"begin", "row 1", "item 1 job 1", "row 2", "item 2 job 2", "end",
                                       "begin", "row 3", "item 3 job 3", "end"}));
}

// Nothing may be reported for these answers, not even the begin of a collection. In the "unclosed
// item" case the error comes after a complete num_iid, so the whole document has to be found well
// formed before the first callback runs. The last case shows that a collection counts just as a
// direct child of the root: here it sits one level deeper, under x, and is ignored although the
// XML is valid.
TEST(AnswerReader, UnreadableOrEmptyAnswersReadNothing)
{
    struct Case {
        const char *name;
        QByteArray xml;
        bool wellFormed;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"not xml", "<html><body>502 Bad Gateway", false},
        {"unclosed item", Answer("<taobaoke_items><taobaoke_item><num_iid>1</num_iid></taobaoke_items>"), false},
        {"error answer", "<error_response><code>25</code><msg>Invalid signature</msg></error_response>", true},
        {"no items element", Answer(""), true},
        {"items below another element", "<r><x><taobaoke_items><taobaoke_item><num_iid>1</num_iid>"
                                        "</taobaoke_item></taobaoke_items></x></r>", true},
    };
    for (const Case &c : cases) {
        Recorder rec;
        // An error answer and an answer without items give true here, so a caller cannot take true
        // to mean that items were read.
        EXPECT_EQ(readItemAnswer(c.xml, rec.callbacks()), c.wellFormed) << c.name;
        EXPECT_TRUE(rec.events.isEmpty()) << c.name << ": " << rec.events.join(',').toStdString();
    }
}

TEST(AnswerReader, FailureMidWalkKeepsEarlierItemsAndDoesNotEnd)
{
    // This XML is well formed, unlike the unreadable answers above. The walk therefore starts, and
    // what was delivered before the exception stays delivered.
    const QByteArray xml = Answer(
        "<taobaoke_items><taobaoke_item><num_iid>1</num_iid></taobaoke_item>"
        "<taobaoke_item><num_iid>2</num_iid></taobaoke_item></taobaoke_items>"
        "<taobaoke_items><taobaoke_item><num_iid>3</num_iid><title>t</title></taobaoke_item>"
        "<taobaoke_item><num_iid>4</num_iid></taobaoke_item></taobaoke_items>");
    Recorder rec;
    ItemAnswerCallbacks cb = rec.callbacks();
    // Replaces one callback and keeps the others recording. The event is noted before the throw,
    // which is why "row 3" still shows up in the expected list.
    cb.rowAdded = [&rec](const QString &id) {
        rec.events << "row " + id;
        if (id == "3")
            throw std::runtime_error("row cannot be added");
    };
    // The exception has to be caught inside the reader; if it came out of this call the test would
    // fail.
    readItemAnswer(xml, cb);
    // item 3 is dropped, item 4 never read, the second collection never ended
    EXPECT_EQ(rec.events, (QStringList{"begin", "row 1", "item 1 job 1", "row 2", "item 2 job 2", "end",
                                       "begin", "row 3"}));
    // Item 3 is missing because its row is announced before itemRead, and the throw came in
    // between.
    EXPECT_EQ(rec.records.size(), 2u);
}

TEST(AnswerReader, DoctypeEntitiesAreNeverExpanded)
{
    // Declares one entity with its text in the document and one that points to a local file, and
    // uses both in the title. The item itself must still be read.
    const QByteArray xml =
        "<?xml version=\"1.0\"?>"
        "<!DOCTYPE r [<!ENTITY boom \"EXPANDED\"><!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
        "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid><title>a&boom;b&ext;c</title>"
        "<nick>&#20320;&lt;</nick></taobaoke_item></taobaoke_items></r>";
    Recorder rec;
    readItemAnswer(xml, rec.callbacks());
    ASSERT_EQ(rec.records.size(), 1u);
    EXPECT_FALSE(rec.records[0].title.contains("EXPANDED"));
    // The usual first entry of that file starts with "root:", so finding it in the title would
    // mean the file had been loaded.
    EXPECT_FALSE(rec.records[0].title.contains("root:"));
    // The predefined entities and character references still read as usual.
    EXPECT_EQ(rec.records[0].nick, QStringLiteral("你<"));
}

TEST(AnswerReader, Categories)
{
    // The extra and note elements are unknown and must be skipped, within a category as well as
    // between two of them. The last category lacks parent_cid and is_parent.
    const QByteArray xml =
        "<itemcats_get_response><item_cats>"
        "<item_cat><cid>16</cid><parent_cid>0</parent_cid><name>女装</name><is_parent>true</is_parent></item_cat>"
        "<item_cat><cid>30</cid><parent_cid>0</parent_cid><name>男装</name><is_parent>false</is_parent>"
        "<extra>x</extra></item_cat>"
        "<note/><item_cat><cid>50</cid><name>其他</name></item_cat>"
        "</item_cats></itemcats_get_response>";
    std::vector<Category> cats;
    EXPECT_TRUE(readCategoryAnswer(xml, [&cats](const Category &c) { cats.push_back(c); }));
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0].cid, "16");
    EXPECT_EQ(cats[0].parent_cid, "0");
    EXPECT_EQ(cats[0].name, QStringLiteral("女装"));
    // is_parent is kept as the text of the answer and not turned into a bool, so a missing element
    // (empty) can be told from "false".
    EXPECT_EQ(cats[0].is_parent, "true");
    EXPECT_EQ(cats[1].cid, "30");
    EXPECT_EQ(cats[1].is_parent, "false");
    EXPECT_EQ(cats[2].cid, "50");
    EXPECT_TRUE(cats[2].parent_cid.isEmpty());
    EXPECT_TRUE(cats[2].is_parent.isEmpty());

    // Shared by the next two calls: neither the broken XML nor the well-formed error answer may
    // report a category.
    int count = 0;
    EXPECT_FALSE(readCategoryAnswer("<item_cats><item_cat>", [&count](const Category &) { ++count; }));
    readCategoryAnswer("<error_response><code>25</code></error_response>", [&count](const Category &) { ++count; });
    EXPECT_EQ(count, 0);

    // a failure part-way keeps the categories before it
    std::vector<QString> seen;
    // The throw at 30 also ends the walk for 50, so just 16 is seen. As with items, the exception
    // stays inside the reader.
    readCategoryAnswer(xml, [&seen](const Category &c) {
        if (c.cid == "30")
            throw std::runtime_error("tree full");
        seen.push_back(c.cid);
    });
    EXPECT_EQ(seen, std::vector<QString>{"16"});
}

TEST(AnswerReader, ErrorAnswer)
{
    QString code, msg;
    // Here true means that an error answer was recognised, in contrast to the item reader, where
    // it stands for well-formed XML.
    EXPECT_TRUE(readErrorAnswer("<error_response><code>25</code><msg>Invalid signature</msg></error_response>",
                                &code, &msg));
    EXPECT_EQ(code, "25");
    EXPECT_EQ(msg, "Invalid signature");
    // Both a valid answer of another kind and text that is no XML give false, so false alone does
    // not tell the two apart.
    EXPECT_FALSE(readErrorAnswer("<taobaoke_items_get_response/>", &code, &msg));
    EXPECT_FALSE(readErrorAnswer("not xml", &code, &msg));
}

TEST(AnswerReader, cleanTitle)
{
    struct Case {
        QString in, out;
    };
    // The ampersand entity is removed, not decoded, so "A" and "B" close up, while a bare "&"
    // stays. An entity that forms when a span tag between its halves is taken out must go too,
    // which fixes the order of the two steps.
    const Case cases[] = {
        {"A&amp;B <span class=H>Shoes</span>", "AB Shoes"},
        {"<SPAN class=H>x</SPAN>", "<SPAN class=H>x</SPAN>"}, // case-sensitive
        {"a & b", "a & b"},
        {"&am<span class=H>p;", ""}, // markup goes first, then the joined "&amp;"
        {QStringLiteral("女装<span class=H>连衣裙</span>"), QStringLiteral("女装连衣裙")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cleanTitle(c.in), c.out) << c.in.toStdString();
}

TEST(AnswerReader, CashbackTable)
{
    struct Case {
        double commission, cashback;
    };
    // The commission is divided by 3.57 and rounded to two decimals: 12.34 / 3.57 is 3.4566, which
    // gives 3.46. A negative commission gives the mirrored negative amount.
    const Case cases[] = {
        {10, 2.80}, {100, 28.01}, {12.34, 3.46}, {0, 0}, {3.57, 1.00}, {1, 0.28}, {-10, -2.80},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(cashbackOf(c.commission), c.cashback, 1e-9) << c.commission;
    // Halves go to the even neighbour: 0.08925 / 3.57 / 0.01 is 2.5 in doubles (2, not 3),
    // 0.05355 gives 1.5 (2).
    EXPECT_NEAR(cashbackOf(0.08925), 0.02, 1e-12);
    EXPECT_NEAR(cashbackOf(0.05355), 0.02, 1e-12);
}

TEST(AnswerReader, NumberReading)
{
    struct RealCase {
        const char *text;
        double value;
    };
    const RealCase reals[] = {{"12.34", 12.34}, {" 5 ", 5}, {"abc", 0}, {"", 0}, {"1,5", 0},
                              {"inf", 0},       {"nan", 0}, {"-2.5", -2.5}, {"1e2", 100}};
    for (const RealCase &c : reals)
        EXPECT_DOUBLE_EQ(readReal(c.text), c.value) << c.text;

    struct IntCase {
        const char *text;
        qint32 value;
    };
    // Reading is decimal and all or nothing: "12.5" is not cut to 12, "0x10" is not taken as hex,
    // and 99999999999, beyond the qint32 maximum of 2147483647, gives 0 instead of being clamped
    // or wrapped.
    const IntCase ints[] = {{"12", 12}, {" 12 ", 12}, {"12.5", 0}, {"x", 0}, {"", 0},
                            {"-3", -3}, {"99999999999", 0}, {"0x10", 0}};
    for (const IntCase &c : ints)
        EXPECT_EQ(readInteger(c.text), c.value) << c.text;
}

TEST(AnswerReader, DetailAnswersGiveTheItemWithTheDetailsLinks)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        QStringList ids;        // read, in order
        QString firstClickUrl;  // of the first item read
        QString firstPrice;
    };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><taobaoke_items_detail_get_response>";
    const QByteArray tail = "</taobaoke_items_detail_get_response>";
    const Case cases[] = {
        {"two details",
         head + "<taobaoke_item_details><taobaoke_item_detail><click_url>http://c/1</click_url><item><num_iid>1</num_iid>"
                "<title>A &amp;amp; &lt;span class=H&gt;B&lt;/span&gt;</title><price>9.90</price><click_url>http://inner</click_url>"
                "</item></taobaoke_item_detail><taobaoke_item_detail><item><num_iid>2</num_iid><price>5</price></item>"
                "</taobaoke_item_detail></taobaoke_item_details>" + tail,
         {"1", "2"}, "http://c/1", "9.90"},
        {"a detail without its item is passed over",
         head + "<taobaoke_item_details><taobaoke_item_detail><click_url>x</click_url></taobaoke_item_detail>"
                "<taobaoke_item_detail><item><num_iid>3</num_iid><click_url>http://inner/3</click_url></item>"
                "</taobaoke_item_detail></taobaoke_item_details>" + tail,
         {"3"}, "http://inner/3", ""},
        {"no details: nothing", head + "<total_results>0</total_results>" + tail, {}, "", ""},
        {"a search answer is no detail answer",
         "<r><taobaoke_items><taobaoke_item><num_iid>4</num_iid></taobaoke_item></taobaoke_items></r>", {}, "", ""},
    };
    for (const Case &c : cases) {
        QList<Item> items;
        // ASSERT rather than EXPECT: even the cases that yield no items are well-formed XML and
        // must return true.
        ASSERT_TRUE(readItemDetailAnswer(c.xml, [&items](Item &&item) { items.append(std::move(item)); })) << c.name;
        QStringList ids;
        for (const Item &item : items)
            ids << item.num_iid;
        EXPECT_EQ(ids, c.ids) << c.name;
        // Two of the cases expect no items, and items[0] must not be touched for them.
        if (!items.isEmpty()) {
            EXPECT_EQ(items[0].click_url, c.firstClickUrl) << c.name;
            EXPECT_EQ(items[0].price, c.firstPrice) << c.name;
        }
    }
    QList<Item> first;
    readItemDetailAnswer(cases[0].xml, [&first](Item &&item) { first.append(std::move(item)); });
    ASSERT_FALSE(first.isEmpty());
    // Two spaces remain, one from each side of the removed ampersand entity.
    EXPECT_EQ(first[0].title, "A  B") << "titles are cleaned as in a search answer";
    // No item can come out of this text, so an empty callback is enough.
    EXPECT_FALSE(readItemDetailAnswer("not xml", {}));
}

} // namespace

} // namespace mirelo
