#pragma once
// The binding of the plug-in library's user image functions (libD2AddFunctions.so,
// interface in D2AddFunctions.h): made once at start by the main window and released at
// exit. The library is opened by absolute path from the program's own folder only.
// The program itself only reads the count and the names; each call of a user function
// runs in the helper program druvik2-addfunction beside it, so a function that crashes
// ends the helper, not the program.
#include "D2AddFunctions.h"

#include <QString>

#include <array>
#include <stdexcept>

class QImage;

namespace druvik {

class TProgress;

// A call of a user function that did not give a result: the helper died, could not be
// started or could not run the function. what() is the message for the user (UTF-8).
class TAddFunctionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The number of user functions offered: what the library reported at start, 0 when it
// reported none or no library is bound, and at most D2_ADDFUNCTIONS_MAX.
extern int AddFunctionsCount;
// The library's name records (AddFunctionsCount of them), or nullptr.
extern const TAddFunctionName* AddFunctionsNames;
// The library's handle from dlopen, or nullptr.
extern void* AddFunctionsLib;
// The absolute path the library was bound from; empty when none is bound.
extern QString AddFunctionsLibPath;
// Entry k - 1 is the library's "function<k>", or nullptr when it does not export it.
extern std::array<TAddFunction, D2_ADDFUNCTIONS_MAX> AddFunctions;

// The library's place: libD2AddFunctions.so in the folder of the program's executable.
QString AddFunctionsLibraryPath();

// The helper program that runs the user functions: druvik2-addfunction in the folder of
// the program's executable, unless another was set.
QString AddFunctionHostPath();
// Runs the user functions through the program at Path instead (tests); an empty Path
// brings back the one beside the program.
void SetAddFunctionHost(const QString& Path);

// Binds the library at Path. When it cannot be bound the message
// "Не удается найти libD2AddFunctions.so" is shown, with the reason on a second line,
// and no user function is offered.
void LoadAddFunctions(const QString& Path = AddFunctionsLibraryPath());
// Binds the library at Path, which must be absolute (anything else is not loaded).
// Any earlier binding is released first. False, with nothing bound and the reason in
// *Error (the loader's text where it gave one), when the file does not load or lacks one
// of the two required symbols.
bool LoadAddFunctionsFrom(const QString& Path, QString* Error = nullptr);
// Releases the library; nothing is bound afterwards.
void FreeAddFunctions();

// The name of user function Index (0 for the library's first record), decoded from
// Windows-1251; empty for an index outside 0..AddFunctionsCount-1.
QString AddFunctionName(int Index);
// Decodes a name record: its length byte, then that many Windows-1251 characters.
QString DecodeAddFunctionName(const TAddFunctionName& Record);

// Whether Index names a bound function.
bool AddFunctionBound(int Index);
// Runs the bound function Index on Picture (converted to Format_RGB32 first when it is
// in another format) in the helper program and gives its result; the pixels the
// function changed are written back into Picture. False, without calling or reading
// anything, for an index that names no bound function. While the helper runs, Progress
// (when given) shows its window and lets the program paint, but no user input is taken.
// Throws TAddFunctionError, with Picture as it was, when the call gives no result.
bool CallAddFunction(int Index, QImage& Picture, double& Result, TProgress* Progress = nullptr);

} // namespace druvik
