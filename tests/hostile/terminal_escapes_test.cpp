// Texts from a gateway or a favourites file reach the terminal through
// mirelo-cli. The demonstrated attack: a title holding ESC and BEL sequences
// was printed raw (a clipboard write, a new window title, text hidden by
// colour). Nothing the tool prints may hold a control character other than
// the table's own tabs and line ends.

#include "hostile_fixture.h"
#include "test_support.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace mirelo {

using namespace hostile;

namespace {

// ESC sequences (window title, clipboard write, hidden text, CSI), BEL, C1 CSI
// (U+009B), NUL as a reference is not XML, DEL, vertical tab, backspace.
const QByteArray Hostile = "Good\x1b]0;pwned\x07"
                           "\x1b]52;c;ZWNobyBvd25lZA==\x07"
                           "\x1b[8mhidden\x1b[0m"
                           "\xc2\x9b" "31m"
                           "\x7f\x0b\x08\x0c"
                           "Shoe";

// What is left of Hostile: every control character replaced, the rest as it was.
const QString Printed = QString::fromUtf8("Good\xef\xbf\xbd]0;pwned\xef\xbf\xbd"
                                          "\xef\xbf\xbd]52;c;ZWNobyBvd25lZA==\xef\xbf\xbd"
                                          "\xef\xbf\xbd[8mhidden\xef\xbf\xbd[0m"
                                          "\xef\xbf\xbd" "31m"
                                          "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                                          "Shoe");

QByteArray ItemPage(const QByteArray &title, const QByteArray &nick)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><taobaoke_items_get_response><taobaoke_items>"
           "<taobaoke_item><num_iid>1</num_iid><title>" + title + "</title><nick>" + nick +
           "</nick><price>9.90</price><commission>3.57</commission><item_location>" + nick +
           "</item_location></taobaoke_item></taobaoke_items></taobaoke_items_get_response>";
}

QByteArray categoryPage(const QByteArray &name)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><itemcats_get_response><item_cats><item_cat><cid>5</cid>"
           "<parent_cid>0</parent_cid><name>" + name + "</name><is_parent>true</is_parent></item_cat>"
           "</item_cats></itemcats_get_response>";
}

QByteArray errorAnswer(const QByteArray &msg)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><error_response><code>25</code><msg>" + msg +
           "</msg></error_response>";
}

bool storeFavouriteRow(const QString &db, const QString &title)
{
    bool ok = false;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("escapes"));
        connection.setDatabaseName(db);
        if (connection.open()) {
            QSqlQuery query(connection);
            query.prepare(QStringLiteral("INSERT INTO info VALUES (?, ?, ?, '', '', '1', '0', '', '0', 0, 0, ?, 0)"));
            query.addBindValue(QStringLiteral("7"));
            query.addBindValue(title);
            query.addBindValue(title);
            query.addBindValue(title);
            ok = query.exec();
            if (!ok)
                ADD_FAILURE() << query.lastError().text().toStdString();
        }
        connection.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("escapes"));
    return ok;
}

// Control characters in printed text, tab and line end excepted.
QStringList controlsIn(const QByteArray &bytes)
{
    QStringList found;
    for (const QChar c : QString::fromUtf8(bytes)) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n') || (u >= 0x7f && u <= 0x9f))
            found << QStringLiteral("U+%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return found;
}

TEST(HostileTerminalEscapes, NothingMireloCliPrintsHoldsAControlCharacter)
{
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());

    struct Case
    {
        const char *name;
        QByteArray answer;      // served as the gateway's answer
        bool favourite;         // the hostile text is a favourites row instead
        QStringList arguments;
        bool fails;             // printed on standard error with status 1
        int columns;            // of every table line
        QString expected;       // a line of the output holds this
    };
    const Case cases[] = {
        {"item title, nick and place", ItemPage(Hostile, Hostile), false, {"search", "x"}, false, 12, Printed},
        {"category name", categoryPage(Hostile), false, {"categories"}, false, 4, Printed},
        {"the gateway's error message", errorAnswer(Hostile), false, {"search", "x"}, true, 0,
         "error 25, " + Printed},
        {"favourite title", {}, true, {"favourites"}, false, 12, Printed},
        {"honest title: Chinese text, a tab and a line end become spaces",
         ItemPage("\xe8\xbf\x90\xe5\x8a\xa8\xe9\x9e\x8b\ta\nb", "n"), false, {"search", "x"}, false, 12,
         QString::fromUtf8("\xe8\xbf\x90\xe5\x8a\xa8\xe9\x9e\x8b a b")},
    };
    int served = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A gateway of its own for each case.
        const QString gateway = QStringLiteral("/gateway%1/router/rest").arg(++served);
        server.serve(gateway, c.answer);
        testsupport::AppDir app(true, {"--gateway", server.url(gateway + "?")});
        ASSERT_TRUE(app.isValid());
        if (c.favourite) {
            ASSERT_TRUE(storeFavouriteRow(app.file("data/data.db"), QString::fromUtf8(Hostile)));
        }
        QByteArray out, err;
        const int code = testsupport::runProgram(testsupport::cliBin(),
                                                 QStringList{"--app-dir", app.path()} + c.arguments, &out, &err);
        EXPECT_EQ(code, c.fails ? 1 : 0) << err.constData();
        EXPECT_EQ(controlsIn(out), QStringList()) << out.toStdString();
        EXPECT_EQ(controlsIn(err), QStringList()) << err.toStdString();
        const QByteArray printed = c.fails ? err : out;
        EXPECT_TRUE(QString::fromUtf8(printed).contains(c.expected)) << printed.toStdString();
        if (!c.fails) {
            const QList<QByteArray> lines = out.split('\n');
            ASSERT_EQ(lines.size(), 3) << "header, one row, and the end of the last line";
            EXPECT_TRUE(lines.last().isEmpty());
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(lines[i].count('\t'), c.columns - 1) << lines[i].toStdString();
        }
    }
}

} // namespace

} // namespace mirelo
