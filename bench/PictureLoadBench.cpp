// The cost of decoding pictures in the helper process: opening a 4000 x 3000 PNG and
// JPEG through the picture loader ("ours": checks, helper start, decoding, the sealed
// memfd mapped back) against Qt's reader in this process ("peer": the same file read and
// converted to Format_RGB32 here, as the program did before).
#include "image/MultImage.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace druvik;

namespace {

QString Folder;

// A photograph-like picture of smooth shades and some noise, so that both coders work.
QString Picture(const char* format)
{
    const QString path = Folder + QStringLiteral("/picture.") + QLatin1String(format);
    if (QFile::exists(path))
        return path;
    QImage image(4000, 3000, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            row[x] = qRgb((x / 16 + noise) & 0xFF, (y / 12 + noise) & 0xFF, ((x + y) / 28) & 0xFF);
        }
    }
    QImageWriter writer(path, format);
    writer.setQuality(90);
    if (!writer.write(image))
        std::abort();
    return path;
}

void OpenOurs(benchmark::State& state, const char* format)
{
    const QString path = Picture(format);
    TMultImage multImage;
    for (auto _ : state) {
        QImage picture;
        if (!multImage.LoadPicture(path, picture) || picture.width() != 4000)
            state.SkipWithError("the picture did not open");
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void OpenPeer(benchmark::State& state, const char* format)
{
    const QString path = Picture(format);
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
        if (picture.width() != 4000)
            state.SkipWithError("the picture did not open");
        benchmark::DoNotOptimize(picture.constBits());
    }
}

} // namespace

BENCHMARK_CAPTURE(OpenOurs, png, "png")->Name("open/png-4000x3000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenPeer, png, "png")->Name("open/png-4000x3000/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenOurs, jpeg, "jpg")->Name("open/jpeg-4000x3000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenPeer, jpeg, "jpg")->Name("open/jpeg-4000x3000/peer")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::NoDialogs dialogs; // a picture that does not open is told, not waited on
    SetAppDialogs(&dialogs);
    QImageReader::setAllocationLimit(TMultImage::AllocationLimitMB);
    QTemporaryDir dir;
    Folder = dir.path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
