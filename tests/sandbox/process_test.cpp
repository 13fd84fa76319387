// The sandbox as a process: options, request log, delay, concurrency, stopping.

#include "gateway_client.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <future>
#include <gtest/gtest.h>

namespace mirelo {

using namespace sandboxtest;

namespace {

// Starts the sandbox with various options and checks what shows from outside: its request log,
// timing, catalogue, the addresses it gives out and its exit status. Most tests use the Sandbox
// helper and send requests with httpGet. The stop test drives QProcess itself because it needs the
// signals and the exit status, and the test of bad options runs the program to its end. Each test
// starts its own processes, so options and logs do not mix.
TEST(SandboxProcess, LogHasOneLinePerRequestWithDecodedParameters)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    const Params params = itemSearchParams("连衣裙", 3);
    ASSERT_TRUE(httpGet(sandbox.port(), gatewayTarget(params)));
    ASSERT_TRUE(httpGet(sandbox.port(), "/pic/4000000048_b.jpg"));
    ASSERT_TRUE(httpGet(sandbox.port(), "/router/rest?format=xml"));
    ASSERT_TRUE(httpGet(sandbox.port(), "/similar?q=a%09b"));

    // The log is read after all four requests were answered, and the lines are expected in the
    // order in which they were sent.
    const QStringList lines = sandbox.logLines();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();

    const QStringList fields = lines[0].split('\t');
    ASSERT_EQ(fields.size(), params.size() + 2); // method, parameters, sign
    EXPECT_EQ(fields[0], "taobao.taobaoke.items.get");
    // The parameters are logged decoded and in the order sent, not in the sorted order used for
    // signing; the first field shifts them by one.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ(fields[i + 1], QString::fromUtf8(params[i].first + '=' + params[i].second));
    EXPECT_TRUE(fields.contains(QStringLiteral("keyword=连衣裙")));
    EXPECT_TRUE(fields.contains(QStringLiteral("timestamp=2010-05-01 09:05:03")));
    EXPECT_TRUE(fields.last().startsWith("sign="));

