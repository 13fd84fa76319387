// A database message in the error box is shown as the text it is: a
// favourites file can put markup into its messages (here a column name), and
// a box that read it as rich text would draw pictures or links of the file's
// choosing.

#include "app/message_boxes.h"
#include "common/app_services.h"
#include "hostile_fixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace mirelo {

using namespace hostile;

namespace {

bool makeTableWithMarkupColumn(const QString &path)
{
    QFile::remove(path);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("markup"));
        db.setDatabaseName(path);
        ok = db.open() &&
             QSqlQuery(db).exec(QStringLiteral(
                 "CREATE TABLE info (fid TEXT, fTitle TEXT, fnick TEXT, fClick TEXT, fShopClick TEXT, fPrice TEXT, "
                 "fYongjin TEXT, fPicUrl TEXT, fFanxian TEXT, fXiaoCount INTEGER, fCredit INTEGER, fAddress TEXT, "
                 "fVolume INTEGER, \"<img src='http://127.0.0.1:9/x.png'><a href='http://127.0.0.1:9/'>press</a>\" "
                 "TEXT GENERATED ALWAYS AS (fid))"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("markup"));
    return ok;
}

TEST(HostileMessageBox, ADatabaseMessageIsShownAsPlainText)
{
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    ASSERT_TRUE(makeTableWithMarkupColumn(app.app() + "data/data.db"));
    auto services = app.makeServices(false);
    Item item;
    item.num_iid = QStringLiteral("1");
    item.picture = std::make_shared<QImage>();
    services->pages().items().append(item);

    // The real modal box (no hook): read what it shows, then close it with the keyboard.
    QString shownText;
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    bool sawBox = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        sawBox = true;
        boxFormat = box->textFormat();
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == box->text()) {
                shownText = label->text();
                labelFormat = label->textFormat();
            }
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start(20);
    QTimer::singleShot(10000, [] {
        if (QWidget *stuck = QApplication::activeModalWidget())
            stuck->close(); // never leave the test waiting
    });
    runGuarded([&] { services->favourites().add(QStringLiteral("1")); });

    ASSERT_TRUE(sawBox);
    EXPECT_TRUE(shownText.contains(QLatin1String("<img src='http://127.0.0.1:9/x.png'>"))) << shownText.toStdString();
    EXPECT_TRUE(shownText.startsWith(QLatin1String("Unusable favourites database"))) << shownText.toStdString();
    EXPECT_EQ(boxFormat, Qt::PlainText);
    EXPECT_EQ(labelFormat, Qt::PlainText);
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
