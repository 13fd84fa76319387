// window.ini, where the window keeps its place between runs, is a file in a
// folder others may write to (a portable application folder) and may hold
// anything: a link to another file of the user's, a FIFO, a file of
// gigabytes, values Qt would deserialise without bound. The real window is
// started over each in a process of its own and must open at its default
// place within a few seconds, leave what the name leads to alone, and keep
// its own place as plain numbers in a file for the user alone.

#include "child_process.h"
#include "test_support.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirelo {

namespace {

using testsupport::ChildProcess;

constexpr int RunLimitMs = 20000; // a window start on two loaded cores, far below a hang

struct WindowRun
{
    bool ended = false;
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QRect frame;
    QSize size; // without the frame
    bool maximized = false;
    QByteArray errors;
};

WindowRun runWindow(const QString &appFolder, const QStringList &moveTo = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" MIRELO_SOURCE_DIR "/tests/support/offscreen-desktop.json");
    WindowRun run;
    ChildProcess child;
    QElapsedTimer clock;
    clock.start();
    if (!child.start(QStringLiteral(HOSTILE_WINDOW_PLACE_CHILD), QStringList{appFolder} + moveTo))
        return run;
    run.ended = child.waitForFinished(RunLimitMs);
    run.elapsedMs = clock.elapsed();
    if (!run.ended)
        child.stop(1000);
    run.exitCode = child.exitCode();
    run.errors = child.standardError();
    for (const QByteArray &line : child.standardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 5 && words[0] == "frame")
            run.frame = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
        else if (words.size() == 3 && words[0] == "size")
            run.size = QSize(words[1].toInt(), words[2].toInt());
        else if (words.size() == 2 && words[0] == "maximized")
            run.maximized = words[1] == "1";
    }
    return run;
}

std::string describe(const WindowRun &run)
{
    return QStringLiteral("ended %1, status %2 after %3 ms, frame %4,%5 %6x%7; %8")
        .arg(run.ended)
        .arg(run.exitCode)
        .arg(run.elapsedMs)
        .arg(run.frame.x())
        .arg(run.frame.y())
        .arg(run.frame.width())
        .arg(run.frame.height())
        .arg(QString::fromUtf8(run.errors.right(400)))
        .toStdString();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t typeOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

int modeOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// geometry=@Variant(...) holding a list inside a list, depth levels deep, in
// QSettings' own escaping (QDataStream 4.0: a type id and a count per level).
QByteArray nestedVariantFile(int depth)
{
    QByteArray text = "[General]\ngeometry=@Variant(";
    const QByteArray listLevel = "\\0\\0\\0\\t\\0\\0\\0\\x1"; // QVariantList, one element
    text.reserve(text.size() + depth * listLevel.size() + 64);
    for (int i = 0; i < depth; ++i)
        text += listLevel;
    text += "\\0\\0\\0\\t\\0\\0\\0\\0)\n"; // the innermost list is empty
    return text;
}

// What QWidget::saveGeometry stores (version 3), made by hand.
QByteArray storedGeometry(const QRect &frame, const QRect &normal)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << normal << qint32(0) << quint8(0) << quint8(0)
        << qint32(1280) << normal;
    return bytes;
}

class WindowPlaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        ASSERT_TRUE(outside.isValid());
        const WindowRun first = runWindow(app.path());
        ASSERT_TRUE(first.ended && first.exitCode == 0) << describe(first);
        defaultFrame = first.frame;
        ASSERT_FALSE(defaultFrame.isEmpty()) << describe(first);
        QFile::remove(place());
    }

    QString place() const { return app.file(QStringLiteral("window.ini")); }

    testsupport::AppDir app;
    QTemporaryDir outside;
    QRect defaultFrame;
};

