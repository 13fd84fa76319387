#include "skin/startup_entries.h"

namespace mirelo {

namespace skinnames {

QStringList firstPaintEntries()
{
    // In the order start-up asks for them, so the first ones are ready first:
    // the settings, the three bars, the buttons' normal pictures in the order
    // the window makes the buttons, the loading picture.
    QStringList names{QStringLiteral("config.ini"), QStringLiteral("shopclass.jpg"), QStringLiteral("t_top.bmp"),
                      QStringLiteral("img_clienttop.bmp")};
    for (const char *base : {"xb_vz", "xb_nan", "xb_huan", "xb_game", "xb_help", "xb_jx", "xb_pagehome", "xb_exit",
                             "B_sc", "b_serch", "xin", "jia", "xiao", "fan", "b_shop"})
        names << QString::fromLatin1(base) + QStringLiteral("_1.bmp");
    names << QStringLiteral("load.gif");
    return names;
}

} // namespace skinnames

} // namespace mirelo
