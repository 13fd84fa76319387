// Runs mirelo-skingen into temporary folders and checks the pictures it
// writes: names, kinds and sizes, distinct button states and credit levels,
// the loading animation, how buttons blend into their bars, and that two
// runs give the same bytes.

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

namespace mirelo {

namespace {

const QString SkingenBin = QStringLiteral(MIRELO_SKINGEN_BIN);

struct Expected
{
    QString name;   // file name with extension
    // Spelled as QImageReader reports it, so a .jpg file has the kind "jpeg".
    QByteArray kind; // format as detected from the content
    int width;
    int height;
};

// Feeds the expected entries and the blending test. ButtonStatesDiffer spells the same names out
// again, so a new toolbar button has to be added there too.
const QStringList ToolbarBases{"xb_vz", "xb_nan", "xb_huan", "xb_game", "xb_help", "xb_jx", "xb_pagehome", "xb_exit"};

// The complete output, 81 files: 45 button pictures in three states each, 9 row buttons, 7 single
// pictures and 20 credit levels. It must stay complete, because WritesNothingBesideTheEntries
// fails on a file that is not listed here.
QList<Expected> expectedEntries()
{
    QList<Expected> list;
    auto buttonStates = [&list](const QString &base, int w, int h) {
        for (int n = 1; n <= 3; ++n)
            list << Expected{QStringLiteral("%1_%2.bmp").arg(base).arg(n), "bmp", w, h};
    };
    for (const QString &base : ToolbarBases)
        buttonStates(base, 65, 60);
    buttonStates("xin", 42, 19);
    buttonStates("jia", 46, 19);
    buttonStates("xiao", 42, 19);
    buttonStates("fan", 46, 19);
    buttonStates("B_sc", 199, 36);
    buttonStates("b_serch", 106, 27);
    buttonStates("b_shop", 73, 23);
    // Row buttons number their states differently: the normal picture has no suffix, so "2_1.bmp"
    // is the hover state, while "xin_1.bmp" is the normal one.
    for (const QString row : {"2", "3", "4"})
        for (const QString suffix : {"", "_1", "_2"})
            list << Expected{row + suffix + ".bmp", "bmp", 61, 23};
    list << Expected{"treedown.bmp", "bmp", 16, 84} << Expected{"t_top.bmp", "bmp", 700, 25}
         << Expected{"img_clienttop.bmp", "bmp", 900, 66} << Expected{"shopclass.jpg", "jpeg", 203, 24}
         << Expected{"loadimg.jpg", "jpeg", 80, 80} << Expected{"class_1.png", "png", 7, 9}
         << Expected{"load.gif", "gif", 197, 47};
    // Each group of five levels runs from one symbol to five, 16 pixels apiece. Level 7 gives (6 %
    // 5 + 1) * 16 = 32 and level 20 gives 80.
    for (int level = 1; level <= 20; ++level)
        list << Expected{QStringLiteral("%1.gif").arg(level), "gif", ((level - 1) % 5 + 1) * 16, 16};
    return list;
}

// One generated skin shared by the tests that only read it.
class Skin : public ::testing::Test
{
protected:
    // Runs the generator once for the whole suite. The tests share the folder, so they must only
    // read from it: a file added or changed by one would show up in the others.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        QByteArray err;
        ASSERT_EQ(testsupport::runProgram(SkingenBin, {s_dir->path()}, nullptr, &err), 0) << err.constData();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder with its pictures.
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path(const QString &name) { return QDir(s_dir->path()).filePath(name); }
    static QImage load(const QString &name)
    {
        // One common format lets pictures be compared by pixel value whatever their file kind,
        // since images of different formats can compare unequal. A file that cannot be loaded
        // stays a null image, which callers have to check for.
        return QImage(path(name)).convertToFormat(QImage::Format_ARGB32);
    }

