// A picture opens exactly as its file holds it, or is refused: every valid layout as Qt's
// reader gives it, damaged and changing files refused, files of any size, metafiles on
// their frames, 16-bit colours to full white. The fixtures are made here.
#include "image/MultImage.h"
#include "image/PictureDecoding.h"
#include "image/PictureHeaders.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace druvik;

namespace {

QByteArray Le16(uint32_t v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
QByteArray Be32(uint32_t v) { return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF) + char(v & 0xFF); }

QByteArray Encoded(const QImage& image, const char* format, int quality = -1, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// Smooth shades with some detail, every channel different.
QImage Shades(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * 7 + y * 13) & 0xFF));
    return image;
}

// What Qt's reader gives for the bytes in this process, as the program shows a picture:
// opaque, transparent parts drawn on white.
QImage QtReading(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

// A little-endian TIFF of one picture, uncompressed, in strips of RowsPerStrip rows or in
// tiles: Blocks are the strips or tiles in order; Extra more entries (tag, type, values).
struct TiffEntry {
    uint16_t Tag, Type;
    std::vector<uint32_t> Values;
};

QByteArray Tiff(uint32_t w, uint32_t h, uint16_t photometric, uint16_t samples, uint16_t bits,
                const std::vector<QByteArray>& blocks, uint32_t rowsPerStrip, uint32_t tileW = 0, uint32_t tileH = 0,
                std::vector<TiffEntry> extra = {})
{
    constexpr uint16_t Short = 3, Long = 4;
    QByteArray data;
    std::vector<uint32_t> offsets, counts;
    for (const QByteArray& b : blocks) {
        offsets.push_back(uint32_t(8 + data.size()));
        counts.push_back(uint32_t(b.size()));
        data += b;
        if (data.size() % 2)
            data += '\0';
    }
    std::vector<TiffEntry> entries = {
        {256, Long, {w}},
        {257, Long, {h}},
        {258, Short, std::vector<uint32_t>(samples, bits)},
        {259, Short, {1}},
        {262, Short, {photometric}},
        {277, Short, {samples}},
        {284, Short, {1}},
    };
    if (tileW == 0) {
        entries.push_back({273, Long, offsets});
        entries.push_back({278, Long, {rowsPerStrip}});
        entries.push_back({279, Long, counts});
    } else {
        entries.push_back({322, Long, {tileW}});
        entries.push_back({323, Long, {tileH}});
        entries.push_back({324, Long, offsets});
        entries.push_back({325, Long, counts});
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.Tag < b.Tag; });
    // The values that do not fit in an entry follow the pixels, then the directory.
    QByteArray values, directory = Le16(uint32_t(entries.size()));
    const uint32_t valuesAt = uint32_t(8 + data.size());
    std::vector<QByteArray> inline_(entries.size());
    for (const TiffEntry& e : entries) {
        QByteArray v;
        for (uint32_t x : e.Values)
            v += e.Type == Short ? Le16(x) : Le32(x);
        directory += Le16(e.Tag) + Le16(e.Type) + Le32(uint32_t(e.Values.size()));
        if (v.size() <= 4) {
            directory += v + QByteArray(4 - v.size(), '\0');
        } else {
            directory += Le32(valuesAt + uint32_t(values.size()));
            values += v;
        }
    }
    directory += Le32(0);
    const uint32_t directoryAt = valuesAt + uint32_t(values.size());
    return QByteArray("II*\0", 4) + Le32(directoryAt) + data + values + directory;
}

// The rows of Picture as 8-bit RGB samples, from row First, Count rows.
QByteArray RgbRows(const QImage& picture, int first, int count, int x0 = 0, int w = -1)
{
    if (w < 0)
        w = picture.width();
    QByteArray b;
    for (int y = first; y < first + count; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const QRgb c = x < picture.width() && y < picture.height() ? picture.pixel(x, y) : 0;
            b += char(qRed(c));
            b += char(qGreen(c));
            b += char(qBlue(c));
        }
    return b;
}

// A 16-bit BMP (BITFIELDS with the masks given, or plain 555 when Masks is empty) of one
// row of Values.
QByteArray Bmp16(const std::vector<uint16_t>& values, std::vector<uint32_t> masks)
{
    const uint32_t w = uint32_t(values.size());
    const uint32_t row = (w * 16 + 31) / 32 * 4;
    const uint32_t offBits = 14 + 40 + uint32_t(masks.size()) * 4;
    QByteArray b("BM");
    b += Le32(offBits + row) + Le32(0) + Le32(offBits);
    b += Le32(40) + Le32(w) + Le32(1) + Le16(1) + Le16(16) + Le32(masks.empty() ? 0 : 3) + Le32(row) + Le32(2835) +
         Le32(2835) + Le32(0) + Le32(0);
    for (uint32_t m : masks)
        b += Le32(m);
    QByteArray pixels;
    for (uint16_t v : values)
        pixels += Le16(v);
    pixels += QByteArray(int(row) - pixels.size(), '\0');
    return b + pixels;
}

