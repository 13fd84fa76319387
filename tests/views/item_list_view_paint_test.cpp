// Row painting of the item list: rows are painted into images and their
// pixels compared with the skin pictures and with reference text.

#include "common/app_services.h"
#include "common/picture_budget.h"
#include "common/split_title.h"
#include "view_fixture.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"
#include "views/item_row_delegate.h"
#include "views/item_row_layout.h"
#include "views/list_font.h"
#include "views/preview_window.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

namespace mirelo {

using namespace viewtest;

namespace {

// Most tests add records and rows, paint one row off-screen with paint(), and compare its pixels
// with a skin colour or with an image from reference(). The hover test and the real-widget test
// grab the shown viewport instead, because they need the mouse or the view's own painting.
class ItemRowPaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes gtest skip the test body, so no test runs with a null
        // list. TearDown still runs, and resetting empty pointers does nothing.
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        preview = std::make_unique<PreviewWindow>(app.services().pictureCache().path());
        items = std::make_unique<ItemListView>(app.services(), preview.get());
        // The height holds four rows of 84 pixels, more than the two rows that the tests on the
        // shown list add.
        items->resize(ListWidth + 40, 400);
    }
    void TearDown() override
    {
        // The list was given a raw pointer to the preview, so it is destroyed before it.
        items.reset();
        preview.reset();
    }

    int row(int index) { return index; }
    // One row painted by the list's delegate into an image of the row's size.
    QImage paint(int row, bool selected = false)
    {
        // Whatever the delegate leaves unpainted stays white; the checks that something is not
        // drawn depend on this.
        QImage image = whiteImage(ListWidth, ItemRowLayout::RowHeight);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        // With the row at the origin, pixel positions in the image equal the zone positions in
        // ItemRowLayout.
        option.rect = QRect(0, 0, ListWidth, ItemRowLayout::RowHeight);
        // No other flag is set, so neither hover nor the widget's enabled state reaches the
        // delegate through the option.
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        // The delegate gets a real model index, so this painting has the same effects on the model
        // as one by the view, such as asking for a missing picture.
        items->rowDelegate()->paint(&painter, option, items->itemModel()->index(row));
        return image;
    }
    // Draws the given texts in order on white, in an image of the same size as paint() returns. It
    // holds text alone, so a comparison must be limited to areas without picture, buttons, icon or
    // separator.
    QImage reference(std::initializer_list<std::tuple<QPoint, QFont, QColor, QString>> texts)
    {
        QImage image = whiteImage(ListWidth, ItemRowLayout::RowHeight);
        for (const auto &[at, font, colour, text] : texts)
            drawReferenceText(image, at, font, colour, text);
        return image;
    }

    // Declared first and therefore destroyed last: the preview and the list were built from its
    // services.
    AppFolder app;
    std::unique_ptr<PreviewWindow> preview;
    std::unique_ptr<ItemListView> items;
};

// Both rectangles are relative to the top left of a row. In a grab of the whole view they must be
// moved down by RowHeight for every row above.
const QRect OpenButton = ItemRowLayout::OpenButton.rect();
const QRect FavouriteButton = ItemRowLayout::FavouriteButton.rect();

TEST_F(ItemRowPaint, SeparatorRunsAcrossTheListOnTheLastLine)
{
    app.addRecord("1", "t", "1.00");
    items->addItem("1");
    const QImage image = paint(row(0));
    QString why;
    // A row is 84 pixels high, so y 83 is its last line. The check of y 82 below proves that the
    // line is one pixel thick.
    EXPECT_TRUE(regionIs(image, QRect(0, 83, ListWidth, 1), QColor(168, 168, 168), &why)) << why.toStdString();
    EXPECT_TRUE(regionLacks(image, QRect(0, 82, ListWidth, 1), QColor(168, 168, 168)));
}

