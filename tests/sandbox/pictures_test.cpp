// The sandbox's item pictures: real JPEGs, redirects and the fault switches.

#include "gateway_client.h"
#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace mirelo {

using namespace sandboxtest;

namespace {

// The path of an item's picture: its pic_url without the host, plus "_b.jpg".
QList<QByteArray> picturePaths(const testsupport::Sandbox &sandbox, const QByteArray &keyword)
{
    // A failed search gives an empty list. Callers must check the size before indexing, and before
    // a loop that would otherwise check nothing.
    const auto result = httpGet(sandbox.port(), gatewayTarget(itemSearchParams(keyword, 1)));
    QList<QByteArray> paths;
    if (!result)
        return paths;
    for (const auto &item : readAnswer(QByteArray::fromStdString(result->body)).items)
        paths << (item.value("pic_url").mid(sandbox.baseUrl().size()) + "_b.jpg").toUtf8();
    return paths;
}

// Decodes a response body in memory and gives a null image if it cannot be decoded. The format
// comes from the bytes themselves, so it tells what was really sent, whatever the Content-Type
// header says.
QImage jpegOf(const std::string &body, QByteArray *format = nullptr)
{
    QByteArray bytes = QByteArray::fromStdString(body);
    // The buffer reads from bytes without owning them, so bytes must outlive both the buffer and
    // the reader.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

TEST(SandboxPictures, PicturesAre310SquareJpegsFixedPerItem)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    const QList<QByteArray> paths = picturePaths(sandbox, "男装");
    ASSERT_GE(paths.size(), 10);
    QList<std::string> bodies;
    for (int i = 0; i < 10; ++i) {
        // Redirects are followed, because some items answer with a 302 first and this test is
        // about the picture at the end.
        const auto result = httpGet(sandbox.port(), paths[i], true);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << paths[i].constData();
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/jpeg");
        QByteArray format;
        const QImage image = jpegOf(result->body, &format);
        EXPECT_EQ(format, "jpeg");
        EXPECT_EQ(image.size(), QSize(310, 310));
        // The bodies are kept as raw bytes, so the comparisons below are of the files and not of
        // decoded pixels.
        bodies << result->body;
    }
    EXPECT_NE(bodies[0], bodies[1]) << "two items, two pictures";
    const auto again = httpGet(sandbox.port(), paths[0], true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, bodies[0]) << "the same item gives the same bytes";

    // An id outside the catalogue must give 404, not a generated picture.
    const auto unknown = httpGet(sandbox.port(), "/pic/12_b.jpg", true);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST(SandboxPictures, SomePicturesAreBehindARedirectToTheSamePicture)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    // Both kinds are counted, so the test also fails if redirects never occur or are as frequent
    // as direct answers.
    int redirected = 0, direct = 0;
    for (const QByteArray &path : picturePaths(sandbox, "女装")) {
        const auto plain = httpGet(sandbox.port(), path, false);
        ASSERT_TRUE(plain);
        if (plain->status == 200) {
            ++direct;
            continue;
        }
        ASSERT_EQ(plain->status, 302) << path.constData();
        ++redirected;
        const QByteArray location = QByteArray::fromStdString(plain->get_header_value("Location"));
        // The Location must be absolute and on this sandbox, because the next step cuts off the
        // base address by its length.
        ASSERT_TRUE(location.startsWith(sandbox.baseUrl().toUtf8())) << location.constData();
        // The picture is fetched twice, once by asking for the redirect's target and once by
        // letting the client follow it. The target must answer 200 itself, so the chain is one
        // step long.
        const auto target = httpGet(sandbox.port(), location.mid(sandbox.baseUrl().size()), false);
        const auto followed = httpGet(sandbox.port(), path, true);
        ASSERT_TRUE(target && followed);
        EXPECT_EQ(target->status, 200);
        EXPECT_EQ(followed->body, target->body);
        EXPECT_EQ(jpegOf(followed->body).size(), QSize(310, 310));
    }
    EXPECT_GT(redirected, 0);
    EXPECT_GT(direct, redirected);
}

TEST(SandboxPictures, RedirectSwitchSendsEveryPictureThroughARedirect)
{
    testsupport::Sandbox sandbox({"--redirect-pictures"});
    ASSERT_TRUE(sandbox.isRunning());
    const QList<QByteArray> paths = picturePaths(sandbox, "女装");
    ASSERT_FALSE(paths.isEmpty());
    // A sample of eight is enough to tell the switch from the default, where direct answers
    // outnumber redirects; mid takes what there is if the page is shorter.
    for (const QByteArray &path : paths.mid(0, 8)) {
        const auto result = httpGet(sandbox.port(), path, false);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 302) << path.constData();
    }
}

TEST(SandboxPictures, FailSwitchAnswers500AfterNPictures)
{
    testsupport::Sandbox sandbox({"--fail-picture-after", "2"});
    ASSERT_TRUE(sandbox.isRunning());
    const QList<QByteArray> paths = picturePaths(sandbox, "女装");
    ASSERT_GE(paths.size(), 4);
    // The switch counts pictures served over the whole process, not requests for one item: four
    // different items are asked for, two succeed and each later one fails.
    const int expected[] = {200, 200, 500, 500};
    for (int i = 0; i < 4; ++i) {
        const auto result = httpGet(sandbox.port(), paths[i], true);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, expected[i]) << "picture " << i;
    }
    // The gateway is not affected.
    const auto answer = httpGet(sandbox.port(), gatewayTarget(itemSearchParams("女装", 1)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(readAnswer(QByteArray::fromStdString(answer->body)).items.size(), 40);
}

TEST(SandboxPictures, HtmlSwitchAnswersAPageWithStatus200AfterNPictures)
{
    testsupport::Sandbox sandbox({"--html-picture-after", "1"});
    ASSERT_TRUE(sandbox.isRunning());
    const QList<QByteArray> paths = picturePaths(sandbox, "女装");
    ASSERT_GE(paths.size(), 3);
    // The first picture must still be a real one, which shows that the switch begins only after
    // the given number.
    const auto first = httpGet(sandbox.port(), paths[0], true);
    ASSERT_TRUE(first);
    EXPECT_EQ(jpegOf(first->body).size(), QSize(310, 310));
    for (int i = 1; i < 3; ++i) {
        const auto result = httpGet(sandbox.port(), paths[i], true);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and lets a charset follow.
        EXPECT_EQ(result->get_header_value("Content-Type").rfind("text/html", 0), 0u);
        EXPECT_NE(result->body.find("<html"), std::string::npos);
        // The status alone looks like success; only the content type and the failed decoding show
        // that this is no picture.
        EXPECT_TRUE(jpegOf(result->body).isNull());
    }
}

} // namespace

} // namespace mirelo
