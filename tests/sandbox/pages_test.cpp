// The sandbox's HTML pages behind item, shop and menu links.

#include "gateway_client.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace mirelo {

using namespace sandboxtest;

namespace {

// Fetches the sandbox's HTML pages as a browser would and compares them with the gateway's answers
// for the same goods. Fetch turns a response into a Page of status, content type and decoded text;
// the gateway's XML supplies the links, names and pictures that the pages must show. Each test
// starts its own sandbox.
struct Page
{
    int status = 0;
    QString contentType;
    QString html;
};

// A failed connection gives status 0, which no expected status equals, so callers need no separate
// check as long as they test the status.
Page Fetch(const testsupport::Sandbox &sandbox, const QByteArray &target)
{
    const auto result = httpGet(sandbox.port(), target);
    if (!result)
        return {};
    return {result->status, QString::fromStdString(result->get_header_value("Content-Type")),
            QString::fromUtf8(QByteArray::fromStdString(result->body))};
}

TEST(SandboxPages, LinksOfAnAnswerLeadToPages)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    const auto result = httpGet(sandbox.port(), gatewayTarget(itemSearchParams("连衣裙", 1)));
    ASSERT_TRUE(result);
    const auto items = readAnswer(QByteArray::fromStdString(result->body)).items;
    ASSERT_FALSE(items.isEmpty());
    const auto &item = items.first();

    const Page itemPage = Fetch(sandbox, item.value("click_url").mid(sandbox.baseUrl().size()).toUtf8());
    EXPECT_EQ(itemPage.status, 200);
    EXPECT_TRUE(itemPage.contentType.startsWith("text/html"));
    EXPECT_TRUE(itemPage.html.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(itemPage.html.contains(item.value("price")));
    // The seller's name is looked up in its escaped form, as it has to stand in HTML.
    EXPECT_TRUE(itemPage.html.contains(item.value("nick").toHtmlEscaped()));

    const Page shopPage = Fetch(sandbox, item.value("shop_click_url").mid(sandbox.baseUrl().size()).toUtf8());
    EXPECT_EQ(shopPage.status, 200);
    EXPECT_TRUE(shopPage.html.contains(item.value("nick").toHtmlEscaped()));
    // The shop's page must link back to the item from which it was reached.
    EXPECT_TRUE(shopPage.html.contains(item.value("click_url")));
}

TEST(SandboxPages, ChannelsSimilarAndHelpExistAndUnknownPathsAre404)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    const struct
    {
        QByteArray target;
        int status;
    } cases[] = {
        {"/channel/women", 200},   {"/channel/men", 200},   {"/channel/crown", 200},
        {"/channel/selected", 200}, {"/channel/games", 200}, {"/channel/help", 200},
        {"/help", 200},            {"/similar?q=%E8%BF%9E%E8%A1%A3%E8%A3%99", 200},
        {"/channel/cars", 404},    {"/item/1", 404},        {"/shop/5", 404},
        {"/nothing/here", 404},
    };
    // Even a 404 must be a complete HTML page, since a browser will show it to the user.
    for (const auto &c : cases) {
        const Page page = Fetch(sandbox, c.target);
        EXPECT_EQ(page.status, c.status) << c.target.constData();
        EXPECT_TRUE(page.contentType.startsWith("text/html")) << c.target.constData();
        EXPECT_TRUE(page.html.contains("</html>")) << c.target.constData();
    }
    EXPECT_TRUE(Fetch(sandbox, "/similar?q=%E8%BF%9E%E8%A1%A3%E8%A3%99").html.contains(QStringLiteral("连衣裙")));
}

TEST(SandboxPages, TextFromTheQueryIsEscaped)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    const Page page = Fetch(sandbox, "/similar?q=%3Cscript%3Ex%3C%2Fscript%3E");
    EXPECT_EQ(page.status, 200);
    // The query decodes to a script element. The page must show it as text, so the raw tag may not
    // appear while the escaped one must.
    EXPECT_FALSE(page.html.contains("<script>"));
    EXPECT_TRUE(page.html.contains("&lt;script&gt;"));
}

TEST(SandboxPages, ResultsPageShowsTheSameItemsAsTheGatewayWithPictures)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    // Two pages are compared, so a results page that ignored the page number would fail on the
    // second.
    for (int pageNo : {1, 2}) {
        const auto result = httpGet(sandbox.port(), gatewayTarget(itemSearchParams("连衣裙", pageNo)));
        ASSERT_TRUE(result);
        const auto items = readAnswer(QByteArray::fromStdString(result->body)).items;
        ASSERT_EQ(items.size(), 40);

        const Page page = Fetch(sandbox, "/results?q=" + QUrl::toPercentEncoding(QStringLiteral("连衣裙")) + "&page="
                                             + QByteArray::number(pageNo));
        ASSERT_EQ(page.status, 200);
        static const QRegularExpression image(QStringLiteral("<img src=\"([^\"]+)\""));
        QStringList pictures;
        for (auto it = image.globalMatch(page.html); it.hasNext();)
            pictures << it.next().captured(1);
        QStringList expected;
        // The page shows a sized picture: the item's address with "_b.jpg" added.
        for (const auto &item : items)
            expected << item.value("pic_url") + "_b.jpg";
        // Lists are compared whole, so a missing, doubled or reordered picture fails, not only a
        // wrong address.
        EXPECT_EQ(pictures, expected) << "page " << pageNo;
    }
}

} // namespace

} // namespace mirelo
