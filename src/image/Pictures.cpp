#include "Pictures.h"

#include <algorithm>

namespace druvik {

TPictures::TPictures(TProgress* progress) : FPictureMessage(progress ? progress : &FSilent) {}

void TPictures::CopyPicture(const QImage& Source, QImage& Dest, bool CanUndo)
{
    // QImage shares on copy and detaches on the first write, so later drawing on
    // either picture leaves the other unchanged.
    Dest = Source;
    FCanUndo = CanUndo;
}

void TPictures::StorePicture(QImage& Picture)
{
    CopyPicture(Picture, FStore, true);
}

void TPictures::RestorePicture(QImage& Picture)
{
    CopyPicture(FStore, Picture, true);
}

void TPictures::UndoPicture(QImage& Picture)
{
    if (FCanUndo)
        CopyPicture(FStore, Picture, false);
}

void TPictures::ReadPixels(const QImage& Bitmap, std::vector<TColor>& Values)
{
    const int w = Bitmap.width(), h = Bitmap.height();
    Values.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(Bitmap.constScanLine(y));
        TColor* out = Values.data() + size_t(w) * size_t(y);
        for (int x = 0; x < w; ++x)
            out[x] = PixelToColor(line[x]);
    }
}

void TPictures::WritePixels(QImage& Bitmap, const std::vector<TColor>& Values)
{
    const int w = Bitmap.width(), h = Bitmap.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(Bitmap.scanLine(y));
        const TColor* in = Values.data() + size_t(w) * size_t(y);
        for (int x = 0; x < w; ++x)
            line[x] = ColorToPixel(in[x]);
    }
}

void TPictures::SortValues(int Last, uint32_t* Values)
{
    // Any ascending sort of the same entries gives the same array.
    if (Last > 0)
        std::sort(Values, Values + Last + 1);
}

} // namespace druvik
