// hostile_fav_writer APPDIR FIRST COUNT [--retry-busy]: a client that opens
// the services object on an application folder and adds COUNT favourites,
// ids FIRST..., printing "added ID" after each one returns. With
// --retry-busy an add that ran out of the busy time-out ("database is
// locked", possible when several writers share two loaded cores) is tried
// again, a bounded number of times: the clients-sharing test is about
// duplicates, not about how long a writer may wait. The fields of each item are a
// function of its number (see favourite_rows.h), so a reader can tell a whole
// row from a damaged one. Exit 0 when done, 2 with the error's text on
// standard error when an operation fails.

#include "common/app_services.h"
#include "favourite_rows.h"
#include "skin/skin_archive.h"

#include <QCoreApplication>
#include <cstdio>

using namespace mirelo;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const bool retryBusy = args.size() == 5 && args.at(4) == QLatin1String("--retry-busy");
    if (args.size() != 4 && !retryBusy) {
        std::fprintf(stderr, "usage: hostile_fav_writer APPDIR FIRST COUNT [--retry-busy]\n");
        return 1;
    }
    const QString appDir = args.at(1);
    const int first = args.at(2).toInt();
    const int count = args.at(3).toInt();
    try {
        SkinArchive skin(appDir + QStringLiteral("/data/skin.isn"));
        AppServices services(skin, appDir, false);
        for (int i = first; i < first + count; ++i) {
            services.pages().items().append(hostile::favouriteItem(i));
            for (int attempt = 1;; ++attempt) {
                try {
                    services.favourites().add(hostile::favouriteId(i));
                    break;
                } catch (const Exception &error) {
                    constexpr int maxAttempts = 10;
                    if (!retryBusy || attempt == maxAttempts || !error.message().contains(QLatin1String("locked")))
                        throw;
                }
            }
            std::printf("added %d\n", i);
            std::fflush(stdout);
        }
    } catch (const Exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
