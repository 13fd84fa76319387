#include "window_fixture.h"

#include "outside_links.h"
#include "uItemTree.h"
#include "virtual_draw_tree.h"

#include <QApplication>
#include <QTest>

testsupport::Sandbox *WindowTest::sandbox = nullptr;

void WindowTest::SetUpTestSuite()
{
    sandbox = new testsupport::Sandbox();
    ASSERT_TRUE(sandbox->isRunning()) << "the sandbox did not start";
}

void WindowTest::TearDownTestSuite()
{
    delete sandbox;
    sandbox = nullptr;
}

void WindowTest::SetUp()
{
    SetMessageBoxHook([this](const MessageBoxRequest &request) { boxes << request; });
    SetAddressOpener([this](const QUrl &url) { opened << url; });
}

void WindowTest::TearDown()
{
    window.reset();
    appDir.reset();
    SetMessageBoxHook({});
    SetAddressOpener({});
}

Tfrm_main &WindowTest::makeWindow(const QStringList &packOptions, bool show)
{
    QStringList options{QStringLiteral("--gateway"), sandbox->gatewayUrl()};
    options += packOptions;
    appDir = std::make_unique<testsupport::AppDir>(true, options);
    EXPECT_TRUE(appDir->isValid());
    MainWindowOptions windowOptions;
    windowOptions.appPath = appDir->path();
    windowOptions.useTray = false;
    window = std::make_unique<Tfrm_main>(windowOptions);
    window->openItemMenu = [](const QPoint &) {};
    if (show && window->isComplete()) {
        window->show();
        window->loadTimer()->stop();
    }
    clearRequests();
    return *window;
}

void WindowTest::startUpLoad()
{
    window->trm_loadTimer();
}

RequestLine ParseRequestLine(const QString &line)
{
    RequestLine request;
    const QStringList fields = line.split(QLatin1Char('\t'));
    request.method = fields.value(0);
    for (int i = 1; i < fields.size(); ++i) {
        const int equals = fields[i].indexOf(QLatin1Char('='));
        if (equals > 0)
            request.params.insert(fields[i].left(equals), fields[i].mid(equals + 1));
    }
    return request;
}

QList<RequestLine> WindowTest::requests(const QString &method) const
{
    QList<RequestLine> found;
    const QStringList lines = sandbox->logLines();
    for (int i = m_logMark; i < lines.size(); ++i) {
        RequestLine request = ParseRequestLine(lines[i]);
        if (request.method == method)
            found << request;
    }
    return found;
}

void WindowTest::clearRequests()
{
    m_logMark = int(sandbox->logLines().size());
}

int WindowTest::rowCount() const
{
    return window->itemList()->rowCount();
}

QStringList WindowTest::rowIds() const
{
    QStringList ids;
    VirtualDrawTree *tree = window->itemTree;
    for (int i = 0; i < tree->topLevelCount(); ++i)
        ids << tree->topLevelNode(i)->dataAs<ItemNodeData>()->id;
    return ids;
}

QPoint WindowTest::rowPoint(int row, int x, int y) const
{
    VirtualDrawTree *tree = window->itemTree;
    const QRect rect = tree->displayRect(tree->topLevelNode(row));
    return QPoint(x, rect.top() + y);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
