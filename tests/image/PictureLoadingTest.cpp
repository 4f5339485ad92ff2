// Picture files that are hostile, damaged or huge: refused from their headers, or decoded
// in the helper program, whose crash, limit or stop the program survives.
#include "image/MultImage.h"
#include "image/PictureDecoding.h"

#include "support/MemoryLimit.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <unistd.h>

using namespace druvik;

namespace {

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A photograph-like picture: smooth shades, so that every coder gives a file of some size.
QImage Shades(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) & 0xFF));
    return image;
}

QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray Le32(uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// 34 bytes: a GIF whose screen is 3849 x 63230, with one 1 x 1 frame.
QByteArray TallGif()
{
    QByteArray b("GIF89a");
    b += Le16(3849) + Le16(63230) + char(0x80) + char(0) + char(0); // two colours
    b += QByteArray("\0\0\0\xff\xff\xff", 6);
    b += char(0x2C) + Le16(0) + Le16(0) + Le16(1) + Le16(1) + char(0);
    b += QByteArray("\x02\x02\x4C\x01\x00", 5); // the LZW codes of one pixel
    return b; // (no trailer)
}

// 118 bytes: a 16-colour BMP of 16000 x 16000 with its palette and no pixels at all.
QByteArray EmptyBmp()
{
    QByteArray b("BM");
    b += Le32(118) + Le32(0) + Le32(118);
    b += Le32(40) + Le32(16000) + Le32(16000) + Le16(1) + Le16(4) + Le32(0) + Le32(0) + Le32(2835) + Le32(2835) +
         Le32(16) + Le32(0);
    b += QByteArray(64, '\x40');
    return b;
}

class PictureLoading : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::DialogsScope scope;
    TMultImage multImage;
    PictureLimits saved = DecodingLimits();

    ~PictureLoading() override
    {
        DecodingLimits() = saved;
        SetPictureDecoder({});
    }
    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        test::PutFile(path, bytes);
        return path;
    }
    // A file of Size bytes that begins with Head, the rest a hole.
    QString Sparse(const QString& name, const QByteArray& head, off_t size)
    {
        const QString path = Put(name, head);
        const int fd = open(QFile::encodeName(path).constData(), O_WRONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, size), 0);
        close(fd);
        return path;
    }
    // Loads Path; the picture must stay as it was and the one message must name the file
    // and hold Reason.
    void ExpectRefused(const QString& path, const QString& reason)
    {
        SCOPED_TRACE(path.toStdString());
        scope.dialogs.messages.clear();
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QImage before = picture;
        EXPECT_FALSE(multImage.LoadPicture(path, picture));
        EXPECT_EQ(picture, before);
        ASSERT_EQ(scope.dialogs.messages.size(), 1);
        const QString& text = scope.dialogs.messages[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось прочитать рисунок из файла ") + path)) << text.toStdString();
        EXPECT_TRUE(text.contains(reason)) << text.toStdString();
    }
};

// How many bytes this process has read from files so far.
long long BytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

// Whether process Pid has ended (a zombie not yet reaped by this program, or gone).
bool Ended(qint64 Pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

TEST_F(PictureLoading, APictureThatClaimsMoreThanItsFileHoldsIsRefusedFromItsHeader)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const QByteArray tallGif = TallGif();
    ASSERT_EQ(tallGif.size(), 34);
    ASSERT_EQ(EmptyBmp().size(), 118);
    const Case cases[] = {
        {"tall.gif", tallGif, "рисунок GIF 3849 × 63230 больше своего кадра 1 × 1"},
        {"empty.bmp", EmptyBmp(), "файл BMP короче, чем нужно рисунку 16000 × 16000"},
        {"huge.png", test::PngClaiming(60000, 60000), "в рисунке PNG 60000 × 60000 слишком мало сжатых данных"},
        // A frame as large as the screen whose codes cannot give its pixels.
        {"thin.gif", [&] {
             QByteArray b = tallGif;
             b.replace(tallGif.size() - 10, 4, Le16(3849) + Le16(63230));
             return b;
         }(), "в кадре GIF 3849 × 63230 слишком мало данных"},
    };
    for (const Case& c : cases)
        ExpectRefused(Put(c.name, c.bytes), QString::fromUtf8(c.reason));
}

