// hostile_shutdown_child APPDIR URL...: a client process whose picture loader
// has one job per URL (each URL a picture address that stalls). Prints
// "started" once the jobs are queued, then waits for a line on standard input
// and ends the way the window's close does: the services object is released,
// which stops the loader, and main returns.

#include "common/app_services.h"
#include "skin/skin_archive.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace mirelo;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: hostile_shutdown_child APPDIR URL...\n");
        return 1;
    }
    try {
        SkinArchive skin(args.at(1) + QStringLiteral("/data/skin.isn"));
        auto services = std::make_unique<AppServices>(skin, args.at(1));
        QList<PictureJob> jobs;
        for (qsizetype i = 2; i < args.size(); ++i) // pic_url without its "_b.jpg": the loader appends it
            jobs << PictureJob{QStringLiteral("w%1").arg(i), args.at(i)};
        services->pictures().replaceJobs(jobs);
        std::printf("started\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        services.reset();
    } catch (const Exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
