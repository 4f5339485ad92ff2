// The picture operations against OpenCV on one 4000 x 3000 greyscale picture.
// Both sides read the same pixels: the program's 32-bit picture, which OpenCV
// sees as an 8-bit BGRA matrix over the same memory, and both build a new result.
#include "BenchSupport.h"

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

template <class Op>
std::function<void(benchmark::State&)> Ours(Op op)
{
    return [op](benchmark::State& state) {
        TPictures pictures;
        {
            // One run first, so that both sides find their memory mapped.
            QImage warm = GreyPicture().copy();
            op(pictures, warm);
        }
        for (auto _ : state) {
            state.PauseTiming();
            QImage picture = GreyPicture().copy();
            state.ResumeTiming();
            op(pictures, picture);
            benchmark::DoNotOptimize(picture.constBits());
        }
    };
}

template <class Op>
std::function<void(benchmark::State&)> Peer(Op op)
{
    return [op](benchmark::State& state) {
        bench::PeerThreads();
        const cv::Mat source = bench::AsMat(GreyPicture());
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
        "median_3x3", picture, Ours([](TPictures& p, QImage& i) { p.MedianFilter(3, 3, i); }),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::medianBlur(a, b, 3); }));
    bench::RegisterPair(
        "median_9x9", picture, Ours([](TPictures& p, QImage& i) { p.MedianFilter(9, 9, i); }),
        Peer([](const cv::Mat& a, cv::Mat& b) { cv::medianBlur(a, b, 9); }));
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
