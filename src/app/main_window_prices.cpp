// The window's price commands: the favourites' price refresh with its
// progress and tray message, export and import through the file dialog, and
// forgetting the remembered prices.

#include "app/main_window.h"

#include "app/browse_controller.h"
#include "app/message_boxes.h"
#include "common/price_memory.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QSystemTrayIcon>

namespace mirelo {

namespace {

// The titles a tray message names before it says how many more there are.
constexpr int TitlesInTrayMessage = 3;

} // namespace

// Finds its neighbours by object name in the menu bar, so createMenus must have run.
void MainWindow::createPriceMenus()
{
    QMenu *favourites = new QMenu(tr("收藏夹(&C)"), this);
    favourites->setObjectName(QStringLiteral("N_Favourites_menu"));
    favourites->menuAction()->setObjectName(QStringLiteral("N_Favourites"));
    // Beside the system menu, before the settings.
    QMenu *settings = menuBar()->findChild<QMenu *>(QStringLiteral("N3_menu"));
    // A null action makes insertMenu append, so without the settings menu the favourites still
    // appear, at the end of the bar.
    menuBar()->insertMenu(settings ? settings->menuAction() : nullptr, favourites);

    auto addEntry = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    onTriggered(addEntry(favourites, "N_ShowFavourites", tr("我的收藏")), [this] { m_browse->showFavourites(); });
    onTriggered(addEntry(favourites, "N_RefreshPrices", tr("刷新价格")), [this] { refreshPrices(); });
    favourites->addSeparator()->setObjectName(QStringLiteral("N_FavouritesSeparator"));
    onTriggered(addEntry(favourites, "N_ExportFavourites", tr("导出收藏夹…")), [this] { exportFavourites(); });
    onTriggered(addEntry(favourites, "N_ImportFavourites", tr("导入收藏夹…")), [this] { importFavourites(); });

    // Forgetting sits in the system menu, before its separator and the exit.
    if (QMenu *system = menuBar()->findChild<QMenu *>(QStringLiteral("N1_menu"))) {
        // If the separator is not found, before is null and the entry goes to the end of the
        // system menu.
        QAction *before = system->findChild<QAction *>(QStringLiteral("N_SystemSeparator"));
        // insertAction does not take ownership; the system menu as parent is what deletes the
        // action.
        auto *forget = new QAction(tr("清除价格记录"), system);
        forget->setObjectName(QStringLiteral("N_ForgetPrices"));
        system->insertAction(before, forget);
        onTriggered(forget, [this] { m_browse->forgetPrices(); });
    }
}

// Called at the end of createBrowseController, when m_browse is set. The progress dialog may not
// exist yet, so its pointer is tested at each report.
void MainWindow::wirePrices()
{
    BrowseController *browse = m_browse.get();
    connect(browse, &BrowseController::refreshProgress, this, [this](int done, int total) {
        if (m_refreshProgress) {
            // The maximum goes first so that the value falls inside the range. At 3 of 40 the
            // dialog still has the range 0 to 0 from the start; it becomes 0 to 40, then takes 3.
            m_refreshProgress->setMaximum(total);
            m_refreshProgress->setValue(done);
        }
    });
    connect(browse, &BrowseController::refreshFinished, this,
            [this](const QStringList &cheaper, bool stopped, const QString &failure) {
                // The progress is hidden before the release test, so it goes away in either case.
                // Cheaper items are announced even after a stopped or partly failed run, while a
                // failure is shown only if the run was not stopped.
                endRefreshProgress();
                if (m_releasing)
                    return;
                if (!cheaper.isEmpty())
                    announceCheaperFavourites(cheaper);
                if (!failure.isEmpty() && !stopped)
                    showErrorBox(tr("部分商品的价格没有刷新：%1").arg(failure));
            });
    connect(browse, &BrowseController::priceMemoryFailed, this, [this](const QString &message) {
        if (!m_releasing)
            showErrorBox(tr("价格记录无法使用（收藏夹不受影响），可在系统菜单中清除价格记录：%1").arg(message));
    });
}

void MainWindow::refreshPrices()
{
    // Asked before the dialog is touched, so a refused start leaves the running refresh's numbers
    // as they are.
    if (!m_browse->refreshFavouritePrices())
        return; // one is running: its progress shows
    // Made at the first refresh and reused after that; the connection to canceled is therefore
    // made once and one press stops the refresh once.
    if (!m_refreshProgress) {
        m_refreshProgress = new QProgressDialog(this);
        m_refreshProgress->setObjectName(QStringLiteral("dlg_RefreshPrices"));
        m_refreshProgress->setWindowTitle(tr("刷新价格"));
        m_refreshProgress->setLabelText(tr("正在刷新收藏商品的价格……"));
        m_refreshProgress->setCancelButtonText(tr("停止"));
        m_refreshProgress->setWindowModality(Qt::NonModal); // the window stays usable
        // Without these two the dialog would reset and hide itself as soon as the value reached
        // the maximum. Here refreshFinished decides when it goes.
        m_refreshProgress->setAutoClose(false);
        m_refreshProgress->setAutoReset(false);
        m_refreshProgress->setMinimumDuration(0);
        connect(m_refreshProgress, &QProgressDialog::canceled, this, [this] { m_browse->stopPriceRefresh(); });
    }
    // A range of 0 to 0 shows a busy bar without a percentage until the first progress report
    // brings the total. It also wipes the numbers left by the previous run.
    m_refreshProgress->setRange(0, 0);
    m_refreshProgress->setValue(0);
    m_refreshProgress->show();
}

void MainWindow::endRefreshProgress()
{
    if (m_refreshProgress)
        m_refreshProgress->hide();
}

void MainWindow::announceCheaperFavourites(const QStringList &titles)
{
    // mid returns what there is when the list is shorter. Five titles give a count of 5, the first
    // three names and the closing word for more; two titles give both names and no closing word.
    QStringList named = titles.mid(0, TitlesInTrayMessage);
    // The joined titles are filled in last, so a percent sign with a digit inside a title is not
    // taken for a place marker.
    QString text = tr("%1 件收藏的商品比收藏时便宜了：%2").arg(titles.size()).arg(named.join(QStringLiteral("、")));
    if (titles.size() > TitlesInTrayMessage)
        text += tr("等");
    // The count and the text are kept even when there is no tray icon to show the message.
    ++m_trayMessagesShown;
    m_lastTrayMessage = text;
    if (m_trayIcon)
        m_trayIcon->showMessage(tr("收藏商品降价了"), text, QSystemTrayIcon::Information);
}

QString MainWindow::chooseCsvFile(bool save)
{
    // A chooser set in m_chooseCsvFile replaces the dialog and gets the same flag: true to save,
    // false to open.
    if (m_chooseCsvFile)
        return m_chooseCsvFile(save);
    const QString filter = tr("CSV 文件 (*.csv)");
    if (save)
        return QFileDialog::getSaveFileName(this, tr("导出收藏夹"), QDir::homePath() + QStringLiteral("/favourites.csv"),
                                            filter);
    return QFileDialog::getOpenFileName(this, tr("导入收藏夹"), QDir::homePath(), filter);
}

void MainWindow::exportFavourites()
{
    const QString path = chooseCsvFile(true);
    // The file dialog returns an empty path when the user cancels; nothing is written then.
    if (path.isEmpty())
        return;
    m_browse->exportFavourites(path);
}

void MainWindow::importFavourites()
{
    const QString path = chooseCsvFile(false);
    if (path.isEmpty())
        return;
    // The count is reported and the favourites are shown whatever it is, also for 0.
    const int added = m_browse->importFavourites(path);
    showMessageBox(tr("已导入 %1 件商品").arg(added), tr("提示"));
    m_browse->showFavourites();
}

} // namespace mirelo
