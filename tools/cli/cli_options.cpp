/*
 * Turns the parsed command line into a CliOptions and rejects what does not fit together.
 * addCliOptions has to register the options before the parser runs, since readCliOptions then asks
 * that parser for their values. readCliOptions checks the values of the general options first,
 * then the command word, its arguments, and finally whether the options go with that command.
 * Checks stop at the first problem, with false and a message in *error; by then *options may be
 * partly filled, so it is to be used only after true.
 */
#include "cli_options.h"

#include <QRegularExpression>

namespace mirelo {

// Written by hand, not made from the registered options, so a new command, option or limit has to
// be entered here as well.
QString cliUsage()
{
    return QStringLiteral(
        "usage: mirelo-cli [--app-dir DIR] COMMAND\n"
        "The Mirelo client without a window: asks the application folder's gateway and prints\n"
        "one line per item, or lists the stored favourites.\n"
        "  search KEYWORD [--page N] [FILTERS]  one result page of a keyword search\n"
        "  category CID [--page N] [FILTERS]    one result page of a category\n"
        "  categories [PARENT]                the sub-categories of PARENT (0: the top level)\n"
        "  favourites                         the stored favourites\n"
        "  favourites export FILE             the favourites as CSV\n"
        "  favourites import FILE             adds a CSV file's favourites that are not stored yet\n"
        "  favourites refresh                 asks the gateway for the favourites' prices; prints those\n"
        "                                     now cheaper than when saved (id, saved price, price now)\n"
        "  prices NUM_IID                     the item's remembered prices, a day a line\n"
        "  url search KEYWORD [--page N]      the signed request address, not sent\n"
        "  url category CID [--page N]\n"
        "  url categories [PARENT]\n"
        "FILTERS, for search and category (also after url):\n"
        "  --order price_asc|price_desc|credit_desc|credit_asc|volume_desc   the order of all results\n"
        "  --min-price YUAN, --max-price YUAN  the price range (at most two decimals)\n"
        "  --min-credit LEVEL                  the lowest seller credit, 1heart .. 5goldencrown\n"
        "  --min-commission-rate PERMILLE      the lowest commission rate in per mille (100: 10 %)\n"
        "search and category print the number of goods found on standard error: total N.\n"
        "Every request command also takes --timestamp \"yyyy-mm-dd hh:mm:ss\" instead of the current time.\n"
        "  -h, --help                         this text\n"
        "  -v, --version                      the version\n"
        "Without --app-dir: the folder beside the program when it holds a skin, else the installed\n"
        "client's folders.\n");
}

// The third argument names the value, and that is what makes QCommandLineParser expect one after
// the option. The descriptions stay empty because cliUsage() holds the help text.
void addCliOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("app-dir"), QString(), QStringLiteral("DIR")));
    parser.addOption(QCommandLineOption(QStringLiteral("page"), QString(), QStringLiteral("N")));
    parser.addOption(QCommandLineOption(QStringLiteral("timestamp"), QString(), QStringLiteral("TIME")));
    parser.addOption(QCommandLineOption(QStringLiteral("order"), QString(), QStringLiteral("ORDER")));
    parser.addOption(QCommandLineOption(QStringLiteral("min-price"), QString(), QStringLiteral("YUAN")));
    parser.addOption(QCommandLineOption(QStringLiteral("max-price"), QString(), QStringLiteral("YUAN")));
    parser.addOption(QCommandLineOption(QStringLiteral("min-credit"), QString(), QStringLiteral("LEVEL")));
    parser.addOption(QCommandLineOption(QStringLiteral("min-commission-rate"), QString(), QStringLiteral("PERMILLE")));
}

