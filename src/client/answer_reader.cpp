#include "client/answer_reader.h"

#include <QLocale>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>

namespace mirelo {

namespace {

// Default parsing: DOCTYPE declarations are skipped, never interpreted, so no
// DTD entity is expanded and nothing outside the answer is ever read. Only the
// five predefined XML entities and character references are resolved.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_doctype;

bool parseXml(const QByteArray &xml, pugi::xml_document &doc)
{
    if (xml.isEmpty())
        return false;
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.constData(), size_t(xml.size()), kParseOptions, pugi::encoding_auto);
    return bool(result) && doc.document_element();
}

bool nameIs(const pugi::xml_node &node, const char *name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

bool isText(const pugi::xml_node &node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The element's text as a DOM reader gives it: its text and CDATA children, in
// order; empty when they hold more than MaxAnswerFieldBytes together, so that
// a field of megabytes inside an answer of the allowed size is never copied,
// converted or kept.
QString textOf(const pugi::xml_node &node)
{
    // Nearly every element holds one text node: read it straight from the
    // parsed buffer instead of gathering it into a byte array first.
    const pugi::xml_node first = node.first_child();
    if (!first)
        return QString();
    if (!first.next_sibling()) {
        if (!isText(first))
            return QString();
        const char *value = first.value();
        const size_t length = ::strnlen(value, size_t(MaxAnswerFieldBytes) + 1);
        return length > 0 && length <= size_t(MaxAnswerFieldBytes) ? QString::fromUtf8(value, qsizetype(length))
                                                                   : QString();
    }
    QByteArray text;
    for (pugi::xml_node child = first; child; child = child.next_sibling()) {
        if (!isText(child))
            continue;
        const char *value = child.value();
        const size_t room = size_t(MaxAnswerFieldBytes - text.size());
        const size_t length = ::strnlen(value, room + 1);
        if (length > room)
            return QString();
        text.append(value, qsizetype(length));
    }
    return QString::fromUtf8(text);
}

// The commission is usually plain digits with an optional fraction; those
// read directly from the bytes (correctly rounded, as the locale reader does).
// Anything else goes through readReal, which decides what reads and what is 0.
double readRealOf(const pugi::xml_node &node)
{
    const pugi::xml_node first = node.first_child();
    if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) {
        const char *text = first.value();
        const size_t length = ::strnlen(text, 33); // longer texts take the slow road below
        size_t digits = 0;
        while (digits < length && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        size_t end = digits;
        if (digits > 0 && end < length && text[end] == '.') {
            size_t fraction = end + 1;
            while (fraction < length && text[fraction] >= '0' && text[fraction] <= '9')
                ++fraction;
            end = fraction > end + 1 ? fraction : digits; // a point needs digits after it
        }
        if (digits > 0 && end == length && length <= 32) {
            double value = 0;
            const auto parsed = std::from_chars(text, text + length, value);
            if (parsed.ec == std::errc() && parsed.ptr == text + length)
                return value;
        }
    }
    return readReal(textOf(node));
}

// Likewise for whole numbers: up to nine plain digits cannot overflow and read
// here; signs, blanks, longer or other texts go through readInteger.
qint32 readIntegerOf(const pugi::xml_node &node)
{
    const pugi::xml_node first = node.first_child();
    if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) {
        const char *text = first.value();
        qint32 value = 0;
        int digits = 0;
        for (; digits < 9 && text[digits] >= '0' && text[digits] <= '9'; ++digits)
            value = value * 10 + (text[digits] - '0');
        if (digits > 0 && text[digits] == '\0')
            return value;
    }
    return readInteger(textOf(node));
}

void readItem(const pugi::xml_node &item, const ItemAnswerCallbacks &callbacks)
{
    Item record;
    PictureJob job;
    for (pugi::xml_node field = item.first_child(); field; field = field.next_sibling()) {
        if (field.type() != pugi::node_element)
            continue;
        // One look at the name, then at most two comparisons by its first letter.
        const char *name = field.name();
        auto is = [name](const char *wanted) { return std::strcmp(name, wanted) == 0; };
        switch (name[0]) {
        case 'n':
            if (is("num_iid")) {
                record.num_iid = textOf(field);
                job.id = record.num_iid;
                if (callbacks.rowAdded)
                    callbacks.rowAdded(record.num_iid);
            } else if (is("nick")) {
                record.nick = textOf(field);
            }
            break;
        case 't':
            if (is("title"))
                record.title = cleanTitle(textOf(field));
            break;
        case 'c':
            if (is("click_url")) {
                record.click_url = textOf(field);
            } else if (is("commission")) {
                record.commission = readRealOf(field);
                record.cashback = cashbackOf(record.commission);
            }
            break;
        case 's':
            if (is("shop_click_url"))
                record.shop_click_url = textOf(field);
            else if (is("seller_credit_score"))
                record.seller_credit_score = readIntegerOf(field);
            break;
        case 'p':
            if (is("price")) {
                record.price = textOf(field);
            } else if (is("pic_url")) {
                record.pic_url = textOf(field);
                job.pic_url = record.pic_url;
                record.picture = std::make_shared<QImage>();
            }
            break;
        case 'i':
            if (is("item_location"))
                record.item_location = textOf(field);
            break;
        case 'v':
            if (is("volume"))
                record.volume = readIntegerOf(field);
            break;
        default:
            break;
        }
    }
    if (callbacks.itemRead)
        callbacks.itemRead(std::move(record), std::move(job));
}

} // namespace

bool readItemAnswer(const QByteArray &xml, const ItemAnswerCallbacks &callbacks)
{
    pugi::xml_document doc;
    if (!parseXml(xml, doc))
        return false;
    try {
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node items = root.first_child(); items; items = items.next_sibling()) {
            if (!nameIs(items, "taobaoke_items")) {
                if (callbacks.totalRead && nameIs(items, "total_results")) {
                    bool ok = false;
                    const qint64 total = textOf(items).trimmed().toLongLong(&ok, 10);
                    if (ok && total >= 0)
                        callbacks.totalRead(total);
                }
                continue;
            }
            if (callbacks.beginCollection)
                callbacks.beginCollection();
            for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling()) {
                if (nameIs(item, "taobaoke_item"))
                    readItem(item, callbacks);
            }
            if (callbacks.endCollection)
                callbacks.endCollection();
        }
    } catch (...) {
        // A failure ends the walk: what was delivered stays, the collection being
        // read is not ended (its worker is never started).
    }
    return true;
}

