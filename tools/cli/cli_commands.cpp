#include "cli_commands.h"

#include "cli_price_commands.h"
#include "cli_table.h"
#include "client/answer_reader.h"
#include "client/http_fetch.h"
#include "common/app_services.h"
#include "common/page_loader.h"
#include "terminal_text.h"

#include <QFileInfo>
#include <QUrl>

namespace mirelo {

namespace {

// Names the gateway (without the signed query) and, for a gateway on this
// machine, how a demo gateway is started: the window starts its own on a
// free port, which this tool does not know.
QString noAnswerMessage(const QString &address, const QString &reason)
{
    const QUrl url(address);
    const QString gateway = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                .toString();
    QString message = QStringLiteral("no answer from the gateway at %1: %2").arg(gateway, reason);
    const QString host = url.host();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1") || host.startsWith(QLatin1String("127."))) {
        message += QStringLiteral(
            "; nothing listens there. The window runs its demo gateway only while it is open, and on "
            "a port of its own; for this tool start one with: mirelo-sandbox --port %1").arg(url.port(80));
    }
    return message;
}

// Fetches one gateway answer. Unlike the window, which stays silent, the tool
// says why there is no result: no transfer, an HTTP error, the gateway's error
// answer, or a body that is not XML (checked by the reader afterwards).
bool fetchAnswer(const AppServices &services, const QString &address, QByteArray *body, QString *error)
{
    const FetchResult result = fetchUrl(address, services.requests().answerFetch());
    if (!result.ok) {
        *error = noAnswerMessage(address, result.error);
        return false;
    }
    if (result.status < 200 || result.status >= 300) {
        *error = QStringLiteral("the gateway answered with HTTP status %1").arg(result.status);
        return false;
    }
    QString code, msg;
    if (readErrorAnswer(result.body, &code, &msg)) {
        *error = QStringLiteral("the gateway refused the request: error %1, %2").arg(code, msg);
        return false;
    }
    *body = result.body;
    return true;
}

const QString NotXml = QStringLiteral("the gateway's answer is not a well-formed XML document");

CliResult ItemPage(AppServices &services, const QString &address, const QDate &day)
{
    CliResult result;
    QByteArray body;
    if (!fetchAnswer(services, address, &body, &result.error))
        return result;
    // The CLI draws no pictures: no worker, no jobs; records as the window gets them.
    ItemAnswerCallbacks callbacks;
    callbacks.itemRead = [&services](Item &&record, PictureJob &&) { services.pages().items().append(std::move(record)); };
    qint64 total = -1;
    callbacks.totalRead = [&total](qint64 found) { total = found; };
    if (!readItemAnswer(body, callbacks)) {
        result.error = NotXml;
        return result;
    }
    result.output = itemsTable(services.pages().items());
    if (total >= 0)
        result.notice = "total " + QByteArray::number(total) + '\n';
    result.warning = rememberListedPrices(services, day);
    return result;
}

CliResult categoriesCommand(AppServices &services, const QString &parentId)
{
    CliResult result;
    QByteArray body;
    if (!fetchAnswer(services, services.requests().buildCategoryUrl(parentId), &body, &result.error))
        return result;
    if (!readCategoryAnswer(body, [&services](const Category &record) { services.pages().appendCategory(record); })) {
        result.error = NotXml;
        return result;
    }
    result.output = categoriesTable(services.pages().categories());
    return result;
}

QByteArray outputLine(const QString &text) { return terminalLine(text).toUtf8() + '\n'; }

} // namespace

CliResult runCliCommand(AppServices &services, const CliOptions &options)
{
    if (options.timestamp.isValid()) {
        const QDateTime fixed = options.timestamp;
        services.requests().setClock([fixed] { return fixed; });
    }
    // The prices a request shows are remembered as its timestamp's day.
    const QDateTime now = options.timestamp.isValid() ? options.timestamp : QDateTime::currentDateTime();
    switch (options.command) {
    case CliCommand::Search:
        return ItemPage(services, services.requests().buildItemSearchUrl(QueryKeyword, options.argument, QStringLiteral("0"), options.page, options.filters), now.date());
    case CliCommand::Category:
        return ItemPage(services, services.requests().buildItemSearchUrl(QueryCategory, QString(), options.argument, options.page, options.filters), now.date());
    case CliCommand::Categories:
        return categoriesCommand(services, options.argument);
    case CliCommand::Favourites: {
        // A user who has never started the window has no database yet: that
        // is an empty list, not an error (the tool creates nothing).
        if (!QFileInfo::exists(services.favourites().path()))
            return {itemsTable(services.pages().items()), {}, {}, {}};
        listFavouritesInto(services, PageLoadHooks{}); // no pictures
        return {itemsTable(services.pages().items()), {}, {}, {}};
    }
    case CliCommand::FavouritesExport:
        return favouritesExportCommand(services, options.argument);
    case CliCommand::FavouritesImport:
        return favouritesImportCommand(services, options.argument);
    case CliCommand::FavouritesRefresh:
        return favouritesRefreshCommand(services, now);
    case CliCommand::Prices:
        return pricesCommand(services, options.argument);
    case CliCommand::UrlSearch:
        return {outputLine(services.requests().buildItemSearchUrl(QueryKeyword, options.argument, QStringLiteral("0"), options.page, options.filters)), {}, {}, {}};
    case CliCommand::UrlCategory:
        return {outputLine(services.requests().buildItemSearchUrl(QueryCategory, QString(), options.argument, options.page, options.filters)), {}, {}, {}};
    case CliCommand::UrlCategories:
        return {outputLine(services.requests().buildCategoryUrl(options.argument)), {}, {}, {}};
    }
    return {{}, QStringLiteral("unknown command"), {}, {}};
}

} // namespace mirelo
