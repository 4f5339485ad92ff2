/*
 * Implements the shared benchmark helpers: OpenCV views of pictures, paired registration, the
 * peers' thread count and the message output of the dialogs that never wait.
 */
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>

namespace druvik::bench {

cv::Mat AsMat(const QImage& image)
{
    // Rows step by the picture's own stride, and no pixels are copied, so the matrix is usable
    // only while the picture's bits stay alive.
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

void RegisterPair(const std::string& operation, const std::string& name,
                  std::function<void(benchmark::State&)> ours, std::function<void(benchmark::State&)> peer)
{
    for (auto& [side, fn] : {std::pair{"ours", ours}, std::pair{"peer", peer}}) {
        benchmark::RegisterBenchmark((operation + "/" + name + "/" + side).c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void PeerThreads()
{
    const char* threads = std::getenv("DRUVIK_PEER_THREADS");
    // An unset or empty variable gives one thread; otherwise its number is used, so "4" gives 4.
    cv::setNumThreads(threads && *threads ? std::atoi(threads) : 1);
}

void NoDialogs::ShowMessage(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace druvik::bench