TEST_F(WindowPlaceTest, AHostileFileGivesTheDefaultPlaceAndStaysAsItIs)
{
    const QString victim = outside.filePath(QStringLiteral("notes.txt"));
    const QByteArray victimText = "[window]\nleft=10\ntop=10\nwidth=700\nheight=500\n";
    const passwd *nobody = ::getpwnam("nobody");

    struct Case
    {
        const char *name;
        std::function<bool()> plant;
        std::function<void()> check; // what must hold afterwards
    };
    const std::vector<Case> cases = {
        {"a link to another file of the user's",
         [&] { return writeFile(victim, victimText) && QFile::link(victim, place()); },
         [&] {
             EXPECT_EQ(readFile(victim), victimText) << "the link's target was written";
             EXPECT_EQ(typeOf(place()), S_IFLNK);
         }},
        {"lists of variants 100,000 deep (1.7 MB)",
         [&] { return writeFile(place(), nestedVariantFile(100000)); }, [] {}},
        {"a sparse file of 1.5 GB",
         [&] {
             return writeFile(place(), "[window]\nleft=10\ntop=10\nwidth=700\nheight=500\n") &&
                    ::truncate(QFile::encodeName(place()).constData(), 1500LL * 1024 * 1024) == 0;
         },
         [] {}},
        {"a FIFO",
         [&] { return ::mkfifo(QFile::encodeName(place()).constData(), 0600) == 0; },
         [&] { EXPECT_EQ(typeOf(place()), S_IFIFO); }},
        {"numbers past any screen",
         [&] { return writeFile(place(), "left=99999999999\ntop=-5\nwidth=0x400\nheight=1e9\n"); }, [] {}},
        {"a file of another user",
         [&] {
             return nobody && writeFile(place(), victimText) &&
                    ::chown(QFile::encodeName(place()).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
         },
         [&] { EXPECT_EQ(readFile(place()), victimText) << "another user's file was replaced"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.name).contains(QLatin1String("another user")) && ::geteuid() != 0)
            continue; // making a file of another user needs root
        ASSERT_TRUE(c.plant());
        const WindowRun run = runWindow(app.path());
        EXPECT_TRUE(run.ended) << "the window did not end within " << RunLimitMs << " ms; " << describe(run);
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        EXPECT_LT(run.elapsedMs, 10000) << describe(run);
        EXPECT_EQ(run.frame, defaultFrame) << describe(run);
        c.check();
        QFile::remove(place());
        QFile::remove(victim);
    }
}

TEST_F(WindowPlaceTest, ThePlaceIsKeptAsPlainNumbersForTheUserAlone)
{
    const WindowRun moved = runWindow(app.path(), {QStringLiteral("150"), QStringLiteral("120")});
    ASSERT_TRUE(moved.ended && moved.exitCode == 0) << describe(moved);
    const QByteArray text = readFile(place());
    EXPECT_TRUE(text.contains("\nleft=150\n") && text.contains("\ntop=120\n")) << text.toStdString();
    EXPECT_FALSE(text.contains('@')) << "nothing of Qt's serialisation: " << text.toStdString();
    EXPECT_EQ(modeOf(place()), 0600);

    const WindowRun again = runWindow(app.path());
    ASSERT_TRUE(again.ended && again.exitCode == 0) << describe(again);
    EXPECT_EQ(again.frame.topLeft(), QPoint(150, 120)) << describe(again);
    EXPECT_EQ(again.frame.size(), defaultFrame.size()) << describe(again);

    // The geometry an earlier version kept through QSettings is still taken:
    // its numbers are read by hand.
    QFile::remove(place());
    {
        QSettings earlier(place(), QSettings::IniFormat);
        earlier.setValue(QStringLiteral("geometry"),
                         storedGeometry(QRect(200, 160, 720, 520), QRect(205, 180, 700, 500)));
    }
    ASSERT_TRUE(readFile(place()).contains("@ByteArray("));
    const WindowRun earlier = runWindow(app.path());
    ASSERT_TRUE(earlier.ended && earlier.exitCode == 0) << describe(earlier);
    EXPECT_EQ(earlier.frame.topLeft(), QPoint(200, 160)) << describe(earlier);
    EXPECT_EQ(earlier.size, QSize(700, 500)) << describe(earlier);
}

} // namespace

} // namespace mirelo
