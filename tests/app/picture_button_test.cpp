// A picture button shows the picture of the state it is in, and nothing in a
// state whose picture the skin does not have: a missing hover picture is not
// replaced by the normal one. A picture still to come (read after the first
// paint) is stood in for by the normal one.

#include "app/picture_button.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

QImage filled(const QColor &colour)
{
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class PictureButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A plain green background under the button, so that "no picture" shows green.
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, Qt::green);
        panel.setPalette(palette);
        panel.resize(120, 60);
        button = new PictureButton(&panel);
        button->setGeometry(40, 20, 40, 20);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseMove(&panel, QPoint(5, 5));
    }
    // What the user sees in the middle of the button.
    QColor shownColour()
    {
        return panel.grab().toImage().pixelColor(button->geometry().center());
    }

    QWidget panel;
    PictureButton *button = nullptr;
};

TEST_F(PictureButtonTest, EachStateShowsItsOwnPictureAndAMissingOneShowsNothing)
{
    struct Case
    {
        const char *name;
        bool late;      // the mouse-over and pressed pictures are still to come
        bool withHover; // (when not late) the skin has a hover picture
        QColor hovered; // what the pointer over the button shows
        QColor pressed; // what a press shows
    };
    const Case cases[] = {
        {"with a hover picture", false, true, Qt::yellow, Qt::blue},
        {"without a hover picture", false, false, Qt::green, Qt::blue},
        {"hover and pressed pictures still to come", true, false, Qt::red, Qt::red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        button->setNormalPicture(filled(Qt::red));
        if (c.late) {
            button->expectLatePictures();
        } else {
            button->setHoverPicture(c.withHover ? filled(Qt::yellow) : QImage());
            button->setPressedPicture(filled(Qt::blue));
        }
        QTest::mouseMove(&panel, QPoint(5, 5));
        EXPECT_EQ(shownColour(), QColor(Qt::red));

        QTest::mouseMove(button, QPoint(20, 10));
        EXPECT_EQ(shownColour(), c.hovered);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(shownColour(), c.pressed);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(shownColour(), c.hovered);

        QTest::mouseMove(&panel, QPoint(5, 5));
        EXPECT_EQ(shownColour(), QColor(Qt::red));
    }
}

TEST_F(PictureButtonTest, ALatePictureShowsOnceItComesAndOneThatCameWithoutNothing)
{
    // Each row: what came for the hover state while the pointer was away,
    // then what the pointer over the button shows.
    struct Case
    {
        const char *name;
        QImage came;
        QColor hovered;
    };
    const Case cases[] = {
        {"the hover picture", filled(Qt::yellow), Qt::yellow},
        {"no hover picture (the skin lacks it)", QImage(), Qt::green},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        button->setNormalPicture(filled(Qt::red));
        button->expectLatePictures();
        QTest::mouseMove(&panel, QPoint(5, 5));
        QTest::mouseMove(button, QPoint(20, 10));
        EXPECT_EQ(shownColour(), QColor(Qt::red)); // not there yet: the normal picture
        QTest::mouseMove(&panel, QPoint(5, 5));

        button->setHoverPicture(c.came);
        QTest::mouseMove(button, QPoint(20, 10));
        EXPECT_EQ(shownColour(), c.hovered);
        // The pressed picture has not come: a press still shows the normal one.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(shownColour(), QColor(Qt::red));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseMove(&panel, QPoint(5, 5));
    }
}

} // namespace

} // namespace mirelo
