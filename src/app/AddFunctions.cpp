#include "AddFunctions.h"

namespace druvik {

int AddFunctionsCount = 0;

// No plug-in library is bound yet: the program runs with no user functions.
void LoadAddFunctions()
{
    AddFunctionsCount = 0;
}

void FreeAddFunctions() {}

QString AddFunctionName(int)
{
    return {};
}

} // namespace druvik
