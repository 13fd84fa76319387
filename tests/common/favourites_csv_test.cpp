// The favourites' CSV form: round trips of awkward texts and the files refused.

#include "common/favourites_csv.h"

#include <gtest/gtest.h>

namespace mirelo {

namespace {

const QByteArray Header = QByteArray(FavouritesCsvHeader) + "\r\n";

// Fills the twelve columns of a row. sales_count is left alone because the written form has no
// column for it.
Item itemWithTitle(const QString &id, const QString &title)
{
    Item item;
    item.num_iid = id;
    item.title = title;
    item.nick = QStringLiteral("小美");
    item.price = "128.00";
    item.commission = 12.34;
    item.cashback = 3.46;
    item.seller_credit_score = 7;
    item.volume = 321;
    item.item_location = QStringLiteral("浙江 杭州");
    item.pic_url = "http://127.0.0.1:9/pic/" + id;
    item.click_url = "http://127.0.0.1:9/item/" + id + "?a=1&b=2";
    item.shop_click_url = "http://127.0.0.1:9/shop/6";
    return item;
}

// The reals are compared exactly, not within a tolerance: 12.34 written as text must read back as
// the same double. The name tells which title failed.
void expectSame(const Item &read, const Item &written, const std::string &name)
{
    EXPECT_EQ(read.num_iid, written.num_iid) << name;
    EXPECT_EQ(read.title, written.title) << name;
    EXPECT_EQ(read.nick, written.nick) << name;
    EXPECT_EQ(read.price, written.price) << name;
    EXPECT_EQ(read.commission, written.commission) << name;
    EXPECT_EQ(read.cashback, written.cashback) << name;
    EXPECT_EQ(read.seller_credit_score, written.seller_credit_score) << name;
    EXPECT_EQ(read.volume, written.volume) << name;
    EXPECT_EQ(read.item_location, written.item_location) << name;
    EXPECT_EQ(read.pic_url, written.pic_url) << name;
    EXPECT_EQ(read.click_url, written.click_url) << name;
    EXPECT_EQ(read.shop_click_url, written.shop_click_url) << name;
}

TEST(FavouritesCsv, AwkwardTitlesSurviveARoundTrip)
{
    // Besides commas, quotes and tabs, the list has titles that a spreadsheet could take for
    // formulas. The writer guards such a title with an apostrophe, so titles that have one of
    // their own show whether the reader removes just the added one: '=already quoted must not come
    // back as =already quoted.
    const QString titles[] = {
        QStringLiteral("plain"),
        QStringLiteral("a, b, c"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("\"quoted whole\""),
        QStringLiteral("tab\there"),
        QStringLiteral("\tleading tab"),
        QStringLiteral("emoji 👗✨ 雪纺连衣裙"),
        QStringLiteral("=HYPERLINK(\"http://x\")"),
        QStringLiteral("'=already quoted"),
        QStringLiteral("''=twice"),
        QStringLiteral("'plain quote"),
        QStringLiteral("+1"),
        QStringLiteral("-5"),
        QStringLiteral("@sum"),
        QStringLiteral(" blank at both ends "),
        QString(),
        QStringLiteral("&amp; <span class=H>x</span>"),
    };
    QList<Item> items;
    // The reader accepts only digits as an id, so the ids count up from 100; the 17 titles take
    // 100 to 116.
    int id = 100;
    for (const QString &title : titles)
        items << itemWithTitle(QString::number(id++), title);
    const QByteArray csv = favouritesToCsv(items);
    ASSERT_TRUE(csv.startsWith(Header));
    const CsvReadResult read = favouritesFromCsv(csv);
    ASSERT_TRUE(read.ok()) << read.badLine << ": " << read.reason.toStdString();
    // Checked with ASSERT because the loop below indexes both lists by the same number.
    ASSERT_EQ(read.items.size(), items.size());
    // The null title also passes, since QString treats a null and an empty text as equal.
    for (qsizetype i = 0; i < items.size(); ++i)
        expectSame(read.items[i], items[i], titles[i].toStdString());
    EXPECT_EQ(favouritesToCsv(read.items), csv) << "written again byte for byte";
}

TEST(FavouritesCsv, WrittenAsRfc4180WithFormulasGuarded)
{
    // The title needs both treatments. First the apostrophe goes in front of the equals sign;
    // then, because the value holds a comma and quotes, it is enclosed in quotes and each inner
    // quote is doubled. So =1+1, "x" becomes "'=1+1, ""x""" in the file.
    Item item = itemWithTitle("42", QStringLiteral("=1+1, \"x\""));
    const QByteArray csv = favouritesToCsv({item});
    EXPECT_EQ(csv, Header + QStringLiteral("42,\"'=1+1, \"\"x\"\"\",小美,128.00,12.34,3.46,7,321,浙江 杭州,"
                                           "http://127.0.0.1:9/pic/42,http://127.0.0.1:9/item/42?a=1&b=2,"
                                           "http://127.0.0.1:9/shop/6\r\n")
                                .toUtf8());
}

TEST(FavouritesCsv, BadFilesAreRefusedWholeNamingTheFirstBadLine)
{
    const QByteArray good = "1,t,n,1.00,0,0,1,1,l,p,c,s\r\n";
    struct Case
    {
        const char *name;
        QByteArray file;
        // Counted from 1 with the header included.
        int line;
        const char *reasonHas;
    };
    // A blank line in the middle is not skipped but counts as a row with one empty value, hence "1
    // values". A line feed inside quotes is legal CSV, yet it is refused here like other control
    // characters, and the line named is the one where the row starts. The bytes c2 9b are valid
    // UTF-8 for U+009B, so that case fails as a control character and not as bad encoding.
    const Case cases[] = {
        {"no header", good, 1, "header"},
        {"another header", "id,title\r\n" + good, 1, "header"},
        {"empty file", "", 1, "header"},
        {"missing id", Header + good + ",t,n,1.00,0,0,1,1,l,p,c,s\r\n", 3, "no num_iid"},
        {"id not digits", Header + "../x,t,n,1.00,0,0,1,1,l,p,c,s\r\n", 2, "num_iid"},
        {"price not a number", Header + good + good + "2,t,n,cheap,0,0,1,1,l,p,c,s\r\n", 4, "price"},
        {"empty price", Header + "2,t,n,,0,0,1,1,l,p,c,s\r\n", 2, "price"},
        {"too few columns", Header + "2,t,n,1.00\r\n", 2, "4 values"},
        {"too many columns", Header + good + "2,t,n,1.00,0,0,1,1,l,p,c,s,extra\r\n", 3, "13 values"},
        {"control character", Header + "2,t\x01x,n,1.00,0,0,1,1,l,p,c,s\r\n", 2, "title"},
        {"line feed in a quoted title", Header + "2,\"a\nb\",n,1.00,0,0,1,1,l,p,c,s\r\n", 2, "control"},
        {"escape in a nick", Header + "2,t,\x1b[31m,1.00,0,0,1,1,l,p,c,s\r\n", 2, "nick"},
        {"C1 control", Header + "2,t,n,1.00,0,0,1,1,l,\xc2\x9b,c,s\r\n", 2, "pic_url"},
        {"volume not whole", Header + "2,t,n,1.00,0,0,1,1.5,l,p,c,s\r\n", 2, "volume"},
        {"commission not a number", Header + "2,t,n,1.00,x,0,1,1,l,p,c,s\r\n", 2, "commission"},
        {"unclosed quote", Header + good + "2,\"t,n,1.00,0,0,1,1,l,p,c,s\r\n", 3, "not closed"},
        {"quote in unquoted value", Header + "2,a\"b,n,1.00,0,0,1,1,l,p,c,s\r\n", 2, "quote"},
        {"not UTF-8", Header + good + "2,\xff\xfe,n,1.00,0,0,1,1,l,p,c,s\r\n", 3, "UTF-8"},
        {"blank line", Header + good + "\r\n" + good, 3, "1 values"},
    };
    for (const Case &c : cases) {
        const CsvReadResult read = favouritesFromCsv(c.file);
        EXPECT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.badLine, c.line) << c.name << ": " << read.reason.toStdString();
        // Only a fragment of the reason is compared, so the rest of its wording may change freely.
        EXPECT_TRUE(read.reason.contains(QLatin1String(c.reasonHas))) << c.name << ": " << read.reason.toStdString();
        // Good rows ahead of the bad one must not be handed out either; a file is taken whole or
        // not at all.
        EXPECT_TRUE(read.items.isEmpty()) << c.name;
    }
}

TEST(FavouritesCsv, FilesFromElsewhereRead)
{
    struct Case
    {
        const char *name;
        QByteArray file;
        // The number of items expected, without the header.
        qsizetype count;
    };
    // In the case of empty numbers the commission, cashback, credit score and volume are left out
    // and still read. The price is different: an empty one is refused, as the cases above show. A
    // file may also start with a byte order mark, use bare line feeds or lack the last line end.
    const Case cases[] = {
        {"header only", Header, 0},
        {"line feeds only", QByteArray(FavouritesCsvHeader) + "\n1,t,n,1,0,0,1,1,l,p,c,s\n", 1},
        {"no final line end", Header + "1,t,n,1,0,0,1,1,l,p,c,s", 1},
        {"byte order mark", "\xEF\xBB\xBF" + Header + "1,t,n,1,0,0,1,1,l,p,c,s\r\n", 1},
        {"empty numbers read as 0", Header + "1,t,n,1,,,,,l,p,c,s\r\n", 1},
        {"every value quoted", Header + "\"1\",\"t\",\"n\",\"1\",\"0\",\"0\",\"1\",\"1\",\"l\",\"p\",\"c\",\"s\"\r\n", 1},
    };
    for (const Case &c : cases) {
        const CsvReadResult read = favouritesFromCsv(c.file);
        EXPECT_TRUE(read.ok()) << c.name << ": line " << read.badLine << ": " << read.reason.toStdString();
        EXPECT_EQ(read.items.size(), c.count) << c.name;
    }
}

} // namespace

} // namespace mirelo
