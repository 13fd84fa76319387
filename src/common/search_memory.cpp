#include "common/search_memory.h"

#include "common/private_files.h"

#include <QFileInfo>

namespace mirelo {

namespace {

// Fifty keywords and four bounds take a few kilobytes; a larger file is no
// file of the client's and is not read into memory.
constexpr qint64 MaxFileBytes = 64 * 1024;

QByteArray readQuietly(const QString &path)
{
    try {
        if (!PrivateFiles::checkFile(path) || QFileInfo(path).size() > MaxFileBytes)
            return {};
        return PrivateFiles::readFile(path);
    } catch (const Exception &) {
        // A link or another user's file at the name is not read; it is
        // replaced by the next write.
        return {};
    }
}

bool writeQuietly(const QString &path, const QByteArray &bytes)
{
    try {
        PrivateFiles::replaceFile(path, bytes);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

bool rememberable(const QString &keyword)
{
    return !keyword.isEmpty() && !keyword.contains(QLatin1Char('\n')) && !keyword.contains(QLatin1Char('\r'));
}

} // namespace

SearchMemory::SearchMemory(const QString &folder)
    : m_keywordsPath(folder + QStringLiteral("/search_history.txt"))
    , m_filtersPath(folder + QStringLiteral("/search_filters.ini"))
{
}

void SearchMemory::load()
{
    m_keywords.clear();
    const QByteArray text = readQuietly(m_keywordsPath);
    for (const QByteArray &line : text.split('\n')) {
        const QString keyword = QString::fromUtf8(line);
        if (rememberable(keyword) && !m_keywords.contains(keyword) && m_keywords.size() < MaxKeywords)
            m_keywords << keyword;
    }
    m_filters = SearchFilters::fromBoundsText(readQuietly(m_filtersPath));
}

bool SearchMemory::remember(const QString &keyword)
{
    if (!rememberable(keyword))
        return false;
    m_keywords.removeAll(keyword);
    m_keywords.prepend(keyword);
    while (m_keywords.size() > MaxKeywords)
        m_keywords.removeLast();
    return writeKeywords();
}

bool SearchMemory::forgetKeywords()
{
    m_keywords.clear();
    return writeKeywords();
}

bool SearchMemory::writeKeywords()
{
    QByteArray text;
    for (const QString &keyword : std::as_const(m_keywords))
        text += keyword.toUtf8() + '\n';
    return writeQuietly(m_keywordsPath, text);
}

bool SearchMemory::keepFilters(const SearchFilters &filters)
{
    m_filters = filters;
    m_filters.order = SearchOrder::Default;
    return writeQuietly(m_filtersPath, m_filters.boundsText());
}

} // namespace mirelo
