#pragma once

// FavouritesStore: the user's favourites in the SQLite file data/data.db,
// table `info`. The connection is made at creation only when the file exists
// then; without it every operation fails with a message naming the file.
// Every statement takes its values as bound parameters.

#include <QSqlDatabase>
#include <QString>

namespace mirelo {

class PageStores;

class FavouritesStore
{
public:
    enum class AddResult {
        NotOnPage,     // no item of the page on show has the id: nothing was tried
        Added,         // stored now
        StoredAlready, // stored before (by this client or another one)
    };

    // pages: where added favourites are found and removed ones leave the ids listed.
    FavouritesStore(const QString &path, PageStores &pages);
    ~FavouritesStore();

    FavouritesStore(const FavouritesStore &) = delete;
    FavouritesStore &operator=(const FavouritesStore &) = delete;

    // Connects when the file exists (no favourites for the whole run
    // otherwise, even if it appears later).
    void open();
    void close();
    bool isConnected() const { return !m_connection.isEmpty(); }
    QString connectionName() const { return m_connection; }
    QString path() const { return m_path; }

    // Stores the item of the page on show with this id, unless it is stored
    // already. Throws Exception with the database's message.
    AddResult add(const QString &id);
    // Deletes the favourite's rows and takes its id off the ids listed.
    // Throws Exception with the database's message.
    void remove(const QString &id);

    // The opened connection, its table `info` checked (a plain table of the
    // thirteen columns, no triggers) and the statement time limit armed for
    // the operation's first statement. Throws Exception with the database's
    // message when there is none, it does not open or the table is not as it
    // must be.
    QSqlDatabase database() const;

    // A statement (the listing: from its start to its last row) is stopped past this.
    int statementLimitMs() const { return m_statementLimitMs; }
    void setStatementLimitMs(int limitMs) { m_statementLimitMs = limitMs; }

private:
    QString m_path;
    PageStores &m_pages;
    QString m_connection;
    int m_statementLimitMs = 10000;
};

} // namespace mirelo