namespace {

// The order and bounds options; false with a message on the first that does not read.
bool readFilterOptions(const QCommandLineParser &parser, SearchFilters *filters, bool *given, QString *error)
{
    *given = false;
    // Returns false for an option that is not set and leaves *text alone. For one that is set it
    // also raises *given, even if the value turns out to be unreadable. If an option is repeated,
    // the parser hands out the last value.
    const auto value = [&parser, given](const char *name, QString *text) {
        if (!parser.isSet(QString::fromLatin1(name)))
            return false;
        *given = true;
        *text = parser.value(QString::fromLatin1(name));
        return true;
    };
    QString text, problem;
    if (value("order", &text)) {
        const std::optional<SearchOrder> order = searchOrderOf(text);
        if (!order) {
            *error = QStringLiteral("--order takes %1, not \"%2\"").arg(searchOrderNames().join(QLatin1Char('|')), text);
            return false;
        }
        filters->order = *order;
    }
    // The && keeps readYuan from running when the option is absent, so the filter then keeps its
    // default.
    if (value("min-price", &text) && !readYuan(text, &filters->minPriceCents, &problem)) {
        *error = QStringLiteral("--min-price takes yuan with at most two decimals, not \"%1\"").arg(text);
        return false;
    }
    if (value("max-price", &text) && !readYuan(text, &filters->maxPriceCents, &problem)) {
        *error = QStringLiteral("--max-price takes yuan with at most two decimals, not \"%1\"").arg(text);
        return false;
    }
    if (value("min-credit", &text)) {
        filters->minCreditLevel = creditLevelFromName(text);
        // Level 0 stands for a name that was not recognised, so it cannot be asked for as a level.
        if (filters->minCreditLevel == 0) {
            *error = QStringLiteral("--min-credit takes a level from 1heart to 5goldencrown "
                                    "(1-5 heart, diamond, crown, goldencrown), not \"%1\"").arg(text);
            return false;
        }
    }
    // The option is in per mille and the filter in hundredths of a percent, ten times finer: 100
    // per mille, which is 10 %, is stored as 1000.
    if (value("min-commission-rate", &text)) {
        bool ok = false;
        // Base 10 is fixed, so a prefix such as 0x is refused and not read as hexadecimal. Text
        // that is no number clears ok.
        const int permille = text.toInt(&ok, 10);
        if (!ok || permille < 0 || permille * 10 > SearchFilters::MaxCommissionRate) {
            *error = QStringLiteral("--min-commission-rate takes per mille from 0 to %1, not \"%2\"")
                         .arg(SearchFilters::MaxCommissionRate / 10).arg(text);
            return false;
        }
        // The platform counts the rate in hundredths of a percent.
        filters->minCommissionRate = permille * 10;
    }
    // The two price options can each be fine and still contradict each other, so the range is
    // checked after both are read. With one of them given, the default of the other counts: a
    // --min-price of 600000 alone lies above the default maximum of 500000.
    if (filters->hasBounds()) {
        problem = filters->problem();
        if (!problem.isEmpty()) {
            *error = QStringLiteral("the price range is empty: --min-price is above --max-price (the defaults are 1 and 500000)");
            return false;
        }
    }
    return true;
}

// favourites [export FILE | import FILE | refresh]
bool readFavouritesCommand(const QStringList &words, CliOptions *options, QString *error)
{
    // words holds what follows "favourites", so an empty list is the plain listing.
    if (words.isEmpty()) {
        options->command = CliCommand::Favourites;
        return true;
    }
    const QString action = words.first();
    // The word count is part of the match: "refresh" with a further word falls through to the
    // message at the end, as does "export" without a file.
    if (action == QLatin1String("refresh") && words.size() == 1) {
        options->command = CliCommand::FavouritesRefresh;
        return true;
    }
    // The size is tested before at(1) is read, which must not be called past the end. An empty
    // file name, as from a quoted empty argument, is refused too.
    if ((action == QLatin1String("export") || action == QLatin1String("import")) && words.size() == 2 &&
        !words.at(1).isEmpty()) {
        options->command = action == QLatin1String("export") ? CliCommand::FavouritesExport : CliCommand::FavouritesImport;
        options->argument = words.at(1);
        return true;
    }
    *error = QStringLiteral("favourites takes nothing, export FILE, import FILE or refresh");
    return false;
}

} // namespace

