#pragma once

// CategoryTreeView: the category tree (object name "vlefttree"). A tree view
// of 24-pixel rows over a CategoryTreeModel, painted by a CategoryRowDelegate.
// A press on a row (any button) asks the model for its sub-categories
// (fetchMore) and toggles it; the second press of a double-click also asks for the
// category's items (categoryOpenRequested). The arrow, page, Home and End
// keys move the current row; Right on a collapsed row asks for its
// sub-categories and expands it, Left collapses it, Return asks for the
// category's items.

#include "client/records.h"

#include <QPersistentModelIndex>
#include <QTreeView>

namespace mirelo {

class CategoryRowDelegate;
class CategoryTreeModel;
class SkinArchive;

class CategoryTreeView : public QTreeView
{
    Q_OBJECT
public:
    // Reads the marker "class_1" from the archive.
    explicit CategoryTreeView(SkinArchive &skin, QWidget *parent = nullptr);
    // Without the marker until setMarker gives it.
    explicit CategoryTreeView(QWidget *parent = nullptr);

    // The marker's skin entry, and the marker once read (null: no marker is
    // drawn); the rows repaint with it.
    static QString markerEntry();
    void setMarker(const QImage &marker);
    ~CategoryTreeView() override;

    CategoryTreeModel *categoryModel() const { return m_model; }

    // See CategoryTreeModel::addCategory.
    QModelIndex addCategory(const Category &record, int parentId);
    QModelIndex findCategory(int id) const;
    // The row's own record at a viewport point, or nullptr.
    Category *categoryAt(const QPoint &pos) const;
    Category *category(const QModelIndex &index) const;
    void toggle(const QModelIndex &index);

    QModelIndex hoverRow() const { return m_hoverRow; }

signals:
    // The second press of a double-click on the row, or Return or Enter on
    // the current row.
    void categoryOpenRequested(const QModelIndex &index);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showCurrentSelected();
    QModelIndex rowAt(const QPoint &pos) const;
    QRect rowRect(const QModelIndex &index) const;
    void selectPressedRow(Qt::MouseButton button, const QPoint &pos);
    // A press (or the second press of a double-click) on the row at pos.
    void pressRow(const QPoint &pos, bool secondPressOfDoubleClick);
    void fetchChildren(const QModelIndex &row);

    CategoryTreeModel *m_model;
    CategoryRowDelegate *m_delegate;
    QPersistentModelIndex m_hoverRow;
};

} // namespace mirelo
