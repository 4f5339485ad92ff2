/*
 * D2AddFunctions.h: the interface of the plug-in library of user image functions.
 *
 * A plug-in library is a Linux shared library named libD2AddFunctions.so. Druvik2 and
 * D2AddFunctionsView load it from the folder of their own executable (never through the
 * library search path) and use nothing of it but the symbols below. All symbols have C
 * linkage and the platform's standard C calling convention. This header declares them
 * all (function1 to function100 included), exported, so that a compiler checks the
 * signatures of a library's definitions; a library defines only the ones it offers.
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
 *       Result (the program logs it; a result that is not a finite number is not logged:
 *       the program reports that the function returned one, naming NaN, +Inf or -Inf,
 *       and keeps the pixels the function changed). It may change the picture's pixels
 *       in place; it must not keep either pointer after it returns, and must not change
 *       the picture's size.
 *
 * Names: a name record is 256 bytes: byte 0 the length L (0 to 255), bytes 1 to L the
 * name in Windows-1251 (Cyrillic single-byte) characters; the bytes after the name are
 * not read.
 *
 * Calls: Druvik2 never loads the library itself. It reads the count and the names at
 * start, and runs each call of a user function, in a helper process of its own
 * (druvik2-addfunction, beside the program), which loads the library there. A library
 * that crashes, aborts or exits ends only the helper: at start the program says it
 * cannot load the library and offers no user function (it also gives up on a library
 * that does not answer within 10 seconds); in a call it reports the function's end and
 * keeps the picture as it was. A function that does not return is stopped with the
 * button "Прервать" of the progress window. Each call starts afresh, so a function
 * keeps nothing in memory from one call to the next. The helper runs in a session and
 * process group of its own, at a lower priority (nice 10, SCHED_BATCH); every process
 * of that group (whatever the library started) is killed when the read or the call ends,
 * is stopped, or the program ends. D2AddFunctionsView reads the count and the names in
 * a process of its own, ended the same way.
 *
 * Pictures: the picture is the one shown in the picture window, handed over as a copy
 * in memory shared with the program; the pixels the function changed are written back
 * into the picture when it returns. Pixels are 32-bit values 0xFFRRGGBB (alpha in the top byte, red in bits 16-23,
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

/* The exports. A library's definition with another signature does not compile. */
D2_ADDFUNCTIONS_EXPORT int32_t Get_N_D2AddFunctions(void);
D2_ADDFUNCTIONS_EXPORT const TAddFunctionName* Get_Names_D2AddFunctions(void);

/* The numbered user functions cannot share one prototype, since each has its own name:
   every number the programs call, 1 to D2_ADDFUNCTIONS_MAX, is declared here.
   D2_ADDFUNCTION(k) declares function<k>; a library may use it to start a definition:
       D2_ADDFUNCTION(1) { *Result = 0; }   */
#define D2_ADDFUNCTION(k) D2_ADDFUNCTIONS_EXPORT void function##k(double* Result, D2Picture* Picture)
#define D2_ADDFUNCTIONS_DECLARE_10(t)                                                                \
    D2_ADDFUNCTION(t##0); D2_ADDFUNCTION(t##1); D2_ADDFUNCTION(t##2); D2_ADDFUNCTION(t##3);         \
    D2_ADDFUNCTION(t##4); D2_ADDFUNCTION(t##5); D2_ADDFUNCTION(t##6); D2_ADDFUNCTION(t##7);         \
    D2_ADDFUNCTION(t##8); D2_ADDFUNCTION(t##9)
D2_ADDFUNCTION(1); D2_ADDFUNCTION(2); D2_ADDFUNCTION(3); D2_ADDFUNCTION(4); D2_ADDFUNCTION(5);
D2_ADDFUNCTION(6); D2_ADDFUNCTION(7); D2_ADDFUNCTION(8); D2_ADDFUNCTION(9);
D2_ADDFUNCTIONS_DECLARE_10(1); D2_ADDFUNCTIONS_DECLARE_10(2); D2_ADDFUNCTIONS_DECLARE_10(3);
D2_ADDFUNCTIONS_DECLARE_10(4); D2_ADDFUNCTIONS_DECLARE_10(5); D2_ADDFUNCTIONS_DECLARE_10(6);
D2_ADDFUNCTIONS_DECLARE_10(7); D2_ADDFUNCTIONS_DECLARE_10(8); D2_ADDFUNCTIONS_DECLARE_10(9);
D2_ADDFUNCTION(100);
#undef D2_ADDFUNCTIONS_DECLARE_10

#ifdef __cplusplus
}
#endif

/* A name record is exactly 256 bytes, in C as in C++. */
#if defined(__cplusplus)
static_assert(sizeof(TAddFunctionName) == 256, "a name record is 256 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(TAddFunctionName) == 256, "a name record is 256 bytes");
#else
typedef char D2AddFunctionNameIs256Bytes[sizeof(TAddFunctionName) == 256 ? 1 : -1];
#endif

#endif /* D2ADDFUNCTIONS_H */
