#pragma once

// ItemListView: the item list (object name "itemTree"). A flat tree view of
// 84-pixel rows over an ItemListModel, painted by an ItemRowDelegate. It
// shows the hover look, the pressed buttons and the picture preview itself,
// and says what the user asked for: open an item (its open button, Return),
// toggle a favourite (its favourite button), the item menu (a right press,
// the Menu key, Shift+F10). The arrow, page, Home and End keys move the
// current row.

#include "views/item_list_model.h"

#include <QPersistentModelIndex>
#include <QPoint>
#include <QList>
#include <QStringList>
#include <QTreeView>
#include <functional>

class QTimer;

namespace mirelo {

class ItemRowDelegate;
class AppServices;
class PreviewWindow;

class ItemListView : public QTreeView
{
    Q_OBJECT
public:
    // preview may be null (no preview window). Reads the row pictures from
    // the services' skin archive, or (Later) leaves them to setSkinPicture.
    ItemListView(AppServices &services, PreviewWindow *preview, QWidget *parent = nullptr,
                 SkinReading reading = SkinReading::AtCreation);

    // The skin entries of the rows' pictures (full names), and one of them
    // once read (null: the skin lacks it); the rows repaint with it.
    static QStringList skinEntries();
    void setSkinPicture(const QString &entry, const QImage &picture);
    ~ItemListView() override;

    ItemListModel *itemModel() const { return m_model; }
    ItemRowDelegate *rowDelegate() const { return m_delegate; }

    void addItem(const QString &id);
    // Rows added while one lives are shown together when it ends (also when
    // an error ends the adding early).
    class RowBatch
    {
    public:
        explicit RowBatch(ItemListView &list) : m_model(*list.itemModel()) { m_model.beginAddingRows(); }
        ~RowBatch() { m_model.endAddingRows(); }
        RowBatch(const RowBatch &) = delete;
        RowBatch &operator=(const RowBatch &) = delete;

    private:
        ItemListModel &m_model;
    };
    // Releases every record of the page on show, then all rows.
    void clearItems();
    void removeItem(const QString &id);
    void sortItems(ItemSortKey key, bool ascending);
    int rowCount() const;

    // The row at a viewport point, or -1; its id, empty with *found false when none.
    int rowAt(const QPoint &pos) const;
    QString idAt(const QPoint &pos, bool *found = nullptr) const;
    // A row's place in viewport coordinates: the full width of the list.
    QRect rowRect(int row) const;

    // The preview window's left edge on the screen.
    void setPreviewLeft(int left) { m_previewLeft = left; }

    // A line said in the middle of the list while it has no rows (why it is
    // empty, or that a load is under way); empty: nothing is said. A notice
    // of a failed load offers a retry below it (a click on it asks for it).
    void setNotice(const QString &text, bool offersRetry = false);
    QString notice() const { return m_notice; }
    // Where the retry offer is drawn; null when none is shown.
    QRect retryRect() const;

    int hoverRow() const { return m_hoverRow.isValid() ? m_hoverRow.row() : -1; }
    int previewRow() const { return m_previewRow.isValid() ? m_previewRow.row() : -1; }

    // The acknowledgement after a favourite press: by default presses on the
    // list wait that long before they act, the GUI thread running on; tests
    // record it instead.
    void setPause(std::function<void(int ms)> pause) { m_pause = std::move(pause); }
    // The favourite press was carried out: the list acknowledges it.
    void acknowledgeFavouritePress();
    // A favourite press is being acknowledged; presses meanwhile wait for its end.
    bool acknowledgingPress() const;
    // The mouse cursor's screen position; QCursor::pos() unless replaced.
    void setCursorPosition(std::function<QPoint()> position) { m_cursorPos = std::move(position); }

public slots:
    // The picture loader's picture of id.
    void pictureReady(const QString &id, const QImage &picture);

signals:
    // A press on the row's open button, or Return on the current row.
    void openItemRequested(int row);
    // A press on the row's favourite button; once it is carried out
    // (acknowledgeFavouritePress), presses on the list wait a moment.
    void favouriteToggleRequested(const QString &id);
    // A right press (row -1 over no row), or the Menu key or Shift+F10 on the
    // current row; globalPos is where the menu belongs.
    void itemMenuRequested(int row, QPoint globalPos);
    // The notice's retry offer was clicked.
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QRect noticeRect() const;
    QString retryOffer() const;

    QString m_notice;
    bool m_noticeOffersRetry = false;
    struct HeldPress
    {
        Qt::MouseButton button;
        QPoint pos;
    };
    void press(const HeldPress &held);
    void act(const HeldPress &held);
    void releaseHeldPresses();
    void showCurrentSelected();
    void itemMouseMove(const QPoint &pos);
    void repaintRow(const QModelIndex &index);

    PreviewWindow *m_preview;
    ItemListModel *m_model;
    ItemRowDelegate *m_delegate;
    QPersistentModelIndex m_hoverRow;   // the row last found under the mouse
    QPersistentModelIndex m_previewRow; // the row the preview was last placed for
    mutable bool m_hoverRowPainted = false;
    std::function<void(int)> m_pause;
    QTimer *m_acknowledgement;
    QList<HeldPress> m_heldPresses;
    std::function<QPoint()> m_cursorPos;
    int m_previewLeft = 0;
};

} // namespace mirelo
