#pragma once

// MireloStyle: Qt's Fusion style, with the one standard icon that every
// window with a menu bar asks for (the menu bar's extension arrow) read
// through Qt's own PNG reader only. Loading it as Fusion does asks every
// image plugin installed whether it reads PNG, which loads them all (and the
// libraries they need) before the window can show; the window itself reads
// GIF and JPEG through their plugins, and BMP and PNG built in.

#include <QProxyStyle>

namespace mirelo {

class MireloStyle : public QProxyStyle
{
    Q_OBJECT
public:
    MireloStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

} // namespace mirelo
