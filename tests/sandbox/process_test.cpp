// The sandbox as a process: options, request log, delay, concurrency, stopping.

#include "gateway_client.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <future>
#include <gtest/gtest.h>

using namespace sandboxtest;

namespace {

TEST(SandboxProcess, LogHasOneLinePerRequestWithDecodedParameters)
{
    testsupport::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isRunning());
    const Params params = ItemSearchParams("连衣裙", 3);
    ASSERT_TRUE(Get(sandbox.port(), GatewayTarget(params)));
    ASSERT_TRUE(Get(sandbox.port(), "/pic/4000000048_b.jpg"));
    ASSERT_TRUE(Get(sandbox.port(), "/router/rest?format=xml"));
    ASSERT_TRUE(Get(sandbox.port(), "/similar?q=a%09b"));

    const QStringList lines = sandbox.logLines();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();

    const QStringList fields = lines[0].split('\t');
    ASSERT_EQ(fields.size(), params.size() + 2); // method, parameters, sign
    EXPECT_EQ(fields[0], "taobao.taobaoke.items.get");
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ(fields[i + 1], QString::fromUtf8(params[i].first + '=' + params[i].second));
    EXPECT_TRUE(fields.contains(QStringLiteral("keyword=连衣裙")));
    EXPECT_TRUE(fields.contains(QStringLiteral("timestamp=2010-05-01 09:05:03")));
    EXPECT_TRUE(fields.last().startsWith("sign="));

    EXPECT_EQ(lines[1], "/pic/4000000048_b.jpg");
    EXPECT_EQ(lines[2], "/router/rest\tformat=xml");
    EXPECT_EQ(lines[3], "/similar\tq=a\\tb") << "a tab inside a value must not split the line";
}

TEST(SandboxProcess, DelaySwitchHoldsEveryAnswerAndAnswersComeConcurrently)
{
    constexpr int delayMs = 2500;
    testsupport::Sandbox sandbox({"--delay-ms", QString::number(delayMs)});
    ASSERT_TRUE(sandbox.isRunning());
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(Get(sandbox.port(), "/help"));
    EXPECT_GE(timer.elapsed(), delayMs);

    // Four delayed requests at once take about one delay, not four: the bound
    // leaves three delays (7.5 s) for starting threads and connections on
    // loaded cores, and served one after another they would take four.
    timer.restart();
    std::vector<std::future<int>> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(std::async(std::launch::async, [&] {
            const auto result = Get(sandbox.port(), GatewayTarget(CategoryParams("0")));
            return result ? result->status : 0;
        }));
    for (auto &answer : answers)
        EXPECT_EQ(answer.get(), 200);
    EXPECT_LT(timer.elapsed(), 4 * delayMs);
}

TEST(SandboxProcess, SameSeedSameCatalogueOtherSeedOtherCatalogue)
{
    testsupport::Sandbox first({"--seed", "7", "--items", "500"});
    testsupport::Sandbox second({"--seed", "7", "--items", "500"});
    testsupport::Sandbox third({"--seed", "8", "--items", "500"});
    ASSERT_TRUE(first.isRunning() && second.isRunning() && third.isRunning());
    auto titles = [](const testsupport::Sandbox &sandbox) {
        const auto result = Get(sandbox.port(), GatewayTarget(ItemSearchParams("", 1)));
        QStringList list;
        if (result)
            for (const auto &item : ReadAnswer(QByteArray::fromStdString(result->body)).items)
                list << item.value("num_iid") + ' ' + item.value("title") + ' ' + item.value("price");
        return list;
    };
    const QStringList a = titles(first);
    ASSERT_EQ(a.size(), 40);
    EXPECT_EQ(a, titles(second));
    EXPECT_NE(a, titles(third));
}

TEST(SandboxProcess, OtherKeyAndSecretAreTheOnesChecked)
{
    testsupport::Sandbox sandbox({"--app-key", "777", "--app-secret", "s3"});
    ASSERT_TRUE(sandbox.isRunning());
    Params params = CategoryParams("0");
    params[0].second = "777";
    const auto good = Get(sandbox.port(), GatewayTarget(params, "s3"));
    ASSERT_TRUE(good);
    EXPECT_TRUE(ReadAnswer(QByteArray::fromStdString(good->body)).hasCategories);
    const auto oldKey = Get(sandbox.port(), GatewayTarget(CategoryParams("0"), "s3"));
    ASSERT_TRUE(oldKey);
    EXPECT_EQ(ReadAnswer(QByteArray::fromStdString(oldKey->body)).errorCode, "29");
}

TEST(SandboxProcess, StopsCleanlyOnTerminateAndInterrupt)
{
    for (const bool interrupt : {false, true}) {
        QProcess process;
        process.start(testsupport::SandboxBin(), {"--port", "0", "--items", "200"});
        ASSERT_TRUE(process.waitForStarted(10000));
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        const auto match = QRegularExpression("^listening on http://127\\.0\\.0\\.1:(\\d+)\n$").match(QString::fromUtf8(out));
        ASSERT_TRUE(match.hasMatch()) << out.constData();
        ASSERT_TRUE(Get(quint16(match.captured(1).toUInt()), "/help"));
        if (interrupt)
            ::kill(pid_t(process.processId()), SIGINT);
        else
            process.terminate();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

TEST(SandboxProcess, BadOptionsAreRefused)
{
    const QStringList cases[] = {{"--port", "70000"}, {"--items", "many"}, {"--bogus"}, {"--seed"}};
    for (const QStringList &arguments : cases) {
        QByteArray err;
        EXPECT_EQ(testsupport::RunProgram(testsupport::SandboxBin(), arguments, nullptr, &err), 2)
            << arguments.join(' ').toStdString();
        EXPECT_TRUE(err.contains("mirelo-sandbox:")) << err.constData();
    }
}

} // namespace
