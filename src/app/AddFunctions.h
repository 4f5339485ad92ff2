#pragma once
// The binding of the plug-in library's user image functions (libD2AddFunctions.so,
// interface in D2AddFunctions.h): made once at start by the main window and released at
// exit. The library is opened by absolute path from the program's own folder only.
#include "D2AddFunctions.h"

#include <QString>

#include <array>

class QImage;

namespace druvik {

// The number of user functions offered: what the library reported at start, 0 when it
// reported none or no library is bound, and at most D2_ADDFUNCTIONS_MAX.
extern int AddFunctionsCount;
// The library's name records (AddFunctionsCount of them), or nullptr.
extern const TAddFunctionName* AddFunctionsNames;
// The library's handle from dlopen, or nullptr.
extern void* AddFunctionsLib;
// Entry k - 1 is the library's "function<k>", or nullptr when it does not export it.
extern std::array<TAddFunction, D2_ADDFUNCTIONS_MAX> AddFunctions;

// The library's place: libD2AddFunctions.so in the folder of the program's executable.
QString AddFunctionsLibraryPath();

// Binds the library at AddFunctionsLibraryPath(). When it cannot be bound the message
// "Не удается найти libD2AddFunctions.so" is shown and no user function is offered.
void LoadAddFunctions();
// Binds the library at Path, which must be absolute (anything else is not loaded).
// Any earlier binding is released first. False, with nothing bound, when the file does
// not load or lacks one of the two required symbols.
bool LoadAddFunctionsFrom(const QString& Path);
// Releases the library; nothing is bound afterwards.
void FreeAddFunctions();

// The name of user function Index (0 for the library's first record), decoded from
// Windows-1251; empty for an index outside 0..AddFunctionsCount-1.
QString AddFunctionName(int Index);
// Decodes a name record: its length byte, then that many Windows-1251 characters.
QString DecodeAddFunctionName(const TAddFunctionName& Record);

// Whether Index names a bound function.
bool AddFunctionBound(int Index);
// Runs the bound function Index on Picture (in place; converted to Format_RGB32 first
// when it is in another format) and gives its result. False, without calling or reading
// anything, for an index that names no bound function.
bool CallAddFunction(int Index, QImage& Picture, double& Result);

} // namespace druvik
