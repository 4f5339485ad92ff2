/*
 * Faulty and unusual plug-in libraries for the tests, one source built under several
 * names; each build defines one of:
 *   D2_TEST_NO_NAMES  exports the count and function1 but not Get_Names_D2AddFunctions;
 *   D2_TEST_GAPS      reports 120 functions with unusual names (empty, 255 characters)
 *                     and exports only function1, function3, function5 (a result that is
 *                     not a number) and function101;
 *   D2_TEST_NONE      reports -5 functions and no name records;
 *   D2_TEST_CRASH     functions that end their process: each first blackens the top row,
 *                     then 1 "Crash" writes through a null pointer, 2 "Abort" calls
 *                     abort(), 3 "Exit" calls exit(3), 4 "Quiet exit" calls exit(0)
 *                     without a result; 5 "Negative" is a good one (the negative, the
 *                     number of pixels), 6 "Slow" waits 0.4 s and gives 6, 7 "Infinity"
 *                     gives +infinity after changing the top row;
 *   D2_TEST_RUNAWAY   functions that never return or exit with the helper's own codes:
 *                     1 "Forever" blackens the top row and loops for ever, 2 to 5
 *                     "Exit 64" to "Exit 67" blacken the top row and call exit(64) to
 *                     exit(67);
 *   D2_TEST_NAMES_CRASH  reports 3 functions; Get_Names_D2AddFunctions writes through a
 *                     null pointer;
 *   D2_TEST_NAMES_HANG   reports 3 functions; Get_Names_D2AddFunctions never returns;
 *   D2_TEST_NAMES_EXIT   Get_N_D2AddFunctions calls exit(65);
 *   D2_TEST_LOAD_CRASH   a constructor that writes through a null pointer when the
 *                     library is loaded.
 */
#include "D2AddFunctions.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Marks a function that writes through a null pointer on purpose: the crash is the
   point, which the undefined-behaviour sanitizer is not to report as a fault. */
#define CRASHES __attribute__((no_sanitize("undefined")))

/* A name record of a string literal. */
#define NAME(text) {(uint8_t)(sizeof text - 1), text}

/* What the functions that end their process do first, so that a test sees that the
   change is not taken over. */
static inline void BlackenTopRow(D2Picture* Picture)
{
    for (int32_t x = 0; Picture->Pixels != NULL && x < Picture->Width; ++x)
        Picture->Pixels[x] = 0xFF000000u;
}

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

#elif defined(D2_TEST_CRASH)

static const TAddFunctionName Names[7] = {
    NAME("Crash"), NAME("Abort"), NAME("Exit"), NAME("Quiet exit"), NAME("Negative"), NAME("Slow"), NAME("Infinity"),
};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 7;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

/* Volatile, so the compiler keeps the write through it. */
static int* volatile Nowhere = NULL;

CRASHES D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    *Nowhere = 1;
    *Result = 1;
}

D2_ADDFUNCTIONS_EXPORT void function2(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    abort();
    *Result = 2;
}

D2_ADDFUNCTIONS_EXPORT void function3(double* Result, D2Picture* Picture)
{
    (void)Result;
    BlackenTopRow(Picture);
    exit(3);
}

D2_ADDFUNCTIONS_EXPORT void function4(double* Result, D2Picture* Picture)
{
    (void)Result;
    BlackenTopRow(Picture);
    exit(0);
}

D2_ADDFUNCTIONS_EXPORT void function5(double* Result, D2Picture* Picture)
{
    for (int32_t y = 0; y < Picture->Height; ++y)
        for (int32_t x = 0; x < Picture->Width; ++x)
            Picture->Pixels[(size_t)y * (size_t)Picture->Stride + (size_t)x] ^= 0x00FFFFFFu;
    *Result = (double)Picture->Width * (double)Picture->Height;
}

D2_ADDFUNCTIONS_EXPORT void function6(double* Result, D2Picture* Picture)
{
    (void)Picture;
    const struct timespec wait = {0, 400 * 1000 * 1000};
    nanosleep(&wait, NULL);
    *Result = 6;
}

D2_ADDFUNCTIONS_EXPORT void function7(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    *Result = INFINITY;
}

#elif defined(D2_TEST_RUNAWAY)

static const TAddFunctionName Names[5] = {
    NAME("Forever"), NAME("Exit 64"), NAME("Exit 65"), NAME("Exit 66"), NAME("Exit 67"),
};

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
    return 5;
}

D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}

/* Keeps a core busy, as a function caught in a loop does. */
D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    BlackenTopRow(Picture);
    for (volatile uint64_t turns = 0;; ++turns)
        ;
    *Result = 1;
}

#define EXIT_FUNCTION(k, code)                                                  \
    D2_ADDFUNCTIONS_EXPORT void function##k(double* Result, D2Picture* Picture) \
    {                                                                           \
        (void)Result;                                                           \
        BlackenTopRow(Picture);                                                 \
        exit(code);                                                             \
    }
EXIT_FUNCTION(2, 64)
EXIT_FUNCTION(3, 65)
EXIT_FUNCTION(4, 66)
EXIT_FUNCTION(5, 67)

#elif defined(D2_TEST_NAMES_CRASH) || defined(D2_TEST_NAMES_HANG) || defined(D2_TEST_NAMES_EXIT) || \
    defined(D2_TEST_LOAD_CRASH)

static const TAddFunctionName Names[3] = {{1, "a"}, {1, "b"}, {1, "c"}};
static int* volatile Nowhere = NULL;

#if defined(D2_TEST_LOAD_CRASH)
CRASHES __attribute__((constructor)) static void Load(void)
{
    *Nowhere = 1;
}
#endif

D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void)
{
#if defined(D2_TEST_NAMES_EXIT)
    exit(65);
#endif
    return 3;
}

CRASHES D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
#if defined(D2_TEST_NAMES_CRASH)
    *Nowhere = 1;
#elif defined(D2_TEST_NAMES_HANG)
    for (;;) {
        const struct timespec wait = {1, 0};
        nanosleep(&wait, NULL);
    }
#endif
    return Names;
}

D2_ADDFUNCTIONS_EXPORT void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 1;
}

#else
#error "define the kind of test library"
#endif
