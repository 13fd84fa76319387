// The item stores of AppServices and the splitting of long titles.

#include "common/app_services.h"
#include "common/split_title.h"
#include "common_fixture.h"

#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

// The picture is a real image, so that tests can compare its address to see whether a copy shares
// it.
Item item(const QString &id, const QString &title)
{
    Item record;
    record.num_iid = id;
    record.title = title;
    record.picture = std::make_shared<QImage>(2, 2, QImage::Format_RGB32);
    return record;
}

// The services are declared after the application folder and so are destroyed first, while the
// folder their release works on is still there.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.writeSkin(standardSettings());
        services = app.make();
    }
    TestApp app;
    std::unique_ptr<AppServices> services;
};

} // namespace

TEST_F(StoreTest, FindItemCopiesTheFirstMatchAndSharesThePicture)
{
    services->pages().items().append(item("123", "first"));
    services->pages().items().append(item("123", "second"));
    services->pages().items().append(item("abc", "lower"));

    Item found;
    services->pages().findItem("123", found);
    EXPECT_EQ(found.title, QString("first"));
    // Copying an item copies the shared pointer and not the pixels, so both point to the same
    // image.
    EXPECT_EQ(found.picture.get(), services->pages().items().at(0).picture.get());

    // "0123" would match if ids were compared as numbers, "ABC" if case were ignored and "12" if a
    // prefix were enough. Without a match the caller's item stays as it was.
    for (const char *id : {"0123", "ABC", "12", ""}) {
        Item untouched;
        untouched.title = "kept";
        services->pages().findItem(id, untouched);
        EXPECT_EQ(untouched.title, QString("kept")) << id;
        EXPECT_TRUE(untouched.num_iid.isEmpty()) << id;
    }
}

TEST_F(StoreTest, RemoveItemTakesTheFirstMatchOnly)
{
    services->pages().items().append(item("7", "first"));
    services->pages().items().append(item("8", "other"));
    services->pages().items().append(item("7", "second"));
    services->pages().removeItem("7");
    ASSERT_EQ(services->pages().items().count(), 2);
    Item found;
    // The second "7" can be found now, which shows that the removal took one record and not all
    // with that id.
    services->pages().findItem("7", found);
    EXPECT_EQ(found.title, QString("second"));
    services->pages().removeItem("7");
    services->pages().removeItem("7"); // nothing left to remove
    ASSERT_EQ(services->pages().items().count(), 1);
    EXPECT_EQ(services->pages().items().at(0).num_iid, QString("8"));
}

TEST_F(StoreTest, PageIdsAreExactTexts)
{
    services->pages().setPageIds({"123", "abc", "123"});
    EXPECT_TRUE(services->pages().hasPageId("123"));
    EXPECT_FALSE(services->pages().hasPageId("0123"));
    EXPECT_FALSE(services->pages().hasPageId("ABC"));
    // The list keeps duplicates, and a removal takes only the first: the later "123" stays behind
    // "abc".
    services->pages().removePageId("123");
    EXPECT_EQ(services->pages().pageIds(), QStringList({"abc", "123"}));
    services->pages().removePageId("missing");
    EXPECT_EQ(services->pages().pageIds(), QStringList({"abc", "123"}));
}

namespace {

// Widths like the list's title font: 12 px for CJK and other wide text, 6 px for ASCII.
int fixedWidth(QChar c)
{
    return c.unicode() < 128 ? 6 : 12;
}

struct SplitCase
{
    const char *name;
    QString title;
    int maxWidth;
    QString line1;
    QString line2;
};

} // namespace

TEST(SplitTitle, BreaksAtTheFirstCharacterThatCrossesTheWidth)
{
    const QString sixteen = QString(16, QChar(0x978B)); // 16 x 12 = 192
    const QString thirtyTwoA = QString(32, QChar('A'));  // 32 x 6 = 192
    const SplitCase cases[] = {
        {"exactly 192 px stays one line", sixteen, 192, sixteen, ""},
        {"one character more is split", sixteen + "X", 192, sixteen, "X"},
        {"the breaking character occurs earlier", thirtyTwoA + "ABBB", 192, thirtyTwoA, "ABBB"},
        {"a rest wider than the line ends with the crossing character", sixteen + QString(20, QChar(0x5973)), 192,
         sixteen, QString(17, QChar(0x5973))},
        {"empty title", "", 192, "", ""},
        {"a first character wider than the line", QString(QChar(0x978B)) + "ab", 10, "", QString(QChar(0x978B))},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [line1, line2] = splitTitle(c.title, c.maxWidth, fixedWidth);
        EXPECT_EQ(line1, c.line1);
        EXPECT_EQ(line2, c.line2);
    }
}

TEST(SplitTitle, NeverCutsASurrogatePair)
{
    // 31 x 6 = 186, then an emoji of two halves (24 px) crosses 192.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x9F");
    const QString title = QString(31, QChar('a')) + emoji + "b";
    const auto [line1, line2] = splitTitle(title, 192, fixedWidth);
    EXPECT_EQ(line1, QString(31, QChar('a')));
    EXPECT_EQ(line2, emoji + "b");
}

} // namespace mirelo
