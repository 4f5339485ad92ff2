// The picture operations against OpenCV on one 4000 x 3000 greyscale picture.
// Both sides work on the same pixels: the program's 32-bit picture, which OpenCV
// sees as a four-channel 8-bit matrix over the same memory. OpenCV runs on one
// thread, as the program does.
#include "image/Pictures.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <malloc.h>

#include <cstdint>
#include <random>

namespace {

using druvik::TPictures;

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

cv::Mat PeerView(const QImage& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

template <class Op>
void Ours(benchmark::State& state, Op op)
{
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
}

template <class Op>
void Peer(benchmark::State& state, Op op)
{
    cv::setNumThreads(1);
    const cv::Mat source = PeerView(GreyPicture());
    {
        cv::Mat warm;
        op(source, warm);
    }
    for (auto _ : state) {
        cv::Mat result;
        op(source, result);
        benchmark::DoNotOptimize(result.data);
    }
}

void median_3x3_ours(benchmark::State& s) { Ours(s, [](TPictures& p, QImage& i) { p.MedianFilter(3, 3, i); }); }
void median_3x3_peer(benchmark::State& s) { Peer(s, [](const cv::Mat& a, cv::Mat& b) { cv::medianBlur(a, b, 3); }); }
void median_9x9_ours(benchmark::State& s) { Ours(s, [](TPictures& p, QImage& i) { p.MedianFilter(9, 9, i); }); }
void median_9x9_peer(benchmark::State& s) { Peer(s, [](const cv::Mat& a, cv::Mat& b) { cv::medianBlur(a, b, 9); }); }
void negative_ours(benchmark::State& s) { Ours(s, [](TPictures& p, QImage& i) { p.Negative(i); }); }
void negative_peer(benchmark::State& s) { Peer(s, [](const cv::Mat& a, cv::Mat& b) { cv::bitwise_not(a, b); }); }
void grayscale_ours(benchmark::State& s) { Ours(s, [](TPictures& p, QImage& i) { p.GrayScale(i); }); }
void grayscale_peer(benchmark::State& s)
{
    Peer(s, [](const cv::Mat& a, cv::Mat& b) { cv::cvtColor(a, b, cv::COLOR_BGRA2GRAY); });
}
void blackwhite_ours(benchmark::State& s) { Ours(s, [](TPictures& p, QImage& i) { p.BlackWhite(30, i); }); }
void blackwhite_peer(benchmark::State& s)
{
    // 30 % of the grey range, as the program's default threshold.
    Peer(s, [](const cv::Mat& a, cv::Mat& b) { cv::threshold(a, b, 76, 255, cv::THRESH_BINARY); });
}

} // namespace

BENCHMARK(median_3x3_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(median_3x3_peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(median_9x9_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(median_9x9_peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(negative_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(negative_peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grayscale_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grayscale_peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(blackwhite_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(blackwhite_peer)->Unit(benchmark::kMillisecond)->UseRealTime();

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
