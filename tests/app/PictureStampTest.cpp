#include "app/PictureStamp.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace druvik;

namespace {

// Counts the pixels of a colour in a rectangle.
int CountOf(const QImage& img, const QRect& r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Counts the dark grey to black pixels (the text's strokes, smoothed at their edges).
int DarkIn(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128;
        }
    return n;
}

} // namespace

TEST(PictureStamp, BarDateAndNameAtTheFootOfThePictureOnly)
{
    // A dark picture: black text on it would not show without its white box.
    QImage picture(420, 60, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 64));
    QImage bar(200, 20, QImage::Format_RGB32);
    bar.fill(Qt::white);
    for (int x = 11; x <= 110; ++x)
        for (int y = 7; y <= 13; ++y)
            bar.setPixel(x, y, qRgb(0, 0, 0));

    const QImage out = StampedPicture(picture, bar, QStringLiteral("16.12.2026"), QStringLiteral("a.bmp"));
    ASSERT_EQ(out.size(), picture.size());
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
    // The working picture keeps no stamp.
    EXPECT_EQ(CountOf(picture, picture.rect(), qRgb(0, 0, 64)), 420 * 60);

    // The bar fills rows 40 to 59, columns 0 to 199, pixel for pixel.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(out.pixel(x, 40 + y), bar.pixel(x, y)) << x << "," << y;
    // Nothing above the stamp's rows changes.
    EXPECT_EQ(CountOf(out, QRect(0, 0, 420, 40), qRgb(0, 0, 64)), 420 * 40);
    // The date from x 220 and the name from x 300, from row 43: black on white.
    const QRect date(220, 43, 70, 17);
    const QRect name(300, 43, 60, 17);
    EXPECT_GT(CountOf(out, date, qRgb(255, 255, 255)), 100);
    EXPECT_GT(CountOf(out, name, qRgb(255, 255, 255)), 50);
    EXPECT_GT(DarkIn(out, date), 20);
    EXPECT_GT(DarkIn(out, name), 10);
    // Left of the date and past the name the picture is untouched.
    EXPECT_EQ(CountOf(out, QRect(200, 40, 20, 20), qRgb(0, 0, 64)), 400);
    EXPECT_EQ(CountOf(out, QRect(380, 40, 40, 20), qRgb(0, 0, 64)), 800);
}

TEST(PictureStamp, SmallPicturesAreClippedNotRefused)
{
    QImage picture(50, 10, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QImage bar(200, 20, QImage::Format_RGB32);
    bar.fill(qRgb(255, 0, 0));
    const QImage out = StampedPicture(picture, bar, QStringLiteral("1.1.2026"), QStringLiteral("x.bmp"));
    ASSERT_EQ(out.size(), QSize(50, 10));
    // The lower half of the bar (its rows 10..19) covers the whole picture.
    EXPECT_EQ(CountOf(out, out.rect(), qRgb(255, 0, 0)), 500);
}
