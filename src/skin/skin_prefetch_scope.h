#pragma once

#include "skin_archive.h"

#include <QStringList>

// Prefetches for one scope, typically a creation, and drops what is left at
// its end, also when the creation ends with an error.
class SkinPrefetchScope
{
public:
    SkinPrefetchScope(SkinArchive &zip, const QStringList &entries) : m_zip(zip) { m_zip.prefetchOnce(entries); }
    ~SkinPrefetchScope() { m_zip.dropPrefetched(); }
    SkinPrefetchScope(const SkinPrefetchScope &) = delete;
    SkinPrefetchScope &operator=(const SkinPrefetchScope &) = delete;

private:
    SkinArchive &m_zip;
};
