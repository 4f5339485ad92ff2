#pragma once
// The pixels of a straight line between two pixel positions, as a one-pixel pen draws it.
#include <cstdlib>

namespace druvik {

// Visits the pixels of the line from (x0, y0) to (x1, y1) in drawing order, the end pixel excluded
// (so consecutive lines of a polyline meet without drawing their shared corner twice).
template <class Visit>
void ForEachLinePixel(int x0, int y0, int x1, int y1, Visit visit)
{
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        visit(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace druvik
