#include "ucommon.h"

#include "uzipfile.h"
#include "default_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString defaultAppPath()
{
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

} // namespace

TCommon::TCommon(TZipFile &zip, const QString &appPath, bool manageWorkingFiles)
    : Zip(zip), m_manageWorkingFiles(manageWorkingFiles)
{
    CipherKey = BuildCipherKey();
    KeyWord.clear();
    ShowCashback = false;
    HelpUrl = QString::fromLatin1(DefaultSettings::HelpUrl);
    Game3366Url = QString::fromLatin1(DefaultSettings::Game3366Url);
    Game4399Url = QString::fromLatin1(DefaultSettings::Game4399Url);
    Game7k7kUrl = QString::fromLatin1(DefaultSettings::Game7k7kUrl);

    AppPath = appPath.isEmpty() ? defaultAppPath()
                                : withTrailingSlash(QDir::cleanPath(QFileInfo(appPath).absoluteFilePath()));
    TempPath = AppPath + QStringLiteral("temp/");
    if (m_manageWorkingFiles) {
        if (!QFileInfo(TempPath).isDir())
            QDir().mkpath(TempPath); // a failure shows later as pictures that never arrive
        MarkHidden(TempPath);
    }

    LoadCreditIcons();
    openFavourites();

    // The connection is registered globally by Qt SQL; a failed creation must
    // not leave it behind, since no destructor runs for a half-made object.
    try {
        LoadPackagedSettings();
        const QString localSettings = AppPath + QStringLiteral("config.ini");
        if (m_manageWorkingFiles) {
            if (!QFileInfo::exists(localSettings)) {
                QFile file(localSettings);
                if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    throw Exception(file.errorString());
                const QByteArray content("[config]\ndeltmp=true\n");
                if (file.write(content) != content.size() || !file.flush())
                    throw Exception(file.errorString());
                file.close();
            }
            MarkHidden(localSettings);
        }
        ReadLocalSettings();
    } catch (...) {
        CreditIconList.clear();
        closeFavourites();
        throw;
    }
}

TCommon::~TCommon()
{
    CreditIconList.clear();
    ItemList.clear();
    ClassList.clear();
    PageIdList.clear();
    closeFavourites();
    try {
        StopWorkers();
    } catch (...) {
        // shutdown goes on whatever a worker did
    }
    if (!m_manageWorkingFiles)
        return;
    try {
        WriteLocalSettings();
    } catch (...) {
        // the option is then not saved; nothing else depends on it
    }
    if (!KeepCache)
        ClearTempFolder();
}

// ---- stores

void TCommon::FindItem(const QString &id, TTaoBaoData &destination) const
{
    if (const TTaoBaoData *record = ItemList.findFirst(id))
        destination = *record; // the copy shares the picture
}

void TCommon::RemoveItem(const QString &id)
{
    ItemList.removeFirst(id);
}

bool TCommon::HasPageId(const QString &id) const
{
    return PageIdList.contains(id, Qt::CaseSensitive);
}

void TCommon::RemovePageId(const QString &id)
{
    PageIdList.removeOne(id);
}

// ---- cipher

QByteArray TCommon::DecryptValue(const QByteArray &value) const
{
    return CipherString(value, CipherKey.data(), false);
}

// ---- skin

void TCommon::LoadCreditIcons()
{
    CreditIconList.clear();
    for (qint32 level = 1; level <= 20; ++level) {
        CreditIcon icon;
        icon.level = level;
        if (!Zip.ReadGif(QString::number(level), icon.picture))
            icon.picture = QImage(); // a missing icon draws nothing
        CreditIconList.append(icon);
    }
}

// ---- item list helpers

QImage TCommon::FindCreditIcon(qint32 level) const
{
    for (const CreditIcon &icon : CreditIconList) {
        if (icon.level == level)
            return icon.picture;
    }
    return QImage();
}

bool TCommon::LoadItemPicture(const QString &id, QImage &picture) const
{
    // An id that is not safe as a file name has no cache file.
    const QString path = PictureCacheFile(TempPath, id);
    if (!path.isEmpty() && QFileInfo(path).isFile() && picture.load(path, "JPEG"))
        return true;
    if (!Zip.ReadJpeg(QStringLiteral("loadimg"), picture))
        picture = QImage();
    return false;
}

std::pair<QString, QString> TCommon::SplitTitle(const QString &title, int maxWidth,
                                                const std::function<int(QChar)> &charWidth)
{
    // Steps over whole characters, so a surrogate pair is never cut in two;
    // its width is the sum of its halves' widths.
    auto characterEnd = [](const QString &text, qsizetype at) {
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            return at + 2;
        return at + 1;
    };
    auto widthOf = [&](const QString &text, qsizetype from, qsizetype to) {
        int width = 0;
        for (qsizetype k = from; k < to; ++k)
            width += charWidth(text.at(k));
        return width;
    };

    qsizetype breakAt = -1;
    int sum = 0;
    for (qsizetype i = 0; i < title.size();) {
        const qsizetype next = characterEnd(title, i);
        sum += widthOf(title, i, next);
        if (sum > maxWidth) {
            breakAt = i;
            break;
        }
        i = next;
    }
    if (breakAt < 0)
        return {title, QString()};

    const QString line1 = title.left(breakAt);
    const QString rest = title.mid(breakAt);
    sum = 0;
    for (qsizetype j = 0; j < rest.size();) {
        const qsizetype next = characterEnd(rest, j);
        sum += widthOf(rest, j, next);
        if (sum > maxWidth)
            return {line1, rest.left(next)}; // line 2 ends with the crossing character
        j = next;
    }
    return {line1, rest};
}
