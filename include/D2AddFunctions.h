/*
 * D2AddFunctions.h: the interface of the plug-in library of user image functions.
 *
 * A plug-in library is a Linux shared library named libD2AddFunctions.so. Druvik2 and
 * D2AddFunctionsView load it from the folder of their own executable (never through the
 * library search path) and use nothing of it but the symbols below. All symbols have C
 * linkage and the platform's standard C calling convention.
 *
 *   int32_t Get_N_D2AddFunctions(void);
 *       The number N of user functions. 0 or less means none. The programs use at most
 *       D2_ADDFUNCTIONS_MAX of them; functions beyond that number are never named or called.
 *
 *   const TAddFunctionName* Get_Names_D2AddFunctions(void);
 *       The address of N consecutive name records (at least the first
 *       min(N, D2_ADDFUNCTIONS_MAX) are read); record k, counted from 0, names the function
 *       exported as "function<k+1>". The memory belongs to the library, must stay valid
 *       while the library is loaded, and is never written or freed by the programs.
 *       May return a null pointer only when N is 0 or less.
 *
 *   void function1(double* Result, D2Picture* Picture);  ... up to function<N>
 *       The user functions, exported under "function" followed by their number in
 *       decimal without leading zeros (function1, function2, ...). A number that is not
 *       exported is simply not offered. Each function must store its result through
 *       Result (the program logs it; a result that is not a finite number is reported
 *       as an invalid floating-point operation). It may change the picture's pixels in
 *       place; it must not keep either pointer after it returns, and must not change
 *       the picture's size.
 *
 * Names: a name record is 256 bytes: byte 0 the length L (0 to 255), bytes 1 to L the
 * name in Windows-1251 (Cyrillic single-byte) characters; the bytes after the name are
 * not read.
 *
 * Pictures: the picture is the one shown in the picture window, handed over live (not a
 * copy). Pixels are 32-bit values 0xFFRRGGBB (alpha in the top byte, red in bits 16-23,
 * green in bits 8-15, blue in bits 0-7), rows top to bottom, the pixel at column x of
 * row y being Pixels[y * Stride + x]. A function that writes pixels must keep the top
 * byte 0xFF. A picture with no pixels has Width and Height 0 and Pixels null.
 */
#ifndef D2ADDFUNCTIONS_H
#define D2ADDFUNCTIONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file name of the library, looked for in the folder of the program's executable. */
#define D2_ADDFUNCTIONS_LIBRARY "libD2AddFunctions.so"

/* The most user functions a program binds and lists. */
#define D2_ADDFUNCTIONS_MAX 100

/* Marks a symbol as exported from the library (the libraries build with hidden symbols). */
#if defined(__GNUC__)
#define D2_ADDFUNCTIONS_EXPORT __attribute__((visibility("default")))
#else
#define D2_ADDFUNCTIONS_EXPORT
#endif

/* One name record: a length byte and that many characters. */
typedef struct TAddFunctionName {
    uint8_t Length;
    char Text[255];
} TAddFunctionName;

/* The picture a user function works on. */
typedef struct D2Picture {
    int32_t Width;     /* pixels per row */
    int32_t Height;    /* rows */
    int32_t Stride;    /* pixels from the start of one row to the start of the next, >= Width */
    uint32_t* Pixels;  /* the first pixel of the top row */
} D2Picture;

typedef int32_t (*TGetNAddFunctions)(void);
typedef const TAddFunctionName* (*TGetNamesAddFunctions)(void);
typedef void (*TAddFunction)(double* Result, D2Picture* Picture);

#ifdef __cplusplus
}

static_assert(sizeof(TAddFunctionName) == 256, "a name record is 256 bytes");
#endif

#endif /* D2ADDFUNCTIONS_H */
