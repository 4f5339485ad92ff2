#pragma once
// The binding of the plug-in library's user image functions (libD2AddFunctions.so,
// interface in D2AddFunctions.h): made once at start by the main window and released at
// exit. The library is opened by absolute path from the program's own folder only, and
// never inside the program: the count, the names and the numbers it exports are read at
// start, and each call of a user function runs, in the helper program
// druvik2-addfunction beside it (AddFunctionHost.h), so a library that crashes, hangs or
// exits ends the helper, not the program.
#include "AddFunctionHost.h"
#include "D2AddFunctions.h"

#include <QString>

#include <array>

class QImage;

namespace druvik {

class ProgressReport;

// How long the start waits for the library's count and names.
inline constexpr int AddFunctionsReadTimeout = 10000; // milliseconds

// The number of user functions offered: what the library reported at start, 0 when it
// reported none or no library is bound, and at most D2_ADDFUNCTIONS_MAX.
extern int AddFunctionsCount;
// The program's copy of the library's name records (AddFunctionsCount of them), or nullptr.
extern const TAddFunctionName* AddFunctionsNames;
// The absolute path the library was bound from; empty when none is bound.
extern QString AddFunctionsLibPath;
// Entry k - 1 is true when the library exports "function<k>".
extern std::array<bool, D2_ADDFUNCTIONS_MAX> AddFunctions;

// The library's place: libD2AddFunctions.so in the folder of the program's executable.
QString AddFunctionsLibraryPath();

// Binds the library at Path. When it cannot be bound a message says so, with the reason
// on a second line: "Не удается найти libD2AddFunctions.so" when there is no such file,
// "Не удается загрузить libD2AddFunctions.so" when it is there but cannot be used; no
// user function is offered then.
void LoadAddFunctions(const QString& Path = AddFunctionsLibraryPath(), int TimeoutMs = AddFunctionsReadTimeout);
// Binds the library at Path, which must be absolute (anything else is not loaded): the
// helper loads it and reads its count, its names and which numbered functions it
// exports, for at most TimeoutMs. Any earlier binding is released first. False, with
// nothing bound and the reason in *Error (the loader's text where it gave one), when the
// file does not load, lacks one of the two required symbols, or the library crashes,
// exits or does not answer in time.
bool LoadAddFunctionsFrom(const QString& Path, QString* Error = nullptr, int TimeoutMs = AddFunctionsReadTimeout);
// Releases the library; nothing is bound afterwards.
void FreeAddFunctions();

// The name of user function Index (0 for the library's first record), decoded from
// Windows-1251 and printable; empty for an index outside 0..AddFunctionsCount-1. This is
// the name in the results log, the settings list and the messages.
QString AddFunctionName(int Index);
// Decodes a name record: its length byte, then that many Windows-1251 characters.
QString DecodeAddFunctionName(const TAddFunctionName& Record);
// Name with each control character shown as its visible symbol (U+2400 to U+241F for
// the C0 characters, so a line feed is U+240A; U+2421 for DEL) and the C1 characters as
// U+FFFD: a name is one line as it is, and cannot pass for a line of a result.
QString PrintableFunctionName(QString Name);

// Whether Index names a bound function.
bool AddFunctionBound(int Index);
// Runs the bound function Index on Picture (converted to Format_RGB32 first when it is
// in another format) in the helper program and gives its result; the pixels the
// function changed are written back into Picture. False, without calling or reading
// anything, for an index that names no bound function. While the helper runs the program
// paints and answers; Progress (when given) shows its window, and when that is the
// picture store's progress window, with the button "Прервать", the one control that
// takes the user's input meanwhile. Throws AddFunctionError, with Picture as it was,
// when the call gives no result, and AddFunctionStopped when it was stopped.
bool CallAddFunction(int Index, QImage& Picture, double& Result, ProgressReport* Progress = nullptr);

} // namespace druvik
