#pragma once

// PreviewWindow: the picture preview window. A borderless 222 x 222 white
// window with a 1-pixel red frame and one picture box, shown by the item list
// while the mouse rests on a row's picture.

#include "client/picture_limits.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

namespace mirelo {

class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    // tempPath: the picture cache folder, with trailing "/".
    explicit PreviewWindow(const QString &tempPath, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Reads the item's cache file into the picture box. A missing or
    // unreadable file, or one past the picture bounds, leaves the previous
    // picture in place. The file read last is not decoded again while it is
    // unchanged, however often the mouse moves over its row.
    void loadPreview(const QString &id);
    void setPictureBounds(const PictureFetchLimits &limits) { m_limits = limits; }

    QLabel *pictureBox() const { return m_pictureBox; }
    // The picture currently held: the part of the file's picture the box
    // shows (null before the first successful load).
    QImage picture() const { return m_picture; }

    static constexpr int FrameSize = 222;
    static constexpr int PictureSize = 220;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;           // hidden when it loses activation

private:
    // What identifies one version of a cache file: files are replaced by a
    // rename, so a new version has a new inode.
    struct FileStamp
    {
        QString path;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp &) const = default;
    };

    QString m_tempPath;
    PictureFetchLimits m_limits;
    FileStamp m_lastRead;
    QLabel *m_pictureBox = nullptr;
    QImage m_picture;
};

} // namespace mirelo
