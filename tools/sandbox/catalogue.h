#pragma once

// The sandbox's goods: a fixed three-level category tree and a catalogue of
// items drawn from a seed. The same seed and size always give the same items.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace mirelo {

struct SandboxCategory
{
    qint64 cid = 0;
    qint64 parentCid = 0; // 0 for the top level
    QString name;
    bool isParent = false;
};

struct SandboxShop
{
    qint64 shopId = 0;
    QString nick;
    QString location;
    int credit = 1; // seller_credit_score, 1..20
};

struct SandboxItem
{
    qint64 numIid = 0;
    QString title;            // may hold the literal text "&amp;"
    int shop = 0;             // index into shops()
    qint64 categoryPath[3]{}; // top, middle, leaf
    qint64 priceCents = 0;
    int commissionRate = 0;   // hundredths of a percent: 1500 is 15.00 %
    qint64 commissionCents = 0;
    int commissionNum = 0;
    qint64 commissionVolumeCents = 0;
    int volume = 0;
};

// The filters of an item search; unset bounds do not restrict.
struct ItemFilter
{
    bool byKeyword = false;
    QString keyword; // empty matches everything
    bool byCategory = false;
    qint64 cid = 0;
    qint64 minPriceCents = -1, maxPriceCents = -1;
    int minCredit = -1, maxCredit = -1;
    int minCommissionRate = -1, maxCommissionRate = -1;
    int minCommissionNum = -1;
    QString sort; // one of knownSortValues(); empty or default: catalogue order
};

// The filters the client always sends.
ItemFilter clientDefaultFilter();

// "1heart" .. "5goldencrown" as a credit score 1..20; -1 when the text is not one.
int creditLevelOf(const QString &text);

// The sort values the gateway takes; any other is refused.
QStringList knownSortValues();

class Catalogue
{
public:
    Catalogue(std::uint32_t seed, int itemCount);

    const QList<SandboxCategory> &categories() const { return m_categories; }
    QList<const SandboxCategory *> childrenOf(qint64 parentCid) const;
    const SandboxCategory *category(qint64 cid) const;

    const std::vector<SandboxItem> &items() const { return m_items; }
    const SandboxItem *item(qint64 numIid) const;
    const std::vector<SandboxShop> &shops() const { return m_shops; }
    const SandboxShop *shop(qint64 shopId) const;
    const SandboxShop &shopOf(const SandboxItem &item) const { return m_shops[size_t(item.shop)]; }

    // Every matching item, sorted as asked (stable).
    QList<const SandboxItem *> search(const ItemFilter &filter) const;

private:
    void buildCategories();
    void buildShops(std::uint32_t seed, int count);
    void buildItems(std::uint32_t seed, int count);

    QList<SandboxCategory> m_categories;
    QHash<qint64, int> m_categoryIndex;
    std::vector<SandboxShop> m_shops;
    QHash<qint64, int> m_shopIndex;
    std::vector<SandboxItem> m_items;
    QHash<qint64, int> m_itemIndex;
};

} // namespace mirelo