    // A pointer, so that the folder is made when the suite starts and removed when it ends, not
    // during static construction and destruction.
    static QTemporaryDir *s_dir;
};
QTemporaryDir *Skin::s_dir = nullptr;

TEST_F(Skin, EveryEntryHasItsKindAndSize)
{
    for (const Expected &e : expectedEntries()) {
        SCOPED_TRACE(e.name.toStdString());
        ASSERT_TRUE(QFile::exists(path(e.name)));
        QImageReader reader(path(e.name));
        // Without this the reader could go by the extension. With it, a PNG saved as .bmp is
        // reported as "png" and fails the comparison.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), e.kind);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(e.width, e.height));
    }
}

TEST_F(Skin, WritesNothingBesideTheEntries)
{
    QSet<QString> expected;
    for (const Expected &e : expectedEntries())
        expected.insert(e.name);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    const QStringList written = QDir(s_dir->path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()), expected);
}

TEST_F(Skin, ButtonStatesDiffer)
{
    // Each triple is ordered normal, hover, pressed. The row buttons need their own loop because
    // of their different suffixes.
    QList<QStringList> triples;
    for (const QString base : {"xb_vz", "xb_nan", "xb_huan", "xb_game", "xb_help", "xb_jx", "xb_pagehome", "xb_exit",
                               "xin", "jia", "xiao", "fan", "B_sc", "b_serch", "b_shop"})
        triples << QStringList{base + "_1.bmp", base + "_2.bmp", base + "_3.bmp"};
    for (const QString row : {"2", "3", "4"})
        triples << QStringList{row + ".bmp", row + "_1.bmp", row + "_2.bmp"};
    for (const QStringList &names : triples) {
        SCOPED_TRACE(names.join(' ').toStdString());
        const QImage normal = load(names[0]), hover = load(names[1]), pressed = load(names[2]);
        ASSERT_FALSE(normal.isNull());
        EXPECT_NE(normal, hover);
        EXPECT_NE(normal, pressed);
        EXPECT_NE(hover, pressed);
    }
}

TEST_F(Skin, RowButtonsAreFramedFacesOfTheHitZone)
{
    // The 59 x 21 face must sit inside a 1-pixel border: the border pixels
    // along each straight edge share one colour that the face does not use
    // next to it.
    for (const QString name : {"2.bmp", "2_1.bmp", "2_2.bmp", "3.bmp", "3_1.bmp", "3_2.bmp", "4.bmp", "4_1.bmp",
                               "4_2.bmp"}) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = load(name);
        ASSERT_EQ(image.size(), QSize(61, 23));
        // The middle of the top edge serves as the reference colour for all four sides.
        const QRgb border = image.pixel(30, 0);
        // Three pixels at each end are left out, 0 to 2 and 58 to 60, so corners may be drawn in
        // other colours. The vertical loop likewise skips rows 0 to 2 and 20 to 22.
        for (int x = 3; x <= 57; ++x) {
            EXPECT_EQ(image.pixel(x, 0), border) << "top x=" << x;
            EXPECT_EQ(image.pixel(x, 22), border) << "bottom x=" << x;
        }
        for (int y = 3; y <= 19; ++y) {
            EXPECT_EQ(image.pixel(0, y), border) << "left y=" << y;
            EXPECT_EQ(image.pixel(60, y), border) << "right y=" << y;
            // Columns 1 and 59 are the first and last of the face. If they had the border colour,
            // the frame would look thicker than one pixel.
            EXPECT_NE(image.pixel(1, y), border) << "face left y=" << y;
            EXPECT_NE(image.pixel(59, y), border) << "face right y=" << y;
        }
    }
}

TEST_F(Skin, CreditLevelsArePairwiseDistinctAndOfTheirKind)
{
    QList<QImage> icons;
    for (int level = 1; level <= 20; ++level)
        icons << load(QStringLiteral("%1.gif").arg(level));
    // Compares all 190 pairs. Levels with different symbol counts already differ in width; for
    // equal counts, such as levels 1, 6, 11 and 16, the drawing itself has to differ.
    for (int a = 0; a < 20; ++a)
        for (int b = a + 1; b < 20; ++b)
            EXPECT_NE(icons[a], icons[b]) << "levels " << a + 1 << " and " << b + 1;

    for (int level = 1; level <= 20; ++level) {
        SCOPED_TRACE(level);
        const QImage &icon = icons[level - 1];
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "background must be transparent";
        // Average colour of the opaque pixels tells the symbol's kind.
        qint64 r = 0, g = 0, b = 0, n = 0;
        // Only fully opaque pixels count. Transparent ones, and any half-transparent edges, would
        // pull the average away from the symbol's own colour.
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) == 255) {
                    r += qRed(icon.pixel(x, y));
                    g += qGreen(icon.pixel(x, y));
                    b += qBlue(icon.pixel(x, y));
                    ++n;
                }
        // Also protects the divisions below from a zero count.
        ASSERT_GT(n, 0);
        r /= n, g /= n, b /= n;
        // The limits compare channels with each other, so shades may change while the hue holds:
        // an average of (200, 60, 70) passes as red because 200 exceeds 120 and 140. Diamonds and
        // crowns share the blue test, so only the pairwise comparison above tells them apart.
        if (level <= 5) { // red hearts
            EXPECT_GT(r, 2 * g);
            EXPECT_GT(r, 2 * b);
        } else if (level <= 15) { // blue diamonds and crowns
            EXPECT_GT(b, r + 60);
        } else { // golden crowns
            EXPECT_GT(r, b + 80);
            EXPECT_GT(g, b + 60);
        }
    }
}

