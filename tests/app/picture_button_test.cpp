// A picture button shows the picture of the state it is in, and nothing in a
// state whose picture the skin does not have: a missing hover picture is not
// replaced by the normal one.

#include "picture_button.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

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
        bool withHover;
        QColor hovered; // what the pointer over the button shows
    };
    const Case cases[] = {
        {"with a hover picture", true, Qt::yellow},
        {"without a hover picture", false, Qt::green},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        button->setNormalPicture(filled(Qt::red));
        button->setHoverPicture(c.withHover ? filled(Qt::yellow) : QImage());
        button->setPressedPicture(filled(Qt::blue));
        QTest::mouseMove(&panel, QPoint(5, 5));
        EXPECT_EQ(shownColour(), QColor(Qt::red));

        QTest::mouseMove(button, QPoint(20, 10));
        EXPECT_EQ(shownColour(), c.hovered);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(shownColour(), QColor(Qt::blue));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(shownColour(), c.hovered);

        QTest::mouseMove(&panel, QPoint(5, 5));
        EXPECT_EQ(shownColour(), QColor(Qt::red));
    }
}

} // namespace
