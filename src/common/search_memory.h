#pragma once

// SearchMemory: what the user's searches leave behind for the next run, in
// the user's configuration folder: the last keywords searched (most recent
// first) and the search filters. Both files are the user's alone (0600),
// read and replaced without following a link at their names, as the local
// settings are. A file that cannot be read is taken as empty; one that
// cannot be written leaves the memory of this run as it is.

#include "common/search_filters.h"

#include <QString>
#include <QStringList>

namespace mirelo {

class SearchMemory
{
public:
    static constexpr int MaxKeywords = 50;

    // folder: where the files live (the local settings' folder).
    explicit SearchMemory(const QString &folder);

    QString keywordsPath() const { return m_keywordsPath; }
    QString filtersPath() const { return m_filtersPath; }

    // Reads both files.
    void load();

    QStringList keywords() const { return m_keywords; }
    // The keyword goes first; an earlier search of the same text leaves its
    // place; more than MaxKeywords forget the oldest. Empty text, or text
    // with a line break, is not remembered. Returns whether the file was written.
    bool remember(const QString &keyword);
    bool forgetKeywords();

    SearchFilters filters() const { return m_filters; }
    // The bounds are kept (the order is not: each run starts in the default order).
    bool keepFilters(const SearchFilters &filters);

private:
    bool writeKeywords();

    QString m_keywordsPath;
    QString m_filtersPath;
    QStringList m_keywords;
    SearchFilters m_filters;
};

} // namespace mirelo
