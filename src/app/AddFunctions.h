#pragma once
// The binding of the plug-in library's user image functions: made once at start by the
// main window and released at exit.
#include <QString>

namespace druvik {

// The number of user functions the library reported at start (0 when none).
extern int AddFunctionsCount;

void LoadAddFunctions();
void FreeAddFunctions();

// The name of user function index (0 for the library's first), from the library's
// name records; empty for an index outside 0..AddFunctionsCount-1.
QString AddFunctionName(int index);

} // namespace druvik
