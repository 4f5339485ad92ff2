#include "Program.h"

#include "image/MultImage.h"

#include "AboutBox.h"
#include "DlgCalc.h"
#include "KalibrDlg.h"
#include "MainForm.h"
#include "NewBMPForm.h"
#include "NewDlg.h"
#include "OpenDlg.h"
#include "ParamDlg.h"
#include "platform/SingleInstance.h"
#include "statistics/DlgCaseCalcDistrib.h"
#include "statistics/FormStatDlg.h"
#include "statistics/GroupDlg.h"

#include <QApplication>
#include <QImageReader>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

#include <cstring>

namespace druvik {

TNewBMPForm* NewBMPForm = nullptr;
TOpenDlg* OpenDlg = nullptr;
TNewDlg* NewDlg = nullptr;

namespace {

// Qt's Russian texts with those that Qt's translation file lacks: the type column of the
// file dialogs names folders and drives in English otherwise.
class QtRussianTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!text.isEmpty() || context == nullptr || sourceText == nullptr ||
            std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return text;
        if (std::strcmp(sourceText, "Folder") == 0)
            return QStringLiteral("Папка");
        if (std::strcmp(sourceText, "Drive") == 0)
            return QStringLiteral("Диск");
        return text;
    }
};

} // namespace

QTranslator* InstallQtTranslations(const QString& folder)
{
    auto* translator = new QtRussianTexts(qApp);
    // By file name, not by the system locale: the interface is Russian everywhere.
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(QStringLiteral("qtbase_ru"), where) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

Program::Program(const QStringList& Params)
{
    QApplication::setApplicationName(QStringLiteral("Druvik 2"));
    QApplication::setWindowIcon(QIcon(ProgramIcon(32)));
    // The installed menu entry, by which a desktop shows the program's windows with its icon.
    QApplication::setDesktopFileName(QStringLiteral("druvik2"));
    // Pictures Qt reads in the program (from the clipboard above all) may be as large as
    // those read from files.
    QImageReader::setAllocationLimit(TMultImage::AllocationLimitMB);

    FMainForm = std::make_unique<TForm1>(Params);
    Form1 = FMainForm.get();

    CreateInstance(FKalibrDlg, KalibrDlg);
    CreateInstance(FNewBMPForm, NewBMPForm);
    CreateInstance(FAboutBox, AboutBox);
    CreateInstance(FGroupDlg, GroupDlg);
    CreateInstance(FFormStatDlg, FormStatDlg);
    CreateInstance(FOpenDlg, OpenDlg);
    CreateInstance(FParamDlg, ParamDlg);
    CreateInstance(FNewDlg, NewDlg);
    CreateInstance(FDlgCalc, DlgCalc);
    CreateInstance(FDlgCaseCalcDistrib, DlgCaseCalcDistrib);
}

Program::~Program()
{
    // The main window goes first: its FormClose (if the loop never ran it) still sees
    // every dialog; the dialogs then go in the reverse order of their creation.
    FreeInstance(FMainForm, Form1);
    FreeInstance(FDlgCaseCalcDistrib, DlgCaseCalcDistrib);
    FreeInstance(FDlgCalc, DlgCalc);
    FreeInstance(FNewDlg, NewDlg);
    FreeInstance(FParamDlg, ParamDlg);
    FreeInstance(FOpenDlg, OpenDlg);
    FreeInstance(FFormStatDlg, FormStatDlg);
    FreeInstance(FGroupDlg, GroupDlg);
    FreeInstance(FAboutBox, AboutBox);
    FreeInstance(FNewBMPForm, NewBMPForm);
    FreeInstance(FKalibrDlg, KalibrDlg);
}

int Program::Run()
{
    // The loop ends when the main window closes, even while the calculator, a window
    // of its own, is still shown.
    QObject::connect(FMainForm.get(), &TForm1::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Without a window manager to maximize it, the window still takes the whole screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        FMainForm->setGeometry(screen->availableGeometry());
    FMainForm->showMaximized();
    return QApplication::exec();
}

} // namespace druvik
