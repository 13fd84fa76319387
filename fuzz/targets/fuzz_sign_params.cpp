// Request pieces of any text: sorting keeps the pieces and leaves them in
// order, signing gives 32 hex digits, encoding leaves only escapes.

#include "client/signing.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList lines = text.split(QLatin1Char('\n'));
    const QByteArray secret = lines.takeFirst().toUtf8();
    if (lines.size() > 64)
        lines = lines.mid(0, 64); // requests have a few dozen pieces at most

    QStringList sorted = lines;
    sortParams(sorted);
    QStringList a = lines, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
        std::abort(); // nothing lost, nothing made up
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        if (compareParams(sorted.at(i - 1), sorted.at(i)) > 0)
            std::abort();
    }

    const QString signature = signParams(lines, secret);
    if (signature.size() != 32)
        std::abort();
    for (const QChar c : signature) {
        if (!c.isDigit() && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            std::abort();
    }
    buildRequestUrl(QStringLiteral("http://127.0.0.1/router/rest?"), lines);

    for (const bool plus : {false, true}) {
        const QString encoded = urlEncode(text, plus);
        for (const QChar c : encoded) {
            const bool ok = c == QLatin1Char('%') || (plus && c == QLatin1Char('+')) || c.isDigit() ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
                            (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
            if (!ok)
                std::abort();
        }
    }
    return 0;
}
