#pragma once

// ItemRowDelegate: paints the 84-pixel rows of the item list from the item
// model's roles only: buttons, selection background, the hover and pressed looks of the
// buttons, picture, title, shopkeeper, price, credit icon, volume, separator.
// The row under the mouse comes with QStyle::State_MouseOver; which of its
// buttons the mouse is over, and which was pressed, the view tells it.

#include <QAbstractItemDelegate>
#include <QImage>
#include <QStringList>

namespace mirelo {

class SkinArchive;

class ItemRowDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    // Reads the ten button and selection pictures from the skin archive.
    explicit ItemRowDelegate(const SkinArchive &skin, QObject *parent = nullptr);
    // Without pictures; they are given by setSkinPicture as they are read.
    explicit ItemRowDelegate(QObject *parent = nullptr);

    // The skin entries of the ten pictures (full names).
    static QStringList skinEntries();
    // One of them (a null picture draws nothing); false for another name.
    bool setSkinPicture(const QString &entry, const QImage &picture);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The buttons of the row under the mouse that the mouse is over.
    void setHoveredButtons(bool open, bool favourite);
    bool openHovered() const { return m_hoverOpen; }
    bool favouriteHovered() const { return m_hoverFavourite; }
    // The last press hit this button: the row under the mouse shows it
    // pressed until the view clears it after one painting of that row.
    void setPressedButtons(bool open, bool favourite);
    bool openPressed() const { return m_pressedOpen; }
    bool favouritePressed() const { return m_pressedFavourite; }

private:
    QImage *skinPicture(const QString &entry);
    void paintTexts(QPainter &painter, const QPoint &origin, const QModelIndex &index, int width) const;

    bool m_hoverOpen = false;
    bool m_hoverFavourite = false;
    bool m_pressedOpen = false;
    bool m_pressedFavourite = false;

    QImage m_treedown;
    QImage m_open, m_openHover, m_openPressed;       // "2", "2_1", "2_2"
    QImage m_favAdd, m_favAddHover, m_favAddPressed; // "3", "3_1", "3_2"
    QImage m_favDel, m_favDelHover, m_favDelPressed; // "4", "4_1", "4_2"
};

} // namespace mirelo
