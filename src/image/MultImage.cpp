#include "image/MultImage.h"

#include "files/RegularFile.h"
#include "files/SystemError.h"
#include "files/WholeFile.h"
#include "image/GifWriter.h"
#include "image/PCXImage.h"
#include "image/PictureDecoding.h"
#include "image/PictureHeaders.h"
#include "platform/Dialogs.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtPlugin>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <exception>

// PCX is one of Qt's picture formats from the start of the program.
Q_IMPORT_PLUGIN(PCXImagePlugin)

namespace druvik {

namespace {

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

const PictureFileKind* TMultImage::Kind(const QString& FileName)
{
    const QString ext = Extension(FileName);
    for (const PictureFileKind& kind : PictureFileKinds)
        if (ext == QLatin1String(kind.Ext))
            return &kind;
    return nullptr;
}

bool TMultImage::CanLoad(const QString& FileName) { return Kind(FileName) != nullptr; }

bool TMultImage::CanSave(const QString& FileName)
{
    const PictureFileKind* kind = Kind(FileName);
    return kind && kind->Writer != PictureWriter::None;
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
    const PictureFileKind* kind = Kind(FileName);
    if (!kind) {
        AppDialogs().ShowMessage(
            QStringLiteral("Рисунки из файлов с расширением \"%1\" не читаются.").arg(Extension(FileName)));
        return false;
    }
    QString error;
    QImage image;
    const int fd = file.handle();
    // The file as it is checked; the helper decodes it only while it is still so.
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        AppDialogs().ShowMessage(Unreadable(FileName, SystemErrorText(errno)));
        return false;
    }
    const int64_t size = st.st_size;
    const CheckedFileState state{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                                 int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    if (kind->Reader == PictureReader::Pcx) {
        // The program's own codec, read here.
        try {
            image = ReadPcxFile(fd, size, error);
        } catch (const std::exception& ex) {
            error = QString::fromUtf8(ex.what());
        }
    } else {
        // The picture libraries decode in the helper, and only a file whose header and
        // structure hold what they claim reaches them.
        const PictureCheck check = CheckPictureFile(fd, size);
        const bool metafile = check.Content == PictureContent::Emf || check.Content == PictureContent::Wmf;
        if (!check.Error.isEmpty())
            error = check.Error;
        else if (kind->Reader == PictureReader::Metafile && !metafile)
            error = QStringLiteral("файл не является метафайлом Windows");
        else
            DecodePictureFile(fd, kind->Reader == PictureReader::Metafile ? DecodeWay::Metafile : DecodeWay::Qt, QtFormat(check.Content),
                              check.Needed, state, image, error);
    }
    if (image.isNull()) {
        AppDialogs().ShowMessage(Unreadable(FileName, error));
        return false;
    }
    // Every picture read is opaque already: the helper turns transparent parts white, and
    // the PCX codec's colours are opaque. Qt gives an empty picture, not an error, when
    // there is no memory for the conversion.
    QImage converted = image.convertToFormat(QImage::Format_RGB32);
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
    const PictureFileKind* kind = Kind(FileName);
    if (!kind || kind->Writer == PictureWriter::None) {
        AppDialogs().ShowMessage(QStringLiteral("Рисунок не сохранен: файлы с расширением \"%1\" не записываются "
                                                "(записываются BMP, JPG, GIF, TIF, PNG и PCX).")
                                     .arg(Extension(FileName)));
        return false;
    }
    if (Picture.isNull()) {
        AppDialogs().ShowMessage(Unwritable(FileName, QStringLiteral("рисунок пуст")));
        return false;
    }
    const int quality = (kind->Ext == QLatin1String(".JPG")) ? AskJpegQuality() : -1;

    // The picture is coded in memory, so that a coder's error and the disk's are told
    // apart, and the file is replaced only by a whole one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    bool encoded = false;
    switch (kind->Writer) {
    case PictureWriter::Qt: {
        QImageWriter writer(&buffer, kind->QtWriter);
        if (quality >= 0)
            writer.setQuality(quality);
        encoded = writer.write(Picture.convertToFormat(QImage::Format_RGB32));
        if (!encoded)
            error = writer.errorString();
        break;
    }
    case PictureWriter::Gif:
    case PictureWriter::Pcx:
        try {
            if (kind->Writer == PictureWriter::Gif) {
                WriteGif(Picture, buffer);
            } else {
                TPCXImage pcx;
                pcx.Assign(Picture);
                pcx.SaveToStream(buffer);
            }
            encoded = true;
        } catch (const std::exception& ex) {
            error = QString::fromUtf8(ex.what());
        }
        break;
    case PictureWriter::None:
        break;
    }
    buffer.close();
    if (!encoded || !WriteWholeFile(FileName, bytes, error)) {
        AppDialogs().ShowMessage(Unwritable(FileName, error));
        return false;
    }
    return true;
}

} // namespace druvik
