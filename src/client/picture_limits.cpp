#include "client/picture_limits.h"

namespace mirelo {

bool isSafeCacheId(const QString &id)
{
    // The id becomes part of a file name: only plain characters, so that no id
    // can reach outside the cache folder or name a hidden or special file.
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           u == '-' || u == '_';
        if (!plain)
            return false;
    }
    return true;
}

QString pictureCacheFile(const QString &tempPath, const QString &id)
{
    if (!isSafeCacheId(id))
        return QString();
    return tempPath + id + QStringLiteral(".jpg");
}

} // namespace mirelo
