#pragma once
// Writes a picture as a GIF file through libgif (Qt reads GIF but does not write it).
#include <QImage>

#include <stdexcept>

class QIODevice;

namespace druvik {

class GifWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One image of 256 colours at most: a picture of no more colours keeps them exactly,
// others are reduced with Qt's dithered palette. Raises GifWriteError on failure.
void WriteGif(const QImage& Picture, QIODevice& Device);

} // namespace druvik
