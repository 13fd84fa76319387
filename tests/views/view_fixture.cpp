/*
 * Builds a complete application folder on disk for the view tests and opens the real services over
 * it. The constructor paints the skin pictures from skinColour, packs them with encoded settings
 * into an encrypted archive, optionally creates the favourites table, and then makes the skin and
 * the services. A failure on that way is kept in m_error instead of being thrown, so a test has to
 * check ok() before it uses services() or skin(), which dereference pointers that stay null after
 * a failure. The free functions compare painted pixels with the same colours and deliver mouse
 * moves. ListCommands ties a list's signals to a browse controller.
 */
#include "view_fixture.h"

#include "app/browse_controller.h"
#include "cipher/cipher.h"
#include "cipher/exception.h"
#include "common/app_services.h"
#include "skin/skin_archive.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <zip.h>

#include "zip_archive.h"

namespace mirelo {

namespace viewtest {

namespace {

// Used both to write the archive and to open it again in the AppFolder constructor, so the two
// always agree.
const char *const Password = "views-fixture-password";

// A quality of -1 leaves the choice to Qt's default for the format.
QByteArray encodeImage(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QImage solidImage(int w, int h, const QColor &colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Returns an error text; the AppFolder constructor takes an empty one as success.
QString writeArchive(const QString &path, const std::map<QString, QByteArray> &entries)
{
    return testsupport::writeArchive(path, entries, ZIP_EM_AES_256, Password);
}

} // namespace

// The constructor paints the pictures from this table and tests look up the expected colour in it,
// so a changed entry changes both sides together. An unknown name gives an invalid QColor, whose
// rgb() is black.
QColor skinColour(const QString &name)
{
    static const std::map<QString, QColor> colours = {
        {QStringLiteral("2"), QColor(0, 128, 0)},     {QStringLiteral("2_1"), QColor(0, 200, 0)},
        {QStringLiteral("2_2"), QColor(0, 255, 128)}, {QStringLiteral("3"), QColor(128, 0, 128)},
        {QStringLiteral("3_1"), QColor(200, 0, 200)}, {QStringLiteral("3_2"), QColor(255, 100, 255)},
        {QStringLiteral("4"), QColor(128, 64, 0)},    {QStringLiteral("4_1"), QColor(200, 100, 0)},
        {QStringLiteral("4_2"), QColor(255, 160, 0)},
    };
    const auto it = colours.find(name);
    return it == colours.end() ? QColor() : it->second;
}

AppFolder::AppFolder(bool withFavourites)
{
    // Each early return leaves m_skin and m_services null and m_error set.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The archive and the database both go into data, and SQLite creates a missing file but not a
    // missing folder.
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));

    std::map<QString, QByteArray> entries;
    for (const char *name : {"2", "2_1", "2_2", "3", "3_1", "3_2", "4", "4_1", "4_2"})
        entries[QString::fromLatin1(name) + QStringLiteral(".bmp")] =
            encodeImage(solidImage(ButtonWidth, ButtonHeight, skinColour(QString::fromLatin1(name))), "BMP");
    // One pixel for each half: when the picture is stretched to a width of 100, the left and right
    // colours show which source pixel was used.
    QImage treedown(2, 1, QImage::Format_RGB32);
    treedown.setPixelColor(0, 0, TreedownLeft);
    treedown.setPixelColor(1, 0, TreedownRight);
    entries[QStringLiteral("treedown.bmp")] = encodeImage(treedown, "BMP");
    // JPEG loses a little even at quality 100, so pixels drawn from this picture are better
    // checked with closeTo than with an exact comparison. The BMP and PNG entries keep their
    // colours exactly.
    entries[QStringLiteral("loadimg.jpg")] = encodeImage(solidImage(80, 80, PlaceholderColour), "JPEG", 100);
    entries[QStringLiteral("class_1.png")] = encodeImage(solidImage(MarkerSize, MarkerSize, MarkerColour), "PNG");
    // Packaged settings: the protected values must decode for AppServices to be made.
    QByteArray ini("[config]\n");
    // The value of each key ends in the key's own name, so no two settings are equal and a
    // mixed-up key shows in a test.
    for (const char *key : {"App_Key", "App_Secret", "NickName", "TaoNvUrl", "TaoNZUrl", "TaoHGUrl", "ShangCheng",
                            "MiaoZhe", "FengYun", "TaoXJUrl"})
        ini += QByteArray(key) + '=' +
               cipherString(QByteArray("http://127.0.0.1/") + key, buildCipherKey().data(), true) + '\n';
    entries[QStringLiteral("config.ini")] = ini;

