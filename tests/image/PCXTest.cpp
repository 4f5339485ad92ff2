/*
 * Tests the PCX reader, the writer and their links to Qt's picture formats, streams and clipboard.
 * Files are built byte by byte from Header, Palette and Cat, or read from fixtures whose pixels
 * follow the formulas mirrored below. LoadError turns a thrown PCXError into its message, so error
 * tests compare plain strings. The read tests cover decoding, padding, the order of the checks and
 * truncation; the write tests cover the run-length code, header fields, round trips and the width
 * limit. Every loading test goes through LoadFromBytes, and a failed load must leave the previous
 * bitmap untouched.
 */
#include "image/PCXImage.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace druvik;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 128-byte header: maker 10 at byte 0, the version, encoding 1, bits per pixel, the
// four bounds as little-endian 16-bit words at 4 to 11, planes at 65 and bytes per line at 66;
// every other byte stays 0. Width is xmax - xmin + 1, so Header(8, 1, 5, 0, 3, 0) gives a width of
// -1.
Bytes Header(uint8_t bpp, uint8_t planes, int xmin, int ymin, int xmax, int ymax, int bpl = 0, uint8_t version = 5)
{
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = version;
    h[2] = 1;
    h[3] = bpp;
    // Low byte first; v is cut to 16 bits, so 65535 gives 0xFF 0xFF and 4095 gives 0xFF 0x0F.
    auto put = [&](int at, int v) {
        h[size_t(at)] = uint8_t(v);
        h[size_t(at) + 1] = uint8_t(v >> 8);
    };
    put(4, xmin);
    put(6, ymin);
    put(8, xmax);
    put(10, ymax);
    h[65] = planes;
    put(66, bpl);
    return h;
}

// A 769-byte palette block: the signature, then 256 RGB triples. uint8_t(i * 7) equals i * 7 %
// 256, so entry i has the colour Palette8(i). Any signature other than 12 is meant to make the
// reader refuse the block.
Bytes Palette(uint8_t signature = 12)
{
    Bytes p(769, 0);
    p[0] = signature;
    for (int i = 0; i < 256; ++i) {
        p[size_t(1 + 3 * i)] = uint8_t(i);
        p[size_t(2 + 3 * i)] = uint8_t(255 - i);
        p[size_t(3 + 3 * i)] = uint8_t(i * 7);
    }
    return p;
}

// Joins the parts in the order given.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// If the fixture cannot be opened the failure is recorded and an empty vector comes back, so the
// following load fails instead of the test crashing.
Bytes ReadFixture(const char* name)
{
    QFile f(test::DataPath(QStringLiteral("pcx/") + QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QByteArray b = f.readAll();
    return Bytes(b.begin(), b.end());
}

// Returns the PCXError message, or an empty string when the load succeeds; other exception types
// pass through to the test.
std::string LoadError(const Bytes& file)
{
    TPCXImage image;
    try {
        image.LoadFromBytes(file.data(), file.size());
    } catch (const PCXError& e) {
        return e.what();
    }
    return "";
}

// The formulas of tests/data/pcx/make-fixtures.py.
QRgb Palette8(int i) { return qRgb(i, 255 - i, i * 7 % 256); }
// Palette index of the 8-bit fixtures; for example (1, 2) gives (37 + 22) % 256 = 59.
int Index8(int x, int y) { return (x * 37 + y * 11) % 256; }
// Bit 1 of the mono fixtures is set on every third diagonal, for example at (0,0), (1,2) and
// (2,1).
bool Bit1(int x, int y) { return (x + y) % 3 == 0; }
QRgb Pixel24(int x, int y) { return qRgb((x * 40 + y) % 256, (y * 50 + x) % 256, (x * y * 13) % 256); }

// Plane lines of a PCX coding, decoded by a plain reading of the format.
Bytes DecodeRuns(const uint8_t* p, size_t n)
{
    // A byte above 0xC0 carries a count in its low six bits and is followed by the value to
    // repeat; 0xC3 0x07 gives three 7s. Every other byte, 0xC0 included, stands for itself.
    Bytes out;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] > 0xC0) {
            out.insert(out.end(), p[i] & 0x3F, p[i + 1]);
            ++i;
        } else {
            out.push_back(p[i]);
        }
    }
    return out;
}

