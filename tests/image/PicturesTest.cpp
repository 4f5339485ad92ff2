#include "image/Pictures.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace druvik;

namespace {

// Records every call of a picture operation on its progress window.
class RecordingProgress : public ProgressReport {
public:
    QStringList calls;
    std::vector<int> positions;
    int shown = 0;

    void SetText(const QString& text) override { calls << "text:" + text; }
    void Show() override
    {
        ++shown;
        calls << "show";
    }
    void ProcessMessages() override { calls << "paint"; }
    void SetPosition(int position) override { positions.push_back(position); }
    void Hide() override
    {
        shown = 0;
        calls << "hide";
    }
};

QImage Filled(int w, int h, TColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ColorToPixel(color));
    return image;
}

TColor At(const QImage& image, int x, int y)
{
    return PixelToColor(image.pixel(x, y));
}

} // namespace

TEST(PictureStore, UndoFlagFollowsTheStateTable)
{
    TPictures pictures;
    EXPECT_FALSE(pictures.CanUndo());
    EXPECT_TRUE(pictures.Store().isNull());

    QImage a = Filled(4, 3, clRed);
    QImage b = Filled(4, 3, clBlue);

    // Undo with nothing stored changes nothing.
    pictures.UndoPicture(b);
    EXPECT_EQ(At(b, 0, 0), clBlue);
    EXPECT_FALSE(pictures.CanUndo());

    pictures.StorePicture(a);
    EXPECT_TRUE(pictures.CanUndo());
    // The store is a copy: drawing on the picture leaves it unchanged.
    a.setPixel(0, 0, ColorToPixel(clLime));
    EXPECT_EQ(At(pictures.Store(), 0, 0), clRed);

    // A measurement's restore keeps undo possible, so undo puts the store back once more.
    pictures.RestorePicture(a);
    EXPECT_EQ(At(a, 0, 0), clRed);
    EXPECT_TRUE(pictures.CanUndo());

    // Undo into another picture than the one stored changes neither, and the step stays.
    pictures.UndoPicture(b);
    EXPECT_EQ(At(b, 0, 0), clBlue);
    EXPECT_TRUE(pictures.CanUndo());
    EXPECT_FALSE(pictures.CanUndoInto(b));
    ASSERT_TRUE(pictures.CanUndoInto(a));

    // Into the stored picture it goes once; a second undo does nothing.
    a.fill(ColorToPixel(clLime));
    pictures.UndoPicture(a);
    EXPECT_EQ(At(a, 0, 0), clRed);
    EXPECT_FALSE(pictures.CanUndo());
    a.fill(ColorToPixel(clLime));
    pictures.UndoPicture(a);
    EXPECT_EQ(At(a, 0, 0), clLime);
}

TEST(PictureStore, APictureThatGoesAwayGivesUpItsStepOnly)
{
    TPictures pictures;
    QImage a = Filled(4, 3, clRed);
    QImage b = Filled(4, 3, clBlue);
    pictures.Negative(a);
    // Another picture going away leaves the step alone.
    EXPECT_FALSE(pictures.ReleasePicture(b));
    EXPECT_TRUE(pictures.CanUndoInto(a));
    EXPECT_TRUE(pictures.ReleasePicture(a));
    EXPECT_FALSE(pictures.CanUndo());
    EXPECT_TRUE(pictures.Store().isNull());
    // A later picture in its place in memory finds no step of the old one.
    pictures.UndoPicture(a);
    EXPECT_EQ(At(a, 0, 0), clRed ^ 0xFFFFFF);
}

TEST(PictureStore, CourseShowsPaintsStoresAndHides)
{
    RecordingProgress progress;
    TPictures pictures(&progress);
    QImage picture = Filled(8, 2, clRed);
    {
        TPictures::Course course(pictures, "Отражение по вертикали", picture, true);
        EXPECT_EQ(progress.shown, 1);
        EXPECT_TRUE(pictures.CanUndo());
        picture.fill(ColorToPixel(clBlue)); // the work
        for (int x = 0; x < picture.width(); ++x)
            course.ColumnDone(x, picture.width());
    }
    EXPECT_EQ(progress.calls, (QStringList{"text:Отражение по вертикали", "show", "paint", "hide"}));
    // Halves round to even.
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
    EXPECT_EQ(At(pictures.Store(), 0, 0), clRed);

    // An operation that gives up undo.
    TPictures::Course(pictures, "x", picture, false);
    EXPECT_FALSE(pictures.CanUndo());
}

TEST(PictureStore, CourseHidesTheWindowWhenTheWorkFails)
{
    RecordingProgress progress;
    TPictures pictures(&progress);
    QImage before = Filled(3, 3, clLime);
    QImage picture = before;
    EXPECT_THROW(
        {
            TPictures::Course course(pictures, "Медианная фильтрация изображения", picture, true);
            picture.fill(ColorToPixel(clBlack));
            throw std::runtime_error("failed");
        },
        std::runtime_error);
    EXPECT_EQ(progress.shown, 0);
    EXPECT_EQ(progress.calls.last(), "hide");
    // The store still holds the picture from before the failed work.
    EXPECT_EQ(pictures.Store(), before);
}

TEST(PictureStore, CoursePercentRoundsHalfToEven)
{
    EXPECT_EQ(TPictures::Course::Percent(1, 100, 8), 12);
    EXPECT_EQ(TPictures::Course::Percent(3, 100, 8), 38);
    EXPECT_EQ(TPictures::Course::Percent(1, 50, 4), 12);        // 12.5
    EXPECT_EQ(TPictures::Course::Percent(3, 50, 4, 50), 88);    // 87.5
    EXPECT_EQ(TPictures::Course::Percent(2, 100, 3), 67);
}

TEST(PictureStore, PixelArraysAreRowByRowTColors)
{
    QImage image = Filled(3, 2, clWhite);
    image.setPixel(2, 1, ColorToPixel(0x123456));
    std::vector<TColor> values;
    TPictures::ReadPixels(image, values);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[2 + 3 * 1], 0x123456u);
    EXPECT_EQ(TPictures::GetPixelValue(values, 3, 2, 1), 0x123456u);
    TPictures::SetPixelValue(values, 3, 0, 1, clRed);
    QImage out = Filled(3, 2, clBlack);
    TPictures::WritePixels(out, values);
    EXPECT_EQ(At(out, 0, 1), clRed);
    EXPECT_EQ(At(out, 2, 1), 0x123456u);
    EXPECT_EQ(At(out, 1, 0), clWhite);
    // A short array is refused rather than read past its end.
    values.resize(5);
    EXPECT_THROW(TPictures::WritePixels(out, values), std::invalid_argument);
}

TEST(PictureStore, SortValuesIsUnsignedAscending)
{
    uint32_t one[] = {0xDEADBEEF};
    TPictures::SortValues(0, one);
    EXPECT_EQ(one[0], 0xDEADBEEFu);

    uint32_t values[] = {0x80000000u, 5, 0xFFFFFFFFu, 0, 0x7FFFFFFFu, 5, 99};
    TPictures::SortValues(5, values); // entries 0..5 only
    EXPECT_EQ(std::vector<uint32_t>(values, values + 7),
              (std::vector<uint32_t>{0, 5, 5, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 99}));
}