TEST_F(PictureLoading, APictureCutShortIsRefusedNotShownWithItsRestBlack)
{
    const QImage image = Shades(120, 90);
    struct Case {
        const char* name;
        const char* format;
        const char* reason;
    };
    const Case cases[] = {
        {"cut.bmp", "bmp", "файл BMP короче, чем нужно рисунку 120 × 90"},
        {"cut.jpg", "jpeg", "файл JPEG обрывается: кодированные данные кончаются раньше маркера конца рисунка"},
        {"cut.png", "png", "файл PNG обрывается"},
    };
    for (const Case& c : cases) {
        const QByteArray whole = Encoded(image, c.format);
        ExpectRefused(Put(c.name, whole.left(whole.size() / 3)), QString::fromUtf8(c.reason));
        // The whole file opens.
        QImage back;
        EXPECT_TRUE(multImage.LoadPicture(Put(QStringLiteral("whole-") + c.name, whole), back)) << c.name;
        EXPECT_EQ(back.size(), image.size());
    }
    // The program's own GIF writer: cut in its one frame, and just before its trailer.
    ASSERT_TRUE(multImage.SavePicture(dir.filePath("whole.gif"), image));
    const QByteArray gif = test::FileBytes(dir.filePath("whole.gif"));
    ExpectRefused(Put("cut.gif", gif.left(gif.size() / 3)), QStringLiteral("файл GIF обрывается: кадр 120 × 90 не закончен"));
    QImage back;
    EXPECT_TRUE(multImage.LoadPicture(Put("no-trailer.gif", gif.left(gif.size() - 1)), back));
    EXPECT_EQ(back.size(), image.size());
}

TEST_F(PictureLoading, OnlyTheHeaderOfAHugeFileIsReadWhenItIsNoPicture)
{
    // 2 GiB, nearly all a hole: nothing beyond the header may be read.
    const long long before = BytesRead();
    ExpectRefused(Sparse("hole.pcx", QByteArray(128, '\0'), off_t(2) << 30), QStringLiteral("Illegal identification byte"));
    if (before >= 0) {
        EXPECT_LT(BytesRead() - before, 4 << 20);
    }
    ExpectRefused(Sparse("hole.wmf", QByteArray(64, '\0'), off_t(2) << 30), QStringLiteral("не является метафайлом"));
    if (before >= 0) {
        EXPECT_LT(BytesRead() - before, 8 << 20);
    }
}

