/*
 * Tests TMultImage, which loads and saves pictures by the file's extension and reports every
 * failure as one dialog message. The message is captured by test::DialogsScope, whose inputs list
 * also answers the JPEG quality prompt. The tests cover exact round trips of lossless formats,
 * conversion of every stored kind to Format_RGB32 (transparency drawn on white), and load-only
 * metafiles and icons. They also check that a failed load leaves the caller's picture untouched,
 * that a failed save leaves the old file or no file, and how the JPEG quality answer is reduced to
 * a byte.
 */
#include "image/MultImage.h"

#include "support/NoReadOverride.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace druvik;

namespace {

// A small picture with distinct colours in every corner and stripes, 24-bit.
QImage Sample(int w = 37, int h = 21)
{
    // Each channel comes from the coordinates. For example, pixel (5, 3) is qRgb(35, 33, 200),
    // since (5 + 3) % 3 = 2 gives 200; the & 0xFF keeps wide samples such as 4095 columns in
    // range.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 11) & 0xFF, ((x + y) % 3) * 100));
    return img;
}

QByteArray ReadAll(const QString& path)
{
    // Returns an empty array when the file cannot be opened, so a missing output file compares
    // unequal to any real encoding.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Encodes through Qt's own JPEG writer into memory; the quality tests compare the program's saved
// file byte for byte with this output. A failed write is recorded by EXPECT_TRUE and still returns
// whatever bytes were written.
QByteArray JpegBytes(const QImage& img, int quality)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(quality);
    EXPECT_TRUE(w.write(img));
    return bytes;
}

// Members are built in order: the temporary folder, then the dialog capture, then the object under
// test. They are destroyed in reverse, so the folder is removed last.
class MultImageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::DialogsScope scope;
    TMultImage multImage;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

// Only the part after the last dot of the file name counts, not dots in folder names. Only Latin
// letters are upper-cased, so the Cyrillic extension stays as written. ".jpeg" and ".tiff" are not
// loadable, and ".ico" loads but does not save.
TEST(MultImageExtension, UpperCasesLatinLettersOnlyAndTakesTheLastDot)
{
    EXPECT_EQ(TMultImage::Extension("a/b.c/photo.jpg"), ".JPG");
    EXPECT_EQ(TMultImage::Extension("photo.Jpg"), ".JPG");
    EXPECT_EQ(TMultImage::Extension("photo.jpeg"), ".JPEG");
    EXPECT_EQ(TMultImage::Extension("dir.x/noext"), "");
    EXPECT_EQ(TMultImage::Extension("name."), ".");
    EXPECT_EQ(TMultImage::Extension(QStringLiteral("снимок.пцх")), QStringLiteral(".пцх"));
    EXPECT_TRUE(TMultImage::CanLoad("x.ico"));
    EXPECT_FALSE(TMultImage::CanSave("x.ico"));
    EXPECT_FALSE(TMultImage::CanLoad("x.jpeg"));
    EXPECT_FALSE(TMultImage::CanLoad("x.tiff"));
    EXPECT_TRUE(TMultImage::CanSave("x.pcx"));
}

// Mixed-case extensions show that case does not matter; each format must give back the same pixels
// in Format_RGB32, with no dialog at all.
TEST_F(MultImageTest, LosslessFormatsRoundTripExactly)
{
    const QImage img = Sample();
    for (const char* name : {"a.bmp", "b.PNG", "c.tif", "d.Pcx"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(multImage.SavePicture(Path(name), img));
        QImage back;
        ASSERT_TRUE(multImage.LoadPicture(Path(name), back));
        EXPECT_EQ(back.format(), QImage::Format_RGB32);
        EXPECT_EQ(back, img);
    }
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(MultImageTest, MissingFileIsToldOnceAndLeavesThePicture)
{
    QImage pic = Sample(3, 2);
    const QImage before = pic;
    // The missing file gets exactly this one message and no second, format-specific one.
    EXPECT_FALSE(multImage.LoadPicture(Path("none.bmp"), pic));
    EXPECT_EQ(scope.dialogs.messages, QStringList{QStringLiteral("Файл не найден!")});
    EXPECT_EQ(pic, before);
}

TEST_F(MultImageTest, UnreadableFileIsToldAndLeavesThePicture)
{
    // Text bytes under a .png name reach the decoder and fail there, unlike the missing-file case.
    QFile f(Path("bad.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a picture");
    f.close();
    QImage pic = Sample(3, 2);
    const QImage before = pic;
    EXPECT_FALSE(multImage.LoadPicture(Path("bad.png"), pic));
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.messages[0].contains(Path("bad.png")));
    EXPECT_EQ(pic, before);
}

TEST_F(MultImageTest, AFileThatMayNotBeReadIsToldSoNotAsMissing)
{
    // In every format, the same reason: the picture file exists, the user may not read it;
    // so too a file in a folder the user may not enter.
    const QImage img = Sample(5, 4);
    // The file in the folder with all permissions removed exists but cannot be reached. The other
    // files each lose their own permissions after being written in their format.
    QDir(dir.path()).mkdir("closed");
    const QString inClosed = Path("closed/in.bmp");
    ASSERT_TRUE(img.save(inClosed));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("closed"), QFileDevice::Permissions()));
    QStringList names = {inClosed};
    for (const char* name : {"locked.bmp", "locked.png", "locked.jpg", "locked.tif", "locked.gif"}) {
        ASSERT_TRUE(multImage.SavePicture(Path(name), img)) << name;
        names << Path(name);
    }
    ASSERT_TRUE(multImage.SavePicture(Path("locked.pcx"), img));
    names << Path("locked.pcx");
    for (const QString& name : names) {
        if (name != inClosed) {
            ASSERT_TRUE(QFile::setPermissions(name, QFileDevice::Permissions()));
        }
    }

    test::NoReadOverride noOverride;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Confirms that the removed permissions really hold for this process before the loader is
        // judged; otherwise the rest of the loop would test nothing.
        ASSERT_FALSE(QFile(name).open(QIODevice::ReadOnly)) << "the file can still be read";
        scope.dialogs.messages.clear();
        QImage pic = Sample(3, 2);
        EXPECT_FALSE(multImage.LoadPicture(name, pic));
        ASSERT_EQ(scope.dialogs.messages.size(), 1);
        EXPECT_NE(scope.dialogs.messages[0], QStringLiteral("Файл не найден!"));
        EXPECT_TRUE(scope.dialogs.messages[0].contains(name)) << scope.dialogs.messages[0].toStdString();
        EXPECT_TRUE(scope.dialogs.messages[0].contains(QStringLiteral("Отказано в доступе")))
            << scope.dialogs.messages[0].toStdString();
        EXPECT_EQ(pic, Sample(3, 2));
    }
    // Gives the owner back the folder's permissions so the temporary folder and the file inside it
    // can be removed.
    QFile::setPermissions(dir.filePath("closed"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner);
}

TEST_F(MultImageTest, PcxIsWrittenOnlyAsWideAsItIsReadBack)
{
    // 4095 columns is the widest PCX that is saved and read back; one more column is refused with
    // a message naming the path.
    const QImage widest = Sample(4095, 2);
    ASSERT_TRUE(multImage.SavePicture(Path("widest.pcx"), widest));
    QImage back;
    ASSERT_TRUE(multImage.LoadPicture(Path("widest.pcx"), back));
    EXPECT_EQ(back, widest);

    ASSERT_TRUE(multImage.SavePicture(Path("kept.pcx"), Sample(3, 2)));
    scope.dialogs.messages.clear();
    EXPECT_FALSE(multImage.SavePicture(Path("kept.pcx"), Sample(4096, 2)));
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.messages[0].contains(QLatin1String("Width of PCX image is too large to handle")))
        << scope.dialogs.messages[0].toStdString();
    EXPECT_TRUE(scope.dialogs.messages[0].contains(Path("kept.pcx")));
    // The file that was there stays as it was.
    ASSERT_TRUE(multImage.LoadPicture(Path("kept.pcx"), back));
    EXPECT_EQ(back, Sample(3, 2));
}

