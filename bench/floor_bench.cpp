// mirelo-bench-floor: the six-connection floor on its own, for probing: the
// client's signed search of the start keyword, then its 40 pictures over at
// most six connections a host (ConnectionFloor), repeated.
//
//   mirelo-bench-floor --app-dir DIR [--runs N] [--fresh] [--arrivals] [--http2]
//
// DIR is an application folder (its gateway and credentials are used, nothing
// in it is written). Prints each run's time, and with --arrivals the moment
// each picture arrived; the last line is the median. --http2 multiplexes over
// HTTP/2 (the gateway must be an https address offering h2).

#include "bench_support.h"
#include "connection_floor.h"

#include "cipher/exception.h"
#include "common/app_layout.h"
#include "common/app_services.h"
#include "skin/skin_archive.h"

#include <QCoreApplication>
#include <cstdio>

using namespace mirelo;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const QString appDir = bench::optionValue(args, QStringLiteral("--app-dir"));
    const int runs = bench::optionValue(args, QStringLiteral("--runs"), QStringLiteral("9")).toInt();
    if (appDir.isEmpty() || runs < 1) {
        std::fprintf(stderr, "usage: mirelo-bench-floor --app-dir DIR [--runs N] [--fresh] [--arrivals] [--http2]\n");
        return 2;
    }
    const bool fresh = args.contains(QStringLiteral("--fresh"));
    const bool arrivals = args.contains(QStringLiteral("--arrivals"));
    const auto protocol = args.contains(QStringLiteral("--http2")) ? bench::ConnectionFloor::Protocol::Http2
                                                                    : bench::ConnectionFloor::Protocol::Http1;
    try {
        const AppLayout layout = AppLayout::portable(appDir);
        SkinArchive skin(layout.skinArchivePath());
        AppServices services(skin, layout, /*manageWorkingFiles=*/false);
        const QString keyword = services.settings().keyword();
        const auto buildSearch = [&] {
            return services.requests().buildItemSearchUrl(QueryKeyword, keyword, QStringLiteral("0"), 1);
        };
        bench::ConnectionFloor floor(!fresh, protocol);
        if (!fresh) {
            // The connections a warm client would hold already.
            const bench::FloorRun warm = floor.run(buildSearch, 40);
            if (!warm.error.isEmpty()) {
                std::fprintf(stderr, "mirelo-bench-floor: %s\n", warm.error.toUtf8().constData());
                return 1;
            }
        }
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const bench::FloorRun result = floor.run(buildSearch, 40);
            if (!result.error.isEmpty()) {
                std::fprintf(stderr, "mirelo-bench-floor: %s\n", result.error.toUtf8().constData());
                return 1;
            }
            times.push_back(result.ms);
            std::printf("run %d: %.3f ms (answer %.3f ms)\n", run + 1, result.ms, result.answerMs);
            if (arrivals) {
                for (size_t i = 0; i < result.arrivalsMs.size(); ++i)
                    std::printf("  picture %zu: %.3f ms\n", i + 1, result.arrivalsMs[i]);
            }
        }
        std::printf("median: %.3f ms\n", bench::medianOf(times));
        return 0;
    } catch (const Exception &exception) {
        std::fprintf(stderr, "mirelo-bench-floor: %s\n", exception.message().toUtf8().constData());
    }
    return 1;
}
