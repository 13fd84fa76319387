#pragma once

// A button drawn from three skin pictures: normal, mouse over and pressed.
// A state without a picture shows nothing (but the keyboard focus mark). The mouse-over and pressed
// pictures may come after the button is shown (the skin reads them after the
// window's first paint): until a state's picture has come, that state shows
// the normal picture; once it has come without a picture, it shows nothing.

#include <QAbstractButton>
#include <QImage>

namespace mirelo {

class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);

    void setNormalPicture(const QImage &image) { m_normal = image; update(); }
    // Each marks its state's picture as come, also when image is null.
    void setHoverPicture(const QImage &image);
    void setPressedPicture(const QImage &image);
    // The mouse-over and pressed pictures are still to come.
    void expectLatePictures();
    const QImage &normalPicture() const { return m_normal; }
    const QImage &hoverPicture() const { return m_hover; }
    const QImage &pressedPicture() const { return m_pressed; }

    // The picture of the state the button is in now (may be null).
    const QImage &currentPicture() const;

    // A sort button shows the direction its last press put the rows in.
    enum class SortMark { None, Ascending, Descending };
    void setSortMark(SortMark mark);
    SortMark sortMark() const { return m_sortMark; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QImage m_normal, m_hover, m_pressed;
    bool m_hoverToCome = false;
    bool m_pressedToCome = false;
    bool m_hovered = false;
    SortMark m_sortMark = SortMark::None;
};

} // namespace mirelo