TEST_F(MultImageTest, JpegExtensionRules)
{
    const QImage img = Sample();
    // The queued answer "90" is taken by the quality prompt that saving a JPEG asks.
    scope.dialogs.inputs = {"90"};
    ASSERT_TRUE(multImage.SavePicture(Path("p.Jpg"), img));
    QImage back;
    ASSERT_TRUE(multImage.LoadPicture(Path("p.Jpg"), back));
    EXPECT_EQ(back.size(), img.size());
    EXPECT_EQ(back.format(), QImage::Format_RGB32);

    // ".jpeg" is none of the program's extensions: nothing is written.
    scope.dialogs.messages.clear();
    EXPECT_FALSE(multImage.SavePicture(Path("p.jpeg"), img));
    EXPECT_FALSE(QFile::exists(Path("p.jpeg")));
    EXPECT_EQ(scope.dialogs.messages.size(), 1);
    QFile::copy(Path("p.Jpg"), Path("q.jpeg"));
    QImage pic = Sample(2, 2);
    EXPECT_FALSE(multImage.LoadPicture(Path("q.jpeg"), pic));
    EXPECT_EQ(pic, Sample(2, 2));
}

TEST_F(MultImageTest, JpegQualityIsTheLowByteOfTheAnswer)
{
    const QImage img = Sample(64, 48);
    struct Case {
        std::optional<QString> answer; // nullopt: Cancel
        int quality;
    };
    // The answer is reduced to its low byte: 300 is 0x12C, giving 0x2C = 44, and -1 gives 255.
    // Text that is not a number, an empty answer and Cancel all give 100.
    const Case cases[] = {{"75", 75}, {"300", 44}, {"-1", 255}, {"abc", 100}, {"", 100}, {std::nullopt, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>").toStdString());
        scope.dialogs.inputs.clear();
        // The answer is queued twice because AskJpegQuality and the prompt inside SavePicture each
        // take one.
        if (c.answer)
            scope.dialogs.inputs.push_back(*c.answer);
        EXPECT_EQ(TMultImage::AskJpegQuality(), c.quality);
        if (c.answer)
            scope.dialogs.inputs.push_back(*c.answer);
        ASSERT_TRUE(multImage.SavePicture(Path("q.jpg"), img));
        // Qt's writer takes qualities above 100 as 100.
        EXPECT_EQ(ReadAll(Path("q.jpg")), JpegBytes(img, std::min(c.quality, 100)));
    }
    // The answers give distinct files, so the comparison above tells them apart.
    EXPECT_NE(JpegBytes(img, 75), JpegBytes(img, 44));
    // Without distinct encodings, the byte comparison in the loop could pass with the wrong
    // quality.
    EXPECT_NE(JpegBytes(img, 75), JpegBytes(img, 100));
}

TEST_F(MultImageTest, PcxFilesLoadAs24BitInTheirPaletteColours)
{
    QImage pic;
    ASSERT_TRUE(multImage.LoadPicture(test::DataPath("pcx/gray8_5x3.pcx"), pic));
    EXPECT_EQ(pic.format(), QImage::Format_RGB32);
    ASSERT_EQ(pic.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The expected colour is the palette entry at index i. For example, pixel (2, 1) has i
            // = 85, giving qRgb(85, 170, 83), since 85 × 7 = 595 and 595 % 256 = 83.
            const int i = (x * 37 + y * 11) % 256;
            EXPECT_EQ(pic.pixel(x, y), qRgb(i, 255 - i, i * 7 % 256));
        }
    // A 10-pixel-wide mono picture is stored in whole bytes; the loaded width must still be the
    // header's 10.
    ASSERT_TRUE(multImage.LoadPicture(test::DataPath("pcx/mono_10x4.pcx"), pic));
    EXPECT_EQ(pic.format(), QImage::Format_RGB32);
    EXPECT_EQ(pic.size(), QSize(10, 4)); // the header's width: no padding columns
    EXPECT_EQ(pic.pixel(0, 0), qRgb(200, 210, 220));
    EXPECT_EQ(pic.pixel(1, 0), qRgb(10, 20, 30));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(MultImageTest, BrokenPcxIsToldWithTheReasonAndLeavesThePicture)
{
    QFile in(test::DataPath("pcx/rgb24_7x5.pcx"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(Path("cut.pcx"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // 150 bytes keeps the 128-byte PCX header and only part of the image data, so decoding runs
    // out before the last line.
    out.write(in.readAll().left(150));
    out.close();
    QImage pic = Sample(4, 4);
    EXPECT_FALSE(multImage.LoadPicture(Path("cut.pcx"), pic));
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.messages[0].contains("PCX image data ends before the last line"));
    EXPECT_EQ(pic, Sample(4, 4));
}

TEST_F(MultImageTest, GifKeepsPicturesOfFewColoursExactly)
{
    QImage img(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            img.setPixel(x, y, qRgb((x / 5) * 30, (y / 3) * 25, 77));
    ASSERT_TRUE(multImage.SavePicture(Path("few.gif"), img));
    QImage back;
    ASSERT_TRUE(multImage.LoadPicture(Path("few.gif"), back));
    EXPECT_EQ(back.format(), QImage::Format_RGB32);
    EXPECT_EQ(back, img);

    // A photograph-like picture keeps its size and stays close in colour.
    const QImage many = Sample(256, 64);
    ASSERT_TRUE(multImage.SavePicture(Path("many.gif"), many));
    ASSERT_TRUE(multImage.LoadPicture(Path("many.gif"), back));
    ASSERT_EQ(back.size(), many.size());
    long long diff = 0;
    for (int y = 0; y < many.height(); ++y)
        for (int x = 0; x < many.width(); ++x)
            diff += std::abs(qGray(back.pixel(x, y)) - qGray(many.pixel(x, y)));
    // For the many-coloured sample, only the mean grey difference per pixel is bounded, at 16.
    EXPECT_LE(diff / (many.width() * many.height()), 16);
}

TEST_F(MultImageTest, MetafilesAndIconsLoadDrawnOnWhiteButAreNotWritten)
{
    // An icon written by Qt's own icon writer, with a transparent half.
    QImage icon(16, 16, QImage::Format_ARGB32);
    // Only the left eight columns are opaque green; after loading, the transparent right half must
    // be white.
    icon.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            icon.setPixel(x, y, qRgb(0, 128, 0));
    ASSERT_TRUE(QImageWriter(Path("i.ico"), "ico").write(icon));

    struct Case {
        QString file;
        QSize size;
    };
    const Case cases[] = {
        {test::DataPath("metafile/shapes.wmf"), {64, 48}},
        {test::DataPath("metafile/shapes.emf"), {64, 48}},
        {Path("i.ico"), {16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QImage pic;
        ASSERT_TRUE(multImage.LoadPicture(c.file, pic)) << scope.dialogs.messages.join("\n").toStdString();
        EXPECT_EQ(pic.format(), QImage::Format_RGB32);
        // Metafile drawing may be off by a pixel in size, so each side is allowed a difference of
        // one.
        EXPECT_LE(std::abs(pic.width() - c.size.width()), 1);
        EXPECT_LE(std::abs(pic.height() - c.size.height()), 1);
        const int w = pic.width(), h = pic.height();
        if (c.size.width() == 64) {
            EXPECT_EQ(pic.pixel(10, h / 2), qRgb(255, 0, 0));
            EXPECT_EQ(pic.pixel(48, h / 2), qRgb(0, 0, 255));
            EXPECT_EQ(pic.pixel(w - 2, 1), qRgb(255, 255, 255));
        } else {
            EXPECT_EQ(pic.pixel(2, 8), qRgb(0, 128, 0));
            EXPECT_EQ(pic.pixel(12, 8), qRgb(255, 255, 255));
        }
        const QString copy = Path("copy") + TMultImage::Extension(c.file);
        // Saving under the loaded file's own extension must be refused and write nothing. These
        // three refusals are the only messages, since the loads give none.
        EXPECT_FALSE(multImage.SavePicture(copy, pic));
        EXPECT_FALSE(QFile::exists(copy));
    }
    EXPECT_EQ(scope.dialogs.messages.size(), 3); // one for each refused save
}

TEST_F(MultImageTest, MetafilesAreTakenByTheirContent)
{
    // An enhanced metafile under the older extension, and damaged ones.
    QFile::copy(test::DataPath("metafile/shapes.emf"), Path("e.wmf"));
    QImage pic;
    // The content decides: an enhanced metafile under a .wmf name still loads.
    EXPECT_TRUE(multImage.LoadPicture(Path("e.wmf"), pic));
    QFile in(test::DataPath("metafile/shapes.wmf"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray wmf = in.readAll();
    for (const QByteArray& bytes : {wmf.left(30), QByteArray("not a metafile at all")}) {
        QFile out(Path("bad.wmf"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const QImage before = pic;
        scope.dialogs.messages.clear();
        EXPECT_FALSE(multImage.LoadPicture(Path("bad.wmf"), pic));
        ASSERT_EQ(scope.dialogs.messages.size(), 1);
        // The reason is told in Russian too.
        const QString reason = scope.dialogs.messages.first().section(QLatin1Char('\n'), 1);
        EXPECT_TRUE(reason.contains(QRegularExpression(QStringLiteral("[а-яё]{4}")))) << reason.toStdString();
        EXPECT_EQ(pic, before);
    }
    // After the loop the messages hold the plain-text case, which gets the not-a-metafile reason
    // rather than a damage report.
    EXPECT_EQ(scope.dialogs.messages.first().section(QLatin1Char('\n'), 1),
              QStringLiteral("файл не является метафайлом Windows"));
}

TEST_F(MultImageTest, LargePhotographsOpenAndExifRotationIsNotApplied)
{
    QImage big(7300, 5500, QImage::Format_RGB32); // 40.15 megapixels
    big.fill(qRgb(90, 120, 150));
    ASSERT_TRUE(QImageWriter(Path("big.jpg"), "jpeg").write(big));
    QImage pic;
    ASSERT_TRUE(multImage.LoadPicture(Path("big.jpg"), pic)) << scope.dialogs.messages.join("\n").toStdString();
    EXPECT_EQ(pic.size(), big.size());

    // A JPEG with an EXIF orientation of "rotate 90": an APP1 segment after the start marker.
    QByteArray jpeg = JpegBytes(Sample(20, 10), 90);
    const char exif[] = "\xFF\xE1\x00\x22"
                        "Exif\0\0"
                        "MM\x00\x2A\x00\x00\x00\x08"                 // big-endian TIFF header
                        "\x00\x01"                                     // one entry
                        "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00" // Orientation = 6
                        "\x00\x00\x00\x00";
    // Byte 2 is just after the two-byte start-of-image marker, where the APP1 segment is placed.
    jpeg.insert(2, QByteArray(exif, sizeof exif - 1));
    QFile rot(Path("rot.jpg"));
    ASSERT_TRUE(rot.open(QIODevice::WriteOnly));
    rot.write(jpeg);
    rot.close();
    QImageReader autoReader(Path("rot.jpg"));
    autoReader.setAutoTransform(true);
    // With Qt's automatic transform the 20 × 10 picture reads as 10 × 20, proving the rotation is
    // in the file; LoadPicture must still give 20 × 10.
    ASSERT_EQ(autoReader.read().size(), QSize(10, 20)); // the file does carry the rotation
    ASSERT_TRUE(multImage.LoadPicture(Path("rot.jpg"), pic));
    EXPECT_EQ(pic.size(), QSize(20, 10));
}

TEST_F(MultImageTest, EveryStoredKindEndsAs24Bit)
{
    QImage indexed(6, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    indexed.fill(1);
    indexed.setPixel(0, 0, 0);
    QImage gray16(6, 4, QImage::Format_Grayscale16);
    gray16.fill(QColor(128, 128, 128));
    QImage mono(6, 4, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Filling with 1 selects the white entry of the two-colour table, so both checked pixels are
    // white.
    mono.fill(1);
    QImage alpha(6, 4, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    alpha.setPixel(0, 0, qRgba(255, 0, 0, 255));
    struct Case {
        const char* name;
        const char* format;
        QImage image;
        QRgb at00, at11;
    };
    const Case cases[] = {
        {"indexed.bmp", "bmp", indexed, qRgb(10, 20, 30), qRgb(200, 100, 50)},
        {"gray16.png", "png", gray16, qRgb(128, 128, 128), qRgb(128, 128, 128)},
        {"mono.tif", "tiff", mono, qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {"alpha.png", "png", alpha, qRgb(255, 0, 0), qRgb(255, 255, 255)}, // transparent parts white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QImageWriter(Path(c.name), c.format).write(c.image));
        QImage pic;
        ASSERT_TRUE(multImage.LoadPicture(Path(c.name), pic));
        EXPECT_EQ(pic.format(), QImage::Format_RGB32);
        EXPECT_EQ(pic.size(), QSize(6, 4));
        EXPECT_EQ(pic.pixel(0, 0), c.at00);
        EXPECT_EQ(pic.pixel(1, 1), c.at11);
    }
}

TEST_F(MultImageTest, AFailedSaveKeepsTheOldFile)
{
    ASSERT_TRUE(multImage.SavePicture(Path("keep.pcx"), Sample()));
    const QByteArray before = ReadAll(Path("keep.pcx"));
    // An empty picture and a path that treats a file as a folder both fail, with one message each;
    // the earlier file keeps its bytes.
    EXPECT_FALSE(multImage.SavePicture(Path("keep.pcx"), QImage()));
    EXPECT_EQ(ReadAll(Path("keep.pcx")), before);
    EXPECT_FALSE(multImage.SavePicture(Path("keep.pcx") + "/inside.bmp", Sample()));
    EXPECT_EQ(scope.dialogs.messages.size(), 2);
    // A picture too large for the format: nothing is left behind.
    EXPECT_FALSE(multImage.SavePicture(Path("wide.gif"), QImage(70000, 1, QImage::Format_RGB32)));
    EXPECT_FALSE(QFile::exists(Path("wide.gif")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.pcx"});
}
