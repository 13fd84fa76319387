#pragma once

// A button drawn from three skin pictures: normal, mouse over and pressed.
// A state without a picture shows nothing (but the keyboard focus mark).

#include <QAbstractButton>
#include <QImage>

class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);

    void setNormalPicture(const QImage &image) { m_normal = image; update(); }
    void setHoverPicture(const QImage &image) { m_hover = image; update(); }
    void setPressedPicture(const QImage &image) { m_pressed = image; update(); }
    const QImage &normalPicture() const { return m_normal; }
    const QImage &hoverPicture() const { return m_hover; }
    const QImage &pressedPicture() const { return m_pressed; }

    // The picture of the state the button is in now (may be null).
    const QImage &currentPicture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QImage m_normal, m_hover, m_pressed;
    bool m_hovered = false;
};
