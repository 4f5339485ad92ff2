/*
 * A plug-in library's source as an author outside the project writes it, compiled
 * against the interface header alone, as C and as C++. Each WRONG_* variant defines one
 * export with a signature the programs cannot call: the header's prototypes must make
 * the compiler refuse it. In C++ the definitions stand in an extern "C" block, as a
 * plug-in author writes them (outside one, a definition with another signature would be
 * an overload of C++ linkage, exported under no name the programs look for).
 */
#include "D2AddFunctions.h"

#include <stddef.h>

static const TAddFunctionName Names[2] = {{3, "One"}, {3, "Two"}};

#ifdef __cplusplus
extern "C" {
#endif

#if defined(WRONG_COUNT)
int64_t Get_N_D2AddFunctions(void)
{
    return 2;
}
#else
int32_t Get_N_D2AddFunctions(void)
{
    return 2;
}
#endif

#if defined(WRONG_NAMES)
TAddFunctionName* Get_Names_D2AddFunctions(int Index)
{
    (void)Index;
    return NULL;
}
#else
const TAddFunctionName* Get_Names_D2AddFunctions(void)
{
    return Names;
}
#endif

void function1(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 1;
}

#if defined(WRONG_FUNCTION)
void function2(float* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 2;
}
#else
D2_ADDFUNCTION(2)
{
    *Result = Picture->Width > 0 ? (double)Picture->Pixels[0] : 0;
}
#endif

#if defined(WRONG_LATE_FUNCTION)
int function100(double* Result, D2Picture* Picture)
{
    (void)Picture;
    *Result = 100;
    return 0;
}
#endif

#ifdef __cplusplus
}
#endif
