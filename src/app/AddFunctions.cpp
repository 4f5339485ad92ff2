#include "AddFunctions.h"

#include "ImageForm.h"
#include "MainForm.h"

#include "core/FpErrors.h"
#include "core/NumberText.h"
#include "platform/Dialogs.h"
#include "statistics/StatForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringDecoder>
#include <QtDebug>

#include <dlfcn.h>

#include <cmath>

namespace druvik {

int AddFunctionsCount = 0;
const TAddFunctionName* AddFunctionsNames = nullptr;
void* AddFunctionsLib = nullptr;
std::array<TAddFunction, D2_ADDFUNCTIONS_MAX> AddFunctions{};

namespace {

// A symbol of the library, or nullptr.
void* Symbol(const char* name)
{
    dlerror();
    return dlsym(AddFunctionsLib, name);
}

} // namespace

QString AddFunctionsLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(D2_ADDFUNCTIONS_LIBRARY);
}

bool LoadAddFunctionsFrom(const QString& Path)
{
    FreeAddFunctions();
    // Only an absolute path: a bare name would make dlopen search the library path.
    if (Path.isEmpty() || !QDir::isAbsolutePath(Path))
        return false;
    AddFunctionsLib = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (AddFunctionsLib == nullptr) {
        qWarning("%s", dlerror());
        return false;
    }
    auto getN = reinterpret_cast<TGetNAddFunctions>(Symbol("Get_N_D2AddFunctions"));
    auto getNames = reinterpret_cast<TGetNamesAddFunctions>(Symbol("Get_Names_D2AddFunctions"));
    if (getN == nullptr || getNames == nullptr) {
        qWarning("%s: the library does not export Get_N_D2AddFunctions and Get_Names_D2AddFunctions",
                 qPrintable(Path));
        FreeAddFunctions();
        return false;
    }
    const int32_t n = getN();
    const TAddFunctionName* names = getNames();
    // Only as many functions as the table holds; none when the names are missing.
    const int count = n <= 0 ? 0 : std::min<int32_t>(n, D2_ADDFUNCTIONS_MAX);
    if (count > 0 && names == nullptr) {
        qWarning("%s: the library gives no name records", qPrintable(Path));
        FreeAddFunctions();
        return false;
    }
    AddFunctionsCount = count;
    AddFunctionsNames = count > 0 ? names : nullptr;
    for (int k = 1; k <= AddFunctionsCount; ++k)
        AddFunctions[k - 1] = reinterpret_cast<TAddFunction>(Symbol(("function" + std::to_string(k)).c_str()));
    return true;
}

void LoadAddFunctions()
{
    if (!LoadAddFunctionsFrom(AddFunctionsLibraryPath()))
        AppDialogs().ShowMessage(QStringLiteral("Не удается найти ") + QLatin1String(D2_ADDFUNCTIONS_LIBRARY));
}

void FreeAddFunctions()
{
    AddFunctionsCount = 0;
    AddFunctionsNames = nullptr;
    AddFunctions.fill(nullptr);
    if (AddFunctionsLib != nullptr)
        dlclose(AddFunctionsLib);
    AddFunctionsLib = nullptr;
}

QString DecodeAddFunctionName(const TAddFunctionName& Record)
{
    const QByteArrayView bytes(Record.Text, Record.Length);
    QStringDecoder decoder("windows-1251");
    // Qt without the ICU code pages: the bytes as Latin-1, so at least nothing is lost.
    return decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
}

QString AddFunctionName(int Index)
{
    if (Index < 0 || Index >= AddFunctionsCount || AddFunctionsNames == nullptr)
        return {};
    return DecodeAddFunctionName(AddFunctionsNames[Index]);
}

bool AddFunctionBound(int Index)
{
    return Index >= 0 && Index < AddFunctionsCount && AddFunctions[Index] != nullptr;
}

bool CallAddFunction(int Index, QImage& Picture, double& Result)
{
    if (!AddFunctionBound(Index))
        return false;
    if (!Picture.isNull() && Picture.format() != QImage::Format_RGB32)
        Picture.convertTo(QImage::Format_RGB32);
    D2Picture view{0, 0, 0, nullptr};
    if (!Picture.isNull()) {
        view.Width = Picture.width();
        view.Height = Picture.height();
        view.Stride = int32_t(Picture.bytesPerLine() / 4);
        view.Pixels = reinterpret_cast<uint32_t*>(Picture.bits()); // detaches: the store's copy stays as it was
    }
    // The function must store its result; a defined value all the same.
    Result = 0;
    AddFunctions[Index](&Result, &view);
    return true;
}

// ---------------------------------------------------------------------------
// The picture window's user-function command

void TImageForm::BtnPClick()
{
    // An index that names no bound function runs nothing.
    double R = 0;
    if (!CallAddFunction(Main->AddFuncFlag, Picture, R))
        return;
    // The function may have changed the picture; its change is not stored for Undo.
    PictureChanged();
    if (!std::isfinite(R))
        throw InvalidOpError();

    // The measurement layout: this window at the left, the target window beside it.
    TStatForm* target = MeasureLayout(false);

    target->AppendLine(QStringLiteral("Функция пользователя: ") + AddFunctionName(Main->AddFuncFlag));
    target->AppendLine(QString::fromStdString(FormatGeneral(R)));

    FocusWindow();
}

} // namespace druvik