// A deterministic random picture for the given seed. Mono and Indexed8 get colour tables, so a
// round trip can compare them as well.
QImage Noise(int w, int h, QImage::Format format, unsigned seed)
{
    std::mt19937 gen(seed);
    QImage img(w, h, format);
    if (format == QImage::Format_Mono)
        img.setColorTable({qRgb(1, 2, 3), qRgb(250, 240, 230)});
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table << qRgb(i, (i * 3) & 0xFF, 255 - i);
        img.setColorTable(table);
    }
    for (int y = 0; y < h; ++y) {
        // bytesPerLine includes Qt's own line padding, so those padding bytes are filled too.
        uint8_t* line = img.scanLine(y);
        // Runs of equal bytes as well as single ones.
        for (qsizetype i = 0; i < img.bytesPerLine(); ++i)
            line[i] = (gen() % 4 == 0 && i > 0) ? line[i - 1] : uint8_t(gen());
    }
    // The alpha byte is forced to 0xFF so the source compares equal to what a 24-bit file reads
    // back, which has no alpha.
    if (format == QImage::Format_RGB32)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<QRgb*>(img.scanLine(y))[x] |= 0xFF000000u;
    return img;
}

} // namespace

// Each fixture comes in a plain and a padded variant, and both must decode to the same pixels.
TEST(PCXRead, FixturesDecodeWithTheirPalettes)
{
    for (const char* name : {"gray8_5x3.pcx", "gray8_5x3_padded.pcx"}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFixture(name);
        TPCXImage image;
        image.LoadFromBytes(file.data(), file.size());
        QImage bmp;
        image.AssignTo(bmp);
        ASSERT_EQ(bmp.format(), QImage::Format_Indexed8);
        ASSERT_EQ(bmp.size(), QSize(5, 3));
        ASSERT_EQ(bmp.colorCount(), 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(bmp.color(i), Palette8(i));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(bmp.pixelIndex(x, y), Index8(x, y));
    }
    for (auto [name, w] : {std::pair{"mono_10x4.pcx", 10}, std::pair{"mono_20x4_padded.pcx", 20}}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFixture(name);
        TPCXImage image;
        image.LoadFromBytes(file.data(), file.size());
        EXPECT_EQ(image.GetWidth(), w);
        EXPECT_EQ(image.PixelFormat(), QImage::Format_Mono);
        const QImage& bmp = image.Bitmap();
        ASSERT_EQ(bmp.size(), QSize(w, 4)); // the header's width, not whole bytes
        EXPECT_EQ(bmp.colorTable(), (QList<QRgb>{qRgb(10, 20, 30), qRgb(200, 210, 220)}));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < bmp.width(); ++x)
                EXPECT_EQ(bmp.pixelIndex(x, y), x < w && Bit1(x, y) ? 1 : 0) << x << "," << y;
    }
    for (const char* name : {"rgb24_7x5.pcx", "rgb24_7x5_padded.pcx"}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFixture(name);
        TPCXImage image;
        image.LoadFromBytes(file.data(), file.size());
        const QImage& bmp = image.Bitmap();
        ASSERT_EQ(bmp.format(), QImage::Format_RGB32);
        ASSERT_EQ(bmp.size(), QSize(7, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(bmp.pixel(x, y), Pixel24(x, y));
        // A 24-bit picture takes its colours from its planes, so no palette block is recorded.
        EXPECT_FALSE(image.File().FHasPalette);
    }
}

TEST(PCXRead, EveryDepthIsAsWideAsItsHeaderSays)
{
    // Lines coded in whole bytes and padded to an even count, every padding bit and byte set,
    // as other programs may leave them; XMin need not be 0. Width = XMax - XMin + 1.
    struct Case {
        uint8_t bpp, planes;
        int xmin, width;
    };
    const Case cases[] = {
        {1, 1, 0, 37}, {1, 1, 3, 37}, {1, 1, 0, 1}, {1, 1, 0, 8}, {1, 1, 0, 9}, {1, 1, 0, 15},
        {8, 1, 0, 37}, {8, 1, 5, 3},  {8, 3, 0, 37}, {8, 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bpp) << "x" << int(c.planes) << " bits, XMin " << c.xmin
                                        << ", width " << c.width);
        const bool mono = c.bpp == 1;
        // Bytes carrying pixels: a mono line of 37 pixels needs 5 bytes; bpl then rounds up to an
        // even count, 6.
        const int used = mono ? (c.width + 7) / 8 : c.width;
        const int bpl = used + used % 2;
        const int height = 2;
        Bytes data;
        for (int y = 0; y < height; ++y)
            for (int p = 0; p < c.planes; ++p)
                for (int i = 0; i < bpl; ++i) {
                    uint8_t b = 0;
                    if (i >= used)
                        b = 0xFF; // padding byte
                    else if (mono && i == used - 1)
                        b = uint8_t(0xFF >> (c.width - 8 * i)); // the bits beyond the width
                    // Every byte is coded as a run of one, so byte values of 0xC0 and above need
                    // no special case.
                    data.push_back(0xC1);
                    data.push_back(b);
                }
        // Three-plane pictures have no palette block; the others get one after the data.
        const Bytes file = c.planes == 3
                               ? Cat({Header(c.bpp, c.planes, c.xmin, 0, c.xmin + c.width - 1, height - 1, bpl), data})
                               : Cat({Header(c.bpp, c.planes, c.xmin, 0, c.xmin + c.width - 1, height - 1, bpl), data,
                                      Palette()});
        TPCXImage image;
        image.LoadFromBytes(file.data(), file.size());
        EXPECT_EQ(image.GetWidth(), c.width);
        QImage bmp;
        image.AssignTo(bmp);
        ASSERT_EQ(bmp.size(), QSize(c.width, height));
        // Nothing of the padding shows: every pixel has the colour of value 0.
        const QRgb zero = c.planes == 3 ? qRgb(0, 0, 0) : bmp.color(0);
        const QImage rgb = bmp.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(rgb.pixel(x, y), zero) << x << "," << y;
    }
}

// Each case breaks one more rule than the checks before it can see, so the cases follow the order
// the reader checks in: identification, version, width, height, the width limit, the format, then
// the palette.
TEST(PCXRead, HeaderAndPaletteErrorsInTheOrderOfTheChecks)
{
    const Bytes pal = Palette();
    const Bytes px = {0x00};
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    };
    // Maker, version and both sizes are all wrong here, yet only the identification error may be
    // reported.
    Bytes badMaker = Cat({Header(8, 1, 5, 5, 0, 0, 0, 3), px, pal});
    badMaker[0] = 11;
    // In "bits times planes modulo 256", 64 × 4 = 256 wraps to 0 in a byte. The last case has 768
    // bytes after the header, one fewer than a palette block.
    const Case cases[] = {
        {"empty file", {}, pcx_errors::Identification},
        {"wrong maker, everything else wrong too", badMaker, pcx_errors::Identification},
        {"version 3", Cat({Header(8, 1, 0, 0, 0, 0, 1, 3), px, pal}), pcx_errors::Version},
        {"negative width", Cat({Header(8, 1, 5, 0, 3, 0), px, pal}), pcx_errors::Width},
        {"width 0", Cat({Header(8, 1, 1, 0, 0, 0), px, pal}), pcx_errors::Width},
        {"negative width before height", Cat({Header(8, 1, 5, 5, 3, 3), px, pal}), pcx_errors::Width},
        {"negative height", Cat({Header(8, 1, 0, 5, 0, 3), px, pal}), pcx_errors::Height},
        {"height 0", Cat({Header(8, 1, 0, 1, 0, 0), px, pal}), pcx_errors::Height},
        {"width 4096", Cat({Header(8, 1, 0, 0, 4095, 0), px, pal}), pcx_errors::TooWide},
        {"width 4096 before the format", Cat({Header(1, 4, 0, 0, 4095, 0), px, pal}), pcx_errors::TooWide},
        {"4 planes of 1 bit", Cat({Header(1, 4, 0, 0, 0, 0), px, pal}), pcx_errors::Format},
        {"bits times planes modulo 256", Cat({Header(64, 4, 0, 0, 0, 0), px}), pcx_errors::Format},
        {"palette signature", Cat({Header(8, 1, 0, 0, 0, 0), px, Palette(13)}), pcx_errors::Palette},
        {"1-bit without palette block", Cat({Header(1, 1, 0, 0, 0, 0), px}), pcx_errors::Palette},
        {"8-bit shorter than a palette block", Cat({Header(8, 1, 0, 0, 0, 0), Bytes(768, 12)}), pcx_errors::Palette},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(c.file), c.error) << c.what;
}