TEST_F(Skin, CategoryMarkerHasTransparency)
{
    const QImage marker = load("class_1.png");
    ASSERT_FALSE(marker.isNull());
    // Loaded directly, not through load(), whose conversion to ARGB32 would give any picture an
    // alpha channel and make this check pass regardless.
    EXPECT_TRUE(QImage(path("class_1.png")).hasAlphaChannel());
    int transparent = 0, opaque = 0;
    for (int y = 0; y < marker.height(); ++y)
        for (int x = 0; x < marker.width(); ++x) {
            const int alpha = qAlpha(marker.pixel(x, y));
            // The comparison adds 0 or 1. Partly transparent pixels count towards neither total.
            transparent += alpha == 0;
            opaque += alpha == 255;
        }
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, 0);
}

TEST_F(Skin, LoadingPictureIsALoopingAnimation)
{
    QImageReader reader(path("load.gif"));
    ASSERT_TRUE(reader.supportsAnimation());
    EXPECT_GT(reader.imageCount(), 1);
    // QImageReader reports 0 for an animation that plays once and -1 for one that repeats forever.
    EXPECT_NE(reader.loopCount(), 0) << "the animation must repeat";
    QList<QImage> frames;
    for (int i = 0; i < reader.imageCount(); ++i) {
        // Each read() moves on to the next frame, so the loop must call it exactly once per pass,
        // and the delay is asked for only after the frame has been read.
        frames << reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(frames.last().isNull()) << "frame " << i;
        EXPECT_GT(reader.nextImageDelay(), 0) << "frame " << i;
    }
    // Only neighbouring frames have to differ; the animation may return to an earlier picture
    // later on.
    for (int i = 1; i < frames.size(); ++i)
        EXPECT_NE(frames[i - 1], frames[i]) << "frames " << i - 1 << " and " << i << " are the same";
}

TEST_F(Skin, NormalButtonsBlendIntoTheirBars)
{
    // A button's normal picture shows its bar's band at its left and right
    // edges: toolbar buttons at y 2 of the toolbar, sort buttons at y 3 and
    // the back button at y 0 of the sort bar.
    struct Case { QString button; QString bar; int top; };
    QList<Case> cases;
    for (const QString &base : ToolbarBases)
        cases << Case{base + "_1.bmp", "img_clienttop.bmp", 2};
    for (const QString base : {"xin", "jia", "xiao", "fan"})
        cases << Case{QString(base) + "_1.bmp", "t_top.bmp", 3};
    cases << Case{"b_shop_1.bmp", "t_top.bmp", 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        const QImage button = load(c.button), bar = load(c.bar);
        ASSERT_FALSE(button.isNull());
        // Every button fits inside its bar, so the row looked up always exists: the 60-pixel
        // toolbar buttons from row 2 end at 61 of 66, the 19-pixel sort buttons from row 3 end at
        // 21 of 25, and the 23-pixel back button from row 0 ends at 22.
        for (int y = 0; y < button.height(); ++y) {
            // Column 10 stands for the whole row. For the toolbar,
            // WordmarkStaysClearOfTheToolbarButtons confirms that each row has a single colour
            // left of x 660.
            const QRgb expected = bar.pixel(10, c.top + y);
            for (const int x : {0, button.width() - 1}) {
                const QRgb got = button.pixel(x, y);
                // Toolbar buttons show the bar itself at their edges; the
                // sort buttons' rounded corners are checked at the corner.
                if (c.bar == "t_top.bmp" && y > 0 && y < button.height() - 1)
                    continue;
                // The differences of the three channels are added up, so 2 in each channel still
                // passes and 7 in one alone does not.
                EXPECT_LE(std::abs(qRed(got) - qRed(expected)) + std::abs(qGreen(got) - qGreen(expected))
                              + std::abs(qBlue(got) - qBlue(expected)),
                          6)
                    << "x=" << x << " y=" << y;
            }
        }
    }
}

