// Metafiles are checked against their own length before the metafile libraries read them:
// a damaged one is refused with the reason, and a header field cannot make a library
// read past the file or ask for gigabytes.
#include "image/Metafile.h"
#include "image/MultImage.h"

#include "support/MemoryLimit.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace druvik;

namespace {

// Returns the whole test data file from the metafile folder, or an empty array when it cannot be
// opened, so a missing data file shows up as a failed size assertion in the test that reads it.
QByteArray Read(const QString& name)
{
    QFile f(test::DataPath(QStringLiteral("metafile/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a 32-bit little-endian value at byte offset at; there is no bounds check, so the caller
// must keep at + 4 within the array.
void Put32(QByteArray& b, qsizetype at, uint32_t value) { qToLittleEndian(value, b.data() + at); }

// Returns the MetafileError message, or "(drawn)" when RenderMetafile returns without throwing, so
// an EXPECT_EQ against an expected reason prints a readable value when damage slips through; other
// exception types are not caught.
QString Refusal(const QByteArray& bytes)
{
    try {
        RenderMetafile(bytes);
    } catch (const MetafileError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(drawn)");
}

// The records of shapes.emf: the 88-byte header, then 8 records, the last the 20-byte end
// record at byte 220.
constexpr qsizetype FirstRecord = 88, EndRecord = 220;

// The 109-byte damaged file goes through TMultImage::LoadPicture rather than RenderMetafile, so
// the test also checks that exactly one dialog names the copied path with the reason and that the
// picture keeps its pixels.
TEST(MetafileCheck, ADescriptionPastTheEndOfTheFileIsRefusedBeforeTheLibraryReadsIt)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("damaged.emf"));
    ASSERT_TRUE(QFile::copy(test::DataPath(QStringLiteral("metafile/description-past-end.emf")), name));
    ASSERT_EQ(QFileInfo(name).size(), 109);
    test::DialogsScope scope;
    TMultImage multImage;
    QImage picture(5, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QImage before = picture;
    EXPECT_FALSE(multImage.LoadPicture(name, picture));
    EXPECT_EQ(scope.dialogs.messages,
              QStringList{QStringLiteral("Не удалось прочитать рисунок из файла %1:\n"
                                         "EMF: метафайл поврежден: описание выходит за конец заголовка")
                              .arg(name)});
    EXPECT_EQ(picture, before);
}

// Each case damages one field of a fresh copy of the 240-byte file. For example, ten letters whose
// offset is 88 start exactly where the 88-byte header ends. The 14, 4 and 0x7FFFFFF8 record sizes
// all produce the same out-of-file reason. Truncating at 220 also sets the header length to 220,
// so the length check passes and only the missing end record is left to be reported.
TEST(MetafileCheck, EveryRecordOfAnEnhancedMetafileMustLieInTheFile)
{
    const QByteArray good = Read(QStringLiteral("shapes.emf"));
    ASSERT_EQ(good.size(), 240);
    ASSERT_FALSE(RenderMetafile(good).isNull());
    const QString damaged = QStringLiteral("EMF: метафайл поврежден: ");
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
        QString told;
    };
    const Case cases[] = {
        {"header longer than the file", [](QByteArray& b) { Put32(b, 4, 244); },
         damaged + QStringLiteral("заголовок выходит за конец файла")},
        {"length in the header beyond the file", [](QByteArray& b) { Put32(b, 48, 241); },
         damaged + QStringLiteral("длина в заголовке (241 байт) больше файла (240 байт)")},
        {"length in the header below the header's", [](QByteArray& b) { Put32(b, 48, 2); },
         damaged + QStringLiteral("длина в заголовке (2 байт) меньше самого заголовка (88 байт)")},
        {"description of 10 letters at the header's end", [](QByteArray& b) { Put32(b, 60, 10), Put32(b, 64, 88); },
         damaged + QStringLiteral("описание выходит за конец заголовка")},
        {"description offset without letters", [](QByteArray& b) { Put32(b, 64, 84); },
         damaged + QStringLiteral("описание выходит за конец заголовка")},
        {"record size not a multiple of 4", [](QByteArray& b) { Put32(b, FirstRecord + 4, 14); },
         damaged + QStringLiteral("запись по смещению 88 выходит за конец файла")},
        {"record size below 8", [](QByteArray& b) { Put32(b, FirstRecord + 4, 4); },
         damaged + QStringLiteral("запись по смещению 88 выходит за конец файла")},
        {"record size past the end", [](QByteArray& b) { Put32(b, FirstRecord + 4, 0x7FFFFFF8); },
         damaged + QStringLiteral("запись по смещению 88 выходит за конец файла")},
        {"no end record", [](QByteArray& b) { b.truncate(EndRecord), Put32(b, 48, EndRecord); },
         damaged + QStringLiteral("нет записи конца метафайла")},
        {"end record's palette past its end", [](QByteArray& b) { Put32(b, EndRecord + 8, 1), Put32(b, EndRecord + 12, 20); },
         damaged + QStringLiteral("данные записи по смещению 220 выходят за ее конец")},
        {"a second header", [](QByteArray& b) { Put32(b, FirstRecord, 1); },
         damaged + QStringLiteral("второй заголовок по смещению 88")},
    };
    // Copying good on each pass keeps each damage on its own, and c.name labels the case that
    // failed.
    for (const Case& c : cases) {
        QByteArray bytes = good;
        c.change(bytes);
        EXPECT_EQ(Refusal(bytes), c.told) << c.name;
    }
}

// Builds a zero-filled record of the given type and size and inserts it before the end record. The
// length field at 48 is then fixed up, so the inserted record is the only thing that can be wrong.
// That is why every refusal here names offset 220.
TEST(MetafileCheck, BitmapsAndTextsOfRecordsMustLieInTheirRecords)
{
    // One record put before the end record of shapes.emf, its fields at the given offsets.
    auto withRecord = [](uint32_t type, uint32_t size, std::initializer_list<std::pair<int, uint32_t>> fields) {
        QByteArray b = Read(QStringLiteral("shapes.emf"));
        QByteArray record(qsizetype(size), '\0');
        Put32(record, 0, type);
        Put32(record, 4, size);
        for (const auto& [at, value] : fields)
            Put32(record, at, value);
        b.insert(EndRecord, record);
        Put32(b, 48, uint32_t(b.size()));
        return b;
    };
    // Worked bounds: bitmap header at 80 of 40 bytes reaches 120 in an 80-byte record. Bits at
    // 0xFFFFFFF0 plus 0x20 wrap to 0x10 if summed in 32 bits. 20 UTF-16 letters from 76 reach 116
    // of 80. A comment of 8 data bytes after its 12-byte start reaches 20 of 16, while 4 bytes end
    // exactly at 16.
    const QString past = QStringLiteral("EMF: метафайл поврежден: данные записи по смещению 220 выходят за ее конец");
    // EMR_STRETCHDIBITS (81): its bitmap header at 48/52 and bits at 56/60.
    EXPECT_EQ(Refusal(withRecord(81, 80, {{48, 80}, {52, 40}})), past);
    // The header now fits (80 + 40 = 120), but the bits at 120 of length 4 end at 124, past the
    // 120-byte record.
    EXPECT_EQ(Refusal(withRecord(81, 120, {{48, 80}, {52, 40}, {56, 120}, {60, 4}})), past);
    // EMR_BITBLT (76) with a bitmap offset that wraps around 32 bits.
    EXPECT_EQ(Refusal(withRecord(76, 100, {{84, 0xFFFFFFF0}, {88, 0x20}})), past);
    // EMR_EXTTEXTOUTW (84): 20 letters from byte 76 of a record of 80 bytes.
    EXPECT_EQ(Refusal(withRecord(84, 80, {{44, 20}, {48, 76}})), past);
    // EMR_COMMENT (70) claiming more data than it holds.
    EXPECT_EQ(Refusal(withRecord(70, 16, {{8, 8}})), past);
    // The same records in bounds are no reason to refuse: a comment of 4 bytes draws.
    EXPECT_EQ(RenderMetafile(withRecord(70, 16, {{8, 4}})).size(),
              RenderMetafile(Read(QStringLiteral("shapes.emf"))).size());
}

// The render runs under a 512 MiB address-space limit (512 << 20 bytes). It must succeed within
// that limit, drawing the 64 × 48 picture with red at (10, 24), rather than failing or throwing
// MetafileError.
TEST(MetafileCheck, AWindowsMetafileCannotAskForMoreThanItsOwnSize)
{
    const QByteArray huge = Read(QStringLiteral("huge-record.wmf"));
    ASSERT_EQ(huge.size(), 170);
    QImage drawn;
    QString error;
    const bool limited = test::WithLittleMemory(512ull << 20, [&] {
        try {
            drawn = RenderMetafile(huge);
        } catch (const MetafileError& e) {
            error = QString::fromUtf8(e.what());
        }
    });
    // WithLittleMemory reports whether the limit could be set; without it the results above prove
    // nothing, so the test is skipped after the fact.
    if (!limited)
        GTEST_SKIP() << "the address space cannot be limited here";
    EXPECT_EQ(error, QString());
    EXPECT_EQ(drawn.size(), QSize(64, 48));
    if (!drawn.isNull()) {
        EXPECT_EQ(drawn.pixel(10, 24), qRgb(255, 0, 0));
    }
}

// A WMF record's size field counts 16-bit words. So 0x10000 words reaches far past this file, and
// 2 words is less than the record's own size and function fields. Keeping 30 bytes cuts inside the
// 22 + 18 bytes of headers.
TEST(MetafileCheck, AWindowsMetafileRecordPastTheEndIsRefused)
{
    const QByteArray good = Read(QStringLiteral("shapes.wmf"));
    // The placeable header (22 bytes) and the metafile header (18) come before the first record.
    QByteArray bytes = good;
    Put32(bytes, 40, 0x10000);
    EXPECT_EQ(Refusal(bytes), QStringLiteral("WMF: метафайл поврежден: запись по смещению 40 выходит за конец файла"));
    bytes = good;
    Put32(bytes, 40, 2);
    EXPECT_EQ(Refusal(bytes), QStringLiteral("WMF: метафайл поврежден: запись по смещению 40 выходит за конец файла"));
    bytes = good.left(30);
    EXPECT_EQ(Refusal(bytes), QStringLiteral("WMF: метафайл поврежден: заголовок выходит за конец файла"));
}

} // namespace
