#include "image/MultImage.h"

#include "files/RegularFile.h"
#include "files/WholeFile.h"
#include "image/GifWriter.h"
#include "image/PCXImage.h"
#include "image/PictureDecoding.h"
#include "image/PictureHeaders.h"
#include "platform/Dialogs.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtPlugin>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// PCX is one of Qt's picture formats from the start of the program.
Q_IMPORT_PLUGIN(PCXImagePlugin)

namespace druvik {

namespace {

enum class Way { None, Qt, Metafile, Pcx };

struct Entry {
    const char* Ext;
    Way Load;
    const char* SaveFormat; // Qt writer format; nullptr: not written by Qt
    bool Save;
};

// The only configuration of the class.
constexpr Entry Table[] = {
    {".BMP", Way::Qt, "bmp", true},       {".JPG", Way::Qt, "jpeg", true},
    {".GIF", Way::Qt, nullptr, true},     {".TIF", Way::Qt, "tiff", true},
    {".PNG", Way::Qt, "png", true},       {".EMF", Way::Metafile, nullptr, false},
    {".WMF", Way::Metafile, nullptr, false}, {".ICO", Way::Qt, nullptr, false},
    {".PCX", Way::Pcx, nullptr, true},
};

const Entry* Find(const QString& FileName)
{
    const QString ext = TMultImage::Extension(FileName);
    for (const Entry& e : Table)
        if (ext == QLatin1String(e.Ext))
            return &e;
    return nullptr;
}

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

// The name of Qt's reader for content the checks recognised; empty for the rest.
const char* QtFormat(PictureContent Content)
{
    switch (Content) {
    case PictureContent::Bmp: return "bmp";
    case PictureContent::Gif: return "gif";
    case PictureContent::Png: return "png";
    case PictureContent::Jpeg: return "jpeg";
    case PictureContent::Tiff: return "tiff";
    case PictureContent::Ico: return "ico";
    default: return "";
    }
}

QString Unreadable(const QString& FileName, const QString& detail)
{
    QString text = QStringLiteral("Не удалось прочитать рисунок из файла %1").arg(FileName);
    if (!detail.isEmpty())
        text += QStringLiteral(":\n") + detail;
    return text;
}

QString Unwritable(const QString& FileName, const QString& detail)
{
    QString text = QStringLiteral("Не удалось сохранить рисунок в файл %1").arg(FileName);
    if (!detail.isEmpty())
        text += QStringLiteral(":\n") + detail;
    return text;
}

} // namespace

int TMultImage::AskJpegQuality()
{
    QString answer = QStringLiteral("100");
    if (!AppDialogs().InputQuery(QStringLiteral("JPEG компрессия"), QStringLiteral("Сжатие, % = "), answer))
        answer = QStringLiteral("100");
    bool ok = false;
    const int value = answer.trimmed().toInt(&ok);
    return ok ? int(uint8_t(value)) : 100;
}

QString TMultImage::Extension(const QString& FileName)
{
    qsizetype dot = -1;
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        const QChar c = FileName[i];
        if (c == u'.') {
            dot = i;
            break;
        }
        if (c == u'/')
            break;
    }
    if (dot < 0)
        return {};
    QString ext = FileName.mid(dot);
    for (QChar& c : ext)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return ext;
}

bool TMultImage::CanLoad(const QString& FileName) { return Find(FileName) != nullptr; }

bool TMultImage::CanSave(const QString& FileName)
{
    const Entry* e = Find(FileName);
    return e && e->Save;
}

bool TMultImage::LoadPicture(const QString& FileName, QImage& Picture)
{
    // Only a regular file is read: a pipe, a device, a socket or a folder is refused at once.
    QFile file;
    QString reason;
    switch (OpenRegularFile(FileName, file, reason)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::Missing:
        AppDialogs().ShowMessage(QStringLiteral("Файл не найден!"));
        return false;
    case FileOpenStatus::NotAFile:
        AppDialogs().ShowMessage(reason);
        return false;
    case FileOpenStatus::Denied:
    case FileOpenStatus::Failed:
        AppDialogs().ShowMessage(Unreadable(FileName, reason));
        return false;
    }
    const Entry* e = Find(FileName);
    if (!e) {
        AppDialogs().ShowMessage(
            QStringLiteral("Рисунки из файлов с расширением \"%1\" не читаются.").arg(Extension(FileName)));
        return false;
    }
    QString error;
    QImage image;
    const int fd = file.handle();
    const int64_t size = file.size();
    if (e->Load == Way::Pcx) {
        // The program's own codec, read here.
        try {
            image = ReadPcxFile(fd, size, error);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    } else {
        // The picture libraries decode in the helper, and only a file whose header and
        // structure hold what they claim reaches them.
        const TPictureCheck check = CheckPictureFile(fd, size);
        const bool metafile = check.Content == PictureContent::Emf || check.Content == PictureContent::Wmf;
        if (!check.Error.isEmpty())
            error = check.Error;
        else if (e->Load == Way::Metafile && !metafile)
            error = QStringLiteral("файл не является метафайлом Windows");
        else
            DecodePictureFile(fd, e->Load == Way::Metafile ? DecodeWay::Metafile : DecodeWay::Qt, QtFormat(check.Content),
                              check.Needed, image, error);
    }
    if (image.isNull()) {
        AppDialogs().ShowMessage(Unreadable(FileName, error));
        return false;
    }
    // Qt gives an empty picture, not an error, when there is no memory for the conversion.
    QImage converted = ToRgb32(image);
    if (converted.isNull()) {
        AppDialogs().ShowMessage(Unreadable(
            FileName,
            QStringLiteral("недостаточно памяти для рисунка %1 × %2").arg(image.width()).arg(image.height())));
        return false;
    }
    Picture = std::move(converted);
    return true;
}

bool TMultImage::SavePicture(const QString& FileName, const QImage& Picture)
{
    const Entry* e = Find(FileName);
    if (!e || !e->Save) {
        AppDialogs().ShowMessage(QStringLiteral("Рисунок не сохранен: файлы с расширением \"%1\" не записываются "
                                                "(записываются BMP, JPG, GIF, TIF, PNG и PCX).")
                                     .arg(Extension(FileName)));
        return false;
    }
    if (Picture.isNull()) {
        AppDialogs().ShowMessage(Unwritable(FileName, QStringLiteral("рисунок пуст")));
        return false;
    }
    const int quality = (Extension(FileName) == QLatin1String(".JPG")) ? AskJpegQuality() : -1;

    // The picture is coded in memory, so that a coder's error and the disk's are told
    // apart, and the file is replaced only by a whole one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    bool encoded = false;
    if (e->SaveFormat) {
        QImageWriter writer(&buffer, e->SaveFormat);
        if (quality >= 0)
            writer.setQuality(quality);
        encoded = writer.write(Picture.convertToFormat(QImage::Format_RGB32));
        if (!encoded)
            error = writer.errorString();
    } else if (e->Ext == QLatin1String(".GIF")) {
        try {
            WriteGif(Picture, buffer);
            encoded = true;
        } catch (const std::exception& ex) {
            error = QString::fromUtf8(ex.what());
        }
    } else if (e->Load == Way::Pcx) {
        try {
            TPCXImage pcx;
            pcx.Assign(Picture);
            pcx.SaveToStream(buffer);
            encoded = true;
        } catch (const std::exception& ex) {
            error = QString::fromUtf8(ex.what());
        }
    }
    buffer.close();
    if (!encoded || !WriteWholeFile(FileName, bytes, error)) {
        AppDialogs().ShowMessage(Unwritable(FileName, error));
        return false;
    }
    return true;
}

} // namespace druvik
