#pragma once
// The results log as a file: RTF with its text and its pictures, or plain text.
#include <QByteArray>

class QTextDocument;

namespace druvik {

// Screen pixels of a picture are shown at 96 per inch, so a pixel is 15 twips.
inline constexpr int TwipsPerPixel = 1440 / 96;

// The document as RTF on A4 paper: one paragraph for each text block (bold, italic and
// underline kept; characters past ASCII as \uN with a Windows-1251 fallback), and
// each picture in it as PNG data (\pngblip) at the size it is shown.
QByteArray DocumentRtf(const QTextDocument& document);

// The document's text in UTF-8, every line ending in CR LF; pictures left out.
QByteArray DocumentPlainText(const QTextDocument& document);

} // namespace druvik
