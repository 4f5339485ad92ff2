#pragma once
// Measures of a selection polygon in picture pixels: perimeter, whether a point
// lies inside, area and the mean colour of the picture inside it.
#include <QImage>
#include <QPoint>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace druvik {

constexpr int MaxPolygonPoints = 1000;

// The selection polygon: vertices 1 to Count in drawing order (index 0 unused),
// closed by a side from vertex Count back to vertex 1.
struct TPolygonPoints {
    int32_t Count = 0;
    std::array<int32_t, MaxPolygonPoints + 1> X{};
    std::array<int32_t, MaxPolygonPoints + 1> Y{};
};

// A polygon whose Count lies outside 0..1000.
class PolygonCountError : public std::out_of_range {
public:
    PolygonCountError() : std::out_of_range("Polygon vertex count out of range") {}
};

// The smallest / largest of A[0] to A[N - 1]; A[0] when N is 1 or less.
int32_t MinValueOf(int N, const int32_t* A);
int32_t MaxValueOf(int N, const int32_t* A);

// The distance between two points, rounded half to even.
int32_t PointDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
// The sum of the rounded sides, the closing side included; 0 for fewer than two vertices.
int32_t PolygonPerimeter(const TPolygonPoints& P);
// The even-odd rule, half-open: a rectangle holds its left and top edges, not its right and bottom.
bool PointInPolygon(const TPolygonPoints& P, QPoint Pt);
// The number of integer points of the bounding box that lie inside.
int32_t PolygonArea(const TPolygonPoints& P);
// The channel sums of the picture's pixels inside the polygon, each divided by the
// bounding box's area (maxX - minX) * (maxY - minY). Points outside the picture add
// nothing. A flat box (0 / 0) raises the invalid-operation error with R, G, B at 0.
void PolygonMeanColor(const QImage& Bitmap, const TPolygonPoints& P, double& R, double& G, double& B);

} // namespace druvik
