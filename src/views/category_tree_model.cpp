/*
 * Keeps the categories as nodes under a hidden root, m_root, each owned by its parent's child
 * list, and lets every valid index carry a pointer to its node. nodeOf and indexOf translate
 * between the two, and the look-ups build on them. The nodes are held by unique_ptr, so their
 * addresses, and with them the pointers in the indexes, stay good while a child list grows.
 */
#include "views/category_tree_model.h"

#include <algorithm>

namespace mirelo {

CategoryTreeModel::CategoryTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

CategoryTreeModel::~CategoryTreeModel() = default;

CategoryTreeModel::Node *CategoryTreeModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the root, so callers treat top-level rows like any others.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : const_cast<Node *>(&m_root);
}

QModelIndex CategoryTreeModel::indexOf(const Node *node) const
{
    if (!node || node == &m_root || !node->parent)
        return {};
    // A node does not store its row number, so finding it takes time in proportion to its
    // siblings.
    const auto &siblings = node->parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [node](const std::unique_ptr<Node> &n) { return n.get() == node; });
    if (it == siblings.end())
        return {};
    return createIndex(int(it - siblings.begin()), 0, const_cast<Node *>(node));
}

QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *owner = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(owner->children.size()))
        return {};
    return createIndex(row, 0, owner->children[size_t(row)].get());
}

QModelIndex CategoryTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int CategoryTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int CategoryTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CategoryTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return nodeOf(index)->record.name;
    return {};
}

int CategoryTreeModel::cidNumber(const QString &cid)
{
    bool ok = false;
    const int value = cid.toInt(&ok, 10);
    return ok ? value : 0;
}

QModelIndex CategoryTreeModel::findCategory(int id) const
{
    // Iterative pre-order over every row, also under collapsed ones.
    std::vector<std::pair<const Node *, size_t>> stack;
    stack.emplace_back(&m_root, 0);
    while (!stack.empty()) {
        // next refers into the stack, so advancing it is remembered for the return to this node.
        // Neither name may be used after the emplace_back below, which can move the stack's
        // elements.
        auto &[node, next] = stack.back();
        if (next >= node->children.size()) {
            stack.pop_back();
            continue;
        }
        const Node *child = node->children[next++].get();
        if (cidNumber(child->record.cid) == id)
            return indexOf(child);
        if (!child->children.empty())
            stack.emplace_back(child, 0);
    }
    return {};
}

QModelIndex CategoryTreeModel::addCategory(const Category &record, int parentId)
{
    // 0 is kept from findCategory because a cid that is no number also reads as 0 and would match.
    const QModelIndex parentIndex = parentId == 0 ? QModelIndex() : findCategory(parentId);
    Node *owner = nodeOf(parentIndex);
    const int row = int(owner->children.size());
    beginInsertRows(parentIndex, row, row);
    auto node = std::make_unique<Node>();
    node->record = record;
    node->parent = owner;
    owner->children.push_back(std::move(node));
    endInsertRows();
    return index(row, 0, parentIndex);
}

Category *CategoryTreeModel::category(const QModelIndex &index) const
{
    // An index of another model carries a foreign pointer, which must not be read as a Node.
    return index.isValid() && index.model() == this ? &nodeOf(index)->record : nullptr;
}

int CategoryTreeModel::depth(const QModelIndex &index)
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

bool CategoryTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Category *record = category(parent);
    // The root has no record, so the answer for it is false: top-level rows are not requested
    // through fetchMore.
    return record && !m_childrenAsked.contains(record->cid);
}

void CategoryTreeModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QString cid = category(parent)->cid;
    // Marked before the signal: a directly connected receiver finds the cid already asked for, and
    // if it calls childrenNotReceived at once, no later insert undoes that.
    m_childrenAsked.insert(cid);
    emit childrenWanted(cid);
}

void CategoryTreeModel::childrenNotReceived(const QString &cid)
{
    m_childrenAsked.remove(cid);
}

QVariant CategoryTreeModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

} // namespace mirelo
