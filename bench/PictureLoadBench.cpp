// The cost of opening pictures through the helper process: TIFF, BMP, PNG and JPEG of
// 4000 x 3000 and 8000 x 8000 pixels opened through the picture loader ("ours": checks,
// the job handed to the helper kept ready, decoding into the memfd, the sealed memfd
// mapped back, the next helper started) against Qt's reader
// in this process ("peer": the same file read and converted to Format_RGB32 here, as the
// program did before). Beside the times, the peak memory of an open as a multiple of the
// picture's pixels: what the helper held at its peak beyond what it holds for a picture of
// 16 x 16 of the same kind (its libraries), plus what this process took on its heap.
#include "BenchSupport.h"
#include "image/MultImage.h"
#include "image/PictureDecoding.h"
#include "platform/Dialogs.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace druvik;

namespace {

QString Folder;

QByteArray Le16(uint32_t v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// An uncompressed 8-bit RGB TIFF in strips of about 64 KB, as microscope cameras write them.
void WriteTiff(const QImage& image, const QString& path)
{
    const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, 65536 / (w * 3));
    const uint32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    const uint64_t pixelBytes = uint64_t(w) * h * 3;
    const uint32_t offsetsAt = uint32_t(8 + pixelBytes), countsAt = offsetsAt + 4 * strips,
                   bitsAt = countsAt + 4 * strips, ifdAt = bitsAt + 6;
    file.write(QByteArray("II*\0", 4) + Le32(ifdAt));
    QByteArray row(int(w) * 3, '\0');
    for (uint32_t y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(int(y)));
        for (uint32_t x = 0; x < w; ++x) {
            row[int(3 * x)] = char(qRed(in[x]));
            row[int(3 * x + 1)] = char(qGreen(in[x]));
            row[int(3 * x + 2)] = char(qBlue(in[x]));
        }
        file.write(row);
    }
    QByteArray tail;
    for (uint32_t s = 0; s < strips; ++s)
        tail += Le32(uint32_t(8 + uint64_t(s) * rowsPerStrip * w * 3));
    for (uint32_t s = 0; s < strips; ++s)
        tail += Le32(std::min(rowsPerStrip, h - s * rowsPerStrip) * w * 3);
    tail += Le16(8) + Le16(8) + Le16(8);
    auto entry = [](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        return Le16(tag) + Le16(type) + Le32(count) + (type == 3 && count == 1 ? Le16(value) + Le16(0) : Le32(value));
    };
    tail += Le16(10) + entry(256, 4, 1, w) + entry(257, 4, 1, h) + entry(258, 3, 3, bitsAt) + entry(259, 3, 1, 1) +
            entry(262, 3, 1, 2) + entry(273, 4, strips, strips == 1 ? 8 : offsetsAt) + entry(277, 3, 1, 3) +
            entry(278, 4, 1, rowsPerStrip) + entry(279, 4, strips, strips == 1 ? w * h * 3 : countsAt) + entry(284, 3, 1, 1) + Le32(0);
    file.write(tail);
}

// A photograph-like picture of smooth shades and some noise, so that every coder works.
QString Picture(const char* format, int w, int h)
{
    const QString path = QStringLiteral("%1/picture-%2x%3.%4").arg(Folder).arg(w).arg(h).arg(QLatin1String(format));
    if (QFile::exists(path))
        return path;
    QImage image(w, h, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            row[x] = qRgb((x / 16 + noise) & 0xFF, (y / 12 + noise) & 0xFF, ((x + y) / 28) & 0xFF);
        }
    }
    if (std::strcmp(format, "tif") == 0) {
        WriteTiff(image, path);
        return path;
    }
    QImageWriter writer(path, format);
    writer.setQuality(90);
    if (!writer.write(image))
        std::abort();
    return path;
}

