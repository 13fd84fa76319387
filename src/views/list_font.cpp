#include "list_font.h"

QString ListFontFamily()
{
    return QStringLiteral("AR PL UMing CN");
}

QFont ListFont(int pixelSize, bool bold)
{
    QFont font(ListFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(false);
    return font;
}
