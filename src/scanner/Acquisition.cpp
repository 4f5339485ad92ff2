/*
 * Scans a picture through the SANE calls of ScannerCalls. Sources asks the library for its devices
 * and keeps them in Listing, SelectSource picks one of that listing, and AcquireNative opens the
 * chosen source (or the first), lets the user set its options in a dialog, reads up to three
 * frames and composes them into an RGB32 picture. Option values the user accepted are kept per
 * source name and restored on the next scan from it. Start initialises the library on first need,
 * and Shutdown, also run at program exit, ends it and clears all this state.
 */
#include "scanner/Acquisition.h"

#include "platform/Dialogs.h"
#include "scanner/ScanDevice.h"
#include "scanner/ScanOptionsDlg.h"
#include "scanner/ScannerLibrary.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace druvik::acquisition {
namespace {

// Set only by a successful init, so Start tries init again on each call until one succeeds.
bool Started = false;
// Set only by SelectSource; AcquireNative uses the first listed source while this names none in
// Listing.
std::string Chosen;
QList<ScanSource> Listing;                   // the sources found last
std::map<std::string, KeptValues> Kept;      // the values last accepted, by source

// The raw data of the scan, largest accepted: a picture beyond it could not be held anyway.
constexpr qint64 MaxScanBytes = qint64(1) << 30;
// Cap on the composed picture: 2^28 pixels at four bytes each come to 2^30 bytes, the same as
// MaxScanBytes.
constexpr qint64 MaxPixels = qint64(1) << 28;

bool Start()
{
    if (Started)
        return true;
    SANE_Int version = 0;
    Started = ScannerCalls().init(&version, nullptr) == SANE_STATUS_GOOD;
    return Started;
}

// Closes the device however the acquisition ends.
struct DeviceCloser {
    void operator()(void* handle) const
    {
        // Cancel comes before close, so a scan still running when AcquireNative returns early is
        // stopped before the handle goes.
        ScannerCalls().cancel(handle);
        ScannerCalls().close(handle);
    }
};
using Device = std::unique_ptr<void, DeviceCloser>;

struct Frame {
    SANE_Parameters Params{};
    QByteArray Data;
};

Acquired Failure(const QString& text)
{
    Acquired r;
    r.Result = Acquired::Status::Failed;
    r.Error = text;
    return r;
}

// Reads one frame after sane_start; empty Error on success.
SANE_Status ReadFrame(SANE_Handle h, Frame& frame, QString& error)
{
    // Asked after each start, so the parameters describe the frame about to be read.
    SANE_Status status = ScannerCalls().get_parameters(h, &frame.Params);
    if (status != SANE_STATUS_GOOD)
        return status;
    const SANE_Parameters& p = frame.Params;
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
        error = QStringLiteral("устройство передало кадр, который программа не читает (%1 точек в строке, %2 бит)")
                    .arg(p.pixels_per_line)
                    .arg(p.depth);
        return SANE_STATUS_UNSUPPORTED;
    }
    // Bits a line needs, rounded up to whole bytes: 1000 RGB points at 16 bits give
    // (1000*3*16+7)/8 = 6000; bytes_per_line may be larger with padding.
    const qint64 needed = (qint64(p.pixels_per_line) * channels * p.depth + 7) / 8;
    if (p.bytes_per_line < needed) {
        error = QStringLiteral("строки кадра короче своих точек");
        return SANE_STATUS_UNSUPPORTED;
    }
    // Memory is reserved only for a positive line count within the cap; a source that names no
    // line count just grows the buffer.
    if (p.lines > 0 && qint64(p.lines) * p.bytes_per_line <= MaxScanBytes)
        frame.Data.reserve(qsizetype(qint64(p.lines) * p.bytes_per_line));