TEST_F(PictureLoading, AMetafileInAHugeFileIsReadForItsOwnLengthOnly)
{
    const QString path = Sparse("hole.emf", test::FileBytes(test::DataPath("metafile/shapes.emf")), off_t(2) << 30);
    QImage picture;
    // Where the address space can be limited, the program has far less than the file.
    const bool limited = test::WithLittleMemory(256u << 20, [&] { EXPECT_TRUE(multImage.LoadPicture(path, picture)); });
    if (!limited) {
        EXPECT_TRUE(multImage.LoadPicture(path, picture));
    }
    EXPECT_EQ(picture.size(), QSize(64, 48));
    EXPECT_EQ(picture.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(PictureLoading, AMetafileWhoseLibraryUsesTheFontsLeavesTheProgramRunning)
{
    // The program draws CJK text first, so that Qt holds fontconfig's cache, as a window
    // with a Chinese file name does.
    QImage text(200, 40, QImage::Format_RGB32);
    text.fill(Qt::white);
    {
        QPainter painter(&text);
        painter.drawText(5, 30, QStringLiteral("样品 中文"));
    }
    QImage picture;
    const bool opened = multImage.LoadPicture(test::DataPath("metafile/glyph-index.emf"), picture);
    // Opened, or refused with a reason: either way this process is still here, and draws.
    if (opened) {
        EXPECT_EQ(picture.size(), QSize(64, 48));
    } else {
        EXPECT_EQ(scope.dialogs.messages.size(), 1);
    }
    QPainter painter(&text);
    painter.drawText(5, 30, QStringLiteral("中文"));
}

TEST_F(PictureLoading, AMetafileThatTakesTooLongIsStoppedAtTheTimeLimit)
{
    DecodingLimits().TimeMs = 300;
    DecodingLimits().ProgressAfterMs = 60000;
    ExpectRefused(test::DataPath("metafile/far-vertex.emf"), QStringLiteral("рисунок не прочитан за 0,3 с"));
}

TEST_F(PictureLoading, AHelperThatCrashesOrIsMissingIsAReasonNotTheEndOfTheProgram)
{
    const QString picture = Put("fine.png", Encoded(Shades(20, 10), "png"));
    const QString crashing = dir.filePath("crashing-helper");
    test::PutFile(crashing, "#!/bin/sh\nkill -ABRT $$\n");
    ASSERT_TRUE(QFile::setPermissions(crashing, QFile::ReadOwner | QFile::ExeOwner));
    SetPictureDecoder(crashing);
    ExpectRefused(picture, QStringLiteral("программа чтения рисунков завершилась аварийно: сигнал 6 (SIGABRT)"));
    SetPictureDecoder(dir.filePath("missing-helper"));
    ExpectRefused(picture, QStringLiteral("не найдена программа ") + dir.filePath("missing-helper"));
    SetPictureDecoder({});
    QImage back;
    EXPECT_TRUE(multImage.LoadPicture(picture, back));
    EXPECT_EQ(back, Shades(20, 10));
}

TEST_F(PictureLoading, APictureBeyondTheHelpersMemoryIsRefusedWithTheReason)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the helper's address space is not limited under a sanitizer";
#else
    // 9000 x 9000 pixels take 324 MB in their hand-over alone, more than the helper may
    // have here.
    const QString path = Put("large.png", Encoded(QImage(9000, 9000, QImage::Format_Mono), "png"));
    // A load before: the helper kept ready after it has the old limit and is not taken.
    QImage small;
    ASSERT_TRUE(multImage.LoadPicture(Put("small.png", Encoded(Shades(20, 10), "png")), small));
    DecodingLimits().AddressSpace = int64_t(300) << 20;
    ExpectRefused(path, QStringLiteral("едостаточно памяти"));
    DecodingLimits() = saved;
    QImage back;
    EXPECT_TRUE(multImage.LoadPicture(path, back));
    EXPECT_EQ(back.size(), QSize(9000, 9000));
#endif
}

TEST_F(PictureLoading, TheHelperKeptReadyDecodesTheNextPictureAndEachLoadHasAFreshOne)
{
    // A decoder that refuses to be started for a job, and only serves when kept ready: so
    // whatever opens went through the helper kept ready.
    const QString readyOnly = dir.filePath("ready-only-helper");
    test::PutFile(readyOnly, "#!/bin/sh\n[ \"$1\" = picture-ready ] || exit 3\nexec '" +
                                 QFile::encodeName(PictureDecoderPath()) + "' \"$@\"\n");
    ASSERT_TRUE(QFile::setPermissions(readyOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QImage shades = Shades(64, 48);
    const QString png = Put("shades.png", Encoded(shades, "png"));
    const QString jpeg = Put("shades.jpg", Encoded(shades, "jpeg"));
    QImage direct;
    ASSERT_TRUE(multImage.LoadPicture(jpeg, direct));

    SetPictureDecoder(readyOnly);
    EXPECT_EQ(SparePictureDecoderPid(), 0);
    // The first load starts its helper for the job: refused here; a helper is ready after it.
    ExpectRefused(png, QStringLiteral("программа чтения рисунков завершилась с кодом 3"));
    qint64 previous = SparePictureDecoderPid();
    ASSERT_GT(previous, 0);
    for (const QString& path : {png, jpeg, png}) {
        SCOPED_TRACE(path.toStdString());
        QImage picture;
        ASSERT_TRUE(multImage.LoadPicture(path, picture)) << scope.dialogs.messages.value(0).toStdString();
        EXPECT_EQ(picture, path == png ? shades : direct);
        // That helper decoded its one file and ended; another waits for the next.
        EXPECT_TRUE(Ended(previous));
        const qint64 next = SparePictureDecoderPid();
        EXPECT_GT(next, 0);
        EXPECT_NE(next, previous);
        previous = next;
    }
    // Another decoder set: the helper kept ready goes with the old one.
    SetPictureDecoder({});
    EXPECT_EQ(SparePictureDecoderPid(), 0);
    EXPECT_TRUE(Ended(previous));
}

TEST_F(PictureLoading, AHelperKeptReadyThatDiedMeanwhileIsReplaced)
{
    const QImage shades = Shades(30, 20);
    const QString png = Put("shades.png", Encoded(shades, "png"));
    QImage picture;
    ASSERT_TRUE(multImage.LoadPicture(png, picture));
    for (int round = 0; round < 2; ++round) {
        const qint64 spare = SparePictureDecoderPid();
        ASSERT_GT(spare, 0);
        ASSERT_EQ(kill(pid_t(spare), SIGKILL), 0);
        while (!Ended(spare))
            usleep(1000);
        picture = QImage();
        ASSERT_TRUE(multImage.LoadPicture(png, picture)) << scope.dialogs.messages.value(0).toStdString();
        EXPECT_EQ(picture, shades);
        EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    }
}