// A PNG whose header claims Width x Height of 16-bit RGBA, with one chunk of data.
QByteArray PngHeader(uint32_t width, uint32_t height)
{
    auto chunk = [](const QByteArray& type, const QByteArray& data) {
        return Be32(uint32_t(data.size())) + type + data + Be32(test::PngCrc(type + data));
    };
    const QByteArray ihdr = Be32(width) + Be32(height) + char(16) + char(6) + char(0) + char(0) + char(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(64, '\0')) +
           chunk("IEND", {});
}

class PictureFidelity : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::DialogsScope scope;
    TMultImage multImage;

    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        test::PutFile(path, bytes);
        return path;
    }
    // Opens the file through the program; on failure an empty picture and the message.
    QImage Open(const QString& path, QString* message = nullptr)
    {
        scope.dialogs.messages.clear();
        QImage picture;
        if (!multImage.LoadPicture(path, picture)) {
            if (message != nullptr && !scope.dialogs.messages.isEmpty())
                *message = scope.dialogs.messages.last();
            return {};
        }
        return picture;
    }
    void ExpectRefused(const QString& path, const QString& reason)
    {
        SCOPED_TRACE(path.toStdString());
        QString message;
        EXPECT_TRUE(Open(path, &message).isNull());
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("Unable to"))) << message.toStdString();
    }
};

} // namespace

