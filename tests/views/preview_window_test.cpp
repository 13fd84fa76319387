/*
 * Checks the preview window against picture files written to a temporary folder. Each file is
 * named by an id plus ".jpg"; loadPreview reads it by that id, and the result is judged from
 * picture() or from a grab of the shown window. The picture box starts at (1, 1), so picture pixel
 * (x, y) appears at (x + 1, y + 1) in a grab.
 */
#include "views/preview_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

class PreviewWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder is passed with its trailing slash.
        frame = std::make_unique<PreviewWindow>(dir.path() + QLatin1Char('/'));
    }
    // Four quadrants, so the part shown can be told apart.
    void writePicture(const QString &id, int size)
    {
        QImage image(size, size, QImage::Format_RGB32);
        QPainter p(&image);
        const int h = size / 2;
        p.fillRect(0, 0, h, h, QColor(250, 0, 0));
        p.fillRect(h, 0, size - h, h, QColor(0, 250, 0));
        p.fillRect(0, h, h, size - h, QColor(0, 0, 250));
        p.fillRect(h, h, size - h, size - h, QColor(250, 250, 0));
        // The painter has to finish before the image it draws on is saved.
        p.end();
        image.save(dir.path() + "/" + id + ".jpg", "JPEG", 100);
    }
    QImage shot()
    {
        frame->show();
        return frame->grab().toImage();
    }
    // JPEG is lossy, so picture colours are compared within 12 per channel; the frame and the
    // empty box are drawn directly and compared exactly.
    static bool close(const QColor &a, const QColor &b)
    {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
               std::abs(a.blue() - b.blue()) < 12;
    }

    QTemporaryDir dir;
    std::unique_ptr<PreviewWindow> frame;
};

TEST_F(PreviewWindowTest, FrameAndBoxGeometry)
{
    EXPECT_EQ(frame->size(), QSize(222, 222));
    EXPECT_EQ(frame->pictureBox()->geometry(), QRect(1, 1, 220, 220));
    EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(frame->testAttribute(Qt::WA_ShowWithoutActivating));
    const QImage image = shot();
    for (const QPoint p : {QPoint(0, 0), QPoint(221, 0), QPoint(0, 221), QPoint(221, 221), QPoint(100, 0)})
        EXPECT_EQ(image.pixelColor(p), QColor(255, 0, 0)) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white)) << "empty box is white";
}

TEST_F(PreviewWindowTest, LargePictureShowsItsTopLeftUnscaled)
{
    writePicture("big", 310); // quadrant border at 155
    frame->loadPreview("big");
    const QImage image = shot();
    EXPECT_TRUE(close(image.pixelColor(1, 1), QColor(250, 0, 0)));
    EXPECT_TRUE(close(image.pixelColor(1 + 150, 1 + 10), QColor(250, 0, 0)));
    // The colour border at 155 falls between the probes at 150 and 160. Scaled from 310 to 220
    // pixels it would lie at 110, and the probe at 150 would already be green.
    EXPECT_TRUE(close(image.pixelColor(1 + 160, 1 + 10), QColor(0, 250, 0)));
    EXPECT_TRUE(close(image.pixelColor(1 + 219, 1 + 219), QColor(250, 250, 0)));
    EXPECT_EQ(image.pixelColor(221, 100), QColor(255, 0, 0)) << "cut at the box, frame intact";
    EXPECT_EQ(frame->picture().size(), QSize(220, 220)) << "only the part the box shows is held";
}

TEST_F(PreviewWindowTest, SmallPictureFillsTheTopLeftOnly)
{
    writePicture("small", 100);
    frame->loadPreview("small");
    const QImage image = shot();
    // The 100 pixel picture ends at window pixel 100, so this is its last corner.
    EXPECT_TRUE(close(image.pixelColor(1 + 99, 1 + 99), QColor(250, 250, 0)));
    EXPECT_EQ(image.pixelColor(1 + 150, 1 + 150), QColor(Qt::white));
}

TEST_F(PreviewWindowTest, MissingOrBadFilesKeepThePreviousPicture)
{
    writePicture("first", 310);
    frame->loadPreview("first");
    ASSERT_FALSE(frame->picture().isNull());
    const QImage before = frame->picture();

    QFile junk(dir.path() + "/junk.jpg");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    QDir(dir.path()).mkpath("folder.jpg");
    // A picture whose frame header claims 6000 x 5000: refused before decoding.
    writePicture("huge", 64);
    QFile huge(dir.path() + "/huge.jpg");
    ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
    QByteArray bytes = huge.readAll();
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(sof, 0);
    // After the two marker bytes come two of length and one of precision, so the height starts at
    // offset 5, followed by the width: 0x1388 is 5000 and 0x1770 is 6000.
    bytes.replace(sof + 5, 4, QByteArray("\x13\x88\x17\x70", 4)); // height 5000, width 6000
    // readAll left the position at the end, where writing would append instead of replacing the
    // header.
    huge.seek(0);
    huge.write(bytes);
    huge.close();
    for (const char *id : {"absent", "junk", "../first", "folder", "huge"}) {
        frame->loadPreview(QString::fromLatin1(id));
        EXPECT_EQ(frame->picture(), before) << id;
    }
    EXPECT_TRUE(close(shot().pixelColor(5, 5), QColor(250, 0, 0)));
}

TEST_F(PreviewWindowTest, HidesWhenDeactivated)
{
    frame->show();
    ASSERT_TRUE(frame->isVisible());
    QEvent deactivate(QEvent::WindowDeactivate);
    // Sent directly, so hiding does not depend on a window manager changing the active window.
    QApplication::sendEvent(frame.get(), &deactivate);
    EXPECT_FALSE(frame->isVisible());
    frame->show();
    EXPECT_TRUE(frame->isVisible()) << "hidden, not released";
}

} // namespace

} // namespace mirelo
