// The start-up report that benchmarks ask for through MIRELO_REPORT_SHOWN: one
// line with the monotonic time of the first exposure, after the first paint,
// and nothing at all when the variable is unset.

#include "app/shown_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <chrono>

namespace mirelo {

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class PaintClock : public QWidget
{
public:
    qint64 firstPaintNs = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (firstPaintNs < 0)
            firstPaintNs = monotonicNs();
    }
};

class ShownReportTest : public ::testing::Test
{
protected:
    void TearDown() override { qunsetenv("MIRELO_REPORT_SHOWN"); }

    // Shows a fresh window with the hook and lets the event loop run until it
    // is exposed and a little after.
    void showWindow(PaintClock &window)
    {
        window.resize(300, 200);
        window.show();
        reportShownWhenAsked(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
    }

    QTemporaryDir dir;
};

TEST_F(ShownReportTest, WritesTheMomentOfTheFirstExposureOnceAfterThePaint)
{
    const QString path = dir.filePath(QStringLiteral("shown.txt"));
    qputenv("MIRELO_REPORT_SHOWN", QFile::encodeName(path));
    const qint64 before = monotonicNs();
    PaintClock window;
    showWindow(window);
    window.hide();
    window.show(); // a second exposure is not a second report
    QTest::qWait(50);
    const qint64 after = monotonicNs();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2) << "one line and its end";
    ASSERT_TRUE(lines.at(0).startsWith("shown ")) << lines.at(0).constData();
    bool ok = false;
    const qint64 shown = lines.at(0).mid(6).toLongLong(&ok);
    ASSERT_TRUE(ok) << lines.at(0).constData();
    ASSERT_GE(window.firstPaintNs, 0) << "the window never painted";
    EXPECT_GE(shown, window.firstPaintNs);
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
}

TEST_F(ShownReportTest, WritesNothingWithoutTheVariable)
{
    qunsetenv("MIRELO_REPORT_SHOWN");
    PaintClock window;
    showWindow(window);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace

} // namespace mirelo
