#include "views/preview_window.h"

#include "common/cached_picture.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <sys/stat.h>

namespace mirelo {

PreviewWindow::PreviewWindow(const QString &tempPath, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_tempPath(tempPath)
{
    setObjectName(QStringLiteral("frm_imgframe"));
    // The main window keeps the focus while the preview shows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(FrameSize, FrameSize);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    m_pictureBox = new QLabel(this);
    m_pictureBox->setObjectName(QStringLiteral("img_pic"));
    m_pictureBox->setGeometry(1, 1, PictureSize, PictureSize);
    // Scale 1, anchored top-left: a larger picture is cut at right and bottom.
    m_pictureBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pictureBox->setScaledContents(false);
    m_pictureBox->setAutoFillBackground(true);
    m_pictureBox->setPalette(pal);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::loadPreview(const QString &id)
{
    const QString path = pictureCacheFile(m_tempPath, id);
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    const FileStamp stamp{path, quint64(status.st_ino), qint64(status.st_size),
                          qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    if (stamp == m_lastRead)
        return; // read already, shown or refused
    m_lastRead = stamp;
    // Only the part the box shows at scale 1 is decoded.
    QImage image = readCachedPicture(path, m_limits, nullptr, QSize(), QRect(0, 0, PictureSize, PictureSize));
    if (image.isNull())
        return; // an unreadable file keeps what was shown before
    m_picture = image;
    m_pictureBox->setPixmap(QPixmap::fromImage(m_picture));
}

void PreviewWindow::paintEvent(QPaintEvent *)
{
    // The whole frame every time: the picture box covers the inside, so only
    // the 1-pixel red border stays visible.
    QPainter painter(this);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

bool PreviewWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        hide(); // closes without being released
    return QWidget::event(event);
}

} // namespace mirelo
