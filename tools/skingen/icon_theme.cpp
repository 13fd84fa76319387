/*
 * Paints the application icon in several sizes and stores the results as a folder tree.
 * writeIconTheme handles the SVG first and then each PNG size: a draw helper renders into a memory
 * buffer and writeFile puts those bytes on disk. The first failure ends the run with a message in
 * error, and files written before it stay.
 */
#include "icon_theme.h"

#include "icon/application_icon.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace mirelo {

namespace skingen {

namespace {

constexpr int pngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int svgSize = 32; // the drawing's own grid

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file that commit() renames to path, so a failed write leaves
    // an earlier icon intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

QByteArray drawSvg(const QString &name)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(svgSize, svgSize));
    generator.setViewBox(QRect(0, 0, svgSize, svgSize));
    generator.setTitle(name);
    QPainter painter(&generator);
    ApplicationIcon::paint(&painter, svgSize);
    // The generator writes out the SVG document when painting ends, so end() must come before the
    // buffer is read.
    painter.end();
    return buffer.data();
}

QByteArray drawPng(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ApplicationIcon::paint(&painter, size);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

} // namespace

bool writeIconTheme(const QString &root, const QString &name, QString *error)
{
    if (!writeFile(QStringLiteral("%1/scalable/apps/%2.svg").arg(root, name), drawSvg(name), error))
        return false;
    for (int size : pngSizes) {
        // %2 occurs twice and the single arg(size) fills both: 48 gives 48x48.
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(root).arg(size).arg(name);
        if (!writeFile(path, drawPng(size), error))
            return false;
    }
    return true;
}

} // namespace skingen

} // namespace mirelo
