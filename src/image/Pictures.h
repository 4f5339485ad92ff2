#pragma once
// The picture store with its single undo step, and the picture operations that
// run on the picture of a picture window. Pictures are QImage in Format_RGB32.
#include "core/Colors.h"
#include "core/Real48.h"
#include "core/SizeSample.h"
#include "image/Progress.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace druvik {

// Round(X * 100 / Width), half to even, in integers: the value the progress bar
// takes after column X, equal to the floating-point one (a quotient of this size
// never lies near enough to a half to round apart) at a fraction of its cost.
inline int ColumnPercent(int X, int Width)
{
    const int64_t scaled = int64_t(X) * 100;
    const int64_t q = scaled / Width, twice = 2 * (scaled % Width);
    return int(q + (twice > Width || (twice == Width && (q & 1))));
}

// The pixel work of the analysis by shades: marking the pixels of a picked
// shade, and the black-and-white picture of the marked pixels that
// AnalyzeBinary then traces (ShadeAnalysis.cpp).

// The colour of a marked pixel: pure blue. A pixel counts as marked exactly when
// it has this colour, whether marked or blue from the start.
constexpr TColor MarkColor = clBlue;

// Every pixel whose red, green and blue each differ from Shade's by at most
// Tolerance (0 to 255) takes MarkColor.
void MarkShadePixels(QImage& Picture, TColor Shade, int Tolerance);

// A white picture of Picture's size whose pixels are black where Picture's are
// marked, from column 2 and row 2 on: the two leftmost columns and the two top
// rows stay white.
QImage MarkedParticles(const QImage& Picture);

class TPictures {
public:
    // progress: the progress window (not owned); nullptr shows nothing.
    explicit TPictures(ProgressReport* progress = nullptr);
    // Takes the progress window over; it lives as long as the object.
    explicit TPictures(std::unique_ptr<ProgressReport> progress);
    TPictures(const TPictures&) = delete;
    TPictures& operator=(const TPictures&) = delete;
    ~TPictures();

    // The store remembers the picture it was taken from (the picture object itself, a
    // window's picture): Undo puts it back only into that picture, so an Undo in another
    // window never replaces a picture that its user did not change.
    void StorePicture(QImage& Picture);
    void RestorePicture(QImage& Picture);
    void UndoPicture(QImage& Picture);
    // The picture is going away (its window closes): when the store was taken from it,
    // the undo step is given up. True when it was.
    bool ReleasePicture(const QImage& Picture);

    bool CanUndo() const { return FCanUndo; }
    // Undo would put the store into this picture.
    bool CanUndoInto(const QImage& Picture) const { return FCanUndo && FStoreSource == &Picture; }
    const QImage& Store() const { return FStore; }
    ProgressReport& Progress() { return *FPictureMessage; }

    // Picture operations.
    void MedianFilter(int SizeX, int SizeY, QImage& Picture);
    void Negative(QImage& Picture);
    void BlackWhite(int Percent, QImage& Picture);
    void GrayScale(QImage& Picture);
    void MirrorHorizontal(QImage& Picture);
    void MirrorVertical(QImage& Picture);
    void SplitByShades(int Mode, TColor Color1, TColor Color2, QImage& Picture);

    // Particle tracing and binary analysis.
    Real48 TraceParticle(QImage& Canvas, int X0, int Y0, int Mode, Real48 K, Real48& Ratio);
    void ClearEdges(QImage& Picture);
    // True when the analysis stopped at its limit of 1000 particles with particle
    // starts still in the picture: the sample does not hold them all.
    bool AnalyzeBinary(TSizeSample& Sample, int Mode, Real48 K, Real48& MeanRatio, QImage& Picture);

    // Shared building blocks.
    void CopyPicture(const QImage& Source, QImage& Dest, bool CanUndo);
    static void ReadPixels(const QImage& Bitmap, std::vector<TColor>& Values);
    static void WritePixels(QImage& Bitmap, const std::vector<TColor>& Values);
    static TColor GetPixelValue(const std::vector<TColor>& Values, int Width, int X, int Y)
    {
        return Values[size_t(X) + size_t(Width) * size_t(Y)];
    }
    static void SetPixelValue(std::vector<TColor>& Values, int Width, int X, int Y, TColor Value)
    {
        Values[size_t(X) + size_t(Width) * size_t(Y)] = Value;
    }
    static void SortValues(int Last, uint32_t* Values);

    // The common course of a picture operation, from its start to its end:
    //   Course course(*this, text, Picture, CanUndo); // text, show, one paint, store
    //   ... the work, with course.ColumnDone(x, W) after each column ...
    // The progress window is hidden when the course ends, on every way out,
    // exceptions included (also when the store copy itself fails).
    class Course {
    public:
        Course(TPictures& Owner, const QString& Text, const QImage& Picture, bool CanUndo);
        ~Course();
        Course(const Course&) = delete;
        Course& operator=(const Course&) = delete;

        // The bar after column X (from 0) of a picture Width pixels wide: Round(X * 100 / Width).
        void ColumnDone(int X, int Width) { SetPosition(Percent(X, 100, Width)); }
        // Any other position (0..100); repeated positions are passed on once.
        void SetPosition(int Position);
        // Round(Offset + X * Scale / Total), in floating point, half to even.
        static int Percent(int X, int Scale, int Total, int Offset = 0);

    private:
        ProgressReport& FProgress;
        int FPosition = -1;
    };

private:
    // One traced particle's measures (see Tracing.cpp).
    struct TraceResult;
    struct Surface;
    struct Span {
        int Y, X1, X2; // pixels X1..X2-1 of row Y were whitened
    };
    TraceResult Trace(const Surface& Canvas, int X0, int Y0, std::vector<Span>* Erased);
    static Real48 SizeOf(const TraceResult& Result, int Mode, Real48 K);

    std::unique_ptr<ProgressReport> FOwnedProgress;
    SilentProgress FSilent;
    ProgressReport* FPictureMessage;
    bool FCanUndo = false;
    QImage FStore;
    const QImage* FStoreSource = nullptr; // the picture the store was taken from

    // Working memory of the tracer, kept between particles so that a trace
    // allocates nothing once it has grown to the largest walk seen.
    std::vector<uint8_t> FMoves;     // the walk, two bits per step
    std::vector<int32_t> FRowMin;    // per row (from -1): smallest x of the walk
    std::vector<int32_t> FRowMax;    // largest x of the walk
};

} // namespace druvik
