#pragma once
// The kernels of the median filter. Both give exactly the result of visiting
// the windows column by column (x0 outer, y0 inner) and writing each median into
// the picture before the next window is read; they get there by letting
// neighbouring window columns advance together, each far enough behind the one
// to its left that every value a window reads is already what that order gives.
// They lie in image/kernels, with the worker pool they run on.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace druvik::median {

// Called on the calling thread with the number of window columns finished so
// far, growing (columns finish in order, from the left).
using ColumnsDone = std::function<void(int Done)>;

// The median filter of a Format_RGB32 picture with a window of SizeX x SizeY
// (at least 2 values, at most 100, at most W x H), into Result, a picture of
// Source's size: the 3 x 3 kernel for that window, the in-place one for any
// other, on as many of the pool's threads as the picture is worth.
void Filter(const QImage& Source, QImage& Result, int SizeX, int SizeY, const ColumnsDone& Done);

// The 3 x 3 window. Source and Result are Format_RGB32 pictures of the same
// size, at least 3 x 3; every pixel of Result is written. LaneWidth (16, 8 or 4)
// caps the values per vector; the processor's widest vectors are used up to it.
// It only changes the speed.
void Filter3x3(const QImage& Source, QImage& Result, int Threads, const ColumnsDone& Done, int LaneWidth = 16);

// Any window of SizeX x SizeY (at most 100 values, at most W x H) on $00BBGGRR
// colours in place, rows Stride values apart. Strip (window columns per piece of
// work) and Tile (rows per step of a strip) only change the order of the work.
void FilterInPlace(uint32_t* Colors, int W, int H, ptrdiff_t Stride, int SizeX, int SizeY, int Threads,
                   const ColumnsDone& Done, int Strip = 16, int Tile = 64);

// Frees the working memory the kernels keep from one filter to the next.
void ReleaseKept();

} // namespace druvik::median
