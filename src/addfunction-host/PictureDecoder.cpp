// The helper's picture mode: decodes one picture file with Qt's readers or the metafile
// libraries, in this process, so that a library that crashes, aborts, runs out of the
// memory Druvik2 allowed or never ends costs the helper and not the program.
#include "PictureDecoder.h"

#include "DecodedPicture.h"
#include "HostGuard.h"
#include "Seals.h"
#include "image/Metafile.h"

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
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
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
    iovec io{&Reply, sizeof Reply};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (Fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &Fd, sizeof(int));
    }
    const bool sent = sendmsg(Socket, &message, MSG_NOSIGNAL) == ssize_t(sizeof Reply);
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

// Any picture as an opaque 24-bit one; transparent parts become white.
QImage ToRgb32(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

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
    p.Fd = memfd_create("druvik2-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (p.Fd < 0 || ftruncate(p.Fd, off_t(p.Size)) != 0)
        Failed(Socket, "не удается передать рисунок", errno);
    p.Base = mmap(nullptr, p.Size, PROT_READ | PROT_WRITE, MAP_SHARED, p.Fd, 0);
    if (p.Base == MAP_FAILED)
        Failed(Socket, "не удается передать рисунок", errno);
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

// Format: Qt's name of the format the program found in the content, or empty for one
// that the reader is to find.
QImage ReadWithQt(int Fd, int Socket, const char* Format)
{
    QImageReader::setAllocationLimit(AllocationLimitMB);
    QFile file;
    if (!file.open(Fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
        Failed(Socket, Utf8(file.errorString()));
    QImageReader reader(&file, Format);
    reader.setDecideFormatFromContent(Format[0] == 0);
    reader.setAutoTransform(false);
    // A picture that comes as Format_RGB32 is decoded straight into the memory handed
    // back: Qt's readers fill a picture of the right size and format that they are given.
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty() && reader.imageFormat() == QImage::Format_RGB32 &&
        qint64(size.width()) * size.height() <= qint64(AllocationLimitMB) * 1024 * 1024 / 4) {
        PixelBuffer pixels = NewPixels(Socket, size.width(), size.height());
        QImage target(static_cast<uchar*>(pixels.Base), size.width(), size.height(), qsizetype(size.width()) * 4,
                      QImage::Format_RGB32);
        if (!reader.read(&target))
            Failed(Socket, Utf8(reader.errorString()));
        if (target.constBits() == pixels.Base && target.size() == size && target.format() == QImage::Format_RGB32)
            SendPixels(Socket, pixels, size.width(), size.height());
        munmap(pixels.Base, pixels.Size);
        close(pixels.Fd);
        return target;
    }
    QImage image;
    if (!reader.read(&image))
        Failed(Socket, Utf8(reader.errorString()));
    return image;
}

QImage ReadMetafile(int Fd, int64_t Length, int Socket)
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
    try {
        return RenderMetafile(bytes);
    } catch (const std::exception& e) {
        Failed(Socket, e.what());
    }
}

} // namespace

int RunPictureDecoder(int argc, char* argv[])
{
    int fd = -1, socket = -1;
    int64_t length = 0;
    pid_t parent = 0;
    // The kinds: a metafile, a format of Qt's readers the program found in the content,
    // or "qt" for the reader to find it.
    static const char* const formats[] = {"qt", "bmp", "gif", "png", "jpeg", "tiff", "ico"};
    const char* format = nullptr;
    for (const char* f : formats)
        if (argc == 7 && std::strcmp(argv[2], f) == 0)
            format = std::strcmp(f, "qt") == 0 ? "" : f;
    const bool metafile = argc == 7 && std::strcmp(argv[2], "metafile") == 0;
    if (argc != 7 || !(metafile || format != nullptr) || !Number(argv[3], 0, 1 << 20, fd) ||
        !Number(argv[4], int64_t(0), int64_t(INT32_MAX), length) || !Number(argv[5], 0, 1 << 20, socket) ||
        !Number(argv[6], pid_t(1), pid_t(INT32_MAX), parent)) {
        std::fprintf(stderr, "usage: druvik2-addfunction picture qt|bmp|gif|png|jpeg|tiff|ico|metafile FILE LENGTH SOCKET PARENT\n");
        return 64;
    }
    // Guarded like every mode: nothing a picture library starts outlives the program.
    if (!GuardHostProcess(parent))
        return 64;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "druvik2-addfunction: descriptor %d is no picture file\n", fd);
        return 65;
    }
    // Memory the limit refuses is a message, not an end without a word.
    std::set_new_handler(nullptr);
    try {
        static char name[] = "druvik2-addfunction";
        static char* args[] = {name, nullptr};
        int count = 1;
        std::unique_ptr<QCoreApplication> app;
        QImage image;
        if (metafile) {
            // Text in a metafile needs fonts, and so a Qt Gui application of its own.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(count, args);
            image = ReadMetafile(fd, length, socket);
        } else {
            app = std::make_unique<QCoreApplication>(count, args);
            image = ReadWithQt(fd, socket, format);
        }
        if (image.isNull())
            Failed(socket, "рисунок пуст");
        const QImage converted = ToRgb32(image);
        if (converted.isNull())
            Failed(socket, Utf8(QStringLiteral("недостаточно памяти для рисунка %1 × %2").arg(image.width()).arg(image.height())));
        const size_t row = size_t(converted.width()) * 4;
        PixelBuffer pixels = NewPixels(socket, converted.width(), converted.height());
        for (int y = 0; y < converted.height(); ++y)
            std::memcpy(static_cast<char*>(pixels.Base) + row * size_t(y), converted.constScanLine(y), row);
        SendPixels(socket, pixels, converted.width(), converted.height());
    } catch (const std::bad_alloc&) {
        Failed(socket, "недостаточно памяти");
    }
}

} // namespace druvik