// favourites and prices have their own rules and return from inside the chain below; the checks
// after the chain serve search, category and categories, with or without url.
bool readCliOptions(const QCommandLineParser &parser, CliOptions *options, QString *error)
{
    // A copy, since the command words are taken off its front one by one until just the arguments
    // are left.
    QStringList words = parser.positionalArguments();
    const bool pageGiven = parser.isSet(QStringLiteral("page"));
    const bool timestampGiven = parser.isSet(QStringLiteral("timestamp"));
    if (parser.isSet(QStringLiteral("app-dir"))) {
        const QString value = parser.value(QStringLiteral("app-dir"));
        if (value.isEmpty()) {
            *error = QStringLiteral("--app-dir needs a folder");
            return false;
        }
        // The stored folder always ends in a slash: "/tmp/app" becomes "/tmp/app/", and one that
        // already ends so stays as it is.
        options->appDir = value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/');
    }
    if (pageGiven) {
        const QString value = parser.value(QStringLiteral("page"));
        bool ok = false;
        // toInt gives 0 for text that is no number, and the page is stored before the check, so a
        // refused value is left in *options.
        options->page = value.toInt(&ok);
        if (!ok || options->page < 1) {
            *error = QStringLiteral("--page needs a page number from 1 on, not \"%1\"").arg(value);
            return false;
        }
    }
    if (timestampGiven) {
        const QString value = parser.value(QStringLiteral("timestamp"));
        // In Qt's format MM is the month and mm the minute, while the messages to the user write
        // mm for both. Text of another form, or a day that does not exist, gives an invalid
        // QDateTime.
        options->timestamp = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!options->timestamp.isValid()) {
            *error = QStringLiteral("--timestamp needs the form \"yyyy-mm-dd hh:mm:ss\", not \"%1\"").arg(value);
            return false;
        }
    }

    if (words.isEmpty()) {
        *error = QStringLiteral("no command given");
        return false;
    }
    bool url = false;
    // url is a prefix to the three request commands: it is taken off and remembered, and the next
    // word then selects the Url variant of the command.
    if (words.first() == QLatin1String("url")) {
        url = true;
        words.removeFirst();
        if (words.isEmpty()) {
            *error = QStringLiteral("url needs search, category or categories");
            return false;
        }
    }
    const QString name = words.takeFirst();
    // The least number of arguments; the most is one for the commands that reach the count below.
    int required = 1;
    if (name == QLatin1String("search")) {
        options->command = url ? CliCommand::UrlSearch : CliCommand::Search;
    } else if (name == QLatin1String("category")) {
        options->command = url ? CliCommand::UrlCategory : CliCommand::Category;
    } else if (name == QLatin1String("categories")) {
        options->command = url ? CliCommand::UrlCategories : CliCommand::Categories;
        required = 0;
        // The top level is the default parent. It is set before the count is checked and replaced
        // further down if a parent was given.
        options->argument = QStringLiteral("0");
    } else if (name == QLatin1String("favourites") && !url) {
        // With the url prefix this branch is skipped and the name ends as unknown, because listing
        // stored favourites has no request address to print. The same holds for prices.
        if (!readFavouritesCommand(words, options, error))
            return false;
        if (pageGiven) {
            *error = QStringLiteral("--page only goes with search and category");
            return false;
        }
        // Refresh is the exception because it asks the gateway and therefore has a request time;
        // the listing, export and import do not take one.
        if (timestampGiven && options->command != CliCommand::FavouritesRefresh) {
            *error = QStringLiteral("--timestamp does not go with favourites");
            return false;
        }
        return true;
    } else if (name == QLatin1String("prices") && !url) {
        options->command = CliCommand::Prices;
        // The size test comes first because first() must not be called on an empty list. The id
        // has to be 1 to 20 decimal digits, without sign or spaces.
        if (words.size() != 1 || !QRegularExpression(QStringLiteral("^[0-9]{1,20}$")).match(words.first()).hasMatch()) {
            *error = QStringLiteral("prices takes one item id (decimal digits)");
            return false;
        }
        // The remembered prices are read without a request, so neither a page nor a request time
        // has a meaning here.
        if (pageGiven || timestampGiven) {
            *error = QStringLiteral("prices takes no --page or --timestamp");
            return false;
        }
        options->argument = words.first();
        return true;
    } else {
        *error = QStringLiteral("unknown command %1").arg(url ? QStringLiteral("url ") + name : name);
        return false;
    }

    const bool takesArgument = name != QLatin1String("favourites");
    // A keyword of several words has to be quoted: search red shoes leaves two words and is
    // refused, while search "red shoes" leaves one.
    if (words.size() < required || words.size() > (takesArgument ? 1 : 0)) {
        *error = QStringLiteral("%1 takes %2").arg(name, takesArgument ? (required ? QStringLiteral("one argument")
                                                                                    : QStringLiteral("at most one argument"))
                                                                       : QStringLiteral("no argument"));
        return false;
    }
    if (!words.isEmpty())
        options->argument = words.first();
    // Category ids go into the request unencoded, so only plain numbers are taken.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    // search is left out because its argument is free text. For categories without a parent this
    // tests the default "0", which passes.
    if (name != QLatin1String("search") && takesArgument && !number.match(options->argument).hasMatch()) {
        *error = QStringLiteral("a category id is a whole number, not \"%1\"").arg(options->argument);
        return false;
    }
    // Goes by the command word and not by options->command, so url search and url category take a
    // page and filters as well.
    const bool paged = name == QLatin1String("search") || name == QLatin1String("category");
    if (pageGiven && !paged) {
        *error = QStringLiteral("--page only goes with search and category");
        return false;
    }
    bool filtersGiven = false;
    // The filters are read for categories too, so a value that does not read is reported before
    // the message that filters do not belong there.
    if (!readFilterOptions(parser, &options->filters, &filtersGiven, error))
        return false;
    if (filtersGiven && !paged) {
        *error = QStringLiteral("--order and the filters only go with search and category");
        return false;
    }
    if (timestampGiven && options->command == CliCommand::Favourites) {
        *error = QStringLiteral("--timestamp does not go with favourites");
        return false;
    }
    return true;
}

} // namespace mirelo
