#pragma once

// CategoryTreeModel: the item categories received so far, as a tree in the
// order they were added. Each row keeps its own copy of the category's record.
// A category's sub-categories come from the gateway: fetchMore asks for them
// once (childrenWanted), and again only after childrenNotReceived.

#include "client/records.h"

#include <QAbstractItemModel>
#include <QSet>
#include <memory>
#include <vector>

namespace mirelo {

class CategoryTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit CategoryTreeModel(QObject *parent = nullptr);
    ~CategoryTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display and accessible text: the category's name.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The header is never shown; it names nothing, not even a column number.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A category whose sub-categories were not asked for yet.
    bool canFetchMore(const QModelIndex &parent) const override;
    // Asks for the category's sub-categories (childrenWanted); they arrive
    // later through addCategory.
    void fetchMore(const QModelIndex &parent) override;
    // The query for this category's sub-categories got no answer: the next
    // fetchMore asks again.
    void childrenNotReceived(const QString &cid);

    // Appends a row as the last child of the first row, in pre-order, whose cid
    // reads as parentId; at the top level for 0 or when no row has it.
    QModelIndex addCategory(const Category &record, int parentId);
    // The first row in pre-order (a row, its sub-rows, its next sibling; also
    // under collapsed rows) whose cid reads as id; invalid when none.
    QModelIndex findCategory(int id) const;
    // The row's own record; nullptr for an invalid index.
    Category *category(const QModelIndex &index) const;
    // 0 for top-level rows.
    static int depth(const QModelIndex &index);

    // A cid as a decimal integer; 0 when the text is not one.
    static int cidNumber(const QString &cid);

signals:
    void childrenWanted(const QString &cid);

private:
    struct Node
    {
        Category record;
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;

    Node m_root;
    // Keyed by cid, as the answers are: rows that share a cid ask once.
    QSet<QString> m_childrenAsked;
};

} // namespace mirelo
