#pragma once

#include <QImage>
#include <QtGlobal>

namespace mirelo {

// One seller credit icon of the skin, levels 1 to 20.
struct CreditIcon
{
    qint32 level = 0;
    QImage picture; // empty when the archive lacks it
};

} // namespace mirelo