TEST_F(Skin, WordmarkStaysClearOfTheToolbarButtons)
{
    // Left of x 660 (the buttons end at 648) every line of the toolbar
    // background is one colour, so nothing shows behind the buttons.
    const QImage bar = load("img_clienttop.bmp");
    ASSERT_FALSE(bar.isNull());
    // ASSERT stops at the first wrong pixel; EXPECT could report more than 43000 of them.
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 1; x < 660; ++x)
            ASSERT_EQ(bar.pixel(x, y), bar.pixel(0, y)) << "x=" << x << " y=" << y;
    // ...and the right side does carry the wordmark.
    QSet<QRgb> colours;
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 700; x < 900; ++x)
            colours.insert(bar.pixel(x, y));
    // The bar has 66 rows, so a background with one colour per row gives at most 66 colours. More
    // than 100 means that something else is drawn there.
    EXPECT_GT(colours.size(), 100);
}

TEST(SkinGenerator, TwoRunsWriteTheSameBytes)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    ASSERT_EQ(testsupport::runProgram(SkingenBin, {first.path()}), 0);
    ASSERT_EQ(testsupport::runProgram(SkingenBin, {second.path()}), 0);
    // Sorted by name, so the two folders' lists can be compared directly and an additional file in
    // either one is noticed.
    const QStringList names = QDir(first.path()).entryList(QDir::Files, QDir::Name);
    // Two runs that wrote nothing would otherwise count as equal.
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(QDir(second.path()).entryList(QDir::Files, QDir::Name), names);
    for (const QString &name : names) {
        QFile a(QDir(first.path()).filePath(name)), b(QDir(second.path()).filePath(name));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }
}

TEST(SkinGenerator, MakesAMissingOutputFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // None of the three levels exists yet, so the generator has to create the parents as well as
    // the last folder.
    const QString nested = QDir(dir.path()).filePath("a/b/pictures");
    ASSERT_EQ(testsupport::runProgram(SkingenBin, {nested}), 0);
    EXPECT_TRUE(QFile::exists(QDir(nested).filePath("xb_vz_1.bmp")));
}

TEST(SkinGenerator, ReportsBadUseAndUnwritableFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file used as a parent folder makes creation fail even for an account that ignores
    // permissions, which a read-only folder would not.
    QFile blocker(QDir(dir.path()).filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The exit code separates the causes: 2 for wrong arguments, 1 for valid arguments whose
    // folder cannot be made. Every case must also leave a message on the error output.
    struct Case { const char *what; QStringList arguments; int exitCode; };
    const QList<Case> cases{
        {"no folder", {}, 2},
        {"two folders", {dir.path() + "/x", dir.path() + "/y"}, 2},
        {"--sheet without file", {dir.path() + "/z", "--sheet"}, 2},
        {"folder below a file", {blocker.fileName() + "/pictures"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray err;
        EXPECT_EQ(testsupport::runProgram(SkingenBin, c.arguments, nullptr, &err), c.exitCode);
        EXPECT_FALSE(err.trimmed().isEmpty());
    }
}

TEST(SkinGenerator, WritesAContactSheetOnRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sheet = QDir(dir.path()).filePath("sheet.png");
    ASSERT_EQ(testsupport::runProgram(SkingenBin, {QDir(dir.path()).filePath("pictures"), "--sheet", sheet}), 0);
    const QImage image(sheet);
    ASSERT_FALSE(image.isNull());
    // The widest single picture, img_clienttop.bmp, is 900 pixels, so the sheet has to be wider
    // than any picture it could show.
    EXPECT_GT(image.width(), 900);
    // The sheet stays outside the pictures folder, so it is never packed.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("pictures/sheet.png")));
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    // Qt takes the options it knows out of argc and argv first, and InitGoogleTest then parses the
    // rest, so both kinds can be given together. The object has to live until the tests have
    // finished.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