TEST_F(PictureFidelity, EveryValidLayoutOpensAsQtsReaderGivesIt)
{
    const QImage shades = Shades(61, 37);
    QImage grey16(61, 37, QImage::Format_Grayscale16);
    QImage rgb64(61, 37, QImage::Format_RGBX64);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x) {
            reinterpret_cast<quint16*>(grey16.scanLine(y))[x] = quint16(x * 1031 + y * 877);
            quint16* p = reinterpret_cast<quint16*>(rgb64.scanLine(y)) + 4 * x;
            p[0] = quint16(x * 1069);
            p[1] = quint16(y * 1777 + 129);
            p[2] = quint16((x * y * 37) ^ 0x5A5A);
            p[3] = 0xFFFF;
        }
    QImage palette = shades.convertToFormat(QImage::Format_Indexed8);
    QImage alpha(61, 37, QImage::Format_ARGB32);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            alpha.setPixel(x, y, qRgba(200, x * 4, y * 6, (x * 17) & 0xFF));
    const QImage grey = shades.convertToFormat(QImage::Format_Grayscale8);
    // 40 x 24 in tiles of 16 x 16, the last ones cut by the picture's edges.
    const QImage tiled = Shades(40, 24);
    std::vector<QByteArray> tiles;
    for (int ty = 0; ty < 24; ty += 16)
        for (int tx = 0; tx < 40; tx += 16)
            tiles.push_back(RgbRows(tiled, ty, 16, tx, 16));
    QByteArray minIsWhite;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            minIsWhite += char(qGray(shades.pixel(x, y)));
    // A 24-bit BMP stored top-down, 13 pixels wide (rows padded to 40 bytes).
    QByteArray topDown("BM");
    topDown += Le32(54 + 40 * 5) + Le32(0) + Le32(54) + Le32(40) + Le32(13) + Le32(uint32_t(-5)) + Le16(1) + Le16(24) +
               Le32(0) + Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    for (int y = 0; y < 5; ++y) {
        QByteArray row;
        for (int x = 0; x < 13; ++x)
            row += char(x * 19) + QByteArray(1, char(y * 50)) + char(255 - x * 7);
        topDown += row + QByteArray(40 - row.size(), '\0');
    }
    QByteArray bmp32("BM");
    bmp32 += Le32(54 + 4 * 3 * 2) + Le32(0) + Le32(54) + Le32(40) + Le32(3) + Le32(2) + Le16(1) + Le16(32) + Le32(0) +
             Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    for (int i = 0; i < 6; ++i)
        bmp32 += char(i * 40) + QByteArray(1, char(200 - i * 30)) + char(i * 11) + char(i * 50);

    struct Case {
        const char* name;
        QByteArray bytes;
        QImage exact = {}; // the picture itself, where Qt's reader cannot read the file
    };
    const Case cases[] = {
        {"grey8.tif", Encoded(grey, "tiff")},
        {"grey8-lzw.tif", Encoded(grey, "tiff", -1, 1)},
        {"grey16-lzw.tif", Encoded(grey16, "tiff", -1, 1)},
        {"palette-lzw.tif", Encoded(palette, "tiff", -1, 1)},
        {"rgb16.tif", Encoded(rgb64, "tiff")},
        {"rgb32.tif", Encoded(shades, "tiff", -1, 1)},
        {"alpha.tif", Encoded(alpha, "tiff")},
        {"rgb8-strips.tif", Tiff(61, 37, 2, 3, 8, {RgbRows(shades, 0, 16), RgbRows(shades, 16, 16), RgbRows(shades, 32, 5)}, 16)},
        // (Qt's reader refuses tiled RGB: "Invalid tile byte count".)
        {"rgb8-tiles.tif", Tiff(40, 24, 2, 3, 8, tiles, 0, 16, 16), tiled},
        {"miniswhite.tif", Tiff(61, 37, 0, 1, 8, {minIsWhite}, 37)},
        // A private tag of a microscope's software: libtiff warns of an unknown field.
        {"private-tag.tif", Tiff(61, 37, 2, 3, 8, {RgbRows(shades, 0, 37)}, 37, 0, 0, {{50838, 4, {7, 9}}})},
        {"rgb24.bmp", Encoded(shades, "bmp")},
        {"palette.bmp", Encoded(palette, "bmp")},
        {"top-down.bmp", topDown},
        {"rgb32.bmp", bmp32},
        {"rgb.png", Encoded(shades, "png")},
        {"alpha.png", Encoded(alpha, "png")},
        {"grey.png", Encoded(grey, "png")},
        {"grey16.png", Encoded(grey16, "png")},
        {"palette.png", Encoded(palette, "png")},
        {"colour.jpg", Encoded(shades, "jpeg", 90)},
        {"grey.jpg", Encoded(grey, "jpeg", 90)},
        {"alpha.ico", Encoded(alpha.copy(0, 0, 32, 32), "ico")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind by content: the extension that the program reads it under.
        QString name = QString::fromLatin1(c.name);
        name.replace(QStringLiteral(".tif"), QStringLiteral(".TIF"));
        const QImage opened = Open(Put(name, c.bytes));
        const QImage expected = c.exact.isNull() ? QtReading(c.bytes) : c.exact;
        ASSERT_FALSE(opened.isNull()) << scope.dialogs.messages.join(' ').toStdString();
        EXPECT_EQ(opened.format(), QImage::Format_RGB32);
        EXPECT_EQ(opened.size(), expected.size());
        EXPECT_TRUE(opened == expected);
    }
    // The program's own GIF writer.
    ASSERT_TRUE(multImage.SavePicture(dir.filePath("shades.gif"), shades));
    EXPECT_TRUE(Open(dir.filePath("shades.gif")) == QtReading(test::FileBytes(dir.filePath("shades.gif"))));
}

