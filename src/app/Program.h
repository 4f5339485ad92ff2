#pragma once
// The program body of Druvik2: the main window, then the dialogs, each a single
// instance that lives for the whole run, then the message loop.
#include <QStringList>

#include <memory>

class QTranslator;

namespace druvik {

class TAboutBox;
class TDlgCalc;
class TDlgCaseCalcDistrib;
class TForm1;
class TFormStatDlg;
class TGroupDlg;
class TKalibrDlg;
class TNewBMPForm;
class TNewDlg;
class TOpenDlg;
class TParamDlg;

// The dialogs of the file commands, created by the program body. The other dialogs'
// instances are declared with their classes.
extern TNewBMPForm* NewBMPForm;
extern TOpenDlg* OpenDlg;
extern TNewDlg* NewDlg;

// Loads Qt's own Russian texts (file dialogs, message-box buttons, the colour dialog,
// edit fields' context menus) from Qt's translations folder, whatever the system
// locale; the numbers keep following the locale. Returns the installed translator, or
// nullptr when the translation file is missing (the texts then stay Qt's defaults).
// folder: where the translations lie; empty for Qt's own translations folder.
QTranslator* InstallQtTranslations(const QString& folder = QString());

class Program {
public:
    // Steps before the loop: the title, the main window (its FormCreate runs now) and
    // the dialogs in their order. Params: the arguments after the program's name.
    explicit Program(const QStringList& Params);
    ~Program();

    // Shows the main window maximized (its FormShow runs now) and runs the loop until
    // the main window closes.
    int Run();

    TForm1* MainForm() const { return FMainForm.get(); }

private:
    std::unique_ptr<TForm1> FMainForm;
    std::unique_ptr<TKalibrDlg> FKalibrDlg;
    std::unique_ptr<TNewBMPForm> FNewBMPForm;
    std::unique_ptr<TAboutBox> FAboutBox;
    std::unique_ptr<TGroupDlg> FGroupDlg;
    std::unique_ptr<TFormStatDlg> FFormStatDlg;
    std::unique_ptr<TOpenDlg> FOpenDlg;
    std::unique_ptr<TParamDlg> FParamDlg;
    std::unique_ptr<TNewDlg> FNewDlg;
    std::unique_ptr<TDlgCalc> FDlgCalc;
    std::unique_ptr<TDlgCaseCalcDistrib> FDlgCaseCalcDistrib;
};

} // namespace druvik
