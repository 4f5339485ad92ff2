// Particle tracing, edge clearing and the binary particle analysis.
//
// Particles are black ($000000) on white ($FFFFFF); only these two exact values
// steer the tracer, any other colour is passed straight over. Every pixel is read
// and written through the scan lines of a Format_RGB32 picture.
#include "Pictures.h"

#include "core/CheckedMath.h"
#include "image/NewPicture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <queue>
#include <stdexcept>

namespace druvik {

namespace {

constexpr uint32_t RgbMask = 0x00FFFFFFu; // the pixel without its alpha byte
constexpr uint32_t WhitePixel = 0xFFFFFFFFu;
constexpr uint32_t RedPixel = ColorToPixel(clRed);

inline bool IsBlack(uint32_t pixel) { return (pixel & RgbMask) == 0; }
inline bool IsWhite(uint32_t pixel) { return (pixel & RgbMask) == RgbMask; }

// Directions 1 up, 2 right, 3 down, 4 left; index 0 unused.
constexpr int DX[5] = {0, 0, 1, 0, -1};
constexpr int DY[5] = {0, -1, 0, 1, 0};

// An analysis stops after tracing this many particles; AnalyzeBinary then
// reports whether any particle was left untraced.
constexpr int ParticleLimit = 1000;

// Columns of the picture whose particle starts are gathered in one row-wise pass.
constexpr int BandWidth = 512;

const QString AnalyzeText = QStringLiteral("Анализ бинарного изображения");
const QString ClearEdgesText = QStringLiteral("Обработка краев изображения");

// The rounded side between two path positions. A square root of a whole number
// is never halfway between two whole numbers, so the nearest whole number k is
// found exactly: k = floor(sqrt(d2)), plus one when d2 > k^2 + k.
inline int64_t Side(int x1, int y1, int x2, int y2)
{
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t d2 = dx * dx + dy * dy;
    int64_t k = int64_t(std::sqrt(double(d2)));
    while (k * k > d2)
        --k;
    while ((k + 1) * (k + 1) <= d2)
        ++k;
    return d2 > k * k + k ? k + 1 : k;
}

// The polygon through every s-th position of the walk, closed from the last
// sample back to the first one.
struct SampledPerimeter {
    int Step;
    int Countdown;
    bool Started = false;
    int FirstX = 0, FirstY = 0, LastX = 0, LastY = 0;
    int64_t Sum = 0;

    explicit SampledPerimeter(int step) : Step(step), Countdown(step) {}

    void Visit(int x, int y)
    {
        if (--Countdown != 0)
            return;
        Countdown = Step;
        if (Started) {
            Sum += Side(LastX, LastY, x, y);
        } else {
            Started = true;
            FirstX = x;
            FirstY = y;
        }
        LastX = x;
        LastY = y;
    }

    int64_t Closed() const { return Started ? Sum + Side(LastX, LastY, FirstX, FirstY) : 0; }
};

// A walk of millions of steps (a picture of noise, a particle filling the
// picture) leaves its path memory behind; give it back after the operation.
void ReleaseLargePath(std::vector<uint8_t>& moves)
{
    if (moves.capacity() > (size_t(1) << 22))
        std::vector<uint8_t>().swap(moves);
}

} // namespace

// Direct access to the pixels of a Format_RGB32 picture.
struct TPictures::Surface {
    uint32_t* Bits = nullptr;
    qsizetype Stride = 0; // in pixels
    int W = 0, H = 0;

    explicit Surface(QImage& image)
    {
        if (image.isNull())
            return;
        if (image.format() != QImage::Format_RGB32)
            image.convertTo(QImage::Format_RGB32);
        Bits = reinterpret_cast<uint32_t*>(image.bits()); // detaches a shared picture
        Stride = image.bytesPerLine() / 4;
        W = image.width();
        H = image.height();
    }

    bool Inside(int x, int y) const { return unsigned(x) < unsigned(W) && unsigned(y) < unsigned(H); }
    uint32_t* Row(int y) const { return Bits + Stride * y; }
    // Pixels outside the picture read as white, so the tracer turns back at once.
    uint32_t At(int x, int y) const { return Inside(x, y) ? Row(y)[x] : WhitePixel; }
    void Set(int x, int y, uint32_t pixel) const
    {
        if (Inside(x, y))
            Row(y)[x] = pixel;
    }

