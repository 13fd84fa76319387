// The composition root: the skin and the services made over an application
// folder, once, or the error that ended their making.

#include "common/app_services.h"
#include "common/client_parts.h"
#include "common_fixture.h"
#include "skin/skin_archive.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

TEST(ClientParts, OpensTheSkinAndMakesTheServicesOnce)
{
    // A declared order that matters: the parts made last are destroyed first, while the folder of
    // TestApp still exists for what their release writes.
    TestApp app;
    app.writeSkin(standardSettings());
    ASSERT_TRUE(app.createFavourites());
    ClientParts parts(AppLayout::portable(app.path()));
    // Construction alone opens nothing; the making waits for open().
    EXPECT_FALSE(parts.isOpen());

    ASSERT_TRUE(parts.open()) << parts.creationError().toStdString();
    EXPECT_TRUE(parts.creationError().isEmpty());
    AppServices *services = &parts.services();
    // Compared by address: the services must refer to the very skin object that the parts hand
    // out, not to a second archive.
    EXPECT_EQ(&services->skin(), &parts.skin());
    EXPECT_FALSE(services->settings().keyword().isEmpty()) << "the packaged settings were read";
    EXPECT_TRUE(services->favourites().isConnected());
    parts.endFirstPaintReads();

    EXPECT_TRUE(parts.open());
    EXPECT_EQ(&parts.services(), services) << "a second open makes nothing new";
}

TEST(ClientParts, AMissingArchiveEndsTheMakingWithAMessageNamingIt)
{
    const QTemporaryDir empty;
    // The data folder is made and left empty, so the failure is about the archive itself, and its
    // message must name the file.
    ASSERT_TRUE(QDir().mkpath(empty.path() + QStringLiteral("/data")));
    ClientParts parts(AppLayout::portable(empty.path() + QLatin1Char('/')));
    EXPECT_FALSE(parts.open());
    EXPECT_FALSE(parts.isOpen());
    EXPECT_TRUE(parts.creationError().contains(QStringLiteral("skin.isn"))) << parts.creationError().toStdString();
    const QString error = parts.creationError();
    // Asking again after a failure must fail again and leave the message as it was.
    EXPECT_FALSE(parts.open());
    EXPECT_EQ(parts.creationError(), error);
}

TEST(ClientParts, TheReleaseSavesTheSettingsAndClearsTheCache)
{
    TestApp app;
    app.writeSkin(standardSettings());
    ASSERT_TRUE(app.createFavourites());
    QString cache;
    {
        // The inner scope ends the parts before the checks, because the saving and the clearing
        // happen at their release.
        ClientParts parts(AppLayout::portable(app.path()));
        ASSERT_TRUE(parts.open()) << parts.creationError().toStdString();
        cache = parts.services().pictureCache().path();
        ASSERT_TRUE(QDir().mkpath(cache));
        // A file goes into the cache so that the removal is tried on a folder that is not empty.
        ASSERT_TRUE(writeFileBytes(cache + QStringLiteral("1.jpg"), makeJpeg()));
        parts.services().settings().setKeepCache(false); // the user unticked "数据缓存"
    }
    EXPECT_FALSE(QDir(cache).exists()) << "the cache outlived the parts";
    // Opened after the release, so it reads what the parts saved: a keep-cache value of false
    // appears as the text 0.
    const QSettings written(app.file(QStringLiteral("config.ini")), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("config/deltmp")).toString(), QStringLiteral("0"));
}

} // namespace

} // namespace mirelo
