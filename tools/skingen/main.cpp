// mirelo-skingen OUTDIR [--sheet FILE]
// mirelo-skingen --icons ROOT NAME
// Draws every picture of the default skin into OUTDIR. The output is the
// same, byte for byte, on every run, so the packed skin is reproducible.
// With --icons it draws the application icon as a hicolor theme tree instead.

#include "icon_theme.h"
#include "skin_catalog.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

using namespace mirelo;

int main(int argc, char *argv[])
{
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--icons")) {
        if (arguments.size() != 3) {
            std::fprintf(stderr, "usage: mirelo-skingen --icons ROOT NAME\n");
            return 2;
        }
        QString error;
        if (!skingen::writeIconTheme(arguments.at(1), arguments.at(2), &error)) {
            std::fprintf(stderr, "mirelo-skingen: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    QString sheetPath;
    const int sheetAt = arguments.indexOf(QStringLiteral("--sheet"));
    if (sheetAt >= 0) {
        if (sheetAt + 1 >= arguments.size()) {
            std::fprintf(stderr, "mirelo-skingen: --sheet needs a file name\n");
            return 2;
        }
        sheetPath = arguments.at(sheetAt + 1);
        arguments.remove(sheetAt, 2);
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: mirelo-skingen OUTDIR [--sheet FILE] | --icons ROOT NAME\n");
        return 2;
    }
    const QString outDir = arguments.first();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "mirelo-skingen: cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    const QList<skingen::SkinPicture> pictures = skingen::drawSkin();
    QString error;
    if (!skingen::writeSkin(outDir, pictures, &error)) {
        std::fprintf(stderr, "mirelo-skingen: %s\n", qPrintable(error));
        return 1;
    }
    if (!sheetPath.isEmpty() && !skingen::contactSheet(outDir, pictures).save(sheetPath, "PNG")) {
        std::fprintf(stderr, "mirelo-skingen: cannot write %s\n", qPrintable(sheetPath));
        return 1;
    }
    return 0;
}