// Each refused load must leave the bitmap that was read first.
TEST(PCXRead, TruncatedOrImpossibleDataIsRefusedAndTheBitmapKept)
{
    const Bytes good = ReadFixture("rgb24_7x5.pcx");
    TPCXImage image;
    image.LoadFromBytes(good.data(), good.size());
    const QImage before = image.Bitmap();

    // In the fifth case 0xFF 0x00 is a single run of 63 zeros against 4095 × 65536 × 3 bytes
    // needed. In the last, the 100 bytes decode to 50 runs of 63 bytes each, far short of 65536
    // mono lines of 512 bytes.
    const Bytes cases[] = {
        Bytes(good.begin(), good.end() - 1),           // the last run's value is missing
        Bytes(good.begin(), good.begin() + 128 + 20),  // lines missing
        Header(8, 3, 0, 0, 0, 0),                      // no data at all
        Cat({Header(8, 3, 0, 0, 0, 0), {0xC5}}),       // a count byte without its value
        Cat({Header(8, 3, 0, 0, 4094, 65535), {0xFF, 0x00}}), // 4095 x 65536 from two bytes
        Cat({Header(1, 1, 0, 0, 4094, 65535), Bytes(100, 0xFF), Palette()}),
    };
    for (const Bytes& file : cases) {
        try {
            image.LoadFromBytes(file.data(), file.size());
            ADD_FAILURE() << "read " << file.size() << " bytes";
        } catch (const PCXError& e) {
            EXPECT_STREQ(e.what(), pcx_errors::Truncated);
        }
        EXPECT_EQ(image.Bitmap(), before);
    }
}

