#pragma once
// The picture store with its single undo step, and the picture operations that
// run on the picture of a picture window. Pictures are QImage in Format_RGB32.
#include "core/Colors.h"
#include "core/Real48.h"
#include "image/Progress.h"
#include "statistics/SizeSample.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace druvik {

class TPictures {
public:
    // progress: the progress window (not owned); nullptr shows nothing.
    explicit TPictures(TProgress* progress = nullptr);

    void StorePicture(QImage& Picture);
    void RestorePicture(QImage& Picture);
    void UndoPicture(QImage& Picture);

    bool CanUndo() const { return FCanUndo; }
    const QImage& Store() const { return FStore; }
    TProgress& Progress() { return *FPictureMessage; }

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
    void AnalyzeBinary(TSizeSample& Sample, int Mode, Real48 K, Real48& MeanRatio, QImage& Picture);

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

private:
    SilentProgress FSilent;
    TProgress* FPictureMessage;
    bool FCanUndo = false;
    QImage FStore;
};

} // namespace druvik
