#include "PolygonMeasures.h"

#include "core/CheckedMath.h"
#include "core/FpErrors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace druvik {

int32_t MinValueOf(int N, const int32_t* A)
{
    int32_t m = A[0];
    for (int i = 1; i < N; ++i)
        m = std::min(m, A[i]);
    return m;
}

int32_t MaxValueOf(int N, const int32_t* A)
{
    int32_t m = A[0];
    for (int i = 1; i < N; ++i)
        m = std::max(m, A[i]);
    return m;
}

int32_t PointDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    const int64_t dx = int64_t(X2) - X1, dy = int64_t(Y2) - Y1;
    return int32_t(Round(std::sqrt(double(dx * dx + dy * dy))));
}

namespace {

void CheckCount(const TPolygonPoints& P)
{
    if (P.Count < 0 || P.Count > MaxPolygonPoints)
        throw PolygonCountError();
}

struct Box {
    int32_t MinX, MaxX, MinY, MaxY;
};

Box BoundingBox(const TPolygonPoints& P)
{
    return {MinValueOf(P.Count, &P.X[1]), MaxValueOf(P.Count, &P.X[1]),
            MinValueOf(P.Count, &P.Y[1]), MaxValueOf(P.Count, &P.Y[1])};
}

// Where the side from vertex j to vertex i crosses row y, when it counts for that row.
inline bool Crossing(const TPolygonPoints& P, int i, int j, int64_t y, long double& cross)
{
    const int64_t yi = P.Y[i], yj = P.Y[j];
    if (!((yi <= y && y < yj) || (yj <= y && y < yi)))
        return false;
    const int64_t product = (int64_t(P.X[j]) - P.X[i]) * (y - yi);
    cross = (long double)P.X[i] + (long double)product / (long double)(yj - yi);
    return true;
}

// The crossing test of every point of one row at once. A point x lies inside when
// an odd number of crossings lie to its right (x < cross); for whole x that is
// x < ceil(cross), so the sorted ceilings cut the row into runs of equal parity.
// Calls span(a, b) for every run a..b of inside points within [lo, hi].
template <class Span>
void RowSpans(const TPolygonPoints& P, int64_t y, int64_t lo, int64_t hi, std::vector<int64_t>& edges,
              Span&& span)
{
    edges.clear();
    for (int i = 1; i <= P.Count; ++i) {
        long double cross;
        if (Crossing(P, i, i == 1 ? P.Count : i - 1, y, cross))
            edges.push_back(int64_t(std::ceil(cross)));
    }
    std::sort(edges.begin(), edges.end());
    const size_t k = edges.size();
    // Run p holds the x with exactly p edges at or left of x: edges[p-1] <= x < edges[p].
    for (size_t p = 0; p <= k; ++p) {
        if ((k - p) % 2 == 0)
            continue;
        const int64_t a = std::max(lo, p == 0 ? lo : edges[p - 1]);
        const int64_t b = std::min(hi, p == k ? hi : edges[p] - 1);
        if (a <= b)
            span(a, b);
    }
}

} // namespace

int32_t PolygonPerimeter(const TPolygonPoints& P)
{
    CheckCount(P);
    if (P.Count < 2)
        return 0;
    int64_t sum = 0;
    for (int i = 1; i < P.Count; ++i)
        sum += PointDistance(P.X[i], P.Y[i], P.X[i + 1], P.Y[i + 1]);
    sum += PointDistance(P.X[P.Count], P.Y[P.Count], P.X[1], P.Y[1]);
    if (sum > INT32_MAX)
        throw OverflowError();
    return int32_t(sum);
}

bool PointInPolygon(const TPolygonPoints& P, QPoint Pt)
{
    CheckCount(P);
    bool inside = false;
    for (int i = 1; i <= P.Count; ++i) {
        long double cross;
        if (Crossing(P, i, i == 1 ? P.Count : i - 1, Pt.y(), cross) && Pt.x() < cross)
            inside = !inside;
    }
    return inside;
}

int32_t PolygonArea(const TPolygonPoints& P)
{
    CheckCount(P);
    if (P.Count == 0)
        return 0;
    const Box box = BoundingBox(P);
    std::vector<int64_t> edges;
    int64_t area = 0;
    for (int64_t y = box.MinY; y <= box.MaxY; ++y)
        RowSpans(P, y, box.MinX, box.MaxX, edges, [&](int64_t a, int64_t b) { area += b - a + 1; });
    if (area > INT32_MAX)
        throw OverflowError();
    return int32_t(area);
}

void PolygonMeanColor(const QImage& Bitmap, const TPolygonPoints& P, double& R, double& G, double& B)
{
    CheckCount(P);
    const Box box = BoundingBox(P);
    const int64_t boxArea = (int64_t(box.MaxX) - box.MinX) * (int64_t(box.MaxY) - box.MinY);
    R = G = B = 0;

    const bool direct = Bitmap.format() == QImage::Format_RGB32 || Bitmap.format() == QImage::Format_ARGB32;
    const QImage picture = direct ? Bitmap : Bitmap.convertToFormat(QImage::Format_RGB32);
    int64_t sumR = 0, sumG = 0, sumB = 0;
    if (P.Count > 0) {
        // Points outside the picture are not read: they add nothing to the sums.
        const int64_t top = std::max<int64_t>(box.MinY, 0);
        const int64_t bottom = std::min<int64_t>(box.MaxY, int64_t(picture.height()) - 1);
        const int64_t left = std::max<int64_t>(box.MinX, 0);
        const int64_t right = std::min<int64_t>(box.MaxX, int64_t(picture.width()) - 1);
        std::vector<int64_t> edges;
        for (int64_t y = top; y <= bottom; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(int(y)));
            RowSpans(P, y, left, right, edges, [&](int64_t a, int64_t b) {
                for (int64_t x = a; x <= b; ++x) {
                    const uint32_t pixel = line[x];
                    sumR += (pixel >> 16) & 0xFF;
                    sumG += (pixel >> 8) & 0xFF;
                    sumB += pixel & 0xFF;
                }
            });
        }
    }
    // A flat box has no inside point: 0 / 0 is the invalid-operation error.
    const long double rr = Div((long double)sumR, (long double)boxArea);
    const long double gg = Div((long double)sumG, (long double)boxArea);
    const long double bb = Div((long double)sumB, (long double)boxArea);
    R = double(rr);
    G = double(gg);
    B = double(bb);
}

} // namespace druvik