TEST(PCXRead, LiteralC0AndRunsCutAtTheLineEnd)
{
    // Two 8-bit lines of 3 pixels: 0xC0 stands for itself; a run of 5 is cut after 3.
    const Bytes file = Cat({Header(8, 1, 0, 0, 2, 1), {0xC0, 0x01, 0x02, 0xC5, 0x09, 0x04, 0x05, 0x06}, Palette()});
    TPCXImage image;
    image.LoadFromBytes(file.data(), file.size());
    const QImage& bmp = image.Bitmap();
    ASSERT_EQ(bmp.size(), QSize(3, 2));
    EXPECT_EQ(bmp.pixelIndex(0, 0), 0xC0);
    EXPECT_EQ(bmp.pixelIndex(1, 0), 1);
    EXPECT_EQ(bmp.pixelIndex(2, 0), 2);
    // The run of five nines fills the second line after three pixels; its other two are dropped,
    // not carried over.
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(bmp.pixelIndex(x, 1), 9);
    // The rest after the lines is not read.
}

TEST(PCXRead, OnePlaneOf24BitsAndWidth4095)
{
    TPCXImage wide;
    // 4095 is the widest picture the reader accepts.
    wide.Assign(Noise(4095, 2, QImage::Format_RGB32, 1));
    Bytes file = wide.SaveToBytes();
    TPCXImage back;
    back.LoadFromBytes(file.data(), file.size());
    EXPECT_EQ(back.Bitmap(), wide.Bitmap());

    file[3] = 24; // one plane of 24 bits: read as three planes
    file[65] = 1;
    back.LoadFromBytes(file.data(), file.size());
    EXPECT_EQ(back.PixelFormat(), QImage::Format_RGB32);
    EXPECT_EQ(back.Bitmap(), wide.Bitmap());
}

