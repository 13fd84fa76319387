/*
 * Builds a made-up goods catalogue in memory and answers lookups and filtered searches on it. The
 * constructor lays out the categories from a fixed table, then draws the shops and lastly the
 * items from one seed. An item keeps its shop's position and category ids worked out by the same
 * formulas as the tree's, so the two builders must stay in step. Each list has a hash from id to
 * position beside it. Nothing alters the lists after construction, so lookups and searches hand
 * out pointers straight into them, good only while the catalogue lives.
 */
#include "catalogue.h"

#include <algorithm>
#include <random>

#include "text_util.h"

namespace mirelo {

namespace {

// One top-level group of the tree: its name, the word its titles carry, the
// style words of its titles and its middle categories with their leaves.
struct GroupDefinition
{
    qint64 cid;
    const char *name;
    const char *titleWord;   // added to many titles of the group
    const char *englishWord; // added to some titles, or nullptr
    int weight;              // share of the items
    std::vector<const char *> styles;
    // Neither this list, a leaf list nor styles may be empty, as buildItems takes a remainder by
    // their sizes. The id formulas leave room for ten leaves under a middle category; an eleventh
    // would get the id of the next one's first leaf.
    std::vector<std::pair<const char *, std::vector<const char *>>> children;
};

// Positions in this table are part of the ids, so a middle category or leaf put anywhere but at
// the end of its list moves the ids after it. Changed weights or list lengths also change what a
// given seed draws. The weights now add up to 100, so each reads as a percentage, but buildItems
// sums them itself.
const std::vector<GroupDefinition> &groupDefinitions()
{
    static const std::vector<GroupDefinition> groups = {
        {16, "女装/女士精品", "女装", nullptr, 26, {"韩版", "修身", "淑女", "甜美", "气质", "显瘦", "宽松"},
         {{"连衣裙", {"雪纺连衣裙", "蕾丝连衣裙", "棉麻连衣裙", "吊带连衣裙"}},
          {"T恤", {"短袖T恤", "长袖T恤", "印花T恤"}},
          {"半身裙", {"A字裙", "百褶裙", "牛仔短裙"}},
          {"外套", {"风衣", "小西装", "针织开衫"}}}},
        {30, "男装", "男装", nullptr, 16, {"商务", "休闲", "英伦", "纯棉", "修身", "潮流"},
         {{"衬衫", {"商务衬衫", "休闲衬衫", "格子衬衫"}},
          {"裤子", {"休闲裤", "牛仔裤", "西裤"}},
          {"POLO衫", {"纯棉POLO衫", "条纹POLO衫"}},
          {"夹克", {"立领夹克", "棒球夹克"}}}},
        {50006843, "女鞋", "女鞋", "shoes", 12, {"真皮", "舒适", "时尚", "百搭", "防水台"},
         {{"单鞋", {"高跟鞋", "平底鞋", "坡跟鞋"}},
          {"凉鞋", {"鱼嘴凉鞋", "罗马凉鞋"}},
          {"靴子", {"短靴", "雪地靴", "马丁靴"}}}},
        {50011740, "男鞋/运动鞋", "男鞋", "Shoes", 10, {"透气", "轻便", "耐磨", "真皮", "休闲"},
         {{"休闲鞋", {"帆布鞋", "板鞋", "豆豆鞋"}},
          {"运动鞋", {"跑步鞋", "篮球鞋"}},
          {"皮鞋", {"商务皮鞋", "休闲皮鞋"}}}},
        {50006842, "箱包皮具", "包包", "bag", 9, {"欧美", "复古", "简约", "大容量", "牛皮"},
         {{"女包", {"单肩包", "手提包", "钱包"}},
          {"男包", {"公文包", "双肩包"}},
          {"旅行箱", {"拉杆箱", "旅行袋"}}}},
        {50010788, "美容护肤/彩妆", "护肤", nullptr, 10, {"补水", "保湿", "美白", "正品", "专柜"},
         {{"面部护理", {"洁面", "面膜", "精华"}},
          {"彩妆", {"口红", "粉底", "眼影"}},
          {"香水", {"女士香水", "男士香水"}}}},
        {50008165, "童装/玩具", "童装", nullptr, 8, {"纯棉", "可爱", "卡通", "宝宝", "亲子"},
         {{"童装", {"儿童T恤", "儿童连衣裙", "童裤"}},
          {"玩具", {"积木", "毛绒玩具"}}}},
        {1512, "手机/数码", "数码", "mobile", 9, {"原装", "正品", "行货", "超薄", "大屏"},
         {{"手机", {"智能手机", "老人手机"}},
          {"数码配件", {"手机壳", "充电器", "耳机"}},
          {"相机", {"数码相机", "单反镜头"}}}},
    };
    return groups;
}

const char *const Prefixes[] = {"2010新款", "夏季新品", "秋冬新款", "正品", "特价", "包邮", "热卖", "明星同款", "清仓"};
const char *const Extras[] = {"买一送一", "包邮", "限时折扣", "假一赔十", "七天退换"};
const char *const Locations[] = {"浙江 杭州", "浙江 义乌", "浙江 温州", "广东 广州", "广东 深圳", "上海",
                                 "北京",      "江苏 苏州", "福建 泉州", "山东 青岛"};
const char *const NickSyllables[] = {"小", "美", "衣", "阁", "坊", "韩", "潮", "流", "淘", "宝",
                                     "贝", "时", "尚", "屋", "铺", "悦", "心", "蓝", "猫", "优"};
const char *const NickSuffixes[] = {"旗舰店", "专卖店", "精品店", "小铺", "的店", ""};
// Hundredths of a percent. The first two, 5 % and 8 %, lie under the 10 % minimum of
// clientDefaultFilter, so its searches leave out the items that draw them.
const int CommissionRates[] = {500, 800, 1000, 1200, 1500, 2000, 2500, 3000, 4000, 5000};

// Portable draws: the distributions of <random> differ between libraries, so
// only the engine's raw numbers are used.
class Draw
{
public:
    explicit Draw(std::uint32_t seed) : m_engine(seed) {}
    std::uint32_t next() { return std::uint32_t(m_engine()); }
    // Both ends are included and low must not exceed high. For between(1, 5) a raw 7 gives 1 + 7 %
    // 5 = 3.
    int between(int low, int high) { return low + int(next() % std::uint32_t(high - low + 1)); }
    // True for remainders 0 to percent - 1: chance(15) holds for 0 to 14. It uses up one raw
    // number whatever the result.
    bool chance(int percent) { return int(next() % 100) < percent; }
    template <typename T, size_t N>
    const T &pick(const T (&list)[N]) { return list[next() % N]; }
    template <typename T>
    const T &pick(const std::vector<T> &list) { return list[next() % list.size()]; }

private:
    std::mt19937 m_engine;
};

QString U(const char *text) { return QString::fromUtf8(text); }

} // namespace

// Keyword, category and the upper bound on commissionNum's side stay unrestricted. Credit 1 to 20
// spans every score buildShops gives, so that pair excludes no shop; the price, rate and
// commissionNum minimums do exclude items.
ItemFilter clientDefaultFilter()
{
    ItemFilter filter;
    filter.minCommissionRate = 1000;
    filter.maxCommissionRate = 9500;
    filter.minCredit = 1;
    filter.maxCredit = 20;
    filter.minPriceCents = 100;
    filter.maxPriceCents = 50000000;
    filter.minCommissionNum = 5;
    filter.sort = QStringLiteral("credit_desc");
    return filter;
}

// The score is five per kind passed plus the leading digit: "3crown" has kind index 2, so 2 * 5 +
// 3 = 13. buildShops draws its scores in the same bands of five.
int creditLevelOf(const QString &text)
{
    static const char *const kinds[] = {"heart", "diamond", "crown", "goldencrown"};
    if (text.size() < 2 || !text.at(0).isDigit())
        return -1;
    const int count = text.at(0).digitValue();
    if (count < 1 || count > 5)
        return -1;
    // The whole rest must equal a kind, case included. "10heart" leaves "0heart" and gives -1, and
    // "crown" cannot match inside "goldencrown".
    const QString kind = text.mid(1);
    for (int i = 0; i < 4; ++i)
        if (kind == QLatin1String(kinds[i]))
            return i * 5 + count;
    return -1;
}

Catalogue::Catalogue(std::uint32_t seed, int itemCount)
{
    buildCategories();
    // One shop for about six items: 1000 items get 166 shops. At least one is made even for a tiny
    // catalogue, because buildItems takes a remainder by the number of shops; for the same reason
    // the shops come first.
    buildShops(seed, std::max(1, itemCount / 6));
    buildItems(seed, itemCount);
}

void Catalogue::buildCategories()
{
    int group = 0;
    for (const GroupDefinition &definition : groupDefinitions()) {
        m_categories.append({definition.cid, 0, U(definition.name), true});
        int middle = 0;
        for (const auto &[name, leaves] : definition.children) {
            // Group 1, middle 0 gets 50200100, and its leaf 2 gets 50301002. buildItems repeats
            // both formulas from the same table positions, so a change here must be made there
            // too, or items point at categories that do not exist.
            const qint64 middleCid = 50200000 + 100 * group + middle;
            m_categories.append({middleCid, definition.cid, U(name), true});
            int leaf = 0;
            for (const char *leafName : leaves)
                m_categories.append({50300000 + 1000 * group + 10 * middle + leaf++, middleCid, U(leafName), false});
            ++middle;
        }
        ++group;
    }
    // The index is filled once the list is complete and holds positions, not pointers, so growth
    // of the list cannot upset it.
    for (int i = 0; i < m_categories.size(); ++i)
        m_categoryIndex.insert(m_categories.at(i).cid, i);
}

void Catalogue::buildShops(std::uint32_t seed, int count)
{
    // A seed of its own keeps the shops' draws apart from the items': more or fewer draws here do
    // not shift the raw numbers buildItems gets.
    Draw draw(seed ^ 0x5A17C0DEu);
    m_shops.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        SandboxShop shop;
        shop.shopId = 60000000 + 3LL * i;
        // About 15 % of the shops get a plain account name such as "tb_k4821"; the others are put
        // together from two or three syllables and a suffix. Syllables may repeat, and nicks are
        // not checked for being unique; shopId tells shops apart.
        if (draw.chance(15)) {
            shop.nick = QStringLiteral("tb_%1%2").arg(QChar(QLatin1Char(char('a' + draw.between(0, 25)))))
                            .arg(draw.between(1000, 99999));
        } else {
            const int syllables = draw.between(2, 3);
            for (int s = 0; s < syllables; ++s)
                shop.nick += U(draw.pick(NickSyllables));
            shop.nick += U(draw.pick(NickSuffixes));
        }
        shop.location = U(draw.pick(Locations));
        // Most sellers have hearts or diamonds; crowns are rarer.
        const int roll = draw.between(0, 99);
        // The shares are 40 % hearts (1 to 5), 35 % diamonds (6 to 10), 18 % crowns (11 to 15) and
        // 7 % golden crowns (16 to 20). A roll of 80 falls in the third band.
        shop.credit = roll < 40 ? draw.between(1, 5) : roll < 75 ? draw.between(6, 10) : roll < 93 ? draw.between(11, 15)
                                                                                               : draw.between(16, 20);
        m_shopIndex.insert(shop.shopId, i);
        m_shops.push_back(shop);
    }
}

