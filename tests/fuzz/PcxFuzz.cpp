// libFuzzer target: the PCX reader and decoder. A file that decodes must code again
// and read back to the same pixels.
#include "image/PCXImage.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    druvik::TPCXImage image;
    try {
        image.LoadFromBytes(data, size);
    } catch (const druvik::PCXError&) {
        return 0;
    }
    QImage decoded;
    image.AssignTo(decoded);
    const std::vector<uint8_t> coded = image.SaveToBytes();
    druvik::TPCXImage back;
    back.LoadFromBytes(coded.data(), coded.size());
    if (back.Bitmap().convertToFormat(QImage::Format_RGB32) != decoded.convertToFormat(QImage::Format_RGB32)) {
        std::fprintf(stderr, "PCX round trip changed the picture\n");
        std::abort();
    }
    return 0;
}
