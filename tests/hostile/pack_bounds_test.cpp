// Files mirelo-pack is given may be anything: a device, or a file of
// gigabytes. As found in review, "--settings /dev/zero" read 2.1 GB before it
// failed and a 1.5 GB settings file was packed with status 0. Every file the
// tool reads is now read no further than what it may hold.

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace mirelo {

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The largest resident size, in MiB, of any child this process waited for.
double largestChildMiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A sparse file of size bytes: it takes no room on disk, but reads as zeros.
bool makeSparseFile(const QString &path, qint64 size, const QByteArray &start = {})
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(start) == start.size() && file.resize(size);
}

TEST(HostilePackInput, EveryFileThePackerReadsIsBounded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + "/";
    ASSERT_TRUE(QDir(root).mkpath("pictures") && QDir(root).mkpath("big-pictures"));
    QFile honest(root + "settings.ini");
    ASSERT_TRUE(honest.open(QIODevice::WriteOnly));
    honest.write("[config]\nCaption=Shop\n");
    honest.close();
    ASSERT_TRUE(makeSparseFile(root + "pictures/a.bmp", 1000, "BM"));
    ASSERT_TRUE(makeSparseFile(root + "settings-1.5G.ini", 1536 * MiB, "[config]\nCaption=Shop\n"));
    ASSERT_TRUE(makeSparseFile(root + "settings-4M+1.ini", 4 * MiB + 1, "[config]\nCaption=Shop\n"));
    ASSERT_TRUE(makeSparseFile(root + "big-pictures/a.bmp", 1536 * MiB, "BM"));
    ASSERT_TRUE(makeSparseFile(root + "skin-1.5G.isn", 1536 * MiB, "PK"));

    struct Case
    {
        const char *what;
        QStringList arguments;
        int code;
        QString message; // standard error holds it
    };
    const QString out = root + "out.isn";
    const Case cases[] = {
        {"honest settings and pictures", {"skin", "--pictures", root + "pictures", "--settings", root + "settings.ini",
                                          "--out", out}, 0, {}},
        {"settings from /dev/zero", {"skin", "--pictures", root + "pictures", "--settings", "/dev/zero", "--out", out},
         1, "cannot read /dev/zero: it is not a regular file"},
        {"a settings file of 1.5 GB", {"skin", "--pictures", root + "pictures", "--settings",
                                       root + "settings-1.5G.ini", "--out", out},
         1, root + "settings-1.5G.ini holds more than 4194304 bytes"},
        {"a settings file one byte past 4 MiB", {"skin", "--pictures", root + "pictures", "--settings",
                                                 root + "settings-4M+1.ini", "--out", out},
         1, root + "settings-4M+1.ini holds more than 4194304 bytes"},
        {"a picture of 1.5 GB", {"skin", "--pictures", root + "big-pictures", "--settings", root + "settings.ini",
                                 "--out", out},
         1, root + "big-pictures/a.bmp holds more than 4194304 bytes"},
        {"a skin archive of 1.5 GB copied", {"app-dir", root + "app1", "--skin", root + "skin-1.5G.isn"},
         1, root + "skin-1.5G.isn holds more than 67108864 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(out);
        QByteArray err;
        const int code = testsupport::runProgram(testsupport::packBin(), c.arguments, nullptr, &err);
        EXPECT_EQ(code, c.code) << err.constData();
        if (c.code == 0) {
            EXPECT_TRUE(QFileInfo::exists(out));
        } else {
            EXPECT_TRUE(QString::fromUtf8(err).contains(c.message)) << err.constData();
            EXPECT_FALSE(QFileInfo::exists(out)) << "nothing is written";
        }
        // Unbounded, /dev/zero took the packer to 2.1 GB.
        EXPECT_LT(largestChildMiB(), 256.0);
    }
}

} // namespace

} // namespace mirelo