    std::array<SANE_Byte, 65536> buffer{};
    for (;;) {
        SANE_Int len = 0;
        status = ScannerCalls().read(h, buffer.data(), SANE_Int(buffer.size()), &len);
        if (status == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
        // A length outside the buffer is refused, and the running total is capped, reported as out
        // of memory.
        if (len < 0 || len > SANE_Int(buffer.size()) || frame.Data.size() + qint64(len) > MaxScanBytes) {
            error = QStringLiteral("изображение слишком велико");
            return SANE_STATUS_NO_MEM;
        }
        frame.Data.append(reinterpret_cast<const char*>(buffer.data()), len);
        // A source that names its line count sends no more than that.
        if (p.lines > 0 && frame.Data.size() >= qint64(p.lines) * p.bytes_per_line) {
            // Bytes past lines*bytes_per_line are dropped and reading ends here without waiting
            // for EOF.
            frame.Data.truncate(qsizetype(qint64(p.lines) * p.bytes_per_line));
            return SANE_STATUS_GOOD;
        }
    }
}

// Sample i of a line, scaled to 0..255.
int Sample(const uchar* line, qint64 i, int depth)
{
    switch (depth) {
    case 1:
        // Eight samples per byte, first one in the top bit: sample 10 is bit 7-2=5 of byte 1.
        return (line[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
    case 8:
        return line[i];
    default: { // 16 bits in the machine's byte order
        quint16 v;
        std::memcpy(&v, line + 2 * i, 2);
        // Only the high byte is kept: 65535 gives 255, 256 gives 1.
        return v >> 8;
    }
    }
}

// Builds the picture from one RGB or grey frame, or from separate red, green and blue frames.
QImage Compose(const std::vector<Frame>& frames, QString& error)
{
    const SANE_Parameters& p0 = frames.front().Params;
    const int w = p0.pixels_per_line;
    // The height is the fewest whole lines any frame delivered, so a short frame shortens the
    // picture instead of being read past its data.
    qint64 lines = frames.front().Data.size() / p0.bytes_per_line;
    for (const Frame& f : frames) {
        // Every frame fills the same picture, so all must share width, depth and line length.
        if (f.Params.pixels_per_line != w || f.Params.depth != p0.depth || f.Params.bytes_per_line != p0.bytes_per_line) {
            error = QStringLiteral("кадры изображения разного размера");
            return {};
        }
        lines = std::min(lines, qint64(f.Data.size() / f.Params.bytes_per_line));
    }
    // The line count must fit the int height of QImage and the pixel count must stay under
    // MaxPixels.
    if (lines <= 0 || lines > std::numeric_limits<int>::max() || qint64(w) * lines > MaxPixels) {
        error = lines <= 0 ? QStringLiteral("устройство не передало ни одной строки")
                           : QStringLiteral("изображение слишком велико");
        return {};
    }
    const int h = int(lines);
    QImage picture(w, h, QImage::Format_RGB32);
    if (picture.isNull()) {
        error = QStringLiteral("недостаточно памяти для изображения");
        return {};
    }
    // Black start, so a channel no separate colour frame wrote stays zero.
    picture.fill(Qt::black);
    const int depth = p0.depth;
    for (const Frame& f : frames) {
        const SANE_Frame format = f.Params.format;
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const uchar*>(f.Data.constData()) + qint64(y) * f.Params.bytes_per_line;
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < w; ++x) {
                QRgb& px = out[x];
                switch (format) {
                case SANE_FRAME_GRAY: {
                    // In line art a set bit is black.
                    const int v = depth == 1 ? 255 - Sample(line, x, 1) : Sample(line, x, depth);
                    px = qRgb(v, v, v);
                    break;
                }
                case SANE_FRAME_RGB:
                    px = qRgb(Sample(line, 3 * qint64(x), depth), Sample(line, 3 * qint64(x) + 1, depth),
                              Sample(line, 3 * qint64(x) + 2, depth));
                    break;
                case SANE_FRAME_RED:
                    // Each separate colour frame replaces its own channel and keeps the two
                    // already in the pixel.
                    px = qRgb(Sample(line, x, depth), qGreen(px), qBlue(px));
                    break;
                case SANE_FRAME_GREEN:
                    px = qRgb(qRed(px), Sample(line, x, depth), qBlue(px));
                    break;
                case SANE_FRAME_BLUE:
                    px = qRgb(qRed(px), qGreen(px), Sample(line, x, depth));
                    break;
                // A frame of any other format leaves the pixels as they are.
                default:
                    break;
                }
            }
        }
    }
    return picture;
}

// Closes the library when the program ends.
struct AtExit {
    // Runs at static destruction, so the library is ended even when the program never calls
    // Shutdown.
    ~AtExit() { Shutdown(); }
} CloseAtExit;

} // namespace

bool IsAvailable()
{
    // Lists the sources afresh each time, which also replaces Listing.
    return !Sources().isEmpty();
}