TEST_F(ItemRowPaint, FavouriteButtonFollowsPageIdList)
{
    struct Case
    {
        bool listed;
        const char *favourite;
    };
    for (const Case &c : {Case{false, "3"}, Case{true, "4"}}) {
        // Both passes use the id 42, so the record and row of the first must go before the second
        // adds its own.
        app.clearList(*items);
        app.addRecord("42", "t", "1");
        if (c.listed)
            app.services().pages().appendPageId("42");
        items->addItem("42");
        const QImage image = paint(row(0));
        QString why;
        // The open button must look the same in both passes; being in the page id list changes the
        // favourite button alone.
        EXPECT_TRUE(regionIs(image, OpenButton, skinColour("2"), &why)) << why.toStdString();
        EXPECT_TRUE(regionIs(image, FavouriteButton, skinColour(c.favourite), &why))
            << "listed " << c.listed << ": " << why.toStdString();
    }
}

TEST_F(ItemRowPaint, SelectedRowStretchesTreedownUnderTheButtons)
{
    app.addRecord("1", "t", "1");
    items->addItem("1");
    const QImage plain = paint(row(0), false);
    const QImage selected = paint(row(0), true);
    EXPECT_EQ(plain.pixelColor(250, 70), QColor(Qt::white));
    // 2 x 1 picture stretched over the row: left half one colour, right half the other
    EXPECT_EQ(selected.pixelColor(250, 70), TreedownLeft);
    EXPECT_EQ(selected.pixelColor(ListWidth - 5, 3), TreedownRight);
    EXPECT_EQ(selected.pixelColor(5, 0), TreedownLeft);
    QString why;
    // The buttons keep their normal pictures, so they are painted after the background and not
    // covered by it.
    EXPECT_TRUE(regionIs(selected, OpenButton, skinColour("2"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(selected, FavouriteButton, skinColour("3"), &why)) << why.toStdString();
}

TEST_F(ItemRowPaint, HoverAndOneShotPressedButtons)
{
    // Driven by the mouse on the shown list; what the list paints is grabbed.
    app.addRecord("1", "t", "1");
    items->addItem("1");
    // Nothing below calls it by name; it must stay alive until the last click.
    const ListCommands commands(app.services(), *items);
    int pauses = 0;
    // Replaces the list's pause by a counter. The test ends by requiring zero, so clicking the
    // open button must not pause.
    items->setPause([&](int) { ++pauses; });
    items->show();
    QWidget *view = items->viewport();
    const int top = items->rowRect(0).top();
    // Every call grabs the view again and so paints it again. The one-shot checks below count on
    // this: two calls in a row are two paintings.
    auto shotOf = [&](int index) {
        return grabWidget(view).copy(0, items->rowRect(index).top(), ListWidth, ItemRowLayout::RowHeight);
    };

    // In row coordinates the open button covers y 31 to 52 and the favourite button y 57 to 78, so
    // 40 and 60 fall inside one each.
    moveMouse(view, QPoint(620, top + 40)); // over the open button
    QString why;
    EXPECT_TRUE(regionIs(shotOf(0), OpenButton, skinColour("2_1"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(shotOf(0), FavouriteButton, skinColour("3"), &why)) << why.toStdString();

    moveMouse(view, QPoint(620, top + 60)); // over the favourite button
    EXPECT_TRUE(regionIs(shotOf(0), OpenButton, skinColour("2"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(shotOf(0), FavouriteButton, skinColour("3_1"), &why)) << why.toStdString();

    moveMouse(view, QPoint(620, top + 40));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(620, top + 40));
    // The first painting after the click shows the pressed picture and uses it up. The second
    // falls back to the hover picture, since the mouse is still over the button. Another shotOf()
    // between the click and this line would break the check.
    EXPECT_TRUE(regionIs(shotOf(0), OpenButton, skinColour("2_2"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(shotOf(0), OpenButton, skinColour("2_1"), &why)) << "one-shot: " << why.toStdString();

    // The pressed look belongs to the hover row only; another row paints normally.
    app.addRecord("2", "t", "1");
    items->addItem("2");
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(620, top + 40));
    // Both rows are read from a single grab, because a second one would no longer show the pressed
    // look. Row 1 has its open button at y 31 + 84 = 115.
    const QImage both = grabWidget(view);
    EXPECT_TRUE(regionIs(both, OpenButton, skinColour("2_2"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(both, OpenButton.translated(0, ItemRowLayout::RowHeight), skinColour("2"), &why))
        << why.toStdString();
    EXPECT_EQ(pauses, 0);
}

TEST_F(ItemRowPaint, TitleOnOneLineUpTo192PixelsElseTwo)
{
    const QFont font = listFont(ListTextPixels);
    const QFontMetrics metrics(font);
    const QString cjk = QStringLiteral("商");
    const int cjkWidth = metrics.horizontalAdvance(cjk);
    // The width is a divisor in titleOfWidth below.
    ASSERT_GT(cjkWidth, 0);

    // Titles built from measured widths: full-width characters, then one
    // narrower character from the fallback fonts to reach an exact width.
    auto titleOfWidth = [&](int width) -> QString {
        // Tries the largest count of full-width characters that fits, then up to three fewer, to
        // leave room for narrower ones. With 12 px characters and a width of 189, n runs from 15
        // (180 px) down to 12, and each time up to three "a" and one further letter try to fill
        // the remainder.
        for (int n = width / cjkWidth; n >= width / cjkWidth - 3 && n >= 0; --n) {
            for (int k = 0; k <= 3; ++k) {
                const QString base = cjk.repeated(n) + QStringLiteral("a").repeated(k);
                if (metrics.horizontalAdvance(base) == width)
                    return base;
                for (char16_t u = 0x100; u < 0x250; ++u) { // Latin letters, some from fallback fonts
                    const QString candidate = base + QChar(u);
                    if (metrics.horizontalAdvance(candidate) == width)
                        return candidate;
                }
            }
        }
        // Empty means that no combination hits the width. The caller then holds just its leading
        // blank, which the next assertion or the size test further down detects.
        return QString();
    };
    // A leading blank tells the two paths apart: one line is drawn as it is,
    // split lines are trimmed.
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    const QString exact = QStringLiteral(" ") + titleOfWidth(192 - blank);
    // Measured again as a whole, since the advance of a joined string need not equal the sum of
    // its parts.
    ASSERT_EQ(metrics.horizontalAdvance(exact), 192);
    // The two title lines, x 85 to 299. They end left of the price label at 304 and above the
    // shopkeeper text at y 50, so the title is compared alone.
    const QRect line1(85, 0, 215, 22), line2(85, 22, 215, 20);

    app.addRecord("1", exact, "1");
    items->addItem("1");
    QImage image = paint(row(0));
    // The reference has nothing on the second line, so comparing both areas also proves that a
    // title of exactly 192 px does not wrap.
    QImage expected = reference({{QPoint(85, 5), font, QColor(37, 61, 223), exact}});
    QString why;
    EXPECT_TRUE(sameRegion(image, expected, line1.united(line2), &why)) << why.toStdString();

    // one pixel wider, when the fonts allow it; else the next width they allow
    QString wider = QStringLiteral(" ") + titleOfWidth(193 - blank);
    // A size of 1 means that titleOfWidth found nothing and only the blank is left.
    if (wider.size() == 1) {
        wider = exact + QStringLiteral("a");
        std::cout << "no title of exactly 193 px with these fonts; using " << metrics.horizontalAdvance(wider)
                  << " px\n";
    }
    ASSERT_GT(metrics.horizontalAdvance(wider), 192);
    // The record is changed in place and the row is neither added again nor told. The next
    // painting must show the new title, so it is read from the record at paint time.
    app.services().pages().items().at(0).title = wider;
    image = paint(row(0));
    // The expected halves come from splitTitle itself, measured character by character. This test
    // therefore covers how the halves are drawn, not whether splitTitle breaks at the right place.
    const auto [first, second] = splitTitle(wider, 192, [&](QChar c) { return metrics.horizontalAdvance(c); });
    ASSERT_FALSE(second.isEmpty());
    expected = reference({{QPoint(85, 5), font, QColor(37, 61, 223), first.trimmed()},
                          {QPoint(85, 25), font, QColor(37, 61, 223), second.trimmed()}});
    EXPECT_TRUE(sameRegion(image, expected, line1.united(line2), &why)) << why.toStdString();
    // Guards against a comparison that passes because both images are blank there.
    EXPECT_FALSE(regionIs(image, line2, Qt::white)) << "second line drawn";
}

TEST_F(ItemRowPaint, SecondTitleLineIsTrimmedAndCut)
{
    const QFont font = listFont(ListTextPixels);
    // Sixteen characters fill 192 px when each is 12 px wide. The assertion on the first half
    // stops the test if the font gives another break.
    const QString line1 = QStringLiteral("商").repeated(16);
    // blanks at the break, and a rest wider than 192 px: line 2 ends with the
    // character that crosses 192 px, the rest is not drawn
    const QString rest = QStringLiteral("  ") + QStringLiteral("品").repeated(20) + QStringLiteral("末");
    app.addRecord("1", line1 + rest, "1");
    items->addItem("1");
    const QImage image = paint(row(0));
    const QFontMetrics metrics(font);
    const auto [a, b] = splitTitle(line1 + rest, 192, [&](QChar c) { return metrics.horizontalAdvance(c); });
    // These three assertions confirm the situation the test needs: the break falls after the
    // sixteenth character, the second half still has its blanks, and the final marker character
    // was cut off.
    ASSERT_EQ(a, line1);
    ASSERT_TRUE(b.startsWith(QStringLiteral("  ")));
    ASSERT_FALSE(b.contains(QStringLiteral("末")));
    // The second line starts at x 85 like the first, because the blanks at the break are trimmed
    // before drawing.
    const QImage expected = reference({{QPoint(85, 5), font, QColor(37, 61, 223), line1},
                                       {QPoint(85, 25), font, QColor(37, 61, 223), b.trimmed()}});
    QString why;
    EXPECT_TRUE(sameRegion(image, expected, QRect(85, 0, 215, 42), &why)) << why.toStdString();
}

TEST_F(ItemRowPaint, ShopkeeperPriceCreditAndVolumeTexts)
{
    const QFont text = listFont(ListTextPixels);
    const QFont large = listFont(ListLargePixels, true);
    // Credit 0 has no icon, which keeps the area behind the credit label empty. The nick is set
    // through the returned reference, before the row is painted.
    Item &record = app.addRecord("1", "t", "128.50", 0, 4711);
    record.nick = QStringLiteral("小店");
    items->addItem("1");
    const QImage image = paint(row(0));
    // The nick follows its label directly, so its x depends on the measured width of the label.
    const int nickX = 85 + QFontMetrics(text).horizontalAdvance(QStringLiteral("掌柜："));
    // The price must appear as the text that was stored, "128.50", although sorting by price
    // rounds it to a whole number.
    const QImage expected = reference({
        {QPoint(85, 50), text, Qt::black, QStringLiteral("掌柜：")},
        {QPoint(nickX, 50), text, QColor(255, 20, 20), QStringLiteral("小店")},
        {QPoint(304, 10), text, Qt::black, QStringLiteral("淘宝价：")},
        {QPoint(349, 5), large, QColor(9, 139, 200), QStringLiteral("128.50")},
        {QPoint(304, 50), text, Qt::black, QStringLiteral("信  誉：")},
        {QPoint(460, 50), text, Qt::black, QStringLiteral("30天销售记录：")},
        {QPoint(540, 45), large, QColor(249, 59, 39), QStringLiteral("4711")},
    });
    struct Area
    {
        const char *what;
        QRect rect;
    };
    // The areas are compared separately, so that a failure names the text at fault. They leave out
    // the title, picture and buttons, which the reference lacks; the credit label area ends at x
    // 347, before the icon place at 349.
    for (const Area &area : {Area{"shopkeeper", QRect(85, 45, 210, 30)}, Area{"price", QRect(300, 0, 150, 40)},
                             Area{"credit label", QRect(300, 45, 48, 30)},
                             Area{"volume", QRect(455, 40, 140, 40)}}) {
        QString why;
        EXPECT_TRUE(sameRegion(image, expected, area.rect, &why)) << area.what << ": " << why.toStdString();
    }
    EXPECT_FALSE(regionIs(image, QRect(nickX, 50, 24, 14), Qt::white)) << "the nick is drawn";
}

TEST_F(ItemRowPaint, CreditIconOnlyForKnownLevels)
{
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(QColor(1, 2, 250));
    // Level 5 has a picture and level 6 a null image; levels 0 and 21 are not in the set at all.
    // The last three must all leave the icon place white.
    app.services().pictureCache().setCreditIcons({CreditIcon{5, icon},
                                                CreditIcon{6, QImage()}}); // level 6 known, picture missing

    // The icon is a single colour, so the whole 16 x 16 area can be checked, which also fixes its
    // position and size.
    const QRect iconArea(349, 47, 16, 16);
    struct Case
    {
        int level;
        bool drawn;
    };
    for (const Case &c : {Case{5, true}, Case{0, false}, Case{6, false}, Case{21, false}}) {
        app.clearList(*items);
        app.addRecord("1", "t", "1", c.level);
        items->addItem("1");
        const QImage image = paint(row(0));
        QString why;
        if (c.drawn)
            EXPECT_TRUE(regionIs(image, iconArea, QColor(1, 2, 250), &why)) << c.level << ": " << why.toStdString();
        else
            EXPECT_TRUE(regionIs(image, iconArea, Qt::white, &why)) << c.level << ": " << why.toStdString();
    }
}

TEST_F(ItemRowPaint, PictureFromTheModelElsePlaceholder)
{
    app.addRecord("7", "t", "1");
    items->addItem("7");
    ItemListModel &model = *items->itemModel();

    // A cache file alone is not painted: the row paints what the model holds.
    app.writeCacheFile("7", QColor(200, 30, 30));
    QImage image = paint(row(0));
    EXPECT_TRUE(closeTo(image.pixelColor(40, 40), PlaceholderColour)) << image.pixelColor(40, 40).name().toStdString();
    EXPECT_EQ(image.pixelColor(0, 40), QColor(Qt::white)) << "picture area starts at x 1";
    // Painting did not load the file as a side effect either.
    EXPECT_FALSE(model.hasPicture(0));

    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 20));
    model.setPicture("7", picture);
    EXPECT_TRUE(model.hasPicture(0));
    image = paint(row(0));
    // The zone covers x and y from 1 to 80, so these are its first and last pixels, and x 81 is
    // the first one outside.
    EXPECT_TRUE(closeTo(image.pixelColor(1, 1), QColor(20, 160, 20)));
    EXPECT_TRUE(closeTo(image.pixelColor(80, 80), QColor(20, 160, 20)));
    EXPECT_EQ(image.pixelColor(81, 40), QColor(Qt::white)) << "drawn into 80 x 80 only";

    // A picture of another size is stretched into the same zone.
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(QColor(10, 10, 200));
    model.setPicture("7", small);
    image = paint(row(0));
    // Drawn at its own size, a 10 x 10 picture would not reach this corner.
    EXPECT_TRUE(closeTo(image.pixelColor(80, 80), QColor(10, 10, 200)));
    EXPECT_EQ(image.pixelColor(81, 40), QColor(Qt::white));
}

// The model keeps the pictures drawn last within the memory budget; a row
// whose picture was emptied, or that was never decoded but is in the cache,
// asks for it (once) when it is painted, and shows the placeholder meanwhile.
TEST_F(ItemRowPaint, ThePicturesHeldStayWithinTheBudgetAndEmptiedRowsAskAgain)
{
    ItemListModel &model = *items->itemModel();
    PictureBudget &budget = app.services().pictureCache().memory();
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 20));
    // An 80 x 80 RGB32 picture takes 80 * 80 * 4 = 25600 bytes, so the limit of 76800 has room for
    // exactly three.
    budget.setLimit(3 * picture.sizeInBytes());
    QStringList wanted;
    // Connected before anything is painted, so that no request is missed.
    QObject::connect(&model, &ItemListModel::pictureWanted, [&](const QString &id) { wanted << id; });
    // Six rows, but five pictures below: row 5 stays without one for the later checks.
    for (int i = 0; i < 6; ++i) {
        const QString id = QString::number(i);
        app.addRecord(id, "t", "1");
        items->addItem(id);
    }
    for (int i = 0; i < 5; ++i)
        model.setPicture(QString::number(i), picture);

    EXPECT_LE(budget.heldBytes(), budget.limit());
    // Setting pictures 3 and 4 exceeds the limit, which empties rows 0 and 1, the oldest, and
    // keeps 2, 3 and 4.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model.hasPicture(i), i >= 2) << "the three latest are held, row " << i;

    QImage image = paint(row(0));
    EXPECT_TRUE(closeTo(image.pixelColor(40, 40), PlaceholderColour));
    // Painted a second time on purpose: the request for row 0 must not be repeated.
    paint(row(0));
    paint(row(5)); // never had one, not known to be in the cache: it waits for the loader
    // Lets queued work run first, so that a request sent late would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(wanted, QStringList{"0"}) << "asked once";

    // Now the model knows that the cache has a picture for row 5, so the same painting that was
    // silent before asks for it.
    model.setPicturesStored({"5"});
    paint(row(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(wanted, (QStringList{"0", "5"}));

    // Three pictures are already held. A fourth would make 102400 bytes, so another row has to be
    // emptied for the check of the limit to pass.
    model.setPicture("0", picture);
    image = paint(row(0));
    EXPECT_TRUE(closeTo(image.pixelColor(40, 40), QColor(20, 160, 20)));
    EXPECT_LE(budget.heldBytes(), budget.limit());
}

TEST_F(ItemRowPaint, RowWithoutRecordShowsOnlyButtons)
{
    items->addItem("ghost");
    const QImage image = paint(row(0));
    QString why;
    EXPECT_TRUE(regionIs(image, OpenButton, skinColour("2"), &why)) << why.toStdString();
    // No placeholder and no labels either: without a record, everything left of the buttons stays
    // white.
    EXPECT_TRUE(regionIs(image, QRect(0, 0, 590, 84), Qt::white, &why)) << why.toStdString();
    // Repeated over the full width, since the area above stops at x 589.
    EXPECT_TRUE(regionIs(image, QRect(0, 83, ListWidth, 1), Qt::white, &why)) << "no separator: " << why.toStdString();
}

TEST_F(ItemRowPaint, RealWidgetPaintsRowsThroughTheView)
{
    app.addRecord("1", "t", "1");
    app.addRecord("2", "t", "1");
    items->addItem("1");
    items->addItem("2");
    items->setCurrentIndex(items->itemModel()->index(1)); // selects it
    items->show();
    const QImage shot = items->viewport()->grab().toImage();
    QString why;
    // Positions are written as numbers here, independent of ItemRowLayout. The second row starts
    // at y 84, so its button is at 84 + 31 = 115.
    EXPECT_TRUE(regionIs(shot, QRect(600, 31, ButtonWidth, ButtonHeight), skinColour("2"), &why)) << why.toStdString();
    EXPECT_TRUE(regionIs(shot, QRect(600, 84 + 31, ButtonWidth, ButtonHeight), skinColour("2"), &why))
        << why.toStdString();
    EXPECT_EQ(shot.pixelColor(250, 84 + 70), TreedownLeft);
    EXPECT_EQ(shot.pixelColor(250, 70), QColor(Qt::white));
    // The view is wider than ListWidth, and the separator must span all of the viewport.
    EXPECT_TRUE(regionIs(shot, QRect(0, 83, items->viewport()->width(), 1), QColor(168, 168, 168), &why))
        << why.toStdString();
}

} // namespace

} // namespace mirelo
