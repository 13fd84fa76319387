/*
 * Turns a fixed set of drawings into picture files and, on request, into one sheet for looking
 * them over. drawSkin builds the list in memory, pairing images with a file name, a kind and GIF
 * options, and writeSkin then encodes the entries in list order. contactSheet takes only the names
 * from that list and reads the images back from the folder, so it must run after writeSkin on the
 * same folder.
 */
#include "skin_catalog.h"

#include "animated.h"
#include "buttons.h"
#include "decorations.h"
#include "style.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace mirelo {

namespace skingen {
namespace {

constexpr int JpegQuality = 92;

// Wraps one image as a single-frame entry with default GIF options, which writeStill does not
// read.
SkinPicture still(const QString &fileName, PictureKind kind, const QImage &image)
{
    return SkinPicture{fileName, kind, {GifFrame{image, 0}}, {}};
}

// base_1 / base_2 / base_3: normal, mouse over, pressed.
template<typename Draw>
void addButtonStates(QList<SkinPicture> &out, const QString &base, Draw draw)
{
    // The array order fixes the file numbering: n = 1 takes states[0], so "_1" is the normal look.
    // Reordering the states would swap pictures under unchanged names.
    const ButtonState states[] = {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed};
    for (int n = 1; n <= 3; ++n)
        out << still(QStringLiteral("%1_%2.bmp").arg(base).arg(n), PictureKind::Bmp, draw(states[n - 1]));
}

// Row buttons are named "2", "2_1", "2_2": normal, mouse over, pressed.
void addRowButton(QList<SkinPicture> &out, const QString &base, RowButton kind)
{
    // The normal picture has no suffix here, so "_1" means mouse over, while in addButtonStates it
    // means normal.
    out << still(base + QStringLiteral(".bmp"), PictureKind::Bmp, rowButton(kind, ButtonState::Normal));
    out << still(base + QStringLiteral("_1.bmp"), PictureKind::Bmp, rowButton(kind, ButtonState::Hover));
    out << still(base + QStringLiteral("_2.bmp"), PictureKind::Bmp, rowButton(kind, ButtonState::Pressed));
}

bool writeStill(const QString &path, const SkinPicture &picture, QString *error)
{
    // Only the first frame is written, and first() needs a non-empty list; still() always supplies
    // one frame.
    const QImage &image = picture.frames.first().image;
    QImageWriter writer(path);
    switch (picture.kind) {
    case PictureKind::Bmp:
        writer.setFormat("bmp");
        break;
    case PictureKind::Jpeg:
        writer.setFormat("jpeg");
        writer.setQuality(JpegQuality);
        writer.setOptimizedWrite(false);
        writer.setProgressiveScanWrite(false);
        break;
    case PictureKind::Png:
        writer.setFormat("png");
        writer.setCompression(9);
        break;
    case PictureKind::Gif:
        return false;
    }
    // PNG keeps its alpha channel; BMP and JPEG entries are reduced to plain RGB before encoding.
    const QImage converted = picture.kind == PictureKind::Png ? image.convertToFormat(QImage::Format_ARGB32)
                                                              : image.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(converted)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

} // namespace

// The list order is also the order of writing and of the tiles on the contact sheet. It comes to
// 81 entries: 24 toolbar, 12 sort, 9 other button and 9 row button pictures, 6 single stills, the
// loading animation and 20 level icons.
QList<SkinPicture> drawSkin()
{
    QList<SkinPicture> out;

    const struct { const char *base; ToolbarIcon icon; const char *caption; } toolbar[] = {
        {"xb_vz", ToolbarIcon::Dress, "女装"},     {"xb_nan", ToolbarIcon::Shirt, "男装"},
        {"xb_huan", ToolbarIcon::Crown, "皇冠"},   {"xb_game", ToolbarIcon::Gamepad, "游戏"},
        {"xb_help", ToolbarIcon::Help, "帮助"},    {"xb_jx", ToolbarIcon::Star, "精选"},
        {"xb_pagehome", ToolbarIcon::Home, "首页"}, {"xb_exit", ToolbarIcon::Exit, "退出"},
    };
    for (const auto &b : toolbar) {
        // The captions are Chinese text and need UTF-8 decoding; the base names are plain ASCII,
        // so Latin-1 is enough for them.
        const QString caption = QString::fromUtf8(b.caption);
        // Capturing by reference is fine because addButtonStates calls the lambda before it
        // returns and does not keep it.
        addButtonStates(out, QString::fromLatin1(b.base),
                        [&](ButtonState s) { return toolbarButton(b.icon, caption, s); });
    }

    const struct { const char *base; int width; const char *caption; } sorters[] = {
        {"xin", 42, "信用"}, {"jia", 46, "价格"}, {"xiao", 42, "销量"}, {"fan", 46, "返现"},
    };
    for (const auto &b : sorters) {
        const QString caption = QString::fromUtf8(b.caption);
        addButtonStates(out, QString::fromLatin1(b.base), [&](ButtonState s) { return sortButton(b.width, caption, s); });
    }

    addButtonStates(out, QStringLiteral("B_sc"), favouritesButton);
    addButtonStates(out, QStringLiteral("b_serch"), searchButton);
    addButtonStates(out, QStringLiteral("b_shop"), backButton);

    addRowButton(out, QStringLiteral("2"), RowButton::Open);
    addRowButton(out, QStringLiteral("3"), RowButton::AddFavourite);
    addRowButton(out, QStringLiteral("4"), RowButton::RemoveFavourite);

    out << still(QStringLiteral("treedown.bmp"), PictureKind::Bmp, selectedRowBackground());
    out << still(QStringLiteral("t_top.bmp"), PictureKind::Bmp, sortBarBackground());
    out << still(QStringLiteral("img_clienttop.bmp"), PictureKind::Bmp, toolbarBackground());
    out << still(QStringLiteral("shopclass.jpg"), PictureKind::Jpeg, categoryHeader());
    out << still(QStringLiteral("loadimg.jpg"), PictureKind::Jpeg, picturePlaceholder());
    out << still(QStringLiteral("class_1.png"), PictureKind::Png, categoryMarker());

    GifOptions animation;
    animation.loop = true;
    out << SkinPicture{QStringLiteral("load.gif"), PictureKind::Gif, loadingFrames(), animation};

    GifOptions icon;
    icon.transparent = true;
    // Levels 2 to 4 share their stem with the row buttons, so only the extension keeps 2.gif apart
    // from 2.bmp.
    for (int level = 1; level <= 20; ++level)
        out << SkinPicture{QStringLiteral("%1.gif").arg(level), PictureKind::Gif, {GifFrame{creditIcon(level), 0}}, icon};
    return out;
}

// Stops at the first picture that fails, leaving the earlier files in place and the path and
// reason in error.
bool writeSkin(const QString &dir, const QList<SkinPicture> &pictures, QString *error)
{
    const QDir folder(dir);
    for (const SkinPicture &picture : pictures) {
        const QString path = folder.filePath(picture.fileName);
        // GIF entries go to writeGif with all their frames and options; the other kinds go through
        // QImageWriter in writeStill.
        if (picture.kind == PictureKind::Gif) {
            QString gifError;
            if (!writeGif(path, picture.frames, picture.gif, &gifError)) {
                *error = QStringLiteral("cannot write %1: %2").arg(path, gifError);
                return false;
            }
        } else if (!writeStill(path, picture, error)) {
            return false;
        }
    }
    return true;
}

// Works in two passes: the first reads the files and gives each frame a position, the second
// paints. The sheet's height is known only once the last row has been placed.
QImage contactSheet(const QString &dir, const QList<SkinPicture> &pictures)
{
    constexpr int margin = 14, labelHeight = 16, sheetWidth = 1880;
    // The sheet shows the files as written (GIFs after palette reduction),
    // small pictures enlarged with plain pixel repetition.
    struct Tile { QImage image; QString label; QPoint at; int scale; };
    QList<Tile> tiles;
    // x and y are the top left corner of the next tile, and rowHeight is the tallest tile so far
    // in the current row.
    int x = margin, y = margin, rowHeight = 0;
    for (const SkinPicture &picture : pictures) {
        QImageReader reader(QDir(dir).filePath(picture.fileName));
        // imageCount() can be zero or negative for a file that cannot be read; at least one pass
        // makes sure such a file still gets its marker tile.
        const int frames = std::max(1, reader.imageCount());
        for (int f = 0; f < frames; ++f) {
            QImage image = reader.read();
            if (image.isNull()) { // unreadable: a magenta square stands out on the sheet
                image = QImage(8, 8, QImage::Format_RGB32);
                image.fill(Qt::magenta);
            }
            // A picture 42 pixels wide is shown at 168, one of 100 at 200, and one wider than 210
            // at its own size.
            const int scale = image.width() <= 80 ? 4 : image.width() <= 210 ? 2 : 1;
            // The minimum of 90 leaves room for a label: a 16 pixel picture scales to 64 but still
            // takes up 90.
            const int w = std::max(image.width() * scale, 90), h = image.height() * scale + labelHeight;
            // Starts a new row when the tile would cross the right margin. The x > margin test
            // keeps a picture wider than the sheet in the row it opens, instead of leaving an
            // empty row above it.
            if (x + w > sheetWidth - margin && x > margin) {
                x = margin;
                y += rowHeight + margin;
                rowHeight = 0;
            }
            const QString label = frames > 1 ? QStringLiteral("%1 #%2").arg(picture.fileName).arg(f + 1)
                                             : picture.fileName;
            tiles << Tile{image, label, QPoint(x, y), scale};
            x += w + margin;
            rowHeight = std::max(rowHeight, h);
        }
    }
    // y is still the top of the last row, so that row's height is added here. An empty list gives
    // a blank strip 28 pixels high.
    QImage sheet(sheetWidth, y + rowHeight + margin, QImage::Format_RGB32);
    sheet.fill(QColor(226, 226, 226));
    QPainter p(&sheet);
    p.setFont(captionFont(11));
    for (const Tile &tile : tiles) {
        p.setPen(QColor(60, 60, 60));
        p.drawText(QRect(tile.at.x(), tile.at.y(), 400, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, tile.label);
        // The picture sits below its label, hence the labelHeight offset that h already includes.
        const QRect target(tile.at.x(), tile.at.y() + labelHeight, tile.image.width() * tile.scale,
                           tile.image.height() * tile.scale);
        // A checker board shows transparent areas.
        for (int cy = target.top(); cy < target.bottom(); cy += 8)
            for (int cx = target.left(); cx < target.right(); cx += 8)
                p.fillRect(QRect(cx, cy, 8, 8).intersected(target),
                           ((cx - target.left()) / 8 + (cy - target.top()) / 8) % 2 ? QColor(255, 255, 255)
                                                                                   : QColor(204, 204, 204));
        // p has no smoothing hint, so scaling repeats whole pixels; calling prepare() on it would
        // blur the enlarged pictures.
        p.drawImage(target, tile.image);
    }
    return sheet;
}

} // namespace skingen

} // namespace mirelo
