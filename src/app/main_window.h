#pragma once

// MainWindow: the client's window. It takes the skin reader and the services
// from the composition root (ClientParts), makes and owns the two lists, the
// preview window and the browse controller, lays out its fixed controls, and
// wires the user's commands (the controls, the menu bar, the
// item menu, the tray menu and the links) to the browse controller, whose
// state it shows. Each control carries the name of the window definition as
// its Qt object name; tests find controls by it.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QCompleter;
class QStringListModel;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QProgressDialog;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace mirelo {

class AppServices;
class BrowseController;
class BrowseSession;
class ClientParts;
class CategoryTreeView;
class ItemListView;
class LateSkinPictures;
class PageChooser;
class PictureButton;
class PreviewWindow;
class SearchFilterPanel;
class SearchMemory;
class Settings;
class SkinArchive;
struct Item;
struct SearchFilters;

struct MainWindowOptions
{
    bool useTray = true; // tests switch the tray off
    // Where the favourites are exported to (save) or imported from; the
    // system's file dialog unless set. Empty: nothing chosen.
    std::function<QString(bool save)> chooseCsvFile;
};

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Opens parts (ClientParts::open) once its own controls are made; parts
    // must outlive the window.
    explicit MainWindow(ClientParts &parts, const MainWindowOptions &options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The message of an error that ended window creation early; empty when
    // creation completed. main() shows it and ends the application.
    QString creationError() const { return m_creationError; }
    bool isComplete() const { return m_creationError.isEmpty(); }

    // The services, the browse state and the skin, for reading; null when
    // creation ended before they were made.
    AppServices *services() const { return m_services; }
    const BrowseSession *browse() const;
    SkinArchive *skin() const { return m_skin; }
    // Every skin picture the window reads after its first paint has come.
    bool isSkinComplete() const;

    // How the tray menu's exit ends the application (by default the
    // application quits at once); tests record it instead.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // The tray messages about cheaper favourites shown so far, and the last one.
    int trayMessagesShown() const { return m_trayMessagesShown; }
    QString lastTrayMessage() const { return m_lastTrayMessage; }

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override; // minimise to the tray
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ---- creation
    void createParts(const MainWindowOptions &options);
    void createControls();
    void createMenus();
    void createTray(bool useTray);
    void createLists();
    void arrangeTabOrder();
    PictureButton *addPictureButton(QWidget *parent, const char *objectName, QRect geometry, const char *skinName,
                                    const QString &hint = QString());
    void readButtonPictures(PictureButton *button, const QString &skinName);
    void applyDefaultSize();
    // The remembered size and place, or the default one centred; always
    // within the screen's free area.
    void placeOnScreen();
    void saveWindowState() const;
    void layoutControls();

    // ---- wiring: every command runs guarded, an error ends it in the error
    // box, and none runs once the release has begun or in a window whose
    // creation ended early.
    std::function<void()> guardedCommand(std::function<void()> handler);
    void onClicked(QAbstractButton *button, std::function<void()> handler);
    void onTriggered(QAction *action, std::function<void()> handler);
    std::function<void()> linkCommand(QString (Settings::*address)() const);

    // ---- browse commands, run by the controller; the window shows their state.
    void createBrowseController();
    void search();
    void startUpLoad();
    void setKeepCache();
    void fillPageChooser();
    // The paging bar, its chooser and the back-to-results button as the session says.
    void showBrowseState(bool choosePageShown);
    // The wait cursor is shown exactly while some load is under way.
    void showBusy(bool busy);
    void showMessage(const QString &text, const QString &caption);

    // ---- the search's order, bounds, totals and remembered keywords (main_window_search.cpp)
    void createSearchControls();
    void createSearchMenuEntries(QMenu *system);
    void createCopyEntries();
    // The user's remembered keywords and bounds, read once the services are open.
    void loadSearchMemory();
    void layoutSearchControls();
    void chooseOrder(int index);
    void openFilterPanel();
    void applyFilters(const SearchFilters &filters);
    // The bounds set, where the user sees them, and the button that clears them.
    void showFilters();
    // How many goods the recorded query found and which page of how many is on show.
    void showPageTotals();
    void rememberSearch();
    void forgetSearches();
    // key: an ItemSortKey; the button shows the direction the rows took.
    void sortRows(int key, PictureButton *button);
    // The title and link of an item onto the clipboard.
    void copyItem(const Item &record, bool title, bool link);
    void copyCurrentItem();

    // ---- the item menu and the keyboard's commands
    // The item menu for a row (-1: none, the last chosen item stays) at a screen point.
    void openItemMenu(int row, const QPoint &globalPos);
    // The keyboard's way into the search: the box takes the focus, its text selected.
    void focusSearchBox();
    // The list's current item stored as a favourite, as its favourite button adds it.
    void addCurrentToFavourites();
    void quitNow();
    void showFromTray();

    // ---- prices (main_window_prices.cpp)
    void createPriceMenus();
    void wirePrices();
    void refreshPrices();
    void endRefreshProgress();
    void announceCheaperFavourites(const QStringList &titles);
    QString chooseCsvFile(bool save);
    void exportFavourites();
    void importFavourites();
    // Where the preview window opens: right of the item list's pictures.
    void updatePreviewLeft();

    QString m_creationError;
    bool m_releasing = false;
    bool m_placed = false; // placed on the screen at the first show
    QString m_windowStatePath;
    std::function<void()> m_quit;

    ClientParts &m_parts;
    SkinArchive *m_skin = nullptr;       // the parts' own, once they are open
    AppServices *m_services = nullptr;
    std::unique_ptr<LateSkinPictures> m_lateSkin;
    std::unique_ptr<BrowseController> m_browse;
    bool m_waitCursorShown = false;

    // Controls the layout or the commands reach again after creation.
    QWidget *m_client = nullptr;
    QWidget *m_toolbar = nullptr;
    QLabel *m_toolbarPicture = nullptr;
    QWidget *m_leftPanel = nullptr;
    PictureButton *m_favouritesButton = nullptr;
    QLabel *m_categoryTitle = nullptr;
    CategoryTreeView *m_categoryTree = nullptr; // made with the services, null when creation ended early
    QWidget *m_loadingPanel = nullptr;
    QLabel *m_loadingPicture = nullptr;
    QMovie *m_loadingMovie = nullptr;
    QWidget *m_searchBar = nullptr;
    QComboBox *m_sortOrder = nullptr;
    QLineEdit *m_searchBox = nullptr;
    PictureButton *m_searchButton = nullptr;
    QWidget *m_resultArea = nullptr;
    QWidget *m_sortBar = nullptr;
    QLabel *m_sortBarPicture = nullptr;
    PictureButton *m_sortByCashbackButton = nullptr;
    PictureButton *m_backToResultsButton = nullptr;
    ItemListView *m_itemList = nullptr; // made with the services, null when creation ended early
    QWidget *m_pagingBar = nullptr;
    QPushButton *m_previousPageButton = nullptr;
    PageChooser *m_pageChooser = nullptr;
    QPushButton *m_nextPageButton = nullptr;
    QTimer *m_startupTimer = nullptr;
    QAction *m_filterAction = nullptr; // in the search box, at its right end
    SearchFilterPanel *m_filterPanel = nullptr;
    QLabel *m_filterSummary = nullptr;
    QPushButton *m_clearFiltersButton = nullptr;
    QLabel *m_pageTotals = nullptr;
    QCompleter *m_searchCompleter = nullptr;
    QStringListModel *m_searchHistoryModel = nullptr;
    std::unique_ptr<SearchMemory> m_searchMemory;
    int m_pageChooserPages = 0; // the pages the chooser offers now
    // Searches run so far, and whether one ran in this pass of the event
    // loop: a completion taken with Enter searches once.
    quint64 m_searchCount = 0;
    bool m_searchedThisPass = false;
    QMenu *m_itemMenu = nullptr;
    QAction *m_similarItemsAction = nullptr;
    QAction *m_similarItemsSeparator = nullptr;
    QAction *m_keepCacheAction = nullptr;
    QMenu *m_trayMenu = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QProgressDialog *m_refreshProgress = nullptr;
    std::function<QString(bool)> m_chooseCsvFile;
    int m_trayMessagesShown = 0;
    QString m_lastTrayMessage;
    QPointer<PreviewWindow> m_previewWindow;
    // The item list's viewport, watched for the mouse leaving it. Kept apart
    // from the list: its events still arrive while the list is being
    // destroyed, when the list can no longer be asked for it.
    QPointer<QWidget> m_itemViewport;
    // The picture buttons and the skin pictures they read once the skin is open.
    std::vector<std::pair<PictureButton *, QString>> m_skinnedButtons;
};

} // namespace mirelo
