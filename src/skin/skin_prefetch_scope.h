#pragma once

#include "skin_archive.h"
#include "skin_batch.h"

#include <QStringList>
#include <memory>

// Prefetches for one scope, typically a creation, and drops what is left at
// its end, also when the creation ends with an error.
class SkinPrefetchScope
{
public:
    SkinPrefetchScope(SkinArchive &zip, const QStringList &entries) : m_zip(zip) { m_zip.prefetchOnce(entries); }
    // A batch started before the archive was opened (SkinArchive::prefetch).
    SkinPrefetchScope(SkinArchive &zip, std::unique_ptr<SkinBatch> started) : m_zip(zip)
    {
        m_zip.adoptPrefetched(std::move(started));
    }
    ~SkinPrefetchScope() { m_zip.dropPrefetched(); }
    SkinPrefetchScope(const SkinPrefetchScope &) = delete;
    SkinPrefetchScope &operator=(const SkinPrefetchScope &) = delete;

private:
    SkinArchive &m_zip;
};
