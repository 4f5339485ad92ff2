// The helper's picture mode: decodes one picture file with its own BMP and TIFF readers,
// Qt's readers or the metafile libraries, in this process, so that a library that crashes,
// aborts, runs out of the memory Druvik2 allowed or never ends costs the helper and not the
// program. The pixels go straight into the memfd handed back; a decoder's word of lost data,
// or a file that is no longer the one the program checked, makes the picture a failure.
#include "PictureDecoder.h"

#include "DecodedPicture.h"
#include "DescriptorMessage.h"
#include "HostGuard.h"
#include "PictureReaders.h"
#include "Seals.h"
#include "image/Metafile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace druvik {

static_assert(DecodedPictureSeals == (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE));

namespace {

// Room for pictures up to about 250 megapixels (Qt's default of 128 MB stops near 32).
constexpr int AllocationLimitMB = 1024; // as TMultImage::AllocationLimitMB

template <typename T>
bool Number(const char* text, T min, T max, T& value)
{
    const std::string_view s(text);
    if (s.empty() || (s.size() > 1 && s[0] == '0'))
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && value >= min && value <= max;
}

// Sends the answer, with Fd when it is one; the helper ends after it whatever happens.
[[noreturn]] void Answer(int Socket, DecodedPictureHeader& Reply, int Fd = -1)
{
    Reply.Magic = DecodedPictureMagic;
    Reply.Version = DecodedPictureVersion;
    const bool sent = SendWithDescriptor(Socket, &Reply, sizeof Reply, Fd) == ssize_t(sizeof Reply);
    std::fflush(stderr);
    // Nothing of the libraries runs on at exit (their handlers, their caches).
    _exit(sent ? 0 : 1);
}

[[noreturn]] void Failed(int Socket, const std::string& Text, int Errno = 0)
{
    DecodedPictureHeader reply{};
    reply.Status = dpsFailed;
    reply.Errno = Errno;
    std::memcpy(reply.Message, Text.data(), std::min(Text.size(), sizeof reply.Message - 1));
    Answer(Socket, reply);
}

std::string Utf8(const QString& Text) { return Text.toUtf8().toStdString(); }

// A memfd of Width x Height pixels, mapped for writing.
struct PixelBuffer {
    int Fd = -1;
    void* Base = nullptr;
    size_t Size = 0;
};

PixelBuffer NewPixels(int Socket, int Width, int Height)
{
    PixelBuffer p;
    p.Size = size_t(Width) * 4 * size_t(Height);
    // The limit that Qt's readers keep, for the helper's own readers too: a header's size
    // alone takes no memory beyond it.
    if (p.Size > size_t(AllocationLimitMB) << 20)
        Failed(Socket, "рисунок " + std::to_string(Width) + " × " + std::to_string(Height) +
                           " больше, чем может принять программа чтения (" + std::to_string(AllocationLimitMB) + " МБ)");
    p.Fd = memfd_create("druvik2-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (p.Fd < 0 || ftruncate(p.Fd, off_t(p.Size)) != 0)
        Failed(Socket, "не удается передать рисунок", errno);
    p.Base = mmap(nullptr, p.Size, PROT_READ | PROT_WRITE, MAP_SHARED, p.Fd, 0);
    if (p.Base == MAP_FAILED)
        Failed(Socket, "не удается передать рисунок", errno);
    // Its pages taken at once and writable, not one fault (and one more to write) at a time
    // while the decoder writes: most of a simple decoder's time otherwise. (A kernel
    // without it faults them in as they come.)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
    if (madvise(p.Base, p.Size, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM)
        Failed(Socket, "недостаточно памяти для рисунка " + std::to_string(Width) + " × " + std::to_string(Height));
    return p;
}

// The pixels unmapped (a write seal takes no writable mapping), sealed and sent.
[[noreturn]] void SendPixels(int Socket, PixelBuffer& Pixels, int Width, int Height)
{
    munmap(Pixels.Base, Pixels.Size);
    if (!AddSeals(Pixels.Fd, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL))
        Failed(Socket, "не удается передать рисунок", errno);
    DecodedPictureHeader reply{};
    reply.Status = dpsDone;
    reply.Width = Width;
    reply.Height = Height;
    Answer(Socket, reply, Pixels.Fd);
}

// What the program checked of the file: the helper decodes it only while it is still that file.
struct FileState {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0, ModifiedNs = 0;

    static FileState Of(const struct stat& st)
    {
        return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    bool operator==(const FileState&) const = default;
};

// The first message of a decoder that says the picture lost data on the way (a reader that
// goes on after it gives rows of background in place of the picture's).
std::string LostData;

bool Mentions(const std::string& Text, std::initializer_list<const char*> Words)
{
    return std::any_of(Words.begin(), Words.end(), [&](const char* w) { return Text.find(w) != std::string::npos; });
}

// Libtiff's warnings that lose nothing of the pixels: private tags of the microscopes'
// software, texts without their end or cut to their size, tags out of order.
bool HarmlessTiffWarning(const std::string& Text)
{
    return Mentions(Text, {"Unknown field with tag", "unknown field", "ASCII value for tag", "not sorted in ascending order",
                           "Nonstandard tile", "tag trimmed"});
}

void NoteLostData(const std::string& Text)
{
    if (LostData.empty())
        LostData = Text.empty() ? std::string("?") : Text;
}

std::string Formatted(const char* Module, const char* Format, va_list Args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, Format, Args);
    return Module != nullptr && *Module != 0 ? std::string(Module) + ": " + text : std::string(text);
}

std::string TiffError;

void TiffWarning(const char* Module, const char* Format, va_list Args)
{
    const std::string text = Formatted(Module, Format, Args);
    std::fprintf(stderr, "druvik2-addfunction: libtiff: %s\n", text.c_str());
    if (!HarmlessTiffWarning(text))
        NoteLostData(text);
}

void TiffFailure(const char* Module, const char* Format, va_list Args)
{
    const std::string text = Formatted(Module, Format, Args);
    std::fprintf(stderr, "druvik2-addfunction: libtiff: %s\n", text.c_str());
    if (TiffError.empty())
        TiffError = text;
}

// Qt's image readers warn and go on where data is missing or damaged (libjpeg's "Corrupt
// JPEG data", libpng's data errors); such a message makes the picture a failure. Libpng's
// words on the ancillary chunks (colour profiles, texts) and on data beyond the picture lose
// nothing.
void QtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    const std::string text = Message.toStdString();
    std::fprintf(stderr, "druvik2-addfunction: %s\n", text.c_str());
    if (Type == QtDebugMsg)
        return;
    const std::string category = Context.category != nullptr ? Context.category : "";
    const bool png = text.rfind("libpng", 0) == 0;
    const bool reader = category.rfind("qt.gui.imageio", 0) == 0 || category.rfind("qt.imageformats", 0) == 0 || png;
    if (!reader)
        return;
    if (png) {
        const std::string what = text.substr(std::min(text.size(), text.find(':') == std::string::npos ? text.size() : text.find(':') + 2));
        // "iCCP: ...", "tEXt: ...": a chunk whose name starts with a small letter is ancillary.
        if ((what.size() > 5 && what[0] >= 'a' && what[0] <= 'z' && what[4] == ':') ||
            Mentions(what, {"Too much image data", "Extra compressed data", "profile"}))
            return;
    }
    if (category == "qt.imageformats.tiff" && HarmlessTiffWarning(text))
        return;
    NoteLostData(text);
}

// The reader's own words, in Russian, with its detail where it has more to say.
std::string ReaderError(const QImageReader& Reader)
{
    std::string text;
    switch (Reader.error()) {
    case QImageReader::FileNotFoundError: text = "файл не найден"; break;
    case QImageReader::DeviceError: text = "файл не читается"; break;
    case QImageReader::UnsupportedFormatError: text = "формат рисунка не поддерживается"; break;
    case QImageReader::InvalidDataError: text = "данные рисунка повреждены"; break;
    default: text = "рисунок не удалось прочитать"; break;
    }
    if (!TiffError.empty())
        text += ": " + TiffError;
    else if (!LostData.empty())
        text += ": " + LostData;
    return text;
}

// A picture of Format_RGB32 over the memfd's pixels.
QImage Over(PixelBuffer& Pixels, int Width, int Height, QImage::Format Format = QImage::Format_RGB32)
{
    return QImage(static_cast<uchar*>(Pixels.Base), Width, Height, qsizetype(Width) * 4, Format);
}

// Source (any format) into the memfd's pixels as an opaque picture, a band of rows at a
// time, so that nothing but the band is held twice: Qt's own conversion for an opaque
// source, drawing on white for one with transparent parts.
void ConvertInto(const QImage& Source, PixelBuffer& Pixels)
{
    const int w = Source.width(), h = Source.height();
    QImage target = Over(Pixels, w, h);
    if (Source.hasAlphaChannel()) {
        target.fill(Qt::white);
        QPainter p(&target);
        p.drawImage(0, 0, Source);
        p.end();
        return;
    }
    const int band = std::max(1, int((int64_t(4) << 20) / std::max<int64_t>(1, int64_t(w) * 4)));
    for (int y = 0; y < h; y += band) {
        const int rows = std::min(band, h - y);
        QImage part(Source.constScanLine(y), w, rows, Source.bytesPerLine(), Source.format());
        if (Source.format() == QImage::Format_Indexed8 || Source.format() == QImage::Format_Mono ||
            Source.format() == QImage::Format_MonoLSB)
            part.setColorTable(Source.colorTable());
        const QImage converted = part.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull())
            throw std::bad_alloc();
        for (int i = 0; i < rows; ++i)
            std::memcpy(target.scanLine(y + i), converted.constScanLine(i), size_t(w) * 4);
    }
}

// The pixels of an ARGB picture in the memfd made opaque in place: a band at a time is
// drawn on white, as a whole picture would be.
void FlattenInPlace(PixelBuffer& Pixels, int Width, int Height, QImage::Format Format)
{
    const int band = std::max(1, int((int64_t(4) << 20) / (int64_t(Width) * 4)));
    for (int y = 0; y < Height; y += band) {
        const int rows = std::min(band, Height - y);
        uchar* first = static_cast<uchar*>(Pixels.Base) + size_t(y) * size_t(Width) * 4;
        const QImage part = QImage(first, Width, rows, qsizetype(Width) * 4, Format).copy();
        if (part.isNull())
            throw std::bad_alloc();
        QImage target(first, Width, rows, qsizetype(Width) * 4, QImage::Format_RGB32);
        target.fill(Qt::white);
        QPainter p(&target);
        p.drawImage(0, 0, part);
        p.end();
    }
}

// Decodes with Qt's reader into the memfd: straight into it when the reader gives 32-bit
// pixels (Qt's readers fill a picture of the right size and format that they are given),
// else decoded apart and converted into it. Format: Qt's name of the format the program
// found in the content, or empty for the reader to find it.
PixelBuffer ReadWithQt(int Fd, int Socket, const char* Format, int& Width, int& Height)
{
    QImageReader::setAllocationLimit(AllocationLimitMB);
    QFile file;
    if (!file.open(Fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
        Failed(Socket, "файл не читается: " + Utf8(file.errorString()));
    QImageReader reader(&file, Format);
    reader.setDecideFormatFromContent(Format[0] == 0);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                        format == QImage::Format_ARGB32_Premultiplied;
    if (size.isValid() && !size.isEmpty() && direct &&
        qint64(size.width()) * size.height() <= qint64(AllocationLimitMB) * 1024 * 1024 / 4) {
        PixelBuffer pixels = NewPixels(Socket, size.width(), size.height());
        QImage target = Over(pixels, size.width(), size.height(), format);
        if (!reader.read(&target))
            Failed(Socket, ReaderError(reader));
        if (target.constBits() == pixels.Base && target.size() == size && target.format() == format) {
            if (format != QImage::Format_RGB32)
                FlattenInPlace(pixels, size.width(), size.height(), format);
            Width = size.width();
            Height = size.height();
            return pixels;
        }
        // The reader gave a picture of its own after all.
        munmap(pixels.Base, pixels.Size);
        close(pixels.Fd);
        PixelBuffer other = NewPixels(Socket, target.width(), target.height());
        ConvertInto(target, other);
        Width = target.width();
        Height = target.height();
        return other;
    }
    QImage image;
    if (!reader.read(&image))
        Failed(Socket, ReaderError(reader));
    if (image.isNull())
        Failed(Socket, "рисунок пуст");
    PixelBuffer pixels = NewPixels(Socket, image.width(), image.height());
    ConvertInto(image, pixels);
    Width = image.width();
    Height = image.height();
    return pixels;
}

QByteArray ReadBytes(int Fd, int64_t Length, int Socket)
{
    QByteArray bytes(qsizetype(Length), Qt::Uninitialized);
    int64_t done = 0;
    while (done < Length) {
        const ssize_t n = pread(Fd, bytes.data() + done, size_t(Length - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Failed(Socket, n < 0 ? "файл не читается" : "файл стал короче", n < 0 ? errno : 0);
        done += n;
    }
    return bytes;
}

// The helper's own reader, straight into the memfd, or nothing when the layout is Qt's.
bool ReadOwn(const char* Kind, int Fd, int64_t Size, int Socket, PixelBuffer& Pixels, int& Width, int& Height)
{
    const bool tiff = std::strcmp(Kind, "tiff") == 0, bmp = std::strcmp(Kind, "bmp") == 0;
    if (!tiff && !bmp)
        return false;
    const PixelAllocator allocate = [&](int w, int h) {
        Pixels = NewPixels(Socket, w, h);
        return static_cast<uint32_t*>(Pixels.Base);
    };
    const ReadResult r = tiff ? ReadTiff(Fd, Size, allocate) : ReadBmp(Fd, Size, allocate);
    switch (r.Outcome) {
    case ReadOutcome::NotMine:
        if (Pixels.Base != nullptr) {
            munmap(Pixels.Base, Pixels.Size);
            close(Pixels.Fd);
            Pixels = PixelBuffer{};
        }
        return false;
    case ReadOutcome::Failed:
        Failed(Socket, !TiffError.empty() ? r.Error + ": " + TiffError : !LostData.empty() ? r.Error + ": " + LostData : r.Error);
    case ReadOutcome::Done:
        break;
    }
    Width = r.Width;
    Height = r.Height;
    return true;
}

} // namespace

namespace {

// One decoding's job: what the program checked of the file, and how to read it.
struct PictureJob {
    const char* Format = nullptr; // Qt's name of the format, "" for the reader to find it
    bool Metafile = false;
    int64_t Length = 0;
    FileState Checked;
};

// The job's fields as the program gives them (decimal, 64-bit), or false.
bool ParseJob(const char* Kind, const char* Length, const char* Device, const char* Inode, const char* Size,
              const char* Modified, PictureJob& Job)
{
    // The kinds: a metafile, a format of Qt's readers the program found in the content,
    // or "qt" for the reader to find it.
    static const char* const formats[] = {"qt", "bmp", "gif", "png", "jpeg", "tiff", "ico"};
    Job = PictureJob{};
    for (const char* f : formats)
        if (std::strcmp(Kind, f) == 0)
            Job.Format = std::strcmp(f, "qt") == 0 ? "" : f;
    Job.Metafile = std::strcmp(Kind, "metafile") == 0;
    return (Job.Metafile || Job.Format != nullptr) && Number(Length, int64_t(0), INT64_MAX, Job.Length) &&
           Number(Device, uint64_t(0), UINT64_MAX, Job.Checked.Device) &&
           Number(Inode, uint64_t(0), UINT64_MAX, Job.Checked.Inode) &&
           Number(Size, int64_t(0), INT64_MAX, Job.Checked.Size) &&
           Number(Modified, INT64_MIN, INT64_MAX, Job.Checked.ModifiedNs) && Job.Length <= Job.Checked.Size;
}

// What can be done before a job: the decoders' words caught, Qt's reader plug-ins loaded.
void Prepare(bool LoadPlugins)
{
    // Memory the limit refuses is a message, not an end without a word.
    std::set_new_handler(nullptr);
    if (LoadPlugins) {
        // A reader of each plug-in's format asked once loads its library, a few
        // milliseconds that a helper kept ready spends before its job.
        QByteArray none;
        QBuffer empty(&none);
        empty.open(QIODevice::ReadOnly);
        for (const char* format : {"jpeg", "gif", "ico", "tiff"}) {
            QImageReader reader(&empty, format);
            (void)reader.canRead();
        }
    }
    qInstallMessageHandler(QtMessage);
    TIFFSetWarningHandler(TiffWarning);
    TIFFSetErrorHandler(TiffFailure);
}

int Decode(int fd, int socket, const PictureJob& Job)
{
    const FileState& checked = Job.Checked;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "druvik2-addfunction: descriptor %d is no picture file\n", fd);
        return 65;
    }
    // The file the program checked, as it checked it: the same file, not written since.
    if (!(FileState::Of(st) == checked))
        Failed(socket, "файл изменился после проверки");
    PixelBuffer pixels;
    int width = 0, height = 0;
    try {
        static char name[] = "druvik2-addfunction";
        static char* args[] = {name, nullptr};
        int count = 1;
        std::unique_ptr<QCoreApplication> app;
        if (Job.Metafile) {
            // Text in a metafile needs fonts, and so a Qt Gui application of its own.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(count, args);
            const QByteArray bytes = ReadBytes(fd, Job.Length, socket);
            try {
                RenderMetafile(bytes, [&](int w, int h) {
                    pixels = NewPixels(socket, w, h);
                    width = w;
                    height = h;
                    return Over(pixels, w, h);
                });
            } catch (const MetafileError& e) {
                Failed(socket, e.what());
            }
        } else if (!ReadOwn(Job.Format, fd, checked.Size, socket, pixels, width, height)) {
            // (Qt's readers find their plug-ins without an application object, whose start
            // costs more than many a small picture's decoding.)
            pixels = ReadWithQt(fd, socket, Job.Format, width, height);
        }
    } catch (const std::bad_alloc&) {
        Failed(socket, "недостаточно памяти");
    }
    if (!LostData.empty())
        Failed(socket, "данные рисунка повреждены или неполны: " + LostData);
    // What was read is what the program checked: a file cut or written meanwhile gives
    // rows that are not its picture.
    struct stat after {};
    if (fstat(fd, &after) != 0 || !(FileState::Of(after) == checked))
        Failed(socket, "файл изменился во время чтения");
    SendPixels(socket, pixels, width, height);
}

// The one job message of a helper kept ready: its text fields and exactly one descriptor,
// the picture file's. False for anything else (cut, more or fewer descriptors), and with
// Closed when the program closed its end without a job (it ended, or let this helper go).
bool ReceiveJob(int Socket, char (&Text)[DecodedPictureJobSize], size_t& Length, int& Fd, bool& Closed)
{
    const ReceivedMessage r = ReceiveWithDescriptor(Socket, Text, sizeof Text, 0);
    Fd = r.Fd;
    Closed = r.Size == 0;
    if (r.Size <= 0 || r.Descriptors != 1 || r.Cut) {
        if (Fd >= 0)
            close(Fd);
        Fd = -1;
        return false;
    }
    Length = size_t(r.Size);
    return true;
}

// The job's text: exactly DecodedPictureJobFields fields, each ended by a zero byte.
bool SplitJob(const char* Text, size_t Length, const char* (&Fields)[DecodedPictureJobFields])
{
    size_t at = 0;
    for (const char*& field : Fields) {
        const void* end = at < Length ? std::memchr(Text + at, 0, Length - at) : nullptr;
        if (end == nullptr)
            return false;
        field = Text + at;
        at = size_t(static_cast<const char*>(end) - Text) + 1;
    }
    return at == Length;
}

} // namespace

int RunPictureDecoder(int argc, char* argv[])
{
    int fd = -1, socket = -1;
    pid_t parent = 0;
    PictureJob job;
    if (argc != 11 || !Number(argv[3], 0, 1 << 20, fd) || !Number(argv[5], 0, 1 << 20, socket) ||
        !Number(argv[6], pid_t(1), pid_t(INT32_MAX), parent) ||
        !ParseJob(argv[2], argv[4], argv[7], argv[8], argv[9], argv[10], job)) {
        std::fprintf(stderr, "usage: druvik2-addfunction picture qt|bmp|gif|png|jpeg|tiff|ico|metafile FILE LENGTH SOCKET PARENT "
                             "DEVICE INODE SIZE MTIME-NS\n");
        return 64;
    }
    // Guarded like every mode: nothing a picture library starts outlives the program.
    if (!GuardHostProcess(parent))
        return 64;
    Prepare(false);
    return Decode(fd, socket, job);
}

int RunReadyPictureDecoder(int argc, char* argv[])
{
    int socket = -1;
    pid_t parent = 0;
    if (argc != 4 || !Number(argv[2], 0, 1 << 20, socket) || !Number(argv[3], pid_t(1), pid_t(INT32_MAX), parent)) {
        std::fprintf(stderr, "usage: druvik2-addfunction picture-ready SOCKET PARENT\n");
        return 64;
    }
    if (!GuardHostProcess(parent))
        return 64;
    Prepare(true);
    char text[DecodedPictureJobSize];
    size_t length = 0;
    int fd = -1;
    const char* fields[DecodedPictureJobFields];
    PictureJob job;
    bool closed = false;
    if (!ReceiveJob(socket, text, length, fd, closed) && closed)
        return 0;
    if (fd < 0 || !SplitJob(text, length, fields) ||
        !ParseJob(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], job)) {
        std::fprintf(stderr, "druvik2-addfunction: no valid picture job\n");
        return 64;
    }
    return Decode(fd, socket, job);
}

} // namespace druvik
