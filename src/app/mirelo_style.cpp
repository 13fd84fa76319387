/*
 * Wraps the Fusion style and builds the menu bar's extension arrow itself from Qt's embedded PNG
 * files, one per size and mirrored for right-to-left layouts. Requests for other icons go straight
 * to the wrapped style.
 */
#include "app/mirelo_style.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace mirelo {

// QProxyStyle takes ownership of the style it is given.
MireloStyle::MireloStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon MireloStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    if (standardIcon != SP_ToolBarHorizontalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The same pictures, in the same sizes, as the common style's.
    const bool rightToLeft = option ? option->direction == Qt::RightToLeft
                                    : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()) ==
                                          Qt::RightToLeft;
    const QString prefix = rightToLeft ? QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-rtl-")
                                       : QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-");
    QIcon icon;
    // Size 16 in a left-to-right layout reads "toolbar-ext-h-16.png". A picture that cannot be
    // read is skipped, and its size is missing from the icon.
    for (int size : {8, 16, 32}) {
        QImageReader reader(prefix + QString::number(size) + QStringLiteral(".png"), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage picture = reader.read();
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    // Only when no size at all could be read does the wrapped style supply the arrow.
    return icon.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : icon;
}

} // namespace mirelo
