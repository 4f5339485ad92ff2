/*
 * Faulty and unusual plug-in libraries for the tests, one source built under several
 * names; each build defines one of:
 *   D2_TEST_NO_NAMES  exports the count and function1 but not Get_Names_D2AddFunctions;
 *   D2_TEST_GAPS      reports 120 functions with unusual names (empty, 255 characters)
 *                     and exports only function1, function3, function5 (a result that is
 *                     not a number) and function101;
 *   D2_TEST_NONE      reports -5 functions and no name records.
 */
#include "D2AddFunctions.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#if defined(D2_TEST_NO_NAMES)

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 2;
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 1;
}

#elif defined(D2_TEST_GAPS)

enum { Count = 120 };
static TAddFunctionName Names[Count];

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return Count;
}

/* Record 0 "first", record 1 empty, record 2 255 letters "А" (0xC0), record k "f<k+1>"
   with bytes after the length that must not be read. */
D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    for (int k = 0; k < Count; ++k) {
        memset(Names[k].Text, 'x', sizeof Names[k].Text);
        Names[k].Length = (uint8_t)snprintf(Names[k].Text, sizeof Names[k].Text, "f%d", k + 1);
    }
    Names[0].Length = 5;
    memcpy(Names[0].Text, "firstXYZ", 8);
    Names[1].Length = 0;
    Names[2].Length = 255;
    memset(Names[2].Text, 0xC0, 255);
    return Names;
}

/* Paints the top-left pixel white and gives its former colour. */
D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    if (Picture->Pixels == NULL || Picture->Width < 1 || Picture->Height < 1) {
        *Result = -1;
        return;
    }
    *Result = (double)(Picture->Pixels[0] & 0xFFFFFFu);
    Picture->Pixels[0] = 0xFFFFFFFFu;
}

D2_ADDFUNCTIONS_EXPORT void function3(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 0.00001;
}

D2_ADDFUNCTIONS_EXPORT void function5(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = NAN;
}

D2_ADDFUNCTIONS_EXPORT void function101(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 101;
}

#elif defined(D2_TEST_NONE)

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return -5;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return NULL;
}

#else
#error "define the kind of test library"
#endif
