#pragma once
// The viewer's own binding of the plug-in library: only the count and the names.
#include "D2AddFunctions.h"

#include <QString>

namespace d2view {

// Where the viewer reads the count and the names from.
struct TAddFunctionsSource {
    TGetNAddFunctions GetN = nullptr;
    TGetNamesAddFunctions GetNames = nullptr;
};

// The plug-in library, open for the life of the object.
class TFunctionsLibrary {
public:
    TFunctionsLibrary() = default;
    TFunctionsLibrary(const TFunctionsLibrary&) = delete;
    TFunctionsLibrary& operator=(const TFunctionsLibrary&) = delete;
    ~TFunctionsLibrary();

    // libD2AddFunctions.so in the folder of the viewer's executable.
    static QString DefaultPath();

    // Opens the library at Path, which must be absolute, and finds its two symbols.
    // False, with Error telling why, when it cannot be used.
    bool Open(const QString& Path, QString& Error);
    const TAddFunctionsSource& Source() const { return FSource; }

private:
    void Close();

    void* FHandle = nullptr;
    TAddFunctionsSource FSource;
};

} // namespace d2view