TEST(PCXWrite, RunLengthCodeOfPlaneLines)
{
    struct Case {
        const char* what;
        Bytes line;
        Bytes code;
    };
    Bytes run63(63, 7);
    run63.push_back(8);
    Bytes endC0 = {1, 2, 0xC0};
    // A run holds at most 63 bytes (count byte 0xFF). A single byte of 0xC0 or above must be coded
    // as a run of one, 0xC1 then the value, or it would be read as a count. 127 zeros become 63 +
    // 63 + 1.
    const Case cases[] = {
        {"64 bytes of 5", Bytes(64, 5), {0xFF, 0x05, 0x05}},
        {"64 bytes of 0xC8", Bytes(64, 0xC8), {0xFF, 0xC8, 0xC1, 0xC8}},
        {"63 equal, then another", run63, {0xFF, 0x07, 0x08}},
        {"ends in one 0xC0", endC0, {0x01, 0x02, 0xC1, 0xC0}},
        {"one byte", {0x3F}, {0x3F}},
        {"one byte 0xC0", {0xC0}, {0xC1, 0xC0}},
        {"one byte 0xFF", {0xFF}, {0xC1, 0xFF}},
        {"127 of 0", Bytes(127, 0), {0xFF, 0, 0xFF, 0, 0x00}},
    };
    for (const Case& c : cases) {
        TPCXImage image;
        // Each case uses a fresh image, so FData holds only the code of this one line.
        image.EncodePlaneLine(c.line.data(), int(c.line.size()));
        EXPECT_EQ(image.File().FData, c.code) << c.what;
    }
}

TEST(PCXWrite, HeaderFieldsAndPaletteBlockPlacement)
{
    struct Case {
        QImage::Format format;
        int width;
        int bpp, planes, bytesPerLine, readWidth;
        bool palette;
    };
    // Mono width 10 needs 2 bytes per line; the 8-bit cases write 5 bytes per line, with no
    // padding to an even count.
    const Case cases[] = {
        {QImage::Format_Indexed8, 5, 8, 1, 5, 5, true},
        {QImage::Format_Mono, 10, 1, 1, 2, 10, true},
        {QImage::Format_RGB32, 5, 8, 3, 5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TPCXImage image;
        image.Assign(Noise(c.width, 3, c.format, 2));
        const Bytes file = image.SaveToBytes();
        // Reads the first 128 bytes of the file as the header array.
        const TPCXHeader h = TPCXHeader::FromBytes(*reinterpret_cast<const std::array<uint8_t, 128>*>(file.data()));
        EXPECT_EQ(h.Manufacturer, 10);
        EXPECT_EQ(h.Version, 5);
        EXPECT_EQ(h.Encoding, 1);
        EXPECT_EQ(h.BitsPerPixel, c.bpp);
        EXPECT_EQ(h.NPlanes, c.planes);
        EXPECT_EQ(h.BytesPerLine, c.bytesPerLine);
        EXPECT_EQ(h.XMin, 0);
        EXPECT_EQ(h.XMax, c.width - 1);
        EXPECT_EQ(h.YMax, 2);
        EXPECT_EQ(h.HDpi, 72);
        EXPECT_EQ(h.VDpi, 72);
        EXPECT_EQ(h.PaletteInfo, 1);
        // One coded plane line per plane and row; the pictures are 3 rows high.
        const size_t lines = size_t(c.planes) * 3;
        // When present, the palette block is the last 769 bytes.
        const size_t dataEnd = file.size() - (c.palette ? 769 : 0);
        // The coded lines end where the palette block begins.
        EXPECT_EQ(DecodeRuns(file.data() + 128, dataEnd - 128).size(), lines * size_t(c.bytesPerLine));
        if (c.palette) {
            EXPECT_EQ(file[dataEnd], 12);
        }
        TPCXImage back;
        back.LoadFromBytes(file.data(), file.size());
        EXPECT_EQ(back.Bitmap().width(), c.readWidth);
        EXPECT_TRUE(image.File().FData.empty()); // released after saving
    }
}

TEST(PCXWrite, RoundTripOfEveryDepthAndWidth)
{
    // Widths sit around the byte boundary of mono lines (7, 8, 9), the longest run (63, 64) and
    // the reader's limit (4095).
    for (QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB32})
        for (int w : {1, 7, 8, 9, 63, 64, 4095}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " width " << w);
            const QImage src = Noise(w, 3, format, unsigned(w));
            TPCXImage image;
            image.Assign(src);
            const Bytes file = image.SaveToBytes();
            TPCXImage back;
            back.LoadFromBytes(file.data(), file.size());
            const QImage& got = back.Bitmap();
            ASSERT_EQ(got.format(), format);
            ASSERT_EQ(got.height(), 3);
            ASSERT_EQ(got.width(), w);
            if (format != QImage::Format_RGB32) {
                EXPECT_EQ(got.colorTable(), src.colorTable());
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(got.pixel(x, y), src.pixel(x, y)) << x << "," << y;
        }
}

