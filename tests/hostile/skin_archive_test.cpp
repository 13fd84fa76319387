// A skin archive a user is tricked into installing: entries without
// encryption, and entries that inflate far past what a skin holds, run
// through the real mirelo-cli, which reads the packaged settings as the
// window's start-up does.

#include "test_support.h"
#include "skin_archive.h"
#include "zip_archive.h"
#include "zip_bomb.h"

#include <build_settings.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The largest resident size, in MiB, of any child process this test process
// has waited for so far (mirelo-pack and mirelo-cli).
double LargestChildMiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

struct CliRun
{
    int exitCode = -1;
    QString err;
    qint64 ms = 0;
};

CliRun RunCli(const testsupport::AppDir &app)
{
    // A request address is built from the packaged settings and not sent.
    QElapsedTimer timer;
    timer.start();
    QByteArray out, err;
    CliRun run;
    run.exitCode = testsupport::RunProgram(
        testsupport::CliBin(),
        {"--app-dir", app.path(), "url", "search", "shoes", "--timestamp", "2024-01-01 00:00:00"}, &out, &err);
    run.ms = timer.elapsed();
    run.err = QString::fromUtf8(err).trimmed();
    return run;
}

TEST(HostileSkinArchive, PlainOrInflatingSettingsAreRefusedQuicklyWithinBoundedMemory)
{
    testsupport::AppDir app;
    ASSERT_TRUE(app.isValid());
    const QString skin = app.file("data/skin.isn");
    const std::string password = BuildSettings::SkinPassword();

    // The packaged settings as shipped: the client reads them and signs.
    QByteArray settings;
    {
        SkinArchive zip(skin);
        ASSERT_TRUE(zip.readBytes("config.ini", settings));
    }
    const CliRun honest = RunCli(app);
    ASSERT_EQ(honest.exitCode, 0) << honest.err.toStdString();

    struct Case
    {
        const char *what;
        std::function<QString()> write;
    };
    const Case cases[] = {
        {"the shipped settings, unencrypted",
         [&] { return testsupport::WriteArchive(skin, {{"config.ini", settings}}, ZIP_EM_NONE, ""); }},
        {"settings inflating to 1 GiB, declared",
         [&] { return testsupport::WriteZipBomb(skin, {QStringLiteral("config.ini"), 1024, -1}, password); }},
        {"settings inflating to 1 GiB, declaring 1 KiB",
         [&] { return testsupport::WriteZipBomb(skin, {QStringLiteral("config.ini"), 1024, 1024}, password); }},
        {"settings inflating to 1 GiB, declaring the bound (4 MiB)",
         [&] { return testsupport::WriteZipBomb(skin, {QStringLiteral("config.ini"), 1024, 4 * MiB}, password); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.write(), QString());
        const CliRun run = RunCli(app);
        // As with no settings at all: the first protected value does not decode.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, QStringLiteral("mirelo-cli: Invalid file format"));
        // Unbounded, the 1 GiB entry took the tool to 2.1 GB and 23 s.
        EXPECT_LT(run.ms, 10000);
        const double peak = LargestChildMiB();
        EXPECT_LT(peak, 256.0);
        std::printf("[ figures  ] %s: skin %.2f MB, %lld ms, largest child so far %.1f MiB\n", c.what,
                    double(QFileInfo(skin).size()) / 1e6, static_cast<long long>(run.ms), peak);
    }
}

} // namespace
