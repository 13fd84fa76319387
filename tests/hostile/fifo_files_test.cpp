// Names the programs read that lead to a FIFO, a device or a secret that is
// not text. As found in review: a FIFO as data/skin.isn held mirelo-cli for
// good, mirelo-pack waited on a FIFO given to protect --file, --app-secret-file
// and skin --settings, and mirelo-sandbox waited on one (ignoring SIGTERM) and
// took 64 KiB of NUL bytes from /dev/zero as its secret. Each must end at once
// with the reason, having read nothing from the FIFO (no writer ever opens it).

#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mirelo {

namespace {

constexpr int WaitMs = 10000; // a hang is a run past this

bool makeFifo(const QString &path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

TEST(HostileFifoFiles, EveryProgramRefusesAFifoADeviceOrABinarySecretAtOnce)
{
    testsupport::AppDir app;
    ASSERT_TRUE(app.isValid());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    const QString fifo = root + QStringLiteral("fifo");
    ASSERT_TRUE(makeFifo(fifo));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("pictures")));
    ASSERT_TRUE(writeFile(root + "nul-secret", QByteArray("abc\0def\n", 8)));
    ASSERT_TRUE(writeFile(root + "two-lines", "first\nsecond\n"));
    const QString out = root + QStringLiteral("out.isn");

    // A second application folder whose skin archive and favourites are FIFOs.
    testsupport::AppDir fifoApp;
    ASSERT_TRUE(fifoApp.isValid());
    ASSERT_TRUE(makeFifo(fifoApp.file(QStringLiteral("data/skin.isn"))));
    testsupport::AppDir fifoFavourites;
    ASSERT_TRUE(fifoFavourites.isValid());
    ASSERT_TRUE(makeFifo(fifoFavourites.file(QStringLiteral("data/data.db"))));

    struct Case
    {
        const char *name;
        QString program;
        QStringList arguments;
        QString message;
    };
    const QString pack = testsupport::packBin(), sandbox = testsupport::sandboxBin(), cli = testsupport::cliBin();
    const QList<Case> cases = {
        {"cli: the skin archive a FIFO", cli, {"--app-dir", fifoApp.path(), "url", "search", "x"},
         "not a regular file"},
        {"cli: the favourites a FIFO", cli, {"--app-dir", fifoFavourites.path(), "favourites"},
         "No favourites database"},
        {"pack protect --file FIFO", pack, {"protect", "--file", fifo}, "cannot read " + fifo + ": it is not a regular file"},
        {"pack protect --file with a NUL", pack, {"protect", "--file", root + "nul-secret"},
         "holds a control character 0x00 at byte 3"},
        {"pack app-dir --app-secret-file FIFO", pack, {"app-dir", root + "app1", "--app-secret-file", fifo},
         "cannot read " + fifo + ": it is not a regular file"},
        {"pack app-dir --app-secret-file /dev/zero", pack, {"app-dir", root + "app2", "--app-secret-file", "/dev/zero"},
         "cannot read /dev/zero: it is not a regular file"},
        {"pack app-dir --app-secret-file of two lines", pack,
         {"app-dir", root + "app3", "--app-secret-file", root + "two-lines"}, "holds a control character 0x0A at byte 5"},
        {"pack skin --settings FIFO", pack, {"skin", "--pictures", root + "pictures", "--settings", fifo, "--out", out},
         "cannot read " + fifo + ": it is not a regular file"},
        {"sandbox --app-secret-file FIFO", sandbox, {"--port", "0", "--app-secret-file", fifo},
         "cannot read the secret from " + fifo + ": it is not a regular file"},
        {"sandbox --app-secret-file /dev/zero", sandbox, {"--port", "0", "--app-secret-file", "/dev/zero"},
         "cannot read the secret from /dev/zero: it is not a regular file"},
        {"sandbox --app-secret-file with a NUL", sandbox, {"--port", "0", "--app-secret-file", root + "nul-secret"},
         "holds a control character 0x00 at byte 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray stdOut, stdErr;
        QElapsedTimer clock;
        clock.start();
        const int code = testsupport::runProgram(c.program, c.arguments, &stdOut, &stdErr, WaitMs);
        EXPECT_NE(code, -1) << "still running after " << WaitMs << " ms";
        EXPECT_NE(code, 0) << stdOut.constData();
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_TRUE(QString::fromUtf8(stdErr).contains(c.message)) << stdErr.constData();
        EXPECT_FALSE(QFileInfo::exists(out)) << "nothing is written";
    }
    // The FIFO is still a FIFO: nothing replaced it.
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace

} // namespace mirelo