TEST_F(PictureFidelity, PicturesThatLostDataOnTheWayAreRefused)
{
    const QImage image = Shades(400, 300);
    // A JPEG whose coded data was cut and closed with the end marker.
    const QByteArray jpeg = Encoded(image, "jpeg", 90);
    const QByteArray cutJpeg = jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9", 2);
    ExpectRefused(Put("cut-closed.jpg", cutJpeg), QStringLiteral("данные рисунка повреждены или неполны: Corrupt JPEG data"));
    // Garbage in the coded data.
    QByteArray garbage = jpeg;
    for (int i = jpeg.size() / 2; i < jpeg.size() / 2 + 200; ++i)
        garbage[i] = char((i * 37) & 0x7F);
    ExpectRefused(Put("garbage.jpg", garbage), QStringLiteral("данные рисунка повреждены или неполны"));

    // A GIF whose picture data stops after three sub-blocks, properly closed.
    const QImage noisy = [] {
        QImage n(200, 200, QImage::Format_RGB32);
        uint32_t seed = 7;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                seed = seed * 1664525u + 1013904223u;
                n.setPixel(x, y, (seed >> 24) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        return n;
    }();
    ASSERT_TRUE(multImage.SavePicture(dir.filePath("whole.gif"), noisy));
    const QByteArray gif = test::FileBytes(dir.filePath("whole.gif"));
    // The first frame's descriptor, its table, its code size, then three sub-blocks kept.
    qsizetype at = 13 + ((uint8_t(gif[10]) & 0x80) ? 3 * (2 << (uint8_t(gif[10]) & 7)) : 0);
    while (uint8_t(gif[at]) == 0x21) { // extensions
        at += 2;
        while (gif[at] != 0)
            at += 1 + uint8_t(gif[at]);
        ++at;
    }
    ASSERT_EQ(uint8_t(gif[at]), 0x2C);
    const int frameFlags = uint8_t(gif[at + 9]);
    at += 10 + ((frameFlags & 0x80) ? 3 * (2 << (frameFlags & 7)) : 0) + 1;
    for (int i = 0; i < 3; ++i)
        at += 1 + uint8_t(gif[at]);
    const QByteArray shortGif = gif.left(at) + QByteArray("\0\x3B", 2);
    ExpectRefused(Put("short.gif", shortGif), QStringLiteral("в кадре GIF 200 × 200 слишком мало данных"));
    EXPECT_FALSE(Open(dir.filePath("whole.gif")).isNull());

    // A TIFF whose three samples a pixel are said to be grey, no extra samples named:
    // libtiff warns and guesses.
    const QImage small = Shades(64, 64);
    const QByteArray badCount = Tiff(64, 64, 1, 3, 8, {RgbRows(small, 0, 64)}, 64);
    ExpectRefused(Put("bad-count.TIF", badCount), QStringLiteral("SamplesPerPixel"));
    // Reader failures are told in Russian.
    QByteArray broken = Encoded(small, "png");
    broken[25] = char(7); // colour type 7 does not exist
    broken.replace(29, 4, Be32(test::PngCrc(broken.mid(12, 17))));
    ExpectRefused(Put("broken.png", broken), QStringLiteral("данные рисунка повреждены"));
}

TEST_F(PictureFidelity, AFileOfMoreThanTwoGigabytesOpensItsFirstPicture)
{
    // A valid TIFF, then a hole up to 2 GiB and one byte.
    const QImage small = Shades(64, 48);
    const QString path = Put("padded.TIF", Tiff(64, 48, 2, 3, 8, {RgbRows(small, 0, 48)}, 48));
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t(2) << 30) + 1), 0);
    close(fd);
    const QImage opened = Open(path);
    ASSERT_FALSE(opened.isNull()) << scope.dialogs.messages.join(' ').toStdString();
    EXPECT_TRUE(opened == small);
}

TEST_F(PictureFidelity, AFileThatChangesAfterItsCheckIsRefused)
{
    const QByteArray bmp = Encoded(Shades(300, 200), "bmp");
    const QString path = Put("changing.bmp", bmp);
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    const CheckedFileState checked{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                                   int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    ASSERT_TRUE(CheckPictureFile(fd, st.st_size).Error.isEmpty());
    QImage picture;
    QString reason;
    // Unchanged: it opens.
    EXPECT_TRUE(DecodePictureFile(fd, DecodeWay::Qt, "bmp", st.st_size, checked, picture, reason)) << reason.toStdString();
    // Cut after the check, and cut and grown back to its size.
    ASSERT_EQ(ftruncate(fd, st.st_size / 2), 0);
    EXPECT_FALSE(DecodePictureFile(fd, DecodeWay::Qt, "bmp", st.st_size, checked, picture, reason));
    EXPECT_EQ(reason, QStringLiteral("файл изменился после проверки"));
    ASSERT_EQ(ftruncate(fd, st.st_size), 0);
    EXPECT_FALSE(DecodePictureFile(fd, DecodeWay::Qt, "bmp", st.st_size, checked, picture, reason));
    EXPECT_EQ(reason, QStringLiteral("файл изменился после проверки"));
    close(fd);

    // Written to while the helper draws it (a metafile that takes seconds).
    const QString slow = Put("slow.emf", test::FileBytes(test::DataPath("metafile/far-vertex.emf")));
    const int slowFd = open(QFile::encodeName(slow).constData(), O_RDWR);
    ASSERT_GE(slowFd, 0);
    ASSERT_EQ(fstat(slowFd, &st), 0);
    const CheckedFileState slowChecked{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                                       int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const char byte = 0;
        EXPECT_EQ(pwrite(slowFd, &byte, 1, st.st_size), 1); // one byte more at its end
    });
    EXPECT_FALSE(DecodePictureFile(slowFd, DecodeWay::Metafile, "", st.st_size, slowChecked, picture, reason));
    writer.join();
    // (On a slow start the helper finds it changed before it begins.)
    EXPECT_TRUE(reason == QStringLiteral("файл изменился во время чтения") ||
                reason == QStringLiteral("файл изменился после проверки"))
        << reason.toStdString();
    close(slowFd);
}

