#include "pack_fixture.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirelo {

using namespace packtest;

namespace {

// Opens a database for the duration of a check and removes the connection after.
class Db
{
public:
    explicit Db(const QString &path)
    {
        // A named connection leaves Qt's default one alone. The result of open() is not kept, so
        // the caller has to check isOpen() first.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", Name);
        db.setDatabaseName(path);
        db.open();
    }
    // Qt wants no query or handle left on a connection when it is removed, so queries must be
    // declared after the Db object and are then destroyed before it.
    ~Db() { QSqlDatabase::removeDatabase(Name); }
    QSqlDatabase db() const { return QSqlDatabase::database(Name); }

private:
    static constexpr const char *Name = "pack-test";
};

} // namespace

TEST(PackFavouritesDb, CreatesTableInfoWithItsColumnsAndIndex)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.db");
    const PackRun run = runPack({"favourites-db", path});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    {
        // The inner block closes the database before the folder is listed at the end of the test.
        Db db(path);
        ASSERT_TRUE(db.db().isOpen());
        QSqlQuery q(db.db());
        ASSERT_TRUE(q.exec("PRAGMA table_info(info)"));
        // Columns 1 and 2 of table_info are name and declared type. The lists are compared in
        // order, so a moved column fails too.
        QList<QPair<QString, QString>> columns;
        while (q.next())
            columns.append({q.value(1).toString(), q.value(2).toString()});
        const QList<QPair<QString, QString>> expected = {
            {"fid", "TEXT"},        {"fTitle", "TEXT"},      {"fnick", "TEXT"},      {"fClick", "TEXT"},
            {"fShopClick", "TEXT"}, {"fPrice", "TEXT"},      {"fYongjin", "TEXT"},   {"fPicUrl", "TEXT"},
            {"fFanxian", "TEXT"},   {"fXiaoCount", "INTEGER"}, {"fCredit", "INTEGER"}, {"fAddress", "TEXT"},
            {"fVolume", "INTEGER"},
        };
        EXPECT_EQ(columns, expected);

        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM info"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);

        // An index on fid that allows the same id twice.
        ASSERT_TRUE(q.exec("PRAGMA index_list(info)"));
        QString index;
        // Starts as true so that the check for a non-unique index can't pass without a row having
        // been read. Columns 1 and 2 of index_list are the index name and its unique flag.
        bool unique = true;
        while (q.next()) {
            index = q.value(1).toString();
            unique = q.value(2).toInt() != 0;
        }
        ASSERT_FALSE(index.isEmpty());
        EXPECT_FALSE(unique);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA index_info(%1)").arg(index)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(2).toString(), "fid");
        q.finish();
    }
    // Hidden files are listed too, so a journal or temporary file left beside the database would
    // show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.db"});
}

TEST(PackFavouritesDb, RefusesToOverwrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.db");
    ASSERT_TRUE(writeFileBytes(path, "precious"));
    const PackRun run = runPack({"favourites-db", path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(path.toUtf8())) << run.err.constData();
    EXPECT_EQ(readFileBytes(path), QByteArray("precious"));

    const PackRun missingFolder = runPack({"favourites-db", dir.filePath("no/such/folder/data.db")});
    EXPECT_EQ(missingFolder.exitCode, 1);
}

} // namespace mirelo
