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

    EXPECT_EQ(common.KeyWord, QString("连衣裙"));
    EXPECT_FALSE(common.Caption.isEmpty());
    EXPECT_EQ(common.gatewayUrl(), QString("http://127.0.0.1:9/router/rest?"));
    EXPECT_EQ(common.decryptValue(common.App_Key), QByteArray("4242"));
    EXPECT_TRUE(common.TaoNvUrl.startsWith("http"));
    ASSERT_EQ(common.CreditIconList.size(), 20);
    for (const CreditIcon &icon : common.CreditIconList)
        EXPECT_FALSE(icon.picture.isNull()) << "credit icon " << icon.level;
    QImage placeholder;
    EXPECT_FALSE(common.loadItemPicture("1", placeholder));
    EXPECT_FALSE(placeholder.isNull());

    // The packed favourites database takes and lists a favourite.
    ASSERT_TRUE(common.hasFavouritesConnection());
    Item record;
    record.num_iid = "123";
    record.title = "O'Neil 女装";
    record.commission = 10;
    record.cashback = 2.8;
    common.ItemList.append(record);
    common.addFavourite("123");
    common.ItemList.clear();
    QStringList rows;
    listFavouritesInto(common, {[&](const QString &id) { rows.append(id); }, {}});
    EXPECT_EQ(rows, QStringList({"123"}));
    ASSERT_EQ(common.ItemList.count(), 1);
    EXPECT_EQ(common.ItemList.at(0).title, record.title);
    EXPECT_DOUBLE_EQ(common.ItemList.at(0).cashback, 2.8);
}
