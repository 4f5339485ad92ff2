#pragma once
// How the viewer reads the plug-in library: in a child process of its own (the viewer's
// executable run again with a hidden argument), so that a library that crashes, exits,
// hangs or gives a bad address while it is loaded or asked for its count and names ends
// that child, and the viewer tells what happened.
#include "D2AddFunctions.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace d2view {

// What the library reports: its count as returned, and its first min(Count, 100) name
// records (none for a count of 0 or less).
struct FunctionsList {
    int32_t Count = 0;
    std::vector<TAddFunctionName> Names;
};

// The hidden first argument with which the viewer's executable reads a library.
inline constexpr char ReadArgument[] = "--read-functions";
// How long the viewer waits for the count and the names.
inline constexpr int ReadTimeout = 10000; // milliseconds

// libD2AddFunctions.so in the folder of the viewer's executable.
QString DefaultLibraryPath();

// Reads the library at Path, which must be absolute, by running Reader (the viewer's
// executable) with ReadArgument, for at most TimeoutMs, as every helper of the programs
// is run (addfunction-host/HelperClient.h: sandboxed where the system allows); it is
// ended afterwards with all that the library started, and at most a list's worth of
// its answer is read. False,
// with Error telling why (in Russian, the loader's own words where it gave them), when
// the library cannot be loaded, lacks one of its two functions, gives no names for a
// positive count, or crashes, exits or does not answer in time.
bool ReadFunctionsList(const QString& Path, FunctionsList& List, QString& Error,
                       const QString& Reader = QCoreApplication::applicationFilePath(), int TimeoutMs = ReadTimeout);

// The child's side, run by main() before anything else when argv[1] is ReadArgument:
// loads the library argv[2] and writes what it reports to its standard output. The exit
// code of the process.
int RunFunctionsReader(int argc, char** argv);

} // namespace d2view
