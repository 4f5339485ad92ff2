#include "image/NewPicture.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QFile>

#include <cstdlib>
#include <new>

using namespace druvik;

// Not under ThreadSanitizer: a replacement of the allocation functions puts a frame of this
// program into every free of Qt's own threads, whose locks the sanitizer cannot see, and
// their memory would be reported as raced on.
#if !defined(__SANITIZE_THREAD__)
namespace {

// When above 0, the allocation that many from now on this thread fails.
thread_local int FailingAllocation = 0;

// The anonymous mappings of exactly `bytes` bytes in this process.
int MappingsOf(size_t bytes)
{
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> range = line.split(' ').value(0).split('-');
        if (range.size() == 2 && range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16) == bytes)
            ++count;
    }
    return count;
}

} // namespace

// Allocations of the test program, failing on demand.
void* operator new(size_t bytes)
{
    if (FailingAllocation > 0 && --FailingAllocation == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(bytes > 0 ? bytes : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

TEST(NewPicture, NoMemoryIsLostWhenAnAllocationFails)
{
    // 2048 x 1792 pixels: 14 MB, seven huge pages. Each of the first
    // allocations a new picture makes fails in turn: each time either a picture
    // comes or bad_alloc, and no mapping is left behind.
    const int w = 2048, h = 1792;
    const size_t length = size_t(14) << 20;
    ReleaseKeptPictures();
    const int before = MappingsOf(length);
    ASSERT_GE(before, 0);
    int failures = 0;
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        try {
            FailingAllocation = failing;
            QImage picture = NewPicture(w, h);
            FailingAllocation = 0;
            EXPECT_EQ(picture.size(), QSize(w, h));
        } catch (const std::bad_alloc&) {
            FailingAllocation = 0;
            ++failures;
        }
        ReleaseKeptPictures();
        EXPECT_EQ(MappingsOf(length), before);
    }
    EXPECT_GE(failures, 1);
}
#endif

TEST(NewPicture, ACopyKeepsThePixelsAndAllThePictureSaysOfItself)
{
    for (const QSize size : {QSize(2100, 1000), QSize(30, 20)}) {
        SCOPED_TRACE(size.width());
        QImage source(size, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, 0xFF000000u | uint32_t(x * 7 + y * 131));
        source.setDotsPerMeterX(3937);
        source.setDotsPerMeterY(1000);
        source.setOffset(QPoint(5, -2));
        source.setText("Comment", "micrograph 7");
        source.setColorSpace(QColorSpace::SRgbLinear);
        const QImage copy = NewPictureCopy(source);
        EXPECT_EQ(copy, source);
        EXPECT_NE(copy.constBits(), source.constBits());
        EXPECT_EQ(copy.dotsPerMeterX(), 3937);
        EXPECT_EQ(copy.dotsPerMeterY(), 1000);
        EXPECT_EQ(copy.offset(), QPoint(5, -2));
        EXPECT_EQ(copy.text("Comment"), "micrograph 7");
        EXPECT_EQ(copy.colorSpace(), QColorSpace(QColorSpace::SRgbLinear));
    }
    EXPECT_TRUE(NewPictureCopy(QImage(8, 8, QImage::Format_Indexed8)).isNull());
}
