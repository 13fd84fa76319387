/*
 * Turns a list of equally sized images into one GIF file with a single global palette. The frames
 * are first converted to one pixel format, then all of them are counted together to choose the
 * palette, and only then is each pixel mapped to its nearest entry and passed to giflib line by
 * line. The encoder writes to a byte array in memory, which is saved to disk after the encoder has
 * been closed without error. The order of the giflib calls follows the file layout: version,
 * screen and global colours, optional loop block, then control block, descriptor and lines for
 * each frame.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <QByteArray>
#include <QSaveFile>
#include <QHash>
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <vector>

namespace mirelo {

namespace skingen {
namespace {

// Opaque colours take the indices from 0 in order of popularity, and the transparent index, if
// there is one, comes right after the last of them. Slots between that and size are unused.
struct Palette
{
    std::vector<QRgb> colours; // opaque colours
    // -1 means that no index is transparent.
    int transparentIndex = -1;
    int size = 2;              // power of two, what the colour map declares
};

// Keeps the top five bits of each channel as a 15-bit key. For (255, 128, 0) this is 31 * 1024 +
// 16 * 32 + 0 = 32256.
int binOf(QRgb c)
{
    return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
}

bool isTransparent(QRgb c, const GifOptions &options)
{
    // With the threshold at 110, alpha 109 is transparent and 110 is solid. If the option is off,
    // no pixel counts as transparent and alpha is ignored.
    return options.transparent && qAlpha(c) < options.alphaThreshold;
}

// Opaque version of a pixel: semi-transparent edges keep their colour.
QRgb opaque(QRgb c)
{
    return qRgb(qRed(c), qGreen(c), qBlue(c));
}

Palette buildPalette(const QList<QImage> &images, const GifOptions &options)
{
    // Per bin: count and colour sums, for an average colour per bin.
    struct Bin
    {
        // 64-bit sums, since the counts run over all pixels of all frames.
        qint64 count = 0, r = 0, g = 0, b = 0;
    };
    // Ordered by key, which together with the stable sort below settles ties by bin number. A hash
    // map here would lose that.
    std::map<int, Bin> bins;
    for (const QImage &image : images) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (isTransparent(line[x], options))
                    continue;
                const QRgb c = opaque(line[x]);
                Bin &bin = bins[binOf(c)];
                ++bin.count;
                bin.r += qRed(c);
                bin.g += qGreen(c);
                bin.b += qBlue(c);
            }
        }
    }
    std::vector<std::pair<int, Bin>> ranked(bins.begin(), bins.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.second.count > b.second.count; });
    // One of the 256 indices is held back for transparency. Colours of bins cut off below are
    // later drawn with the nearest colour that is left.
    const int room = options.transparent ? 255 : 256;
    if (int(ranked.size()) > room)
        ranked.resize(room);
    Palette palette;
    // The count is never 0, because a bin comes into being only when a pixel is added to it. Reds
    // of 200, 201 and 201 average to 200, as the division drops the fraction.
    for (const auto &[key, bin] : ranked)
        palette.colours.push_back(qRgb(int(bin.r / bin.count), int(bin.g / bin.count), int(bin.b / bin.count)));
    // Images with no opaque pixel give no bins. One black entry keeps the palette from being
    // empty.
    if (palette.colours.empty())
        palette.colours.push_back(qRgb(0, 0, 0));
    if (options.transparent) {
        palette.transparentIndex = int(palette.colours.size());
    }
    const int used = int(palette.colours.size()) + (options.transparent ? 1 : 0);
    // Colour maps must have a power-of-two size. Twelve colours and a transparent index make 13
    // used entries and a size of 16; the limit above keeps the size at 256 or less.
    while (palette.size < used)
        palette.size *= 2;
    return palette;
}

// Finds the nearest palette entry for a colour and remembers it, so the search over the palette
// runs once per distinct colour. It holds a reference, so the palette must outlive it and stay
// unchanged.
class Mapper
{
public:
    explicit Mapper(const Palette &palette) : m_palette(palette) {}

    GifByteType indexOf(QRgb c)
    {
        const auto found = m_cache.constFind(c);
        if (found != m_cache.constEnd())
            return found.value();
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < int(m_palette.colours.size()); ++i) {
            const QRgb p = m_palette.colours[size_t(i)];
            const int dr = qRed(p) - qRed(c), dg = qGreen(p) - qGreen(c), db = qBlue(p) - qBlue(c);
            // Squared distance with green weighted most and blue least. The largest value, 9 * 255
            // * 255 = 585225, fits easily in an int.
            const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            // Strictly less, so of two equally near entries the earlier and more popular one wins.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        m_cache.insert(c, GifByteType(best));
        return GifByteType(best);
    }

private:
    const Palette &m_palette;
    QHash<QRgb, GifByteType> m_cache;
};

QString gifError(int code)
{
    const char *text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(code);
}

// giflib hands the encoded bytes here; they are collected in memory and
// written at once (QSaveFile).
int appendBytes(GifFileType *gif, const GifByteType *bytes, int length)
{
    // UserData is the byte array given to EGifOpen. Returning the full length tells giflib that
    // the write succeeded.
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

// Closes the encoder on the early returns of writeGif. Its result is dropped because an earlier
// error is already being reported.
struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};

} // namespace

bool writeGif(const QString &path, const QList<GifFrame> &frames, const GifOptions &options, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (frames.isEmpty())
        return fail(QStringLiteral("no frames"));
    const QSize size = frames.first().image.size();
    QList<QImage> images;
    for (const GifFrame &frame : frames) {
        if (frame.image.size() != size)
            return fail(QStringLiteral("frames differ in size"));
        // ARGB32 is not premultiplied, so the scan lines can be read as QRgb with the true colours
        // of half-transparent pixels.
        images << frame.image.convertToFormat(QImage::Format_ARGB32);
    }
    const Palette palette = buildPalette(images, options);

    std::vector<GifColorType> colours(size_t(palette.size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.colours.size(); ++i)
        colours[i] = GifColorType{GifByteType(qRed(palette.colours[i])), GifByteType(qGreen(palette.colours[i])),
                                  GifByteType(qBlue(palette.colours[i]))};
    if (palette.transparentIndex >= 0)
        colours[size_t(palette.transparentIndex)] = GifColorType{255, 255, 255};

    int code = 0;
    // Must be declared before gif: on an early return the closer may still write to it, and locals
    // are destroyed in reverse order.
    QByteArray encoded;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&encoded, appendBytes, &code));
    if (!gif)
        return fail(QStringLiteral("cannot start GIF encoder: %1").arg(gifError(code)));
    // Selects the 89a format, which the extension blocks below need, and has to come before the
    // screen descriptor is written.
    EGifSetGifVersion(gif.get(), true);

    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(GifMakeMapObject(palette.size, colours.data()),
                                                                      GifFreeMapObject);
    if (!map)
        return fail(QStringLiteral("cannot make colour map"));
    const int background = palette.transparentIndex >= 0 ? palette.transparentIndex : 0;
    if (EGifPutScreenDesc(gif.get(), size.width(), size.height(), 8, background, map.get()) == GIF_ERROR)
        return fail(gifError(gif->Error));

    // A single frame gets no loop block, even if loop is set.
    if (options.loop && frames.size() > 1) {
        static const char application[] = "NETSCAPE2.0";
        const GifByteType loop[3] = {1, 0, 0}; // sub-block 1, loop count 0 = forever
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
            || EGifPutExtensionBlock(gif.get(), 11, application) == GIF_ERROR
            || EGifPutExtensionBlock(gif.get(), 3, loop) == GIF_ERROR
            || EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            return fail(gifError(gif->Error));
    }

    Mapper mapper(palette);
    std::vector<GifByteType> line(size_t(size.width()));
    for (int f = 0; f < images.size(); ++f) {
        GraphicsControlBlock control{};
        // Each frame is complete, so the previous one is cleared away first.
        control.DisposalMode = options.transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = frames[f].delayCs;
        control.TransparentColor = palette.transparentIndex >= 0 ? palette.transparentIndex : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
            return fail(gifError(gif->Error));
        // Covers the whole screen without interlacing. The null map makes the frame use the global
        // palette, which is why all frames had to be counted together.
        if (EGifPutImageDesc(gif.get(), 0, 0, size.width(), size.height(), false, nullptr) == GIF_ERROR)
            return fail(gifError(gif->Error));
        const QImage &image = images[f];
        for (int y = 0; y < size.height(); ++y) {
            const QRgb *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[size_t(x)] = isTransparent(pixels[x], options) ? GifByteType(palette.transparentIndex)
                                                                     : mapper.indexOf(opaque(pixels[x]));
            if (EGifPutLine(gif.get(), line.data(), size.width()) == GIF_ERROR)
                return fail(gifError(gif->Error));
        }
    }
    // Closed by hand so that the result can be checked. Release comes first, or the closer would
    // close it a second time; the error comes through code because the close frees the object.
    GifFileType *raw = gif.release();
    if (EGifCloseFile(raw, &code) == GIF_ERROR)
        return fail(QStringLiteral("cannot finish GIF: %1").arg(gifError(code)));
    // Whole or not at all: a build stopped midway leaves no cut picture behind.
    QSaveFile file(path);
    // Stops at the first step that fails. Without a commit QSaveFile drops its temporary file, and
    // a picture already at path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace skingen

} // namespace mirelo