void Catalogue::buildItems(std::uint32_t seed, int count)
{
    // All items share one stream of draws, so a draw added, dropped or moved inside the loop
    // changes every item after it for the same seed.
    Draw draw(seed);
    const auto &groups = groupDefinitions();
    int totalWeight = 0;
    for (const auto &group : groups)
        totalWeight += group.weight;

    m_items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        SandboxItem item;
        item.numIid = 4000000011LL + 37LL * i;

        // Walks the weights until the roll falls inside one. With 26, 16, 12 a roll of 45 becomes
        // 19, then 3, and picks group 2. The roll is below the sum, so g never runs past the last
        // group.
        int roll = draw.between(0, totalWeight - 1);
        size_t g = 0;
        while (roll >= groups[g].weight) {
            roll -= groups[g].weight;
            ++g;
        }
        const GroupDefinition &group = groups[g];
        const size_t middle = draw.next() % group.children.size();
        const auto &leaves = group.children[middle].second;
        const size_t leaf = draw.next() % leaves.size();
        item.categoryPath[0] = group.cid;
        // Must give the ids buildCategories gave to the same table positions.
        item.categoryPath[1] = 50200000 + 100 * qint64(g) + qint64(middle);
        item.categoryPath[2] = 50300000 + 1000 * qint64(g) + 10 * qint64(middle) + qint64(leaf);

        QStringList words;
        if (draw.chance(70))
            words << U(draw.pick(Prefixes));
        // The second style is drawn from the same list and may equal the first.
        QString style = U(draw.pick(group.styles));
        // Some titles join two words with the literal text "&amp;", as sellers
        // pasted it from web pages.
        if (draw.chance(8))
            style += QStringLiteral("&amp;") + U(draw.pick(group.styles));
        words << style << U(leaves[leaf]);
        if (draw.chance(60))
            words << U(group.titleWord);
        // A group without an English word skips the draw as well, so it uses one raw number fewer.
        if (group.englishWord && draw.chance(50))
            words << U(group.englishWord);
        if (draw.chance(30))
            words << U(draw.pick(Extras));
        item.title = words.join(QLatin1Char(' '));

        // A position in m_shops, not a shopId; shopOf uses it unchecked.
        item.shop = int(draw.next() % m_shops.size());
        // A few items fall outside the client's fixed filters on purpose.
        item.priceCents = draw.chance(3) ? draw.between(10, 99) : qint64(draw.between(900, 99900)) + draw.between(0, 99);
        item.commissionRate = draw.pick(CommissionRates);
        // Rounds to the nearest cent, halves up, in whole numbers: 2990 cents at 1500 is 448.5,
        // and (4485000 + 5000) / 10000 gives 449.
        item.commissionCents = (item.priceCents * item.commissionRate + 5000) / 10000;
        // About one item in ten gets 0 to 4, below the client's minimum of 5.
        item.commissionNum = draw.chance(10) ? draw.between(0, 4) : draw.between(5, 400);
        item.commissionVolumeCents = item.commissionCents * item.commissionNum;
        item.volume = draw.chance(20) ? draw.between(0, 20) : draw.between(20, 6000);
        m_itemIndex.insert(item.numIid, i);
        m_items.push_back(std::move(item));
    }
}