TEST_F(PictureFidelity, AMetafileIsDrawnToItsFrameNotToWhatItDraws)
{
    struct Case {
        const char* file;
        std::vector<QPoint> red, white;
    };
    const std::vector<QPoint> inside = {{10, 10}, {49, 10}, {10, 39}, {49, 39}, {30, 25}};
    const std::vector<QPoint> around = {{9, 20}, {50, 20}, {30, 9}, {30, 40}, {70, 30}, {2, 2}};
    // (The enhanced metafile's library smooths the rectangle's edges over half a pixel.)
    const std::vector<QPoint> aroundSmoothed = {{8, 20}, {51, 20}, {30, 8}, {30, 41}, {70, 30}, {2, 2}};
    const Case cases[] = {
        {"frame.wmf", inside, around},
        // A second rectangle in the far corner moves nothing.
        {"frame-corner.wmf", inside, around},
        // Bounds 0..99 x 0..59: pixels 0 to 99 and 0 to 59.
        {"frame.emf", inside, aroundSmoothed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage picture = Open(test::DataPath(QStringLiteral("metafile/") + QLatin1String(c.file)));
        ASSERT_EQ(picture.size(), QSize(100, 60)) << scope.dialogs.messages.join(' ').toStdString();
        for (const QPoint& p : c.red)
            EXPECT_EQ(picture.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
        for (const QPoint& p : c.white)
            EXPECT_EQ(picture.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(Open(test::DataPath("metafile/frame-corner.wmf")).pixel(95, 55), qRgb(255, 0, 0));
    // The frame of the shapes holds pixels 0..63 and 0..47.
    EXPECT_EQ(Open(test::DataPath("metafile/shapes.emf")).size(), QSize(64, 48));
    EXPECT_EQ(Open(test::DataPath("metafile/shapes.wmf")).size(), QSize(64, 48));
}

TEST_F(PictureFidelity, SixteenBitColoursWidenToFullWhite)
{
    // (value, expected colour) for five bits a colour, then five-six-five.
    const std::vector<uint16_t> v555 = {0x7FFF, 0x0000, 0x7C00, 0x03E0, 0x001F, 0x4210, 0x0421};
    const std::vector<QRgb> e555 = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0),
                                    qRgb(0, 0, 255), qRgb(132, 132, 132), qRgb(8, 8, 8)};
    const std::vector<uint16_t> v565 = {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F, 0x8410, 0x0020};
    const std::vector<QRgb> e565 = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0),
                                    qRgb(0, 0, 255), qRgb(132, 130, 132), qRgb(0, 4, 0)};
    struct Case {
        const char* name;
        QByteArray bytes;
        const std::vector<QRgb>& expected;
    };
    const Case cases[] = {
        {"555.bmp", Bmp16(v555, {}), e555},
        {"555-fields.bmp", Bmp16(v555, {0x7C00, 0x03E0, 0x001F}), e555},
        {"565.bmp", Bmp16(v565, {0xF800, 0x07E0, 0x001F}), e565},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = Open(Put(c.name, c.bytes));
        ASSERT_EQ(picture.size(), QSize(int(c.expected.size()), 1));
        for (int x = 0; x < picture.width(); ++x)
            EXPECT_EQ(picture.pixel(x, 0), c.expected[size_t(x)]) << x;
    }
}

TEST_F(PictureFidelity, HeadersClaimingSizesBeyondSixtyFourBitsAreRefused)
{
    // 2e9 x 2e9 pixels of 32 bits: 1.6e19 bytes, more than a 64-bit size holds.
    QByteArray bmp("BM");
    bmp += Le32(54) + Le32(0) + Le32(54) + Le32(40) + Le32(2000000000) + Le32(2000000000) + Le16(1) + Le16(32) +
           Le32(0) + Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    const QString reason = QStringLiteral("заголовок файла заявляет рисунок 2000000000 × 2000000000, которого не может вместить ни один файл");
    EXPECT_EQ(CheckPictureBytes(reinterpret_cast<const uint8_t*>(bmp.constData()), bmp.size()).Error, reason);
    const QByteArray png = PngHeader(2000000000, 2000000000);
    EXPECT_EQ(CheckPictureBytes(reinterpret_cast<const uint8_t*>(png.constData()), png.size()).Error, reason);
    ExpectRefused(Put("huge.bmp", bmp), reason);
}
