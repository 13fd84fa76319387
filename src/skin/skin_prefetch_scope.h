#pragma once

#include "skin_archive.h"

#include <QStringList>

// Prefetches for one scope, typically a creation, and drops what is left at
// its end, also when the creation ends with an error.
class SkinPrefetchScope
{
public:
    SkinPrefetchScope(SkinArchive &skin, const QStringList &entries) : m_skin(skin) { m_skin.prefetchOnce(entries); }
    ~SkinPrefetchScope() { m_skin.dropPrefetched(); }
    SkinPrefetchScope(const SkinPrefetchScope &) = delete;
    SkinPrefetchScope &operator=(const SkinPrefetchScope &) = delete;

private:
    SkinArchive &m_skin;
};
