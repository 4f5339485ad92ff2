#pragma once
// The plug-in host: the helper program druvik2-addfunction, which loads the plug-in library
// and runs its code in a process of its own, so that a library that crashes, hangs or
// exits ends the helper, not the program. The host starts the helper through the helper
// client (addfunction-host/HelperClient.h: sandboxed where the system allows), hands it a
// memfd region (SharedPicture.h), ends it and all it started, seals the region against
// writes before reading it, tells its end, and while a call runs holds the program's
// commands and windows so that nothing else reaches the picture the call is about to replace.
#include "D2AddFunctions.h"

#include <QString>

#include <array>
#include <stdexcept>
#include <string>

class QImage;

namespace druvik {

class ProgressReport;

// A call of a user function that did not give a result: the helper died, could not be
// started or could not run the function. what() is the message for the user (UTF-8).
class AddFunctionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call that was stopped (StopAddFunctionCall): what() says so; Quietly when no box is
// to say it (the program closes).
class AddFunctionStopped : public AddFunctionError {
public:
    AddFunctionStopped(const std::string& text, bool quietly) : AddFunctionError(text), Quietly(quietly) {}
    bool Quietly;
};

// What a library reports of its functions at start.
struct AddFunctionList {
    int Count = 0; // as many as the table holds, at most D2_ADDFUNCTIONS_MAX
    std::array<TAddFunctionName, D2_ADDFUNCTIONS_MAX> Names{};
    std::array<bool, D2_ADDFUNCTIONS_MAX> Exported{}; // entry k - 1: "function<k>" is exported
};

struct RunningAddFunctionCall;

class AddFunctionHost {
public:
    // The helper program: druvik2-addfunction in the folder of the program's executable,
    // unless another was set (SetPath; an empty Path brings back the one beside the program).
    static QString Path();
    static void SetPath(const QString& Path);

    // Loads the library at Library in the helper and reads its count, its names and which
    // numbered functions it exports, for at most TimeoutMs. Throws AddFunctionError when
    // the helper is missing, the library does not load or it crashes, exits or does not
    // answer in time.
    static AddFunctionList ReadFunctions(const QString& Library, int TimeoutMs);

    // Runs function Number (1-based) of Library on Picture in the helper, as
    // CallAddFunction describes; Function is how messages name it.
    static void Call(const QString& Library, int Number, const QString& Function, QImage& Picture, double& Result,
                     ProgressReport* Progress);

    // Whether a call runs, and ending its helper (the call then throws AddFunctionStopped).
    static bool CallRunning();
    static void StopCall(bool Quietly);

private:
    static RunningAddFunctionCall* FRunningCall;
    friend class RunningScope;
};

// The helper program that runs the user functions (AddFunctionHost::Path, SetPath).
QString AddFunctionHostPath();
void SetAddFunctionHost(const QString& Path);

// Whether a call of a user function runs (its helper has been started and has not yet
// been waited for).
bool AddFunctionCallRunning();
// Ends the helper of the running call, if there is one; the call then throws
// AddFunctionStopped, Quietly as given.
void StopAddFunctionCall(bool Quietly = false);

} // namespace druvik
