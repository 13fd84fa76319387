// A gateway's error text in the empty list's notice. Shown as plain text it
// carries no markup, but as found in review a right-to-left override turned
// it around, 8,190 line ends pushed the retry offer (重试（F5）) out of view,
// and thousands of combining marks on one letter cost the GUI thread 1.9 s
// over 20 scrolls. The real window searches against a fixture gateway that
// answers so; what the user sees and can press is checked.

#include "fixture_server.h"
#include "window_fixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <cstdio>

namespace mirelo {

namespace {

using testsupport::FixtureServer;

QByteArray errorAnswer(const QString &msg, const QString &subMsg)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><error_response><code>27</code><msg>" + msg.toUtf8() +
           "</msg><sub_msg>" + subMsg.toUtf8() + "</sub_msg></error_response>";
}

bool holdsBidiControl(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

// Pixels of the retry offer's colour inside rect of the grabbed viewport.
int offerPixels(QWidget *viewport, const QRect &rect)
{
    const QImage shown = viewport->grab().toImage();
    int count = 0;
    for (int y = qMax(0, rect.top()); y <= qMin(shown.height() - 1, rect.bottom()); ++y)
        for (int x = qMax(0, rect.left()); x <= qMin(shown.width() - 1, rect.right()); ++x) {
            const QColor c = shown.pixelColor(x, y);
            count += (c.red() > 150 && c.green() < 140 && c.blue() < 90) ? 1 : 0;
        }
    return count;
}

TEST_F(WindowTest, GatewayTextInTheNoticeReadsAsWrittenAndLeavesTheRetryInView)
{
    const QString reversed = QString(QChar(0x202E)) + QStringLiteral("店铺已关闭") + QChar(0x202C);
    const QString marks = QStringLiteral("a") + QString(4000, QChar(0x0301));
    const struct
    {
        const char *name;
        QString msg, subMsg;
    } cases[] = {
        {"an override and 8,000 line ends", reversed + QString(8000, QLatin1Char('\n')) + QStringLiteral("end"), {}},
        {"4,000 combining marks on one letter", QStringLiteral("closed"), marks},
        {"8,000 blank lines after 3 of text", QStringLiteral("one\ntwo\nthree") + QString(8000, QLatin1Char('\n')),
         marks},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        ASSERT_TRUE(server.isRunning());
        server.serve(QStringLiteral("/router/rest"), errorAnswer(c.msg, c.subMsg));
        useGatewayAddress(server.url(QStringLiteral("/router/rest?")));
        MainWindow &w = makeWindow();
        ItemListView *list = control<ItemListView>(w, "itemTree");
        QLineEdit *box = control<QLineEdit>(w, "E_Serch");
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("shouji"));
        QTest::mouseClick(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
        ASSERT_TRUE(waitForLoads());
        ASSERT_EQ(rowCount(), 0);
        const QString notice = list->notice();
        EXPECT_TRUE(notice.startsWith(QStringLiteral("网关拒绝了请求："))) << notice.left(80).toStdString();
        EXPECT_FALSE(holdsBidiControl(notice)) << "a bidirectional control is shown";
        EXPECT_LE(notice.count(QLatin1Char('\n')), 11) << "lines: " << notice.count(QLatin1Char('\n')) + 1;
        EXPECT_LE(notice.count(QChar(0x0301)), 4) << "combining marks: " << notice.count(QChar(0x0301));

        // The offer is in view and drawn there.
        const QRect retry = list->retryRect();
        ASSERT_FALSE(retry.isNull());
        EXPECT_TRUE(list->viewport()->rect().contains(retry))
            << "offer at " << retry.y() << " of a list " << list->viewport()->height() << " high";
        EXPECT_GT(offerPixels(list->viewport(), retry), 20) << "the offer is not drawn";

        // Twenty scroll steps' worth of paints stay cheap.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i)
            list->viewport()->repaint();
        const qint64 paintMs = clock.elapsed();
        EXPECT_LT(paintMs, 400) << "20 paints of the notice took " << paintMs << " ms";
        std::printf("%s: 20 paints of the notice took %lld ms\n", c.name, static_cast<long long>(paintMs));

        // Pressing the offer asks the gateway again.
        const int before = server.countRequests(QStringLiteral("/router/rest"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, retry.center());
        ASSERT_TRUE(waitForLoads());
        EXPECT_EQ(server.countRequests(QStringLiteral("/router/rest")), before + 1) << "the offer asked nothing";
    }
}

} // namespace

} // namespace mirelo
