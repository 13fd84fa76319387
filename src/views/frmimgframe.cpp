#include "frmimgframe.h"

#include "uDownimg.h"

#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

Tfrm_imgframe::Tfrm_imgframe(const QString &tempPath, QWidget *parent)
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

    m_imgPic = new QLabel(this);
    m_imgPic->setObjectName(QStringLiteral("img_pic"));
    m_imgPic->setGeometry(1, 1, PictureSize, PictureSize);
    // Scale 1, anchored top-left: a larger picture is cut at right and bottom.
    m_imgPic->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_imgPic->setScaledContents(false);
    m_imgPic->setAutoFillBackground(true);
    m_imgPic->setPalette(pal);
}

Tfrm_imgframe::~Tfrm_imgframe() = default;

void Tfrm_imgframe::LoadPreview(const QString &id)
{
    const QString path = PictureCacheFile(m_tempPath, id);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return; // an unreadable file keeps what was shown before
    m_picture = image;
    m_imgPic->setPixmap(QPixmap::fromImage(m_picture));
}

void Tfrm_imgframe::paintEvent(QPaintEvent *)
{
    // The whole frame every time: the picture box covers the inside, so only
    // the 1-pixel red border stays visible.
    QPainter painter(this);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

bool Tfrm_imgframe::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        hide(); // closes without being released
    return QWidget::event(event);
}
