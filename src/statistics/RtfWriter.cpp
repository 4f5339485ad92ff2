#include "RtfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <cmath>

namespace druvik {

namespace {

constexpr QChar ObjectMark(QChar::ObjectReplacementCharacter);

// The Windows-1251 byte of a character, for readers that do not know \uN; 0 when
// the code page has none.
unsigned char Cp1251(char16_t c)
{
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    switch (c) {
    case 0x0401: return 0xA8; // Ё
    case 0x0451: return 0xB8; // ё
    case 0x2116: return 0xB9; // №
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x20AC: return 0x88;
    case 0x00A0: case 0x00A4: case 0x00A6: case 0x00A7: case 0x00A9: case 0x00AB: case 0x00AC:
    case 0x00AD: case 0x00AE: case 0x00B0: case 0x00B1: case 0x00B5: case 0x00B6: case 0x00B7:
    case 0x00BB:
        return static_cast<unsigned char>(c); // the same place in both code pages
    default: return 0;
    }
}

void AppendHexByte(QByteArray& out, unsigned char b)
{
    static const char digits[] = "0123456789abcdef";
    out += digits[b >> 4];
    out += digits[b & 15];
}

void AppendText(QByteArray& out, const QString& text)
{
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == QChar::LineSeparator || c == '\n') {
            out += "\\line ";
        } else if (c == ObjectMark || c == '\r' || c < 0x20) {
            // no text of its own (a picture's place, control characters)
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // \uN takes a signed 16-bit number; a character beyond the first
            // plane goes as its two surrogates, each with its own fallback.
            out += "\\u";
            out += QByteArray::number(static_cast<int>(static_cast<int16_t>(c)));
            if (const unsigned char b = Cp1251(c)) {
                out += "\\'";
                AppendHexByte(out, b);
            } else {
                out += '?';
            }
        }
    }
}

QImage ResourceImage(const QTextDocument& document, const QString& name)
{
    const QVariant v = document.resource(QTextDocument::ImageResource, QUrl(name));
    switch (v.typeId()) {
    case QMetaType::QImage: return v.value<QImage>();
    case QMetaType::QPixmap: return v.value<QPixmap>().toImage();
    case QMetaType::QByteArray: return QImage::fromData(v.toByteArray());
    default: return {};
    }
}

void AppendPicture(QByteArray& out, const QTextDocument& document, const QTextImageFormat& format)
{
    const QImage image = ResourceImage(document, format.name());
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return;

    // The size the log shows it at: the format's own, one side scaled with the
    // other when only one is given, else the picture's.
    qreal w = format.width() > 0 ? format.width() : 0;
    qreal h = format.height() > 0 ? format.height() : 0;
    if (w <= 0 && h <= 0) {
        w = image.width();
        h = image.height();
    } else if (w <= 0) {
        w = h * image.width() / image.height();
    } else if (h <= 0) {
        h = w * image.height() / image.width();
    }
    out += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich"
           + QByteArray::number(image.height()) + "\\picwgoal"
           + QByteArray::number(qRound(w * TwipsPerPixel)) + "\\pichgoal"
           + QByteArray::number(qRound(h * TwipsPerPixel)) + "\r\n";
    for (qsizetype i = 0; i < png.size(); ++i) {
        AppendHexByte(out, static_cast<unsigned char>(png[i]));
        if (i % 64 == 63)
            out += "\r\n";
    }
    out += "}";
}

void AppendFragment(QByteArray& out, const QTextDocument& document, const QTextFragment& fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    if (format.isImageFormat()) {
        // A fragment holds one object mark for each picture in a row.
        const QTextImageFormat image = format.toImageFormat();
        for (const QChar c : fragment.text())
            if (c == ObjectMark)
                AppendPicture(out, document, image);
        return;
    }
    QByteArray style;
    if (format.fontWeight() >= QFont::Bold)
        style += "\\b";
    if (format.fontItalic())
        style += "\\i";
    if (format.fontUnderline())
        style += "\\ul";
    if (style.isEmpty()) {
        AppendText(out, fragment.text());
        return;
    }
    out += '{' + style + ' ';
    AppendText(out, fragment.text());
    out += '}';
}

int HalfPoints(const QFont& font)
{
    qreal points = font.pointSizeF();
    if (points <= 0 && font.pixelSize() > 0)
        points = font.pixelSize() * 72.0 / 96.0;
    if (points <= 0)
        points = 10;
    return std::max(2, qRound(points * 2));
}

} // namespace

QByteArray DocumentRtf(const QTextDocument& document)
{
    const QFont font = document.defaultFont();
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset204 ";
    AppendText(out, font.family().isEmpty() ? QStringLiteral("Arial") : font.family());
    out += ";}}\r\n";
    // A4 paper with margins of 2 cm, in twips: a word processor would otherwise lay the
    // report out on its own default (often Letter), where the chart no longer fits.
    out += "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\r\n";
    out += "\\pard\\plain\\f0\\fs" + QByteArray::number(HalfPoints(font)) + " \r\n";
    // Paragraph marks go between the blocks: the last paragraph ends with the
    // document, as a word processor's own files end.
    if (!document.isEmpty()) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block != document.begin())
                out += "\\par\r\n";
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().isValid())
                    AppendFragment(out, document, it.fragment());
        }
    }
    out += "}\r\n";
    return out;
}

QByteArray DocumentPlainText(const QTextDocument& document)
{
    QByteArray out;
    if (document.isEmpty())
        return out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line = block.text();
        line.remove(ObjectMark);
        line.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

} // namespace druvik
