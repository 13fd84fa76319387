/*
 * Builds the list font, sized in pixels, unhinted and unkerned, so that measured text widths agree
 * with the fixed pixel layout.
 */
#include "views/list_font.h"

namespace mirelo {

QString listFontFamily()
{
    return QStringLiteral("AR PL UMing CN");
}

QFont listFont(int pixelSize, bool bold)
{
    QFont font(listFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(false);
    return font;
}

} // namespace mirelo
