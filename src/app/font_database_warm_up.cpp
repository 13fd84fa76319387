/*
 * Calls QFontDatabase::families() on its own thread purely to fill the database, discarding the
 * list.
 */
#include "app/font_database_warm_up.h"

#include <QFontDatabase>
#include <QStringList>

namespace mirelo {

FontDatabaseWarmUp::FontDatabaseWarmUp()
    : m_thread([] { QFontDatabase::families(); })
{
}

FontDatabaseWarmUp::~FontDatabaseWarmUp()
{
    m_thread.join();
}

} // namespace mirelo
