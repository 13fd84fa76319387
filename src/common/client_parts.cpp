#include "common/client_parts.h"

#include "cipher/exception.h"
#include "common/app_services.h"
#include "skin/skin_archive.h"
#include "skin/skin_batch.h"
#include "skin/startup_entries.h"

#include <exception>

namespace mirelo {

ClientParts::ClientParts(const AppLayout &layout)
    : m_layout(layout)
    , m_firstPaintEntries(SkinArchive::prefetch(layout.skinArchivePath(), skinnames::firstPaintEntries()))
{
}

// The members' order releases the services (their workers stopped, the
// cache option saved, the cache cleared) before the skin they read.
ClientParts::~ClientParts() = default;

bool ClientParts::open()
{
    if (m_opened)
        return isOpen();
    m_opened = true;
    try {
        auto skin = std::make_unique<SkinArchive>(m_layout.skinArchivePath());
        skin->adoptPrefetched(std::move(m_firstPaintEntries));
        m_skin = std::move(skin);
        // The credit icons are no part of the first paint: the window reads them after it.
        m_services = std::make_unique<AppServices>(*m_skin, m_layout, true, SkinReading::Later);
    } catch (const Exception &error) {
        m_creationError = error.message();
    } catch (const std::exception &error) {
        m_creationError = QString::fromUtf8(error.what());
    }
    if (!isOpen())
        endFirstPaintReads();
    return isOpen();
}

void ClientParts::endFirstPaintReads()
{
    m_firstPaintEntries.reset();
    if (m_skin)
        m_skin->dropPrefetched();
}

} // namespace mirelo
