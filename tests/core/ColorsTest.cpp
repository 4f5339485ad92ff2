/*
 * Checks that a color keeps red in its low byte and blue in its third, and that a pixel holds the
 * same three bytes in reverse order under an FF top byte.
 */
#include "core/Colors.h"

#include <gtest/gtest.h>

using namespace druvik;

TEST(Colors, ConvertsBetweenTColorAndPixels)
{
    EXPECT_EQ(PixelToColor(0xFF112233u), 0x332211u);
    EXPECT_EQ(ColorToPixel(0x332211u), 0xFF112233u);
    EXPECT_EQ(ColorToPixel(0xAB332211u), 0xFF112233u); // top byte ignored
    EXPECT_EQ(RGBColor(0x11, 0x22, 0x33), 0x332211u);
    EXPECT_EQ(GetBValue(clBlue), 0xFF);
    // Whole-value comparison: blue weighs most.
    EXPECT_GT(RGBColor(0, 0, 1), RGBColor(255, 255, 0));
}
