/*
 * An example plug-in library of user image functions (libD2AddFunctions.so), built with
 * the program and placed beside it:
 *   1 "Средняя яркость": the mean of (R + G + B) / 3 over all pixels, 0 to 255;
 *   2 "Число черных пикселей": the number of pixels of exactly black colour;
 *   3 "Негатив (изменяет рисунок)": turns the picture into its negative in place and
 *     returns the number of pixels changed.
 * The names are stored in Windows-1251, as the interface requires.
 */
#include "D2AddFunctions.h"

#include <stddef.h>

static const TAddFunctionName Names[3] = {
    {15, "\xd1\xf0\xe5\xe4\xed\xff\xff\x20\xff\xf0\xea\xee\xf1\xf2\xfc"},
    {21, "\xd7\xe8\xf1\xeb\xee\x20\xf7\xe5\xf0\xed\xfb\xf5\x20\xef\xe8\xea\xf1\xe5\xeb\xe5\xe9"},
    {26, "\xcd\xe5\xe3\xe0\xf2\xe8\xe2\x20\x28\xe8\xe7\xec\xe5\xed\xff\xe5\xf2\x20\xf0\xe8\xf1\xf3\xed\xee\xea\x29"},
};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 3;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

static int HasPixels(const D2Picture* Picture)
{
    return Picture != NULL && Picture->Pixels != NULL && Picture->Width > 0 && Picture->Height > 0 &&
           Picture->Stride >= Picture->Width;
}

static uint32_t* Row(const D2Picture* Picture, int32_t y)
{
    return Picture->Pixels + (size_t)y * (size_t)Picture->Stride;
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    if (!HasPixels(Picture)) {
        *Result = 0;
        return;
    }
    /* Per row in integers, so no precision is lost on large pictures. */
    double sum = 0;
    for (int32_t y = 0; y < Picture->Height; ++y) {
        const uint32_t* row = Row(Picture, y);
        uint64_t rowSum = 0;
        for (int32_t x = 0; x < Picture->Width; ++x) {
            const uint32_t p = row[x];
            rowSum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        }
        sum += (double)rowSum;
    }
    *Result = sum / 3.0 / ((double)Picture->Width * (double)Picture->Height);
}

D2_ADDFUNCTIONS_EXPORT void function2(double* Result, D2Picture* Picture)
{
    uint64_t count = 0;
    if (HasPixels(Picture))
        for (int32_t y = 0; y < Picture->Height; ++y) {
            const uint32_t* row = Row(Picture, y);
            for (int32_t x = 0; x < Picture->Width; ++x)
                if ((row[x] & 0xFFFFFFu) == 0)
                    ++count;
        }
    *Result = (double)count;
}

D2_ADDFUNCTIONS_EXPORT void function3(double* Result, D2Picture* Picture)
{
    uint64_t count = 0;
    if (HasPixels(Picture))
        for (int32_t y = 0; y < Picture->Height; ++y) {
            uint32_t* row = Row(Picture, y);
            for (int32_t x = 0; x < Picture->Width; ++x)
                row[x] = 0xFF000000u | ~row[x];
            count += (uint64_t)Picture->Width;
        }
    *Result = (double)count;
}
