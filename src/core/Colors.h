#pragma once
// Colours as the program speaks of them: TColor values $00BBGGRR (red in the low
// byte), compared as whole 32-bit numbers. Pictures in memory are Qt's 0xAARRGGBB
// pixels; these helpers convert between the two without any Qt header.
#include <cstdint>

namespace druvik {

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGreen = 0x008000;

constexpr uint8_t GetRValue(TColor c) { return c & 0xFF; }
constexpr uint8_t GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr uint8_t GetBValue(TColor c) { return (c >> 16) & 0xFF; }
constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// 0xAARRGGBB pixel (alpha ignored) to $00BBGGRR.
constexpr TColor PixelToColor(uint32_t pixel)
{
    return __builtin_bswap32(pixel) >> 8; // bytes BB GG RR AA -> RR GG BB 00
}

// $00BBGGRR to an opaque 0xFFRRGGBB pixel; the top byte of a TColor is ignored.
constexpr uint32_t ColorToPixel(TColor c)
{
    return 0xFF000000u | (__builtin_bswap32(c) >> 8); // bytes RR GG BB .. -> BB GG RR FF
}

static_assert(PixelToColor(0xFFFF0000u) == clRed);
static_assert(ColorToPixel(clBlue) == 0xFF0000FFu);

} // namespace druvik