TEST(PCXWrite, WhatTheReaderCannotTakeBackIsNotWritten)
{
    // 4095 pixels a line, the reader's limit, are written and read back in every depth;
    // one pixel more is refused before anything is written.
    QTemporaryDir dir;
    for (QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB32}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const QImage widest = Noise(4095, 2, format, 3);
        TPCXImage image;
        image.Assign(widest);
        const Bytes file = image.SaveToBytes();
        TPCXImage back;
        back.LoadFromBytes(file.data(), file.size());
        EXPECT_EQ(back.Bitmap().width(), 4095);

        for (int w : {4096, 5000}) {
            TPCXImage wide;
            wide.Assign(Noise(w, 2, format, 3));
            try {
                wide.SaveToBytes();
                ADD_FAILURE() << w << " pixels wide written";
            } catch (const PCXError& e) {
                EXPECT_STREQ(e.what(), pcx_errors::TooWide);
            }
            const QString path = dir.filePath(QStringLiteral("wide%1.pcx").arg(w));
            EXPECT_THROW(wide.SaveToFile(path), PCXError);
            // A refused picture leaves no file behind.
            EXPECT_FALSE(QFile::exists(path));
        }
    }
}

TEST(PCXWrite, OtherFormatsAreWrittenAs24BitAndEmptyIsRefused)
{
    // Formats without a PCX form are converted: the file gets three planes and the held bitmap
    // becomes RGB32.
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGB16, QImage::Format_Grayscale8}) {
        QImage src = Noise(9, 2, QImage::Format_RGB32, 4).convertToFormat(f);
        TPCXImage image;
        image.Assign(src);
        const Bytes file = image.SaveToBytes();
        EXPECT_EQ(file[65], 3);
        EXPECT_EQ(image.Bitmap().format(), QImage::Format_RGB32);
    }
    TPCXImage one;
    one.Assign(Noise(1, 1, QImage::Format_RGB32, 5));
    const Bytes file = one.SaveToBytes();
    TPCXImage back;
    back.LoadFromBytes(file.data(), file.size());
    EXPECT_EQ(back.Bitmap(), one.Bitmap());

    // An empty image is refused with the Empty message before any file is created.
    QTemporaryDir dir;
    TPCXImage empty;
    try {
        empty.SaveToFile(dir.filePath("e.pcx"));
        ADD_FAILURE();
    } catch (const PCXError& e) {
        EXPECT_STREQ(e.what(), pcx_errors::Empty);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("e.pcx")));
}

