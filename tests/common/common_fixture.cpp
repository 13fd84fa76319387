/*
 * Builds application folders for the tests: small GIFs, protected setting texts, an encrypted skin
 * archive and an SQLite favourites file. TestApp ties the pieces together: its constructor makes
 * the folder, writeSkin() turns settings and icons into entries, and writeSkinEntries() stores
 * them as the archive. skin() opens that archive on first use, and make() passes it to new
 * AppServices, so the skin has to be written before either is called. The services keep using the
 * skin that TestApp owns, so they must be gone before TestApp is destroyed or its skin written
 * again.
 */
#include "common_fixture.h"

#include "skin/skin_archive.h"
#include <build_settings.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gif_lib.h>
#include <unistd.h>
#include <zip.h>

#include "zip_archive.h"

namespace mirelo {

namespace commontest {

namespace {

// Output callback for giflib. UserData is the array given to EGifOpen, and returning the full
// length reports success.
int writeToBuffer(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

} // namespace

QByteArray makeGif(int width, int height)
{
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, writeToBuffer, &error);
    if (!gif)
        return {};
    GifColorType colours[2] = {{0, 0, 0}, {255, 0, 0}};
    // giflib accepts only powers of two as the size of a colour map.
    ColorMapObject *map = GifMakeMapObject(2, colours);
    EGifSetGifVersion(gif, true);
    // The && chain skips the remaining steps after a failure, but the closing and freeing below
    // still run.
    bool ok = EGifPutScreenDesc(gif, width, height, 1, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    // Each pixel has index 1, the second map entry, so the picture is plain red.
    std::vector<GifPixelType> line(size_t(width), 1);
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    // Closing writes the end of the GIF into the array, so the result is returned only afterwards.
    EGifCloseFile(gif, &error);
    // giflib copied the map for the screen description; this one still belongs to the function and
    // is freed here.
    GifFreeMapObject(map);
    return ok ? out : QByteArray();
}

QByteArray protectText(const QString &plain)
{
    // The text is turned into UTF-8 before ciphering, which keeps non-ASCII characters such as
    // those of the nick.
    return cipherString(plain.toUtf8(), buildCipherKey().data(), true);
}

QByteArray settingsIni(const QMap<QString, QByteArray> &values)
{
    QByteArray text("[config]\n");
    // Lines come out in the map's key order. Nothing is escaped, so a value holding a line feed
    // would split into two lines.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += it.key().toUtf8() + '=' + it.value() + '\n';
    return text;
}

QMap<QString, QByteArray> standardSettings()
{
    // Caption and KeyWord are plain UTF-8; the other ten values go through protectText(). The web
    // addresses all point at the local machine.
    return {
        {QStringLiteral("App_Key"), protectText(QStringLiteral("12345678"))},
        {QStringLiteral("App_Secret"), protectText(QStringLiteral("secretsecret"))},
        {QStringLiteral("NickName"), protectText(QStringLiteral("测试nick"))},
        {QStringLiteral("TaoNvUrl"), protectText(QStringLiteral("http://127.0.0.1/nv"))},
        {QStringLiteral("TaoNZUrl"), protectText(QStringLiteral("http://127.0.0.1/nz"))},
        {QStringLiteral("TaoHGUrl"), protectText(QStringLiteral("http://127.0.0.1/hg"))},
        {QStringLiteral("Caption"), QByteArray("米热罗 Caption")},
        {QStringLiteral("ShangCheng"), protectText(QStringLiteral("http://127.0.0.1/sc"))},
        {QStringLiteral("MiaoZhe"), protectText(QStringLiteral("http://127.0.0.1/mz"))},
        {QStringLiteral("FengYun"), protectText(QStringLiteral("http://127.0.0.1/fy"))},
        {QStringLiteral("TaoXJUrl"), protectText(QStringLiteral("http://127.0.0.1/xj"))},
        {QStringLiteral("KeyWord"), QByteArray("女装")},
    };
}

QString writeSkinFile(const QString &path, const Entries &entries)
{
    // When a name occurs twice the later bytes win, so the archive gets one entry per name.
    std::map<QString, QByteArray> byName;
    for (const auto &[name, bytes] : entries)
        byName[name] = bytes;
    return testsupport::writeArchive(path, byName, ZIP_EM_AES_256, BuildSettings::SkinPassword());
}

bool createFavouritesDb(const QString &path)
{
    const QString name = QStringLiteral("fixture-create");
    bool ok = false;
    {
        // The inner block destroys the database and query objects before removeDatabase(), which
        // Qt requires for a connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Opening creates a missing file but not its folder. If the table is there already, CREATE
        // TABLE fails and the result is false.
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral(
                "CREATE TABLE info (fid TEXT, fTitle TEXT, fnick TEXT, fClick TEXT, fShopClick TEXT, fPrice TEXT, "
                "fYongjin TEXT, fPicUrl TEXT, fFanxian TEXT, fXiaoCount INTEGER, fCredit INTEGER, fAddress TEXT, "
                "fVolume INTEGER)"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The byte count is compared so that a partial write counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

WriteProtect::WriteProtect(const QString &path) : m_path(path)
{
    // Root is not stopped by mode bits, so it needs the immutable flag instead. Where chattr is
    // absent or refused, active() stays false and the test can be skipped.
    if (geteuid() == 0) {
        m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        m_active = m_immutable;
    } else {
        // The execute bit is kept so that a protected folder can still be entered.
        m_active = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
}

WriteProtect::~WriteProtect()
{
    // While the flag is set the file cannot be deleted, so the guard has to end before the
    // temporary folder is removed.
    if (m_immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    else if (m_active)
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TestApp::TestApp()
{
    // The trailing slash belongs to the path: file() merely joins the two texts.
    m_path = QDir(m_dir.path()).absolutePath() + QLatin1Char('/');
    QDir().mkpath(m_path + QStringLiteral("data"));
}

TestApp::~TestApp() = default;

void TestApp::writeSkin(const QMap<QString, QByteArray> &settings, bool withSettings, const QList<int> &missingIcons)
{
    Entries entries;
    if (withSettings)
        entries.append({QStringLiteral("config.ini"), settingsIni(settings)});
    // Each icon is as wide as its level, from 1 by 3 pixels to 20 by 3, so the icons can be told
    // apart by size.
    for (int level = 1; level <= 20; ++level) {
        if (!missingIcons.contains(level))
            entries.append({QStringLiteral("%1.gif").arg(level), makeGif(level, 3)});
    }
    entries.append({QStringLiteral("loadimg.jpg"), makeJpeg(81, 80)});
    writeSkinEntries(entries);
}

void TestApp::writeSkinEntries(const Entries &entries)
{
    // The opened archive is let go before its file is replaced; the next skin() then reads the new
    // one.
    m_skin.reset();
    const QString error = writeSkinFile(file(QStringLiteral("data/skin.isn")), entries);
    if (!error.isEmpty())
        throw Exception(error);
}

SkinArchive &TestApp::skin()
{
    if (!m_skin)
        m_skin = std::make_unique<SkinArchive>(file(QStringLiteral("data/skin.isn")));
    return *m_skin;
}

std::unique_ptr<AppServices> TestApp::make(bool manageWorkingFiles)
{
    return std::make_unique<AppServices>(skin(), m_path, manageWorkingFiles);
}

} // namespace commontest

} // namespace mirelo