    EXPECT_EQ(lines[1], "/pic/4000000048_b.jpg");
    // A gateway request without a method is logged under its path instead, so the first field is
    // never empty.
    EXPECT_EQ(lines[2], "/router/rest\tformat=xml");
    // The expected text holds a backslash and the letter t, two characters, in place of the
    // decoded tab.
    EXPECT_EQ(lines[3], "/similar\tq=a\\tb") << "a tab inside a value must not split the line";
}

TEST(SandboxProcess, DelaySwitchHoldsEveryAnswerAndAnswersComeConcurrently)
{
    constexpr int delayMs = 2500;
    testsupport::Sandbox sandbox({"--delay-ms", QString::number(delayMs)});
    ASSERT_TRUE(sandbox.isRunning());
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(httpGet(sandbox.port(), "/help"));
    // One request alone shows the lower bound, that the delay is really applied, before the
    // concurrent ones test the upper bound.
    EXPECT_GE(timer.elapsed(), delayMs);

    // Four delayed requests at once take about one delay, not four: the bound
    // leaves three delays (7.5 s) for starting threads and connections on
    // loaded cores, and served one after another they would take four.
    timer.restart();
    std::vector<std::future<int>> answers;
    // The async policy gives each request its own thread. Left to the default, the library may
    // defer the calls and run them one after another inside get().
    for (int i = 0; i < 4; ++i)
        answers.push_back(std::async(std::launch::async, [&] {
            const auto result = httpGet(sandbox.port(), gatewayTarget(categoryParams("0")));
            return result ? result->status : 0;
        }));
    // get() waits for each answer, so the time below is read only after all four have arrived.
    for (auto &answer : answers)
        EXPECT_EQ(answer.get(), 200);
    EXPECT_LT(timer.elapsed(), 4 * delayMs);
}

TEST(SandboxProcess, SameSeedSameCatalogueOtherSeedOtherCatalogue)
{
    // The number of items is the same for all three, so the seed is the only thing that differs.
    testsupport::Sandbox first({"--seed", "7", "--items", "500"});
    testsupport::Sandbox second({"--seed", "7", "--items", "500"});
    testsupport::Sandbox third({"--seed", "8", "--items", "500"});
    ASSERT_TRUE(first.isRunning() && second.isRunning() && third.isRunning());
    // Id, title and price are joined for each item, so a difference in any one of them, or in the
    // order, shows.
    auto titles = [](const testsupport::Sandbox &sandbox) {
        const auto result = httpGet(sandbox.port(), gatewayTarget(itemSearchParams("", 1)));
        QStringList list;
        if (result)
            for (const auto &item : readAnswer(QByteArray::fromStdString(result->body)).items)
                list << item.value("num_iid") + ' ' + item.value("title") + ' ' + item.value("price");
        return list;
    };
    const QStringList a = titles(first);
    // Rules out that two failed requests, both with empty lists, count as equal catalogues.
    ASSERT_EQ(a.size(), 40);
    EXPECT_EQ(a, titles(second));
    EXPECT_NE(a, titles(third));
}

TEST(SandboxProcess, OtherKeyAndSecretAreTheOnesChecked)
{
    testsupport::Sandbox sandbox({"--app-key", "777", "--app-secret", "s3"});
    ASSERT_TRUE(sandbox.isRunning());
    Params params = categoryParams("0");
    // Relies on categoryParams putting the app key first. It is set before signing, as the
    // signature covers it.
    params[0].second = "777";
    const auto good = httpGet(sandbox.port(), gatewayTarget(params, "s3"));
    ASSERT_TRUE(good);
    EXPECT_TRUE(readAnswer(QByteArray::fromStdString(good->body)).hasCategories);
    // Signed with the right secret, so only the key is wrong and the answer must be 29, not the
    // signature error 25.
    const auto oldKey = httpGet(sandbox.port(), gatewayTarget(categoryParams("0"), "s3"));
    ASSERT_TRUE(oldKey);
    EXPECT_EQ(readAnswer(QByteArray::fromStdString(oldKey->body)).errorCode, "29");
}

TEST(SandboxProcess, StopsCleanlyOnTerminateAndInterrupt)
{
    for (const bool interrupt : {false, true}) {
        QProcess process;
        // Port 0 lets the system choose a free port; the real one is known only from the line the
        // process prints.
        process.start(testsupport::sandboxBin(), {"--port", "0", "--items", "200"});
        ASSERT_TRUE(process.waitForStarted(10000));
        QByteArray out;
        // Output may arrive in pieces, so it is gathered until the line is complete, for at most
        // 100 waits of 200 ms, about 20 seconds.
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        // The pattern must cover the whole output, so anything printed besides this one line fails
        // too.
        const auto match = QRegularExpression("^listening on http://127\\.0\\.0\\.1:(\\d+)\n$").match(QString::fromUtf8(out));
        ASSERT_TRUE(match.hasMatch()) << out.constData();
        // A served request shows that the process was really at work when the signal comes.
        ASSERT_TRUE(httpGet(quint16(match.captured(1).toUInt()), "/help"));
        // On Unix terminate() sends SIGTERM. QProcess has no call for an interrupt, so that one is
        // sent by process id.
        if (interrupt)
            ::kill(pid_t(process.processId()), SIGINT);
        else
            process.terminate();
        ASSERT_TRUE(process.waitForFinished(10000));
        // A process killed by the signal's default action would be reported as CrashExit, so this
        // shows that the signal is handled and the program ends by itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

// A proxy in front of the sandbox: the answers, the results page and the
// picture redirects name the proxy's address, and with picture hosts each
// item's pictures are on host id mod N, on the proxy's port.
TEST(SandboxProcess, PublicBaseAndPictureHostsAreTheAddressesGivenOut)
{
    struct Case
    {
        QStringList arguments;
        QStringList pictureHosts; // empty: on the public base
    };
    // Nothing is contacted at this address; it is only compared as text. The requests go straight
    // to the sandbox's own port.
    const QString base = QStringLiteral("http://127.0.0.1:9");
    const QStringList hosts = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    // The first case gives the base with a trailing slash, yet expects the same addresses as
    // without it, so no link may contain a double slash.
    const Case cases[] = {
        {{"--public-base", base + "/"}, {}},
        {{"--public-base", base, "--picture-hosts", hosts.join(',')}, hosts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        testsupport::Sandbox sandbox(c.arguments + QStringList{"--redirect-pictures"});
        ASSERT_TRUE(sandbox.isRunning());
        // Gives the expected address for an item's pictures. With four hosts, id 4000000049 leaves
        // 1 and so belongs to 127.0.0.3. The id is read as 64 bits because such numbers do not fit
        // into an int.
        const auto pictureBase = [&](const QString &id) {
            return c.pictureHosts.isEmpty() ? base
                                            : "http://" + c.pictureHosts.at(int(id.toLongLong() % c.pictureHosts.size())) + ":9";
        };

        const auto search = httpGet(sandbox.port(), gatewayTarget(itemSearchParams("连衣裙", 1)));
        ASSERT_TRUE(search);
        const Answer answer = readAnswer(QByteArray::fromStdString(search->body));
        ASSERT_EQ(answer.items.size(), 40);
        QStringList pictures;
        QSet<QString> hostsUsed;
        for (const auto &item : answer.items) {
            const QString id = item.value("num_iid");
            EXPECT_EQ(item.value("pic_url"), pictureBase(id) + "/pic/" + id);
            EXPECT_EQ(item.value("click_url"), base + "/item/" + id);
            EXPECT_TRUE(item.value("shop_click_url").startsWith(base + "/shop/")) << item.value("shop_click_url").toStdString();
            pictures.append(item.value("pic_url") + "_b.jpg");
            hostsUsed.insert(QUrl(item.value("pic_url")).host());
        }
        // All hosts must turn up among the 40 items, so a sandbox that sent each picture to one
        // fixed host would fail.
        EXPECT_EQ(hostsUsed.size(), c.pictureHosts.isEmpty() ? 1 : c.pictureHosts.size());

        // The browser's page of the same search shows the same picture addresses.
        const auto results =
            httpGet(sandbox.port(), "/results?q=" + QUrl::toPercentEncoding(QStringLiteral("连衣裙")) + "&page=1");
        ASSERT_TRUE(results);
        static const QRegularExpression image(QStringLiteral("<img src=\"([^\"]*)\""));
        QStringList shown;
        for (const auto &match : image.globalMatch(QString::fromStdString(results->body)))
            shown.append(match.captured(1));
        // Compared in order with the gateway's items, so both ways of searching must agree on the
        // sorting as well as on the addresses.
        EXPECT_EQ(shown, pictures);

        // A picture's redirect stays on its picture host.
        const QString id = answer.items.first().value("num_iid");
        // Redirects are not followed by default, which is needed here: the Location is to be read,
        // and it names an address where nothing is expected to listen.
        const auto redirect = httpGet(sandbox.port(), "/pic/" + id.toUtf8() + "_b.jpg");
        ASSERT_TRUE(redirect);
        EXPECT_EQ(redirect->status, 302);
        EXPECT_EQ(QString::fromStdString(redirect->get_header_value("Location")), pictureBase(id) + "/img/" + id + ".jpg");
    }
}

TEST(SandboxProcess, BadOptionsAreRefused)
{
    // The cases cover a port above 65535, a value that is no number, an unknown option and an
    // option without its value. A public base must have the http scheme and no path or query, and
    // picture hosts are bare names without a port or an empty entry.
    const QStringList cases[] = {{"--port", "70000"},
                                 {"--items", "many"},
                                 {"--bogus"},
                                 {"--seed"},
                                 {"--public-base", "ftp://127.0.0.1:21"},
                                 {"--public-base", "http://127.0.0.1:8080/router"},
                                 {"--public-base", "http://127.0.0.1:8080/?a=b"},
                                 {"--public-base", "127.0.0.1:8080"},
                                 {"--picture-hosts", "127.0.0.2,,127.0.0.3"},
                                 {"--picture-hosts", "127.0.0.2:8080"},
                                 {"--picture-hosts", ""}};
    for (const QStringList &arguments : cases) {
        QByteArray err;
        // Exit status 2 sets a refused option apart from the 0 of a normal stop, and the program's
        // name in front of the message shows that it spoke itself.
        EXPECT_EQ(testsupport::runProgram(testsupport::sandboxBin(), arguments, nullptr, &err), 2)
            << arguments.join(' ').toStdString();
        EXPECT_TRUE(err.contains("mirelo-sandbox:")) << err.constData();
    }
}

} // namespace

} // namespace mirelo
