#include "startup_entries.h"

namespace skinnames {

namespace {

// The bases of the window's picture buttons; each has the bitmaps
// base + "_1" (normal), "_2" (mouse over) and "_3" (pressed).
QStringList buttonBases()
{
    // In the order the window makes them.
    return {QStringLiteral("xb_vz"),   QStringLiteral("xb_nan"), QStringLiteral("xb_huan"), QStringLiteral("xb_game"),
            QStringLiteral("xb_help"), QStringLiteral("xb_jx"),  QStringLiteral("xb_pagehome"), QStringLiteral("xb_exit"),
            QStringLiteral("B_sc"),    QStringLiteral("b_serch"), QStringLiteral("xin"),    QStringLiteral("jia"),
            QStringLiteral("xiao"),    QStringLiteral("fan"),     QStringLiteral("b_shop")};
}

} // namespace

QStringList startupEntries()
{
    // In the order start-up asks for them, so the first ones are ready first.
    QStringList names;
    for (int level = 1; level <= 20; ++level)
        names << QStringLiteral("%1.gif").arg(level);
    names << QStringLiteral("config.ini");
    // The item list's row pictures and the category tree's marker.
    for (const char *row : {"treedown", "2", "2_1", "2_2", "3", "3_1", "3_2", "4", "4_1", "4_2"})
        names << QString::fromLatin1(row) + QStringLiteral(".bmp");
    names << QStringLiteral("class_1.png");
    names << QStringLiteral("shopclass.jpg") << QStringLiteral("t_top.bmp") << QStringLiteral("img_clienttop.bmp");
    for (const QString &base : buttonBases()) {
        for (int n = 1; n <= 3; ++n)
            names << QStringLiteral("%1_%2.bmp").arg(base).arg(n);
    }
    names << QStringLiteral("load.gif");
    return names;
}

} // namespace skinnames