// The helper's peak resident memory, in bytes, decoding the file once, started as the
// program starts it.
long long HelperPeak(const QString& path, const char* kind)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY);
    struct stat st {};
    int pair[2];
    if (fd < 0 || fstat(fd, &st) != 0 || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
        std::abort();
    const QByteArray helper = QFile::encodeName(PictureDecoderPath());
    const std::string args[] = {helper.toStdString(), "picture", kind, std::to_string(fd), std::to_string(st.st_size),
                                std::to_string(pair[1]), std::to_string(getpid()), std::to_string(st.st_dev),
                                std::to_string(st.st_ino), std::to_string(st.st_size),
                                std::to_string(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)};
    char* argv[std::size(args) + 1];
    for (size_t i = 0; i < std::size(args); ++i)
        argv[i] = const_cast<char*>(args[i].c_str());
    argv[std::size(args)] = nullptr;
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    close(pair[1]);
    char reply[1024];
    (void)recv(pair[0], reply, sizeof reply, 0);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    close(pair[0]);
    close(fd);
    return (long long)usage.ru_maxrss * 1024;
}

// The program's messages, kept for the report instead of shown.
struct KeptMessages : Dialogs {
    std::string last;
    void ShowMessage(const QString& text) override { last = text.toStdString(); }
    void ShowError(const QString& text) override { last = text.toStdString(); }
    int MessageBox(const QString& text, const QString&, Icon, int, int) override
    {
        last = text.toStdString();
        return 0;
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    bool GetItem(const QString&, const QString&, const QStringList&, int&) override { return false; }
    QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QStringList GetOpenFileNames(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*, bool) override { return {}; }
    int Exec(QDialog*) override { return 0; }
};
KeptMessages Messages;

void OpenOurs(benchmark::State& state, const char* format, const char* kind, int w, int h)
{
    const QString path = Picture(format, w, h);
    TMultImage multImage;
    // The steady state a user meets: after the first open a helper is kept ready, and
    // between two opens there is time for it to be up.
    {
        QImage first;
        multImage.LoadPicture(path, first);
    }
    for (auto _ : state) {
        state.PauseTiming();
        usleep(300000);
        state.ResumeTiming();
        QImage picture;
        if (!multImage.LoadPicture(path, picture) || picture.width() != w) {
            state.SkipWithError(("the picture did not open: " + Messages.last).c_str());
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    // Outside the timing: the memory of one open.
    const double bytes = double(w) * h * 4;
    const long long extra = bench::PeakExtraBytes([&] {
        QImage picture;
        multImage.LoadPicture(path, picture);
    });
    const long long helper = HelperPeak(path, kind) - HelperPeak(Picture(format, 16, 16), kind);
    state.counters["peak_extra_x_picture"] = (double(helper) + double(extra)) / bytes - 1;
    state.counters["peak_total_x_picture"] = (double(helper) + double(extra)) / bytes;
}

void OpenPeer(benchmark::State& state, const char* format, int w, int h)
{
    const QString path = Picture(format, w, h);
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
        if (picture.width() != w)
            state.SkipWithError("the picture did not open");
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void Register()
{
    struct Kind {
        const char* name;
        const char* extension;
        const char* helperKind;
    };
    const Kind kinds[] = {{"tiff", "tif", "tiff"}, {"bmp", "bmp", "bmp"}, {"png", "png", "png"}, {"jpeg", "jpg", "jpeg"}};
    const std::pair<int, int> sizes[] = {{4000, 3000}, {8000, 8000}};
    for (const auto& [w, h] : sizes)
        for (const Kind& k : kinds) {
            const std::string name = std::string(k.name) + "-" + std::to_string(w) + "x" + std::to_string(h);
            bench::RegisterPair(
                "open", name, [=](benchmark::State& s) { OpenOurs(s, k.extension, k.helperKind, w, h); },
                [=](benchmark::State& s) { OpenPeer(s, k.extension, w, h); });
        }
}

} // namespace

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
    SetAppDialogs(&Messages);
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
