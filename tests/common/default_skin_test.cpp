// AppServices over an application folder laid out by mirelo-pack with the
// project's default skin and an empty favourites database.

#include "common/app_services.h"
#include "common/page_loader.h"
#include "skin/skin_archive.h"
#include "test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace mirelo {

TEST(DefaultSkin, CreatesFromThePackedFolder)
{
    // The gateway and the key given to the packer must come back through the services below.
    testsupport::AppDir app(true, {"--gateway", "http://127.0.0.1:9/router/rest", "--app-key", "4242"});
    ASSERT_TRUE(app.isValid()) << "mirelo-pack app-dir failed";
    // Declared before the services, which refer to it and so have to be destroyed first.
    SkinArchive skin(app.file("data/skin.isn"));
    AppServices services(skin, app.path());

    EXPECT_EQ(services.settings().keyword(), QString("连衣裙"));
    EXPECT_FALSE(services.settings().caption().isEmpty());
    // The packed gateway has no question mark; the request side adds it.
    EXPECT_EQ(services.requests().gatewayUrl(), QString("http://127.0.0.1:9/router/rest?"));
    EXPECT_EQ(services.settings().appKey(), QStringLiteral("4242"));
    EXPECT_TRUE(services.settings().womenswearUrl().startsWith("http"));
    ASSERT_EQ(services.pictureCache().creditIcons().size(), 20);
    for (const CreditIcon &icon : services.pictureCache().creditIcons())
        EXPECT_FALSE(icon.picture.isNull()) << "credit icon " << icon.level;
    // The fresh folder has no picture for this item. The load must say so with false and still
    // supply an image to show.
    QImage placeholder;
    EXPECT_FALSE(services.pictureCache().loadItemPicture("1", placeholder));
    EXPECT_FALSE(placeholder.isNull());

    // The packed favourites database takes and lists a favourite.
    ASSERT_TRUE(services.favourites().isConnected());
    Item record;
    record.num_iid = "123";
    // The apostrophe and the Chinese text try both quoting and encoding on the way through the
    // database.
    record.title = "O'Neil 女装";
    record.commission = 10;
    record.cashback = 2.8;
    // add() takes the record from the items on the page, so it has to be there first.
    services.pages().items().append(record);
    services.favourites().add("123");
    // Emptied so that the item checked below can only come from the database.
    services.pages().items().clear();
    QStringList rows;
    // The callback receives the ids alone; the full items are placed in pages().
    listFavouritesInto(services, {[&](const QString &id) { rows.append(id); }, false, {}});
    EXPECT_EQ(rows, QStringList({"123"}));
    ASSERT_EQ(services.pages().items().count(), 1);
    EXPECT_EQ(services.pages().items().at(0).title, record.title);
    EXPECT_DOUBLE_EQ(services.pages().items().at(0).cashback, 2.8);
}

} // namespace mirelo
