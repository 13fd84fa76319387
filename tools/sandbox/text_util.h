#pragma once

// Small text helpers of the sandbox: query parsing, escaping, keyword marks.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace mirelo {

using QueryParams = QList<QPair<QByteArray, QByteArray>>;

// Decodes "%XX" sequences only; "+" stays "+" and a broken "%" stays as it is,
// so a value reads exactly as the client wrote it before encoding.
QByteArray percentDecode(const QByteArray &text);

// Splits a raw query ("a=1&b=2") into decoded name/value pairs, in order.
// Empty pieces and pieces without a name are passed over.
QueryParams parseQuery(const QByteArray &query);

// The query part of a request target ("/path?query"), or empty.
QByteArray QueryOfTarget(const QByteArray &target);

// First value of a name, and whether it is there at all.
bool hasParam(const QueryParams &params, const QByteArray &name);
QByteArray paramValue(const QueryParams &params, const QByteArray &name);

QString xmlEscape(const QString &text);
QString htmlEscape(const QString &text);

// A title cut into plain and matched pieces; matching ignores case.
struct TextPiece
{
    QString text;
    bool matched = false;
};
QList<TextPiece> markKeyword(const QString &text, const QString &keyword);
bool containsKeyword(const QString &text, const QString &keyword);

// Money kept in cents, written with two decimals.
QString centsText(qint64 cents);

} // namespace mirelo