    const QString archive = m_dir.path() + QStringLiteral("/data/skin.isn");
    m_error = writeArchive(archive, entries);
    if (!m_error.isEmpty())
        return;

    if (withFavourites) {
        const QString connection = QStringLiteral("views-fixture-setup");
        {
            // db and the query must be gone before removeDatabase below, since Qt counts a
            // connection as in use while such objects exist. The inner block ends their lives in
            // time.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(m_dir.path() + QStringLiteral("/data/data.db"));
            if (!db.open()) {
                // No return here: the connection still has to be closed and removed, and m_error
                // is looked at after that.
                m_error = QStringLiteral("cannot make the favourites database");
            } else {
                // Declared inside the else branch, so the query is destroyed before db.close()
                // runs.
                QSqlQuery create(db);
                if (!create.exec(QStringLiteral(
                        "CREATE TABLE info (fid TEXT, fTitle TEXT, fnick TEXT, fClick TEXT, fShopClick TEXT, "
                        "fPrice TEXT, fYongjin TEXT, fPicUrl TEXT, fFanxian TEXT, fXiaoCount INTEGER, "
                        "fCredit INTEGER, fAddress TEXT, fVolume INTEGER)")))
                    m_error = QStringLiteral("cannot make the table info");
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (!m_error.isEmpty())
            return;
    }

    try {
        // The skin comes first because the services are made over a reference to it. If the
        // services throw, m_skin is set while m_services stays null.
        m_skin = std::make_unique<SkinArchive>(archive, std::string(Password));
        m_services = std::make_unique<AppServices>(*m_skin, m_dir.path());
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
    } catch (...) {
        // Reached by whatever is thrown that does not derive from std::exception, so nothing
        // escapes into the test's set-up.
        m_error = QStringLiteral("AppServices could not be made");
    }
}

// The services refer to the skin, so they go first. The temporary folder is a member and is
// removed after this body, when both objects over its files are gone.
AppFolder::~AppFolder()
{
    m_services.reset();
    m_skin.reset();
}

// The id is joined directly to the cache path, which therefore has to end in a separator. The
// colour passes through JPEG, so compare what is painted from it with closeTo.
void AppFolder::writeCacheFile(const QString &id, const QColor &colour, int size)
{
    QFile file(m_services->pictureCache().path() + id + QStringLiteral(".jpg"));
    if (file.open(QIODevice::WriteOnly))
        file.write(encodeImage(solidImage(size, size, colour), "JPEG", 100));
}

// The nick is derived from the id: "7" gives "nick-7". The returned reference points into the
// services' item list, so it must not be used once clearList has released the page.
Item &AppFolder::addRecord(const QString &id, const QString &title, const QString &price, int credit,
                                  int volume, const QString &clickUrl)
{
    Item record;
    record.num_iid = id;
    record.title = title;
    record.nick = QStringLiteral("nick-") + id;
    record.price = price;
    record.seller_credit_score = credit;
    record.volume = volume;
    record.click_url = clickUrl;
    // A picture object without pixels: the pointer is set, but the image it points to is null.
    record.picture = std::make_shared<QImage>();
    m_services->pages().items().append(record);
    // the last record with this id is the one just appended
    return m_services->pages().items().at(m_services->pages().items().count() - 1);
}

// Asks through the favourites' own connection, so it sees the same database as the code under
// test. A failed query gives -1, which keeps it apart from 0, no such row.
int AppFolder::favouriteCount(const QString &id) const
{
    QSqlDatabase db = QSqlDatabase::database(m_services->favourites().connectionName());
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM info WHERE fid = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

// QRect's right and bottom are inclusive, hence <=: a rect at (0,0) of 60 by 22 covers x 0 to 59
// and y 0 to 21. An empty rect compares nothing and gives true, and *why is written only on a
// mismatch.
bool regionIs(const QImage &image, const QRect &rect, const QColor &colour, QString *why)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.rgb() != colour.rgb()) {
                if (why)
                    *why = QStringLiteral("pixel (%1,%2) is %3, expected %4")
                               .arg(x)
                               .arg(y)
                               .arg(c.name(), colour.name());
                return false;
            }
        }
    }
    return true;
}

// An empty rect gives true here as well, so a wrongly computed rect can let a check pass.
bool regionLacks(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return false;
    return true;
}

// The rect is applied at the same coordinates in both images; rgb() drops the alpha, so a
// difference in transparency alone is not seen.
bool sameRegion(const QImage &a, const QImage &b, const QRect &rect, QString *why)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (a.pixelColor(x, y).rgb() != b.pixelColor(x, y).rgb()) {
                if (why)
                    *why = QStringLiteral("pixel (%1,%2) is %3 against %4")
                               .arg(x)
                               .arg(y)
                               .arg(a.pixelColor(x, y).name(), b.pixelColor(x, y).name());
                return false;
            }
        }
    }
    return true;
}

QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

void drawReferenceText(QImage &image, const QPoint &topLeft, const QFont &font, const QColor &colour,
                       const QString &text)
{
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(colour);
    // With left and top alignment the size of the rect does not move the text, and TextDontClip
    // lets longer text run past it.
    painter.drawText(QRect(topLeft, QSize(4000, 200)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// The bound is inclusive and applies to each channel by itself: with 6, (90,90,90) is close to
// (96,84,90) but not to (97,90,90).
bool closeTo(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void moveMouse(QWidget *widget, const QPoint &pos)
{
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    QCursor::setPos(global.toPoint());
    QApplication::processEvents(); // whatever the platform made of the cursor move comes first
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent runs the handlers before it returns, so a test can check their effect at once, and
    // the event may live on the stack.
    QApplication::sendEvent(widget, &move);
}

QImage grabWidget(QWidget *widget)
{
    return widget->grab().toImage();
}

void AppFolder::clearList(ItemListView &items)
{
    m_services->releasePage();
    items.clearItems();
}

// The controller keeps working on the category tree, so m_categories is declared before
// m_controller: it is made earlier and destroyed later.
ListCommands::ListCommands(AppServices &services, ItemListView &items)
    : m_categories(std::make_unique<CategoryTreeView>())
    , m_controller(std::make_unique<BrowseController>(services, items, *m_categories))
{
    // Catches Exception alone; anything else passes on through the signal to whoever caused it.
    // The messages gather in the order of the commands.
    auto guarded = [this](const std::function<void()> &command) {
        try {
            command();
        } catch (const Exception &error) {
            m_errors << error.message();
        }
    };
    BrowseController *controller = m_controller.get();
    // The controller is the context object, so both connections end with it and the list may
    // outlive this object without calling into it.
    QObject::connect(&items, &ItemListView::openItemRequested, controller,
                     [controller, guarded](int row) { guarded([&] { controller->openItem(row); }); });
    QObject::connect(&items, &ItemListView::favouriteToggleRequested, controller,
                     [controller, guarded](const QString &id) { guarded([&] { controller->toggleFavourite(id); }); });
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs the full definitions.
ListCommands::~ListCommands() = default;

} // namespace viewtest

} // namespace mirelo
