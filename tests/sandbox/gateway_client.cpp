/*
 * Plays the client's side of the gateway protocol for the sandbox tests. Parameter lists for an
 * item search or a category request are turned into a request target, signed if wanted, and
 * fetched from a port on the local machine. The XML that comes back is read into an Answer holding
 * records, result count or error. Parameters stay raw UTF-8 until the target is built, because the
 * signature covers the unencoded values.
 */
#include "gateway_client.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

namespace mirelo {

namespace sandboxtest {

Params itemSearchParams(const QByteArray &keyword, int pageNo)
{
    return {{"app_key", AppKey},
            {"end_commissionRate", "9500"},
            {"end_credit", "5goldencrown"},
            {"end_price", "500000"},
            {"fields", "num_iid,title,nick,pic_url,price,click_url,commission,commission_rate,commission_num,"
                       "commission_volume,shop_click_url,seller_credit_score,item_location,volume"},
            {"format", "xml"},
            {"keyword", keyword},
            {"method", "taobao.taobaoke.items.get"},
            {"nick", "测试推广者"},
            {"page_no", QByteArray::number(pageNo)},
            {"page_size", "40"},
            {"sort", "credit_desc"},
            {"start_commissionNum", "5"},
            {"start_commissionRate", "1000"},
            {"start_credit", "1heart"},
            {"start_price", "1"},
            {"timestamp", OldTimestamp},
            {"v", "2.0"}};
}

Params categoryParams(const QByteArray &parentCid)
{
    return {{"app_key", AppKey},        {"fields", "cid,parent_cid,name,is_parent"}, {"format", "xml"},
            {"method", "taobao.itemcats.get"}, {"parent_cid", parentCid},          {"timestamp", OldTimestamp},
            {"v", "2.0"}};
}

// The signature is the upper-case hex MD5 of the secret followed by each name and value in name
// order, without separators. With secret S and the parameters v=2.0 and format=xml, the hashed
// text is Sformatxmlv2.0. A sign parameter already in the list is left out, since a signature
// can't cover itself.
QByteArray gatewaySignature(const Params &params, const QByteArray &secret)
{
    Params sorted;
    for (const auto &param : params)
        if (param.first != "sign")
            sorted << param;
    // Names compare byte by byte, and a stable sort keeps repeated names in the order given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray text = secret;
    for (const auto &param : sorted)
        text += param.first + param.second;
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray gatewayTarget(const Params &params, const QByteArray &secret, bool withSign)
{
    QByteArray target = "/router/rest?";
    bool first = true;
    auto add = [&](const QByteArray &name, const QByteArray &value) {
        if (!first)
            target += '&';
        first = false;
        // Only the value is percent-encoded; names are written as they are.
        target += name + '=' + QUrl::toPercentEncoding(QString::fromUtf8(value));
    };
    for (const auto &param : params)
        add(param.first, param.second);
    // The signature goes last and is computed from the raw parameters, so the order in which they
    // are sent has no effect on it.
    if (withSign)
        add("sign", gatewaySignature(params, secret));
    return target;
}

httplib::Result httpGet(quint16 port, const QByteArray &target, bool followRedirects)
{
    httplib::Client client("127.0.0.1", port);
    // The target already carries percent-encoded values and must go out as written.
    client.set_url_encode(false);
    client.set_follow_location(followRedirects);
    client.set_read_timeout(30, 0);
    // Without a response the result is empty, so callers test it before reading status or body.
    return client.Get(target.toStdString());
}

Answer readAnswer(const QByteArray &xml)
{
    Answer answer;
    QXmlStreamReader reader(xml);
    QList<QMap<QString, QString>> *records = nullptr;
    QMap<QString, QString> record;
    // Names of the open elements, the current one included. Size 1 is the root, 2 a list or a
    // plain value, 3 a record and 4 a field of a record.
    QStringList path;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            if (path.isEmpty())
                answer.root = name;
            path << name;
            // Set by the list element itself, so a list without records can be told from an answer
            // that has no list.
            if (name == QLatin1String("taobaoke_items"))
                answer.hasItems = true;
            else if (name == QLatin1String("item_cats"))
                answer.hasCategories = true;
            else if (name == QLatin1String("taobaoke_item") || name == QLatin1String("item_cat")) {
                records = name == QLatin1String("item_cat") ? &answer.categories : &answer.items;
                record.clear();
            } else if (path.size() == 4 && records) {
                // readElementText also consumes the field's end tag. The loop never sees that tag,
                // so the name has to come off the path here, or later depths would be one too
                // high.
                record.insert(name, reader.readElementText());
                path.removeLast();
            } else if (path.size() == 2 && name == QLatin1String("total_results")) {
                answer.totalResults = reader.readElementText();
                path.removeLast();
            } else if (path.size() == 2 && name == QLatin1String("code")) {
                answer.errorCode = reader.readElementText();
                path.removeLast();
            } else if (path.size() == 2 && name == QLatin1String("msg")) {
                answer.errorMsg = reader.readElementText();
                path.removeLast();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = reader.name().toString();
            // A record is stored only at its end tag, so one cut off halfway is dropped.
            if ((name == QLatin1String("taobaoke_item") || name == QLatin1String("item_cat")) && records)
                records->append(record);
            path.removeLast();
        }
    }
    // The loop also ends on a parse error. What was read up to then stays in the answer, and this
    // flag tells the two endings apart.
    answer.wellFormed = !reader.hasError();
    return answer;
}

} // namespace sandboxtest

} // namespace mirelo