bool readCategoryAnswer(const QByteArray &xml, const std::function<void(const Category &)> &categoryRead)
{
    pugi::xml_document doc;
    if (!parseXml(xml, doc))
        return false;
    try {
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node cats = root.first_child(); cats; cats = cats.next_sibling()) {
            if (!nameIs(cats, "item_cats"))
                continue;
            for (pugi::xml_node cat = cats.first_child(); cat; cat = cat.next_sibling()) {
                if (!nameIs(cat, "item_cat"))
                    continue;
                Category record;
                for (pugi::xml_node field = cat.first_child(); field; field = field.next_sibling()) {
                    if (nameIs(field, "cid"))
                        record.cid = textOf(field);
                    else if (nameIs(field, "parent_cid"))
                        record.parent_cid = textOf(field);
                    else if (nameIs(field, "name"))
                        record.name = textOf(field);
                    else if (nameIs(field, "is_parent"))
                        record.is_parent = textOf(field);
                }
                if (categoryRead)
                    categoryRead(record);
            }
        }
    } catch (...) {
        // The categories delivered so far stay; the rest of the answer is dropped.
    }
    return true;
}

bool readErrorAnswer(const QByteArray &xml, QString *code, QString *msg)
{
    pugi::xml_document doc;
    if (!parseXml(xml, doc))
        return false;
    const pugi::xml_node root = doc.document_element();
    if (!nameIs(root, "error_response"))
        return false;
    if (code)
        *code = textOf(root.child("code"));
    if (msg) {
        *msg = textOf(root.child("msg"));
        const QString sub = textOf(root.child("sub_msg"));
        if (!sub.isEmpty())
            *msg += (msg->isEmpty() ? QString() : QStringLiteral(": ")) + sub;
    }
    return true;
}

bool readItemDetailAnswer(const QByteArray &xml, const std::function<void(Item &&record)> &itemRead)
{
    pugi::xml_document doc;
    if (!parseXml(xml, doc))
        return false;
    try {
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node details = root.first_child(); details; details = details.next_sibling()) {
            if (!nameIs(details, "taobaoke_item_details"))
                continue;
            for (pugi::xml_node detail = details.first_child(); detail; detail = detail.next_sibling()) {
                if (!nameIs(detail, "taobaoke_item_detail"))
                    continue;
                Item record;
                bool haveItem = false;
                QString clickUrl, shopClickUrl;
                for (pugi::xml_node field = detail.first_child(); field; field = field.next_sibling()) {
                    if (nameIs(field, "item")) {
                        ItemAnswerCallbacks callbacks;
                        callbacks.itemRead = [&record](Item &&read, PictureJob &&) { record = std::move(read); };
                        readItem(field, callbacks);
                        haveItem = true;
                    } else if (nameIs(field, "click_url")) {
                        clickUrl = textOf(field);
                    } else if (nameIs(field, "shop_click_url")) {
                        shopClickUrl = textOf(field);
                    }
                }
                if (!haveItem)
                    continue;
                if (!clickUrl.isEmpty())
                    record.click_url = clickUrl;
                if (!shopClickUrl.isEmpty())
                    record.shop_click_url = shopClickUrl;
                if (itemRead)
                    itemRead(std::move(record));
            }
        }
    } catch (...) {
        // The items delivered so far stay; the rest of the answer is dropped.
    }
    return true;
}

QString cleanTitle(const QString &title)
{
    // Every pattern starts with '<' or '&'; a title with neither has nothing to remove.
    if (!title.contains(u'<') && !title.contains(u'&'))
        return title;
    QString text = title;
    text.remove(QStringLiteral("<span class=H>"), Qt::CaseSensitive);
    text.remove(QStringLiteral("</span>"), Qt::CaseSensitive);
    // The literal five characters; an answer that wants them writes "&amp;amp;".
    text.remove(QStringLiteral("&amp;"), Qt::CaseSensitive);
    return text;
}

double cashbackOf(double commission)
{
    const double hundredths = commission / 3.57 / 0.01;
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST); // halves go to the even neighbour
    const double rounded = std::nearbyint(hundredths);
    std::fesetround(savedMode);
    return rounded * 0.01;
}

double readReal(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return value;
}

qint32 readInteger(const QString &text)
{
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace mirelo
