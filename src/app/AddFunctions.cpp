#include "AddFunctions.h"

#include "ImageForm.h"
#include "MainForm.h"

#include "core/NumberText.h"
#include "image/Pictures.h"
#include "platform/Dialogs.h"
#include "statistics/StatForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QStringDecoder>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace druvik {

int AddFunctionsCount = 0;
const TAddFunctionName* AddFunctionsNames = nullptr;
QString AddFunctionsLibPath;
std::array<bool, D2_ADDFUNCTIONS_MAX> AddFunctions{};

namespace {

// The name records as the library gave them at start.
std::array<TAddFunctionName, D2_ADDFUNCTIONS_MAX> NamesCopy;

} // namespace

QString AddFunctionsLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(D2_ADDFUNCTIONS_LIBRARY);
}

bool LoadAddFunctionsFrom(const QString& Path, QString* Error, int TimeoutMs)
{
    auto fail = [&](const QString& why) {
        qWarning("%s", qPrintable(why));
        if (Error != nullptr)
            *Error = why;
        FreeAddFunctions();
        return false;
    };
    FreeAddFunctions();
    // Only an absolute path: a bare name would make dlopen search the library path.
    if (Path.isEmpty() || !QDir::isAbsolutePath(Path))
        return fail(QStringLiteral("Путь к библиотеке не абсолютный: ") + Path);
    try {
        // The library is loaded in the helper only: its constructors and its two
        // functions may crash, exit or never return.
        const AddFunctionList list = AddFunctionHost::ReadFunctions(Path, TimeoutMs);
        const int count = list.Count;
        std::copy_n(list.Names.begin(), count, NamesCopy.begin());
        for (int k = 0; k < count; ++k)
            AddFunctions[k] = list.Exported[k];
        AddFunctionsCount = count;
        AddFunctionsNames = count > 0 ? NamesCopy.data() : nullptr;
        AddFunctionsLibPath = Path;
        return true;
    } catch (const AddFunctionError& e) {
        return fail(QString::fromStdString(e.what()));
    }
}

void LoadAddFunctions(const QString& Path, int TimeoutMs)
{
    QString error;
    if (!LoadAddFunctionsFrom(Path, &error, TimeoutMs)) {
        // A file that is not there is not found; one that is there cannot be loaded.
        const QString what = QFileInfo::exists(Path) ? QStringLiteral("Не удается загрузить ") : QStringLiteral("Не удается найти ");
        AppDialogs().ShowMessage(what + QLatin1String(D2_ADDFUNCTIONS_LIBRARY) + QLatin1Char('\n') + error);
    }
}

void FreeAddFunctions()
{
    AddFunctionsCount = 0;
    AddFunctionsNames = nullptr;
    AddFunctionsLibPath.clear();
    AddFunctions.fill(false);
}

QString DecodeAddFunctionName(const TAddFunctionName& Record)
{
    const QByteArrayView bytes(Record.Text, Record.Length);
    QStringDecoder decoder("windows-1251");
    // Qt without the ICU code pages: the bytes as Latin-1, so at least nothing is lost.
    return decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
}

QString PrintableFunctionName(QString Name)
{
    for (QChar& c : Name) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u)); // the symbol for the control character
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (u >= 0x80 && u < 0xA0)
            c = QChar(char16_t(0xFFFD));
    }
    return Name;
}

QString AddFunctionName(int Index)
{
    if (Index < 0 || Index >= AddFunctionsCount || AddFunctionsNames == nullptr)
        return {};
    return PrintableFunctionName(DecodeAddFunctionName(AddFunctionsNames[Index]));
}

bool AddFunctionBound(int Index)
{
    return Index >= 0 && Index < AddFunctionsCount && AddFunctions[Index];
}

namespace {

// How the user sees function Index in a message: its name in quotes, or its export
// name when the record is empty.
QString QuotedFunction(int Index)
{
    QString name = AddFunctionName(Index);
    if (name.isEmpty())
        name = QStringLiteral("function") + QString::number(Index + 1);
    return QStringLiteral("Функция пользователя \"") + name + QLatin1Char('"');
}

} // namespace

bool CallAddFunction(int Index, QImage& Picture, double& Result, ProgressReport* Progress)
{
    if (!AddFunctionBound(Index))
        return false;
    AddFunctionHost::Call(AddFunctionsLibPath, Index + 1, QuotedFunction(Index), Picture, Result, Progress);
    return true;
}

// ---------------------------------------------------------------------------
// The picture window's user-function command

void TImageForm::BtnPClick()
{
    // An index that names no bound function runs nothing.
    const int index = Main->AddFuncFlag;
    double R = 0;
    // The call works on a copy (shared until the function's pixels are written back),
    // which becomes the picture only when the call gave a result and the window is still
    // there.
    QPointer<TImageForm> self(this);
    QImage work = Picture;
    try {
        if (!CallAddFunction(index, work, R, AppPictures != nullptr ? &AppPictures->Progress() : nullptr))
            return;
    } catch (const AddFunctionStopped& stopped) {
        // Stopped: the picture stays as it was and nothing is logged.
        if (!stopped.Quietly)
            AppDialogs().ShowMessage(QString::fromStdString(stopped.what()));
        return;
    }
    if (self.isNull())
        return;
    Picture = work;
    // The function may have changed the picture; its change is not stored for Undo.
    PictureChanged();
    if (!std::isfinite(R))
        throw AddFunctionError((QuotedFunction(index) + QStringLiteral(" вернула результат, который не является конечным числом: ") +
                                 QString::fromLatin1(std::isnan(R) ? "NaN" : R > 0 ? "+Inf" : "-Inf"))
                                    .toStdString());

    // The measurement layout: this window at the left, the target window beside it.
    TStatForm* target = MeasureLayout(false);

    target->AppendLine(QStringLiteral("Функция пользователя: ") + AddFunctionName(Main->AddFuncFlag));
    target->AppendLine(QString::fromStdString(FormatGeneral(R)));

    FocusWindow();
}

} // namespace druvik