QList<ScanSource> Sources()
{
    // Cleared first, so a failed start or query leaves no stale entries for SelectSource or
    // AcquireNative.
    Listing.clear();
    if (!Start())
        return Listing;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    if (ScannerCalls().get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || list == nullptr)
        return Listing;
    for (const SANE_Device** d = list; *d != nullptr; ++d) {
        // A device without a name cannot be opened, so it is left out.
        if ((*d)->name == nullptr || (*d)->name[0] == '\0')
            continue;
        ScanSource s;
        s.Name = (*d)->name;
        const QString vendor = QString::fromLocal8Bit((*d)->vendor ? (*d)->vendor : "");
        const QString model = QString::fromLocal8Bit((*d)->model ? (*d)->model : "");
        // trimmed drops the spaces of missing parts: with neither vendor nor model the label is
        // just "(name)".
        s.Label = QStringLiteral("%1 %2 (%3)").arg(vendor, model, QString::fromLocal8Bit((*d)->name)).trimmed();
        Listing << s;
    }
    return Listing;
}

std::string SelectedSource()
{
    return Chosen;
}

bool SelectSource(const std::string& name)
{
    // Only a source in the last listing can be chosen; otherwise the previous choice stays and
    // false is returned.
    for (const ScanSource& s : Listing)
        if (s.Name == name) {
            Chosen = name;
            return true;
        }
    return false;
}

Acquired AcquireNative(QWidget* owner)
{
    // Lists only when nothing is listed yet; an existing Listing is reused as it is.
    if (Listing.isEmpty())
        Sources();
    if (Listing.isEmpty())
        return Failure(QStringLiteral("Источники изображений не найдены."));
    // The chosen source when it is still there, else the first one.
    ScanSource source = Listing.front();
    for (const ScanSource& s : Listing)
        if (s.Name == Chosen)
            source = s;

    SANE_Handle raw = nullptr;
    SANE_Status status = ScannerCalls().open(source.Name.c_str(), &raw);
    if (status != SANE_STATUS_GOOD || raw == nullptr)
        return Failure(StatusText(status == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : status));
    // From here the handle belongs to device, which cancels and closes it on every return below.
    Device device(raw);

    // The user sets the scan up; the values stay for the next scan from this source.
    ScanDevice options(raw);
    // operator[] inserts empty values the first time a source is scanned.
    Restore(options, Kept[source.Name]);
    {
        // The inner scope ends the dialog before scanning starts.
        ScanOptionsDlg dialog(options, source.Label, owner);
        if (AppDialogs().Exec(&dialog) != QDialog::Accepted) {
            Acquired r;
            r.Result = Acquired::Status::Cancelled;
            return r;
        }
    }
    // Only accepted values are kept; a cancelled dialog returned above and left the previous ones.
    Kept[source.Name] = Snapshot(options);

    struct WaitCursor {
        // The destructor restores the cursor on every return path of the scan.
        WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    } waiting;
    std::vector<Frame> frames;
    QString error;
    // One start per frame: a source sending red, green and blue separately starts each, and
    // reading stops at the frame marked last or after three, the most Compose combines.
    for (;;) {
        status = ScannerCalls().start(raw);
        Frame frame;
        if (status == SANE_STATUS_GOOD)
            status = ReadFrame(raw, frame, error);
        // Cancelling on the device counts as the user's cancel, not a failure.
        if (status == SANE_STATUS_CANCELLED) {
            Acquired r;
            r.Result = Acquired::Status::Cancelled;
            return r;
        }
        if (status != SANE_STATUS_GOOD)
            return Failure(error.isEmpty() ? StatusText(status) : error);
        const bool last = frame.Params.last_frame != SANE_FALSE;
        frames.push_back(std::move(frame));
        if (last || frames.size() >= 3)
            break;
    }
    Acquired r;
    // Compose fills error whenever it returns a null picture.
    r.Picture = Compose(frames, error);
    if (r.Picture.isNull())
        return Failure(error);
    r.Result = Acquired::Status::Ok;
    return r;
}

void Shutdown()
{
    // exit only after a successful init; the state is cleared either way, so the next Start
    // initialises again.
    if (Started)
        ScannerCalls().exit();
    Started = false;
    Chosen.clear();
    Listing.clear();
    Kept.clear();
}

} // namespace druvik::acquisition