// Parent 0 gives the top level; an unknown id or a leaf gives an empty list. Table order is kept.
QList<const SandboxCategory *> Catalogue::childrenOf(qint64 parentCid) const
{
    QList<const SandboxCategory *> children;
    for (const SandboxCategory &category : m_categories)
        if (category.parentCid == parentCid)
            children.append(&category);
    return children;
}

// Null for an unknown id, as with item and shop below, so callers must test the result.
const SandboxCategory *Catalogue::category(qint64 cid) const
{
    const auto it = m_categoryIndex.constFind(cid);
    return it == m_categoryIndex.constEnd() ? nullptr : &m_categories.at(*it);
}

const SandboxItem *Catalogue::item(qint64 numIid) const
{
    const auto it = m_itemIndex.constFind(numIid);
    return it == m_itemIndex.constEnd() ? nullptr : &m_items[size_t(*it)];
}

const SandboxShop *Catalogue::shop(qint64 shopId) const
{
    const auto it = m_shopIndex.constFind(shopId);
    return it == m_shopIndex.constEnd() ? nullptr : &m_shops[size_t(*it)];
}

// Walks all the items once, dropping those that fail a test, then sorts the pointers that are
// left. The items themselves stay in place, which the index and the pointers already handed out
// rely on.
QList<const SandboxItem *> Catalogue::search(const ItemFilter &filter) const
{
    QList<const SandboxItem *> found;
    for (const SandboxItem &item : m_items) {
        const int credit = shopOf(item).credit;
        // The id may be of any level: 30 finds everything in its group, 50301002 only that one
        // leaf.
        if (filter.byCategory && item.categoryPath[0] != filter.cid && item.categoryPath[1] != filter.cid
            && item.categoryPath[2] != filter.cid)
            continue;
        if (filter.byKeyword && !containsKeyword(item.title, filter.keyword))
            continue;
        // Bounds are inclusive and a negative one is unset. Zero is a real bound: maxPriceCents =
        // 0 would let only free items through.
        if ((filter.minPriceCents >= 0 && item.priceCents < filter.minPriceCents)
            || (filter.maxPriceCents >= 0 && item.priceCents > filter.maxPriceCents)
            || (filter.minCredit >= 0 && credit < filter.minCredit)
            || (filter.maxCredit >= 0 && credit > filter.maxCredit)
            || (filter.minCommissionRate >= 0 && item.commissionRate < filter.minCommissionRate)
            || (filter.maxCommissionRate >= 0 && item.commissionRate > filter.maxCommissionRate)
            || (filter.minCommissionNum >= 0 && item.commissionNum < filter.minCommissionNum))
            continue;
        found.append(&item);
    }
    auto sortBy = [&found](auto key, bool descending) {
        std::stable_sort(found.begin(), found.end(), [&](const SandboxItem *a, const SandboxItem *b) {
            // The comparison must be strict. Items with equal keys then compare false both ways,
            // and the stable sort leaves them in catalogue order, so repeated searches give the
            // same sequence and pages cut from it fit together.
            return descending ? key(a) > key(b) : key(a) < key(b);
        });
    };
    const auto credit = [this](const SandboxItem *item) { return shopOf(*item).credit; };
    const auto price = [](const SandboxItem *item) { return item->priceCents; };
    const auto volume = [](const SandboxItem *item) { return item->volume; };
    // A value without a branch here leaves the catalogue order and raises no error. In the three
    // prefix branches anything not ending in "_desc" sorts upwards.
    if (filter.sort == QLatin1String("credit_desc"))
        sortBy(credit, true);
    else if (filter.sort == QLatin1String("credit_asc"))
        sortBy(credit, false);
    else if (filter.sort == QLatin1String("price_desc"))
        sortBy(price, true);
    else if (filter.sort == QLatin1String("price_asc"))
        sortBy(price, false);
    else if (filter.sort == QLatin1String("volume_desc"))
        sortBy(volume, true);
    else if (filter.sort.startsWith(QLatin1String("commissionRate_")))
        sortBy([](const SandboxItem *item) { return item->commissionRate; }, filter.sort.endsWith(QLatin1String("_desc")));
    else if (filter.sort.startsWith(QLatin1String("commissionNum_")))
        sortBy([](const SandboxItem *item) { return item->commissionNum; }, filter.sort.endsWith(QLatin1String("_desc")));
    else if (filter.sort.startsWith(QLatin1String("commissionVolume_")))
        sortBy([](const SandboxItem *item) { return item->commissionVolumeCents; },
               filter.sort.endsWith(QLatin1String("_desc")));
    return found;
}

// This list and the branches in search are kept by hand: a value added only here has no effect on
// the order.
QStringList knownSortValues()
{
    // The platform's published values (delistTime_* and default keep the
    // catalogue's order: it keeps no delisting time), and the two the client
    // also asks for: credit_asc and volume_desc (the 30-day sales it shows).
    return {QStringLiteral("default"),          QStringLiteral("price_desc"),
            QStringLiteral("price_asc"),        QStringLiteral("credit_desc"),
            QStringLiteral("credit_asc"),       QStringLiteral("volume_desc"),
            QStringLiteral("commissionRate_desc"), QStringLiteral("commissionRate_asc"),
            QStringLiteral("commissionNum_desc"),  QStringLiteral("commissionNum_asc"),
            QStringLiteral("commissionVolume_desc"), QStringLiteral("commissionVolume_asc"),
            QStringLiteral("delistTime_desc"),  QStringLiteral("delistTime_asc")};
}

} // namespace mirelo
