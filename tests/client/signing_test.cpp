#include "client/md5.h"
#include "client/signing.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <string>

namespace mirelo {

namespace {

const QString kFields = QStringLiteral(
    "num_iid,title,nick,pic_url,price,click_url,commission,commission_rate,commission_num,"
    "commission_volume,shop_click_url,seller_credit_score,item_location,volume");
const QString kNick = QStringLiteral("测试nick");

// The 19 pieces of the item search for "shoes", page 1, in the order the builder makes them.
QStringList shoesPieces()
{
    return {QStringLiteral("app_key=12345678"),
            QStringLiteral("&end_commissionRate=9500"),
            QStringLiteral("&end_credit=5goldencrown"),
            QStringLiteral("&end_price=500000"),
            QStringLiteral("&fields=") + kFields,
            QStringLiteral("&format=xml"),
            QStringLiteral("&keyword=shoes"),
            QStringLiteral("&method=taobao.taobaoke.items.get"),
            QStringLiteral("&nick=") + kNick,
            QStringLiteral("&page_no=1"),
            QStringLiteral("&page_size=40"),
            QStringLiteral("&sign="),
            QStringLiteral("&sort=credit_desc"),
            QStringLiteral("&start_commissionNum=5"),
            QStringLiteral("&start_commissionRate=1000"),
            QStringLiteral("&start_credit=1heart"),
            QStringLiteral("&start_price=1"),
            QStringLiteral("&timestamp=2010-05-01 09:05:03"),
            QStringLiteral("&v=2.0")};
}

TEST(Md5, KnownDigests)
{
    // RFC 1321 test suite values, upper case.
    EXPECT_EQ(md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(md5Hex("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
}

TEST(Signing, WorkedExampleSignature)
{
    const QStringList pieces = shoesPieces();
    const QStringList before = pieces;
    const QString signature = signParams(pieces, QByteArray("s3cret"));

    // The signed text, written out by hand: secret, then the signed forms in
    // ascending order, the empty sign form contributing nothing.
    const QString signedText = QStringLiteral("s3cret") + "app_key12345678" + "end_commissionRate9500" +
                               "end_credit5goldencrown" + "end_price500000" + "fields" + kFields +
                               "formatxml" + "keywordshoes" + "methodtaobao.taobaoke.items.get" +
                               "nick" + kNick + "page_no1" + "page_size40" + "sortcredit_desc" +
                               "start_commissionNum5" + "start_commissionRate1000" + "start_credit1heart" +
                               "start_price1" + "timestamp2010-05-01 09:05:03" + "v2.0";
    // Computed outside this code base (Python hashlib) over the UTF-8 of signedText.
    EXPECT_EQ(signature, "844E428767A299F89F49305ABDBFB551");
    EXPECT_EQ(signature, md5Hex(signedText.toUtf8()));
    EXPECT_EQ(pieces, before) << "the caller's array must keep its order and texts";
}

TEST(Signing, SignatureShape)
{
    const QString signature = signParams(shoesPieces(), QByteArray("other secret"));
    EXPECT_EQ(signature.size(), 32);
    for (const QChar c : signature)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << signature.toStdString();
}

TEST(Signing, SignedForms)
{
    struct Case {
        QStringList pieces;
        QString signedText; // after the secret "k"
    };
    const Case cases[] = {
        // an empty value signs as the name alone
        {{"app_key=1", "&keyword="}, "app_key1keyword"},
        // the value is taken whole: a second "=" and "&" stay
        {{"app_key=1", "&q=a=b&c"}, "app_key1qa=b&c"},
        // the sign piece contributes nothing, whatever it holds
        {{"app_key=1", "&sign=ABC", "&v=2.0"}, "app_key1v2.0"},
        // an empty piece (a request without keyword or cid) adds nothing
        {{"app_key=1", "", "&v=2.0"}, "app_key1v2.0"},
        // a space and non-ASCII text enter unchanged
        {{"app_key=1", "&timestamp=2010-05-01 09:05:03", "&nick=女装"},
         QStringLiteral("app_key1nick女装timestamp2010-05-01 09:05:03")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(signParams(c.pieces, "k"), md5Hex(("k" + c.signedText).toUtf8()))
            << c.pieces.join('|').toStdString();
    }
}

TEST(Signing, CompareTreatsAmpersandAsZHash)
{
    EXPECT_LT(compareParams("app_key=1", "&end_price=5"), 0); // "a" before "Z#"
    EXPECT_GT(compareParams("&format=xml", "&fields=x"), 0);
    EXPECT_EQ(compareParams("&V=2.0", "&v=2.0"), 0); // case-insensitive
    EXPECT_LT(compareParams("&page_no=1", "&page_size=40"), 0);
    EXPECT_LT(compareParams("", "app_key=1"), 0);
}

TEST(Signing, SortRestoresWorkedExampleFromReverse)
{
    const QStringList expected = shoesPieces();
    QStringList reversed(expected.rbegin(), expected.rend());
    ASSERT_NE(reversed, expected);
    sortParams(reversed);
    EXPECT_EQ(reversed, expected);
    EXPECT_EQ(reversed.first(), "app_key=12345678");
}

TEST(Signing, SortSmallArrays)
{
    QStringList one{"&v=2.0"};
    sortParams(one);
    EXPECT_EQ(one, QStringList{"&v=2.0"});

    QStringList none;
    sortParams(none);
    EXPECT_TRUE(none.isEmpty());

    // Pieces that compare equal keep their places.
    QStringList equal{"&A=1", "&a=1"};
    sortParams(equal);
    EXPECT_EQ(equal, (QStringList{"&A=1", "&a=1"}));
}

// An order written from the rule alone, independent of compareParams: every
// "&" counts as the two characters "Z#"; letters compare without regard to
// case (Unicode simple case folding, as the folded "Z#" is "z#"); keys compare
// code point by code point, and a key that is the beginning of another
// sorts first.
std::u32string oracleKey(const QString &piece)
{
    std::u32string key;
    for (const char32_t c : piece.toUcs4()) {
        if (c == U'&')
            key += U"z#";
        else
            key += QChar::toCaseFolded(c);
    }
    return key;
}

bool oracleLess(const QString &a, const QString &b)
{
    return oracleKey(a) < oracleKey(b);
}

// The exchange order, step by step as the rule gives it: for each place p
// from the last down to the first, compare the piece at p with the piece at
// each place q from the first up to p in turn, and exchange the two whenever
// the piece at p is the lower.
QStringList oracleExchangeOrder(QStringList pieces)
{
    for (qsizetype p = pieces.size() - 1; p >= 0; --p) {
        for (qsizetype q = 0; q <= p; ++q) {
            if (oracleLess(pieces[p], pieces[q]))
                pieces.swapItemsAt(p, q);
        }
    }
    return pieces;
}

// Signed forms ("&name=value" -> "namevalue", the sign piece empty) in the
// oracle's order after the secret.
QString oracleSignature(const QStringList &pieces, const QByteArray &secret)
{
    QStringList forms;
    for (QString form : pieces) {
        if (form.startsWith('&'))
            form.remove(0, 1);
        const qsizetype eq = form.indexOf('=');
        if ((eq < 0 ? form : form.left(eq)) == "sign")
            form.clear();
        else if (eq >= 0)
            form.remove(eq, 1);
        forms.append(form);
    }
    return md5Hex(secret + oracleExchangeOrder(forms).join(QString()).toUtf8());
}

// Orders worked out by hand from the rule, each showing one of its traits.
TEST(Signing, HandCheckedOrders)
{
    struct Case {
        const char *trait;
        QStringList pieces;
        QStringList sorted;
    };
    const Case cases[] = {
        {"a piece with \"&\" sorts after one that begins with a letter", {"&v=2.0", "app_key=1"},
         {"app_key=1", "&v=2.0"}},
        {"\"&\" is \"Z#\", and \"#\" comes before letters", {"Za", "&a"}, {"&a", "Za"}},
        {"\"&\" and \"Z#\" compare equal and are not exchanged", {"&1", "Z#1"}, {"&1", "Z#1"}},
        {"the same, the other way round", {"Z#1", "&1"}, {"Z#1", "&1"}},
        {"a name that begins another sorts first", {"&nick=x", "&nick"}, {"&nick", "&nick=x"}},
        {"the first differing letter decides", {"&page_size=40", "&page_no=1"}, {"&page_no=1", "&page_size=40"}},
        {"\"_\" comes before letters", {"&ab", "&a_b"}, {"&a_b", "&ab"}},
        {"three pieces in reverse", {"&c", "&a", "&b"}, {"&a", "&b", "&c"}},
        // p=2: &a < &b, exchange -> &a &B &b; &b vs &B equal; p=1: &B vs &a no.
        // A stable sort would keep &b before &B.
        {"equal pieces can change order through a third", {"&b", "&B", "&a"}, {"&a", "&B", "&b"}},
        {"case-insensitive, equal pieces keep their places", {"&B=1", "&a=1", "&b=1"}, {"&a=1", "&B=1", "&b=1"}},
        {"the Kelvin sign folds to k", {"&k2", QStringLiteral("&\u212A1")}, {QStringLiteral("&\u212A1"), "&k2"}},
        {"a non-ASCII letter after the ASCII ones", {QStringLiteral("&é"), "&z"}, {"&z", QStringLiteral("&é")}},
        {"upper- and lower-case accented letters are equal",
         {QStringLiteral("&É"), QStringLiteral("&é")},
         {QStringLiteral("&É"), QStringLiteral("&é")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trait);
        QStringList sorted = c.pieces;
        sortParams(sorted);
        EXPECT_EQ(sorted, c.sorted);
        EXPECT_EQ(oracleExchangeOrder(c.pieces), c.sorted) << "the oracle itself";
        EXPECT_EQ(buildRequestUrl("G?", c.pieces), "G?" + c.sorted.join(QString()));
    }
}

// Pieces made of characters where a shortcut could go wrong: case pairs, "&"
// (which sorts as "Z#") next to "Z" and "#", non-ASCII letters, and the two
// non-ASCII letters whose case folding is an ASCII letter (Kelvin sign -> k,
// long s -> s), so keys can agree beyond their ASCII beginning.
TEST(Signing, OrderAndSignatureMatchTheOracle)
{
    const QStringList alphabet{"a", "A", "k", "K", QStringLiteral("\u212A"), "s", "S", QStringLiteral("\u017F"),
                               "&", "=", "z", "Z", "#", "_", "1", QStringLiteral("中"), QStringLiteral("é"),
                               QStringLiteral("É"), QStringLiteral("😀")};
    QRandomGenerator random(1216);
    for (int round = 0; round < 2000; ++round) {
        QStringList pieces;
        const int count = int(random.bounded(24));
        for (int i = 0; i < count; ++i) {
            QString piece = random.bounded(2) ? QStringLiteral("&") : QString();
            const int length = int(random.bounded(7));
            for (int k = 0; k < length; ++k)
                piece += alphabet.at(random.bounded(int(alphabet.size())));
            if (random.bounded(4) == 0)
                piece = pieces.isEmpty() ? piece : pieces.at(random.bounded(int(pieces.size()))) + piece;
            pieces.append(piece);
        }
        SCOPED_TRACE(pieces.join('|').toStdString());
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const int sign = compareParams(pieces[i - 1], pieces[i]);
            const int expected = oracleLess(pieces[i - 1], pieces[i]) ? -1 : oracleLess(pieces[i], pieces[i - 1]) ? 1 : 0;
            ASSERT_EQ((sign > 0) - (sign < 0), expected) << pieces[i - 1].toStdString() << " vs " << pieces[i].toStdString();
        }
        QStringList sorted = pieces;
        sortParams(sorted);
        ASSERT_EQ(sorted, oracleExchangeOrder(pieces));
        ASSERT_EQ(signParams(pieces, "k"), oracleSignature(pieces, "k"));
        ASSERT_EQ(buildRequestUrl("G?", pieces), "G?" + oracleExchangeOrder(pieces).join(QString()));
    }
    // The two folding letters do fold as assumed above, so the cases are reached.
    EXPECT_EQ(compareParams(QStringLiteral("&\u212A"), "&k"), 0);
    EXPECT_EQ(compareParams(QStringLiteral("&\u017F"), "&S"), 0);
}

TEST(Signing, BuildRequestUrlSortsACopyAndEncodesNothing)
{
    QStringList pieces = shoesPieces();
    pieces[6] = "&keyword=" + urlEncode("shoes", false);
    pieces[11] = "&sign=ABCDEF";
    QStringList shuffled{pieces[18], pieces[0], pieces[11], pieces[6]};
    const QStringList before = shuffled;

    EXPECT_EQ(buildRequestUrl("http://gw/router/rest?", pieces),
              "http://gw/router/rest?" + pieces.join(QString()));
    EXPECT_TRUE(buildRequestUrl("http://gw/router/rest?", pieces).contains("&timestamp=2010-05-01 09:05:03"));
    EXPECT_EQ(buildRequestUrl("G?", shuffled), "G?app_key=12345678&keyword=%73%68%6F%65%73&sign=ABCDEF&v=2.0");
    EXPECT_EQ(shuffled, before);
}

TEST(Signing, UrlEncodeExamples)
{
    struct Case {
        QString text;
        bool plus;
        QString expected;
    };
    const Case cases[] = {
        {"abc", false, "%61%62%63"},
        {"a b", false, "%61%20%62"},
        {"a b", true, "%61+%62"},
        {QStringLiteral("女装"), false, "%E5%A5%B3%E8%A3%85"},
        {"", false, ""},
        {"", true, ""},
        {"~%+", false, "%7E%25%2B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urlEncode(c.text, c.plus), c.expected) << c.text.toStdString() << " plus=" << c.plus;

    EXPECT_FALSE(urlEncode("x y z", false).contains('+'));
    EXPECT_FALSE(urlEncode("x y z", true).contains("%20"));
}

} // namespace

} // namespace mirelo
