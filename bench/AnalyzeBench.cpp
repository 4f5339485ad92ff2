// The binary particle analysis against OpenCV's connected components with
// statistics, on generated pictures of separate black discs on white.
#include "BenchSupport.h"

#include "image/Pictures.h"

#include <opencv2/imgproc.hpp>

#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace druvik;

namespace {

struct Disc {
    int x, y, r;
};

// Discs of radius 5 to 25, at least 3 pixels apart and clear of the frame.
QImage Discs(int w, int h, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> radius(5, 25);
    std::vector<Disc> discs;
    while (int(discs.size()) < count) {
        const int r = radius(random);
        const Disc d{std::uniform_int_distribution<int>(r + 5, w - r - 6)(random),
                     std::uniform_int_distribution<int>(r + 5, h - r - 6)(random), r};
        bool apart = true;
        for (const Disc& o : discs) {
            const long long gap = d.r + o.r + 3;
            if (1LL * (d.x - o.x) * (d.x - o.x) + 1LL * (d.y - o.y) * (d.y - o.y) < gap * gap) {
                apart = false;
                break;
            }
        }
        if (apart)
            discs.push_back(d);
    }
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ColorToPixel(clWhite));
    for (const Disc& d : discs)
        for (int y = d.y - d.r; y <= d.y + d.r; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = d.x - d.r; x <= d.x + d.r; ++x)
                if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r)
                    line[x] = ColorToPixel(clBlack);
        }
    return image;
}

struct Case {
    const char* name;
    int w, h, discs;
};

const Case Cases[] = {{"4000x3000_1000", 4000, 3000, 1000}, {"2000x2000_500", 2000, 2000, 500}};

const QImage& PictureOf(const Case& c)
{
    static std::map<const Case*, QImage> pictures;
    auto it = pictures.find(&c);
    if (it == pictures.end())
        it = pictures.emplace(&c, Discs(c.w, c.h, c.discs, 2026)).first;
    return it->second;
}

void Ours(benchmark::State& state, const Case& c)
{
    const QImage& original = PictureOf(c);
    auto sample = std::make_unique<TSizeSample>();
    Real48 meanRatio;
    for (auto _ : state) {
        TPictures pictures; // a store of its own each time: nothing to reuse
        QImage picture = original; // shared: the analysis draws on its own store
        pictures.AnalyzeBinary(*sample, 0, 1, meanRatio, picture);
        benchmark::DoNotOptimize(sample->Count);
    }
    if (sample->Count != c.discs)
        state.SkipWithError("wrong number of particles");
    state.counters["particles"] = sample->Count;

    // Memory beyond the picture at the peak of one analysis.
    const long long extra = bench::PeakExtraBytes([&] {
        TPictures fresh;
        QImage picture = original;
        fresh.AnalyzeBinary(*sample, 0, 1, meanRatio, picture);
    });
    const double bytes = double(original.sizeInBytes());
    state.counters["peak_extra_x_picture"] = double(extra) / bytes;
    state.counters["peak_total_x_picture"] = (double(extra) + bytes) / bytes;
}

void Peer(benchmark::State& state, const Case& c)
{
    bench::PeerThreads();
    const QImage& original = PictureOf(c);
    const cv::Mat bgra = bench::AsMat(original);
    // Its buffers live for the whole run, as the store does on our side.
    struct Buffers {
        cv::Mat mask, labels, stats, centroids;
    };
    static std::map<const Case*, Buffers> buffers;
    auto& [mask, labels, stats, centroids] = buffers[&c];
    int found = 0;
    for (auto _ : state) {
        // The same picture, its black pixels as the foreground.
        cv::inRange(bgra, cv::Scalar(0, 0, 0, 0), cv::Scalar(0, 0, 0, 255), mask);
        found = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S) - 1;
        benchmark::DoNotOptimize(stats.data);
    }
    if (found != c.discs)
        state.SkipWithError("wrong number of components");
    state.counters["particles"] = found;
}

const bool Registered = [] {
    for (const Case& c : Cases)
        bench::RegisterPair(
            "analyze_binary", c.name, [&c](benchmark::State& s) { Ours(s, c); },
            [&c](benchmark::State& s) { Peer(s, c); });
    return true;
}();

} // namespace
