#pragma once

// Tfrm_imgframe: the picture preview window. A borderless 222 x 222 white
// window with a 1-pixel red frame and one picture box, shown by the item list
// while the mouse rests on a row's picture.

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

class Tfrm_imgframe : public QWidget
{
    Q_OBJECT
public:
    // tempPath: the picture cache folder, with trailing "/".
    explicit Tfrm_imgframe(const QString &tempPath, QWidget *parent = nullptr);
    ~Tfrm_imgframe() override;

    // Reads the item's cache file into the picture box. A missing or
    // unreadable file leaves the previous picture in place.
    void LoadPreview(const QString &id);

    QLabel *img_pic() const { return m_imgPic; }
    // The picture currently held (null before the first successful load).
    QImage picture() const { return m_picture; }

    static constexpr int FrameSize = 222;
    static constexpr int PictureSize = 220;

protected:
    void paintEvent(QPaintEvent *event) override; // FormPaint
    bool event(QEvent *event) override;           // FormDeactivate

private:
    QString m_tempPath;
    QLabel *m_imgPic = nullptr;
    QImage m_picture;
};
