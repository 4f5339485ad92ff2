// The cost of running what must not run in the program in a helper process: a user
// function's call on a 2000 x 1500 picture ("ours": the helper started, the picture
// handed over, the helper ended, the region sealed and taken back) against the same
// function of the example library called in this process ("peer"), and the open of a
// small picture, where the helper's start is nearly all ("ours") against Qt's reader
// here ("peer"). DRUVIK_NO_SANDBOX=1 measures the fallback without the sandbox.
#include "D2AddFunctions.h"
#include "app/AddFunctions.h"
#include "image/MultImage.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

using namespace druvik;

namespace {

QString Folder;

QString Example()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/libD2AddFunctionsExample.so");
}

QImage Shades(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF);
    }
    return image;
}

// Function Index of the example library (0 "Средняя яркость" reads, 2 "Негатив" changes).
void CallOurs(benchmark::State& state, int Index)
{
    const QImage original = Shades(2000, 1500);
    for (auto _ : state) {
        QImage picture = original;
        double result = 0;
        try {
            CallAddFunction(Index, picture, result);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

void CallPeer(benchmark::State& state, int Index)
{
    void* library = dlopen(QFile::encodeName(Example()).constData(), RTLD_NOW | RTLD_LOCAL);
    const std::string name = "function" + std::to_string(Index + 1);
    auto function = library != nullptr ? reinterpret_cast<TAddFunction>(dlsym(library, name.c_str())) : nullptr;
    if (function == nullptr) {
        state.SkipWithError("the example library does not load");
        return;
    }
    const QImage original = Shades(2000, 1500);
    for (auto _ : state) {
        QImage picture = original;
        picture.detach();
        D2Picture shared{picture.width(), picture.height(), picture.width(), reinterpret_cast<uint32_t*>(picture.bits())};
        double result = 0;
        function(&result, &shared);
        benchmark::DoNotOptimize(result);
    }
}

QString SmallPicture()
{
    const QString path = Folder + QStringLiteral("/small.png");
    if (!QFile::exists(path) && !QImageWriter(path, "png").write(Shades(64, 64)))
        std::abort();
    return path;
}

void OpenOurs(benchmark::State& state)
{
    const QString path = SmallPicture();
    TMultImage multImage;
    for (auto _ : state) {
        QImage picture;
        if (!multImage.LoadPicture(path, picture)) {
            state.SkipWithError("the picture did not open");
            break;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void OpenPeer(benchmark::State& state)
{
    const QString path = SmallPicture();
    for (auto _ : state) {
        const QImage picture = QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::NoDialogs dialogs;
    SetAppDialogs(&dialogs);
    QTemporaryDir dir;
    Folder = dir.path();
    if (!LoadAddFunctionsFrom(Example()))
        return 1;
    bench::RegisterPair("call", "mean-2000x1500", [](benchmark::State& s) { CallOurs(s, 0); },
                        [](benchmark::State& s) { CallPeer(s, 0); });
    bench::RegisterPair("call", "negative-2000x1500", [](benchmark::State& s) { CallOurs(s, 2); },
                        [](benchmark::State& s) { CallPeer(s, 2); });
    bench::RegisterPair("open", "png-64x64", OpenOurs, OpenPeer);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeAddFunctions();
    SetAppDialogs(nullptr);
    return 0;
}