// GetWidth and GetHeight follow the last header read, not the assigned bitmap, so they stay 0
// after Assign.
TEST(PCXGraphic, SizesReportTheLastHeaderRead)
{
    TPCXImage image;
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_TRUE(image.GetEmpty());
    image.Assign(Noise(100, 50, QImage::Format_RGB32, 6));
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    // A negative width changes nothing; a new height cuts the bitmap to 100 × 20; width 0 leaves
    // it empty.
    image.SetWidth(-1);
    EXPECT_EQ(image.Bitmap().size(), QSize(100, 50));
    image.SetHeight(20);
    EXPECT_EQ(image.Bitmap().size(), QSize(100, 20));
    image.SetWidth(0);
    EXPECT_TRUE(image.GetEmpty());

    image.LoadFromFile(test::DataPath("pcx/mono_10x4.pcx"));
    EXPECT_EQ(image.GetWidth(), 10);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.Bitmap().width(), 10);
}

TEST(PCXGraphic, StreamsAndClipboardDecodeAndEncode)
{
    const QImage src = Noise(13, 4, QImage::Format_Indexed8, 7);
    TPCXImage image;
    image.Assign(src);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.SaveToStream(buf);
    buf.close();
    // Reopening the buffer for reading starts again at its first byte.
    buf.open(QIODevice::ReadOnly);
    TPCXImage back;
    back.LoadFromStream(buf);
    EXPECT_EQ(back.Bitmap(), src);

    // Saving an empty image sets no format; a non-empty one sets both the PCX type and a plain
    // image.
    QMimeData data;
    TPCXImage().SaveToClipboardFormat(data); // empty: nothing set
    EXPECT_TRUE(data.formats().isEmpty());
    image.SaveToClipboardFormat(data);
    EXPECT_TRUE(data.hasFormat(PCXClipboardMime));
    EXPECT_TRUE(data.hasImage());
    TPCXImage pasted;
    pasted.LoadFromClipboardFormat(&data);
    EXPECT_EQ(pasted.Bitmap(), src);
    EXPECT_EQ(pasted.GetWidth(), 13);

    // Data holding only an image is still taken; data holding neither fails with the ClipboardLoad
    // message.
    QMimeData imageOnly;
    imageOnly.setImageData(Noise(3, 3, QImage::Format_RGB32, 8));
    pasted.LoadFromClipboardFormat(&imageOnly);
    EXPECT_EQ(pasted.Bitmap().size(), QSize(3, 3));

    QMimeData text;
    text.setText("123");
    try {
        pasted.LoadFromClipboardFormat(&text);
        ADD_FAILURE();
    } catch (const PCXError& e) {
        EXPECT_STREQ(e.what(), pcx_errors::ClipboardLoad);
    }
}

// The format is registered with Qt, so QImage reads and writes it by name and by extension.
TEST(PCXGraphic, IsOneOfQtsPictureFormats)
{
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("pcx"));
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains("pcx"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains(PCXClipboardMime));
    const QImage gray(test::DataPath("pcx/gray8_5x3.pcx"));
    ASSERT_EQ(gray.size(), QSize(5, 3));
    EXPECT_EQ(gray.pixel(1, 2), Palette8(Index8(1, 2)));

    QTemporaryDir dir;
    const QImage src = Noise(11, 6, QImage::Format_RGB32, 9);
    // The upper-case extension still selects the pcx writer and reader.
    ASSERT_TRUE(src.save(dir.filePath("w.PCX")));
    QImageReader reader(dir.filePath("w.PCX"));
    EXPECT_EQ(reader.format(), "pcx");
    EXPECT_EQ(reader.read(), src);
    EXPECT_FALSE(QImage().save(dir.filePath("e.pcx"))); // "The bitmap is empty"
}
