// AppServices over an application folder laid out by mirelo-pack with the
// project's default skin and an empty favourites database.

#include "page_loader.h"
#include "test_support.h"
#include "app_services.h"
#include "skin_archive.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(DefaultSkin, CreatesFromThePackedFolder)
{
    testsupport::AppDir app(true, {"--gateway", "http://127.0.0.1:9/router/rest", "--app-key", "4242"});
    ASSERT_TRUE(app.isValid()) << "mirelo-pack app-dir failed";
    SkinArchive zip(app.file("data/skin.isn"));
    AppServices common(zip, app.path());

    EXPECT_EQ(common.settings().keyword(), QString("连衣裙"));
    EXPECT_FALSE(common.settings().caption().isEmpty());
    EXPECT_EQ(common.requests().gatewayUrl(), QString("http://127.0.0.1:9/router/rest?"));
    EXPECT_EQ(common.settings().appKey(), QStringLiteral("4242"));
    EXPECT_TRUE(common.settings().taoNvUrl().startsWith("http"));
    ASSERT_EQ(common.pictureCache().creditIcons().size(), 20);
    for (const CreditIcon &icon : common.pictureCache().creditIcons())
        EXPECT_FALSE(icon.picture.isNull()) << "credit icon " << icon.level;
    QImage placeholder;
    EXPECT_FALSE(common.pictureCache().loadItemPicture("1", placeholder));
    EXPECT_FALSE(placeholder.isNull());

    // The packed favourites database takes and lists a favourite.
    ASSERT_TRUE(common.favourites().isConnected());
    Item record;
    record.num_iid = "123";
    record.title = "O'Neil 女装";
    record.commission = 10;
    record.cashback = 2.8;
    common.pages().items().append(record);
    common.favourites().add("123");
    common.pages().items().clear();
    QStringList rows;
    listFavouritesInto(common, {[&](const QString &id) { rows.append(id); }, false, {}});
    EXPECT_EQ(rows, QStringList({"123"}));
    ASSERT_EQ(common.pages().items().count(), 1);
    EXPECT_EQ(common.pages().items().at(0).title, record.title);
    EXPECT_DOUBLE_EQ(common.pages().items().at(0).cashback, 2.8);
}
