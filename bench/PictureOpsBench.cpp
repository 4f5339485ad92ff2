// The picture operations against OpenCV on one 4000 x 3000 greyscale picture, and
// the largest median window on a 6000 x 6000 colour picture like a photograph.
// Both sides read the same pixels: the program's 32-bit picture, which OpenCV
// sees as an 8-bit BGRA matrix over the same memory, and both build a new result.
// The medians also report their peak memory beyond the picture.
#include "BenchSupport.h"

#include "image/MedianFilter.h"
#include "image/NewPicture.h"
#include "image/Pictures.h"

#include <opencv2/imgproc.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <random>

using namespace druvik;

namespace {

// A smooth grey gradient with noise, so that medians and thresholds have work to do.
const QImage& GreyPicture()
{
    static const QImage picture = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        std::mt19937 rng(2024);
        std::uniform_int_distribution<int> noise(-24, 24);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int g = std::clamp((x * 255 / 4000 + y * 255 / 3000) / 2 + noise(rng), 0, 255);
                line[x] = 0xFF000000u | uint32_t(g) * 0x010101u;
            }
        }
        return image;
    }();
    return picture;
}

// Smooth changes of colour with a little noise in each channel, as a photograph
// has: millions of distinct colours, neighbours close to each other.
const QImage& PhotoPicture()
{
    static const QImage picture = [] {
        const int w = 6000, h = 6000;
        QImage image(w, h, QImage::Format_RGB32);
        std::mt19937 rng(2025);
        std::uniform_int_distribution<int> noise(-10, 10);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int r = (x * 255 / w + noise(rng)), g = (y * 255 / h + noise(rng)),
                          b = ((x + y) * 255 / (w + h) + 40 * ((x / 700 + y / 500) % 3) + noise(rng));
                line[x] = 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
                          uint32_t(std::clamp(b, 0, 255));
            }
        }
        return image;
    }();
    return picture;
}

using Source = const QImage& (*)();

template <class Op>
std::function<void(benchmark::State&)> Ours(Op op, Source source = GreyPicture, bool memory = false)
{
    return [op, source, memory](benchmark::State& state) {
        TPictures pictures;
        {
            // One run first, so that both sides find their memory mapped.
            QImage warm = source().copy();
            op(pictures, warm);
        }
        for (auto _ : state) {
            state.PauseTiming();
            QImage picture = source().copy();
            state.ResumeTiming();
            op(pictures, picture);
            benchmark::DoNotOptimize(picture.constBits());
        }
        if (memory) {
            // Memory beyond the picture at the peak of one operation, with the
            // memory the program keeps for the next operation given back first,
            // so that what the operation uses is counted as it takes it.
            const QImage original = source().copy();
            median::ReleaseKept();
            ReleaseKeptPictures();
            const long long extra = bench::PeakExtraBytes([&] {
                TPictures fresh;
                QImage picture = original;
                op(fresh, picture);
            });
            const double bytes = double(original.sizeInBytes());
            state.counters["peak_extra_x_picture"] = double(extra) / bytes;
            state.counters["peak_total_x_picture"] = (double(extra) + bytes) / bytes;
        }
    };
}

template <class Op>
std::function<void(benchmark::State&)> Peer(Op op, Source picture = GreyPicture)
{
    return [op, picture](benchmark::State& state) {
        bench::PeerThreads();
        const cv::Mat source = bench::AsMat(picture());
        {
            cv::Mat warm;
            op(source, warm);
        }
        for (auto _ : state) {
            cv::Mat result;
            op(source, result);
            benchmark::DoNotOptimize(result.data);
        }
    };
}

const bool Registered = [] {
    const std::string picture = "4000x3000_grey";
    bench::RegisterPair(
        "median_3x3", picture, Ours([](TPictures& p, QImage& i) { p.MedianFilter(3, 3, i); }, GreyPicture, true),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::medianBlur(a, b, 3); }));
    bench::RegisterPair(
        "median_9x9", picture, Ours([](TPictures& p, QImage& i) { p.MedianFilter(9, 9, i); }, GreyPicture, true),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::medianBlur(a, b, 9); }));
    // OpenCV's window must be odd: its 9 x 9 against the program's largest, 10 x 10.
    bench::RegisterPair(
        "median_10x10", "6000x6000_photo",
        Ours([](TPictures& p, QImage& i) { p.MedianFilter(10, 10, i); }, PhotoPicture, true),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::medianBlur(a, b, 9); }, PhotoPicture));
    bench::RegisterPair(
        "negative", picture, Ours([](TPictures& p, QImage& i) { p.Negative(i); }),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::bitwise_not(a, b); }));
    bench::RegisterPair(
        "grayscale", picture, Ours([](TPictures& p, QImage& i) { p.GrayScale(i); }),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::cvtColor(a, b, cv::COLOR_BGRA2GRAY); }));
    // 30 % of the range, the program's default threshold (76 of 255 per channel).
    bench::RegisterPair(
        "blackwhite", picture, Ours([](TPictures& p, QImage& i) { p.BlackWhite(30, i); }),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::threshold(a, b, 76, 255, cv::THRESH_BINARY); }));
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    // Large pictures come from the heap and go back to it, for both sides alike:
    // otherwise every 48 MB result is a fresh mapping whose page faults cost more
    // than the operation itself.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
