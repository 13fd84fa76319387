#pragma once

#include "skin/skin_archive.h"
#include "skin/skin_batch.h"

#include <QStringList>
#include <memory>

namespace mirelo {

// Prefetches for one scope, typically a creation, and drops what is left at
// its end, also when the creation ends with an error.
class SkinPrefetchScope
{
public:
    SkinPrefetchScope(SkinArchive &skin, const QStringList &entries) : m_skin(skin) { m_skin.prefetchOnce(entries); }
    // A batch started before the archive was opened (SkinArchive::prefetch).
    SkinPrefetchScope(SkinArchive &skin, std::unique_ptr<SkinBatch> started) : m_skin(skin)
    {
        m_skin.adoptPrefetched(std::move(started));
    }
    ~SkinPrefetchScope() { m_skin.dropPrefetched(); }
    SkinPrefetchScope(const SkinPrefetchScope &) = delete;
    SkinPrefetchScope &operator=(const SkinPrefetchScope &) = delete;

private:
    SkinArchive &m_skin;
};

} // namespace mirelo