    // The white frame: a 3-pixel pen along (1,1), (W,1), (W,H), (1,H) whitens
    // columns 0 to 2, rows 0 to 2, the last column and the last row.
    void DrawFrame() const
    {
        for (int y = 0; y < H; ++y) {
            uint32_t* row = Row(y);
            if (y < 3 || y == H - 1) {
                std::fill(row, row + W, WhitePixel);
            } else {
                std::fill(row, row + std::min(3, W), WhitePixel);
                row[W - 1] = WhitePixel;
            }
        }
    }
};

struct TPictures::TraceResult {
    int64_t Steps = 0; // n, the number of path positions
    int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    int64_t Area = 0;
    int64_t Perimeter = 0;
    Real48 Ratio;
};

TPictures::TraceResult TPictures::Trace(const Surface& S, int X0, int Y0, std::vector<Span>* Erased)
{
    // The walk stays within one pixel of the picture (outside pixels are white,
    // so the tracer turns right there and comes straight back). Each step is
    // undone by the colour of the pixel it lands on, so the walk is a cycle of its
    // states (position, direction): it returns to its start within as many steps
    // as there are states. The backstop is that number and never cuts a walk short;
    // it only guards against a fault breaking that argument.
    const int64_t backstop = 4 * int64_t(S.W + 2) * int64_t(S.H + 2);

    if (FRowMin.size() != size_t(S.H) + 2) {
        FRowMin.assign(size_t(S.H) + 2, INT_MAX);
        FRowMax.assign(size_t(S.H) + 2, INT_MIN);
    }
    int32_t* rowMin = FRowMin.data() + 1; // indexed by y from -1 to H
    int32_t* rowMax = FRowMax.data() + 1;

    TraceResult r;
    r.MinX = r.MaxX = X0;
    r.MinY = r.MaxY = Y0;
    SampledPerimeter by3(3), by5(5);

    // 1. Walk: left on black, right on white, straight on any other colour.
    int x = X0, y = Y0, d = 1;
    int64_t n = 0;
    FMoves.clear();
    uint8_t packed = 0;
    while (n < backstop) {
        const int moved = d;
        x += DX[d];
        y += DY[d];
        ++n;
        const uint32_t c = S.At(x, y);
        if (IsBlack(c))
            d = d == 1 ? 4 : d - 1;
        else if (IsWhite(c))
            d = d == 4 ? 1 : d + 1;

        packed |= uint8_t((moved - 1) << ((n - 1) & 3) * 2);
        if ((n & 3) == 0) {
            FMoves.push_back(packed);
            packed = 0;
        }
        if (x < r.MinX)
            r.MinX = x;
        else if (x > r.MaxX)
            r.MaxX = x;
        if (y < r.MinY)
            r.MinY = y;
        else if (y > r.MaxY)
            r.MaxY = y;
        if (x < rowMin[y])
            rowMin[y] = x;
        if (x > rowMax[y])
            rowMax[y] = x;
        by3.Visit(x, y);
        by5.Visit(x, y);
        if (x == X0 && y == Y0)
            break;
    }
    if ((n & 3) != 0)
        FMoves.push_back(packed);
    r.Steps = n;

    // 2. Extents. A walk always steps up first and ends on its start, so its
    // height is at least 1; should it still be 0, the height counts as 1 pixel.
    const long double width = r.MaxX - r.MinX;
    const long double height = r.MaxY - r.MinY;
    r.Ratio = Real48(height > 0 ? width / height : width);

    // 3. Erase the row spans of the path (end points excluded) and sum the area.
    for (int row = r.MinY; row <= r.MaxY; ++row) {
        const int a = rowMin[row], b = rowMax[row];
        rowMin[row] = INT_MAX;
        rowMax[row] = INT_MIN;
        if (a == INT_MAX)
            continue; // a row the walk never stood on (only on a walk cut short)
        r.Area += b - a;
        if (row < 0 || row >= S.H)
            continue;
        const int xa = std::max(a, 0), xb = std::min(b, S.W);
        if (xa < xb) {
            uint32_t* line = S.Row(row);
            std::fill(line + xa, line + xb, WhitePixel);
            if (Erased)
                Erased->push_back({row, xa, xb});
        }
    }

    // 4. Perimeter: every 5th position on long paths, every 3rd on short ones.
    r.Perimeter = n > 60 ? by5.Closed() : by3.Closed();

    // 5. Outline every path position in red.
    x = X0;
    y = Y0;
    for (int64_t i = 0; i < n; ++i) {
        const int move = ((FMoves[size_t(i >> 2)] >> ((i & 3) * 2)) & 3) + 1;
        x += DX[move];
        y += DY[move];
        S.Set(x, y, RedPixel);
    }
    return r;
}

Real48 TPictures::SizeOf(const TraceResult& Result, int Mode, Real48 K)
{
    const long double k = K;
    switch (Mode) {
    case 1:
        return Real48(Mul(Mul(k, static_cast<long double>(Result.Area)), k));
    case 2:
        return Real48(Mul(k, static_cast<long double>(Result.Perimeter)));
    default: // 0, and any size kind the program does not know: the linear size
        return Real48(Mul(k, static_cast<long double>(Result.MaxX - Result.MinX)));
    }
}

Real48 TPictures::TraceParticle(QImage& Canvas, int X0, int Y0, int Mode, Real48 K, Real48& Ratio)
{
    Surface surface(Canvas);
    if (!surface.Inside(X0, Y0))
        throw std::out_of_range("TraceParticle: the start lies outside the picture");
    const TraceResult r = Trace(surface, X0, Y0, nullptr);
    Ratio = r.Ratio;
    return SizeOf(r, Mode, K);
}

void TPictures::ClearEdges(QImage& Picture)
{
    Course course(*this, ClearEdgesText, Picture, true);
    // The work is done on the picture itself; the store keeps the pixels from before.
    if (!Picture.isDetached()) {
        if (QImage copy = NewPictureCopy(Picture); !copy.isNull())
            Picture = std::move(copy);
    }
    Surface s(Picture);
    if (!s.Bits)
        return;
    s.DrawFrame();
    const int W = s.W, H = s.H;
    if (uint64_t(W) * uint64_t(H) > UINT32_MAX)
        throw std::length_error("ClearEdges: the picture is too large");

    // A walk can come back to its start before it has gone round the whole
    // particle; whatever stays black of a particle touching the band is then
    // whitened too. The particle (8-connected black pixels, as the tracer sees
    // diagonal neighbours) is gathered before its trace, and its pixels that are
    // still black after the trace become white; the rings stay red.
    std::vector<uint64_t> seen((size_t(W) * size_t(H) + 63) / 64, 0);
    std::vector<uint32_t> particle;
    auto clear = [&](int x0, int y0) {
        particle.clear();
        const uint32_t start = uint32_t(y0) * uint32_t(W) + uint32_t(x0);
        seen[start >> 6] |= uint64_t(1) << (start & 63);
        particle.push_back(start);
        for (size_t i = 0; i < particle.size(); ++i) {
            const int px = int(particle[i] % uint32_t(W)), py = int(particle[i] / uint32_t(W));
            for (int ny = std::max(py - 1, 0); ny <= std::min(py + 1, H - 1); ++ny) {
                const uint32_t* row = s.Row(ny);
                for (int nx = std::max(px - 1, 0); nx <= std::min(px + 1, W - 1); ++nx) {
                    const uint32_t index = uint32_t(ny) * uint32_t(W) + uint32_t(nx);
                    uint64_t& word = seen[index >> 6];
                    const uint64_t bit = uint64_t(1) << (index & 63);
                    if (!(word & bit) && IsBlack(row[nx])) {
                        word |= bit;
                        particle.push_back(index);
                    }
                }
            }
        }
        Trace(s, x0, y0, nullptr);
        for (const uint32_t index : particle) {
            uint32_t& pixel = s.Row(int(index / uint32_t(W)))[index % uint32_t(W)];
            if (IsBlack(pixel))
                pixel = WhitePixel;
        }
    };

    for (int x = 3; x <= W - 3; ++x) {
        course.SetPosition(Course::Percent(x, 50, W));
        if (IsBlack(s.At(x, 3)))
            clear(x, 3);
        if (IsBlack(s.At(x, H - 3)))
            clear(x, H - 3);
    }
    for (int y = 3; y <= H - 3; ++y) {
        course.SetPosition(Course::Percent(y, 50, H, 50));
        if (IsBlack(s.At(3, y)))
            clear(3, y);
        if (IsBlack(s.At(W - 3, y)))
            clear(W - 3, y);
    }
    ReleaseLargePath(FMoves);
}

bool TPictures::AnalyzeBinary(TSizeSample& Sample, int Mode, Real48 K, Real48& MeanRatio, QImage& Picture)
{
    int count = 0;
    bool left = false; // stopped at the limit with particle starts left
    MeanRatio = Real48(0);
    // All drawing is done on a copy of the picture in the store, which the picture
    // takes at the end. A store that nothing else holds and that has the picture's
    // geometry lends its pixels for that copy, which spares allocating (and the
    // system mapping) a whole new picture: the usual case after the operations
    // that come before an analysis.
    QImage spare;
    if (FStore.isDetached() && FStore.size() == Picture.size() && FStore.format() == QImage::Format_RGB32 &&
        Picture.format() == QImage::Format_RGB32 && FStore.bytesPerLine() == Picture.bytesPerLine() &&
        FStore.textKeys().isEmpty() && Picture.textKeys().isEmpty())
        spare = FStore;
    Course course(*this, AnalyzeText, Picture, false);
    if (!spare.isNull() && spare.isDetached() && FStore.constBits() != spare.constBits()) {
        std::memcpy(spare.bits(), Picture.constBits(), size_t(Picture.sizeInBytes()));
        CopyPictureInfo(Picture, spare);
        FStore = std::move(spare);
    } else if (!FStore.isDetached()) {
        if (QImage copy = NewPictureCopy(FStore); !copy.isNull())
            FStore = std::move(copy);
    }
    Surface s(FStore);
    if (s.Bits) {
        s.DrawFrame();
        const int W = s.W, H = s.H;

        // The scan visits the columns from x = 3 to W - 3 and, within each, the
        // rows from y = 3 to H - 3; a particle starts at the white pixel right
        // below a black one, read as the traces so far have left the picture.
        // Reading the picture column by column would touch one cache line per
        // pixel, so the starts are gathered row by row for a band of columns and
        // then visited in the scan's order. A start gathered earlier is checked
        // again when its turn comes (a trace may have erased or ringed it), and
        // the only new starts a trace can make are where it whitened a pixel below
        // a black one: those inside the band, still ahead of the scan, join a queue.
        std::vector<std::vector<int>> starts(BandWidth); // per column of the band: rows
        using Key = std::pair<int, int>;                  // (x, y), in scan order
        std::priority_queue<Key, std::vector<Key>, std::greater<>> late;
        std::vector<Span> erased;

        auto isStart = [&](int x, int y) { return IsBlack(s.Row(y - 1)[x]) && IsWhite(s.Row(y)[x]); };

        bool full = false;
        for (int x0 = 3; x0 <= W - 3 && !full; x0 += BandWidth) {
            const int x1 = std::min(x0 + BandWidth, W - 2); // columns x0..x1-1
            for (auto& column : starts)
                column.clear();
            for (int y = 3; y <= H - 3; ++y) {
                const uint32_t* above = s.Row(y - 1);
                const uint32_t* here = s.Row(y);
                for (int x = x0; x < x1; ++x) {
                    if (((above[x] & RgbMask) | ((here[x] & RgbMask) ^ RgbMask)) == 0)
                        starts[size_t(x - x0)].push_back(y);
                }
            }

            for (int x = x0; x < x1 && !full; ++x) {
                course.SetPosition(Course::Percent(x, 100, W));
                const std::vector<int>& column = starts[size_t(x - x0)];
                size_t next = 0;
                int lastY = INT_MIN;
                for (;;) {
                    // The next start of this column in row order, from both sources.
                    while (!late.empty() && (late.top().first < x || (late.top().first == x && late.top().second <= lastY)))
                        late.pop();
                    int y;
                    const bool fromLate = !late.empty() && late.top().first == x &&
                                          (next >= column.size() || late.top().second < column[next]);
                    if (fromLate) {
                        y = late.top().second;
                        late.pop();
                    } else if (next < column.size()) {
                        y = column[next++];
                        if (y <= lastY)
                            continue;
                    } else {
                        break;
                    }
                    lastY = y;
                    if (!isStart(x, y))
                        continue;

                    erased.clear();
                    const TraceResult r = Trace(s, x, y, &erased);
                    ++count;
                    Sample.Values[size_t(count)] = SizeOf(r, Mode, K);
                    Sample.Counts[size_t(count)] = 1;
                    MeanRatio = Real48(Add(MeanRatio, r.Ratio));
                    if (count == ParticleLimit) {
                        full = true;
                        break;
                    }
                    for (const Span& span : erased) {
                        if (span.Y < 3 || span.Y > H - 3)
                            continue;
                        const int from = std::max({span.X1, x, x0}), to = std::min(span.X2, x1);
                        for (int sx = from; sx < to; ++sx) {
                            if ((sx > x || span.Y > y) && isStart(sx, span.Y))
                                late.emplace(sx, span.Y);
                        }
                    }
                }
            }
        }
        // Any start left anywhere in the scanned band, behind the scan as well
        // (a trace's erasing can make one there), is a particle not traced.
        for (int y = 3; full && !left && y <= H - 3; ++y)
            for (int x = 3; x <= W - 3 && !left; ++x)
                left = isStart(x, y);
    }

    ReleaseLargePath(FMoves);
    Sample.Count = uint16_t(count);
    MeanRatio = count == 0 ? Real48(1.0) : Real48(Div(MeanRatio, count));
    // The picture shows the frame, every traced particle erased and ringed in red,
    // and the untraced rest; store and picture are equal, undo stays given up.
    Picture = FStore;
    return left;
}

} // namespace druvik
