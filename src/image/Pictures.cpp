#include "Pictures.h"

#include "core/CheckedMath.h"

#include <algorithm>
#include <stdexcept>

namespace druvik {

TPictures::TPictures(ProgressReport* progress) : FPictureMessage(progress ? progress : &FSilent) {}

TPictures::TPictures(std::unique_ptr<ProgressReport> progress)
    : FOwnedProgress(std::move(progress)), FPictureMessage(FOwnedProgress ? FOwnedProgress.get() : &FSilent)
{
}

TPictures::~TPictures() = default;

TPictures::Course::Course(TPictures& Owner, const QString& Text, const QImage& Picture, bool CanUndo)
    : FProgress(Owner.Progress())
{
    try {
        FProgress.SetText(Text);
        FProgress.Show();
        FProgress.ProcessMessages();
        // The store and the flag are written before the work: an operation that
        // fails during its work leaves the store holding the picture from before it.
        Owner.CopyPicture(Picture, Owner.FStore, CanUndo);
    } catch (...) {
        FProgress.Hide();
        throw;
    }
}

TPictures::Course::~Course()
{
    try {
        FProgress.Hide();
    } catch (...) {
        // Hiding a window must not turn the operation's own error into a termination.
    }
}

void TPictures::Course::SetPosition(int Position)
{
    if (Position != FPosition) {
        FPosition = Position;
        FProgress.SetPosition(Position);
    }
}

int TPictures::Course::Percent(int X, int Scale, int Total, int Offset)
{
    return int(Round(static_cast<long double>(Offset) + static_cast<long double>(X) * Scale / Total));
}

void TPictures::CopyPicture(const QImage& Source, QImage& Dest, bool CanUndo)
{
    // QImage shares on copy and detaches on the first write, so later drawing on
    // either picture leaves the other unchanged.
    Dest = Source;
    if (&Dest == &FStore)
        FStoreSource = &Source;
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
    if (CanUndoInto(Picture))
        CopyPicture(FStore, Picture, false);
}

bool TPictures::ReleasePicture(const QImage& Picture)
{
    if (FStoreSource != &Picture)
        return false;
    FStoreSource = nullptr;
    FCanUndo = false;
    FStore = QImage(); // nothing can bring it back any more
    return true;
}

void TPictures::ReadPixels(const QImage& Bitmap, std::vector<TColor>& Values)
{
    if (Bitmap.format() != QImage::Format_RGB32 && !Bitmap.isNull()) {
        ReadPixels(Bitmap.convertToFormat(QImage::Format_RGB32), Values);
        return;
    }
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
    if (Values.size() < size_t(w) * size_t(h))
        throw std::invalid_argument("WritePixels: fewer values than pixels");
    if (Bitmap.format() != QImage::Format_RGB32 && !Bitmap.isNull())
        Bitmap.convertTo(QImage::Format_RGB32);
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
