#pragma once

// A temporary application folder with a small skin archive of solid-colour
// pictures, a AppServices over it, and helpers to read painted pixels.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>

class QWidget;

namespace mirelo {

class AppServices;
class BrowseController;
class CategoryTreeView;
class ItemListView;
class SkinArchive;
struct Item;

namespace viewtest {

inline constexpr int ListWidth = 700;

// Colours of the skin pictures; each picture is one solid colour, except
// "treedown", whose left half and right half differ (to see the stretch).
QColor skinColour(const QString &name);
inline const QColor TreedownLeft(210, 230, 250);
inline const QColor TreedownRight(230, 250, 210);
inline const QColor PlaceholderColour(90, 90, 90);
inline const QColor MarkerColour(255, 0, 255);
inline constexpr int ButtonWidth = 60, ButtonHeight = 22, MarkerSize = 9;

class AppFolder
{
public:
    // withFavourites: make data/data.db with the table info.
    explicit AppFolder(bool withFavourites = true);
    ~AppFolder();

    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    AppServices &services() { return *m_services; }
    SkinArchive &skin() { return *m_skin; }
    QString error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }

    // Writes the item's cache file as a solid-colour JPEG of the given size.
    void writeCacheFile(const QString &id, const QColor &colour, int size = 310);
    // Appends a record to ItemList, with a picture object.
    Item &addRecord(const QString &id, const QString &title = QString(), const QString &price = QString(),
                           int credit = 0, int volume = 0, const QString &clickUrl = QString());
    int favouriteCount(const QString &id) const; // rows of info with this fid
    // A new page: the records of the page on show and the list's rows go, as
    // a page load replaces them.
    void clearList(ItemListView &items);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SkinArchive> m_skin;
    std::unique_ptr<AppServices> m_services;
    QString m_error;
};

// What the user asks of an item list carried out as in the main window: by a
// browse controller, an error ending the command as the window's guard does
// (the error's message is kept in errors()).
class ListCommands
{
public:
    ListCommands(AppServices &services, ItemListView &items);
    ~ListCommands();
    BrowseController &controller() { return *m_controller; }
    const QStringList &errors() const { return m_errors; }

private:
    std::unique_ptr<CategoryTreeView> m_categories;
    std::unique_ptr<BrowseController> m_controller;
    QStringList m_errors;
};

// True when every pixel of image inside rect equals colour (alpha ignored);
// on a mismatch the first wrong pixel is described in *why.
bool regionIs(const QImage &image, const QRect &rect, const QColor &colour, QString *why = nullptr);
// True when no pixel inside rect equals colour.
bool regionLacks(const QImage &image, const QRect &rect, const QColor &colour);
// True when the region of a equals the same region of b, pixel for pixel.
bool sameRegion(const QImage &a, const QImage &b, const QRect &rect, QString *why = nullptr);
QImage whiteImage(int width, int height);
// Text drawn as the rows draw it: top-left anchored, one line.
void drawReferenceText(QImage &image, const QPoint &topLeft, const QFont &font, const QColor &colour,
                       const QString &text);
bool closeTo(const QColor &a, const QColor &b, int tolerance = 6);

// A mouse movement without buttons over a shown widget, as the window system
// delivers it; the cursor is put at the same place first, since the views read
// its screen position. (QTest::mouseMove only moves the cursor, and the
// offscreen platform hands that movement to whichever top-level window lies
// there, or drops it when the cursor is already at that place; the event sent
// here reaches the widget in any case.)
void moveMouse(QWidget *widget, const QPoint &pos);
// What the widget shows now, painted afresh.
QImage grabWidget(QWidget *widget);

} // namespace viewtest

} // namespace mirelo
