/*
 * Loads the plug-in library with dlopen and resolves its two query functions into FSource. It
 * unloads the library again on any failure and in the destructor. Source() holds usable pointers
 * only after Open succeeds.
 */
#include "FunctionsLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace d2view {

TFunctionsLibrary::~TFunctionsLibrary()
{
    Close();
}

QString TFunctionsLibrary::DefaultPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(D2_ADDFUNCTIONS_LIBRARY);
}

void TFunctionsLibrary::Close()
{
    // The pointers are cleared before dlclose so that none outlives the code it points into.
    FSource = {};
    if (FHandle != nullptr)
        dlclose(FHandle);
    FHandle = nullptr;
}

bool TFunctionsLibrary::Open(const QString& Path, QString& Error)
{
    // Any library already open is unloaded first, so a failed Open leaves none loaded.
    Close();
    // Never a bare name: dlopen would look for it along the library search path.
    if (Path.isEmpty() || !QDir::isAbsolutePath(Path)) {
        Error = QStringLiteral("Путь к библиотеке не абсолютный: ") + Path;
        return false;
    }
    FHandle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (FHandle == nullptr) {
        Error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    // Clears any stale loader error before the dlsym lookups.
    dlerror();
    auto getN = reinterpret_cast<TGetNAddFunctions>(dlsym(FHandle, "Get_N_D2AddFunctions"));
    auto getNames = reinterpret_cast<TGetNamesAddFunctions>(dlsym(FHandle, "Get_Names_D2AddFunctions"));
    if (getN == nullptr || getNames == nullptr) {
        Error = Path + QStringLiteral(": в библиотеке нет функции ") +
                QLatin1String(getN == nullptr ? "Get_N_D2AddFunctions" : "Get_Names_D2AddFunctions");
        Close();
        return false;
    }
    FSource.GetN = getN;
    FSource.GetNames = getNames;
    return true;
}

} // namespace d2view
