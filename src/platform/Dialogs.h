#pragma once
// Every message box, input box, file dialog and modal dialog of the program goes
// through this interface, so that tests can answer them without blocking on exec().
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace druvik {

class Dialogs {
public:
    enum class Icon { Information, Warning, Error, Question };
    // Distinct bits, so that a message box's buttons combine (Yes | No) without
    // standing for a third one.
    enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8 };

    virtual ~Dialogs() = default;

    // A message with an OK button (the platform's ShowMessage).
    virtual void ShowMessage(const QString& text) = 0;
    // The stand-in of the platform's default error box for an unhandled error.
    virtual void ShowError(const QString& text) = 0;
    // A message box with the given buttons (a combination of Button values); returns the button pressed.
    // defaultButton, when one of buttons, is the one that Enter presses; 0 leaves the platform's.
    virtual int MessageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                           int defaultButton = 0) = 0;
    // An input box: false when cancelled; value holds the default on entry and the text on return.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // A choice from a list: false when cancelled; index holds the current item on entry and the chosen one on return.
    virtual bool GetItem(const QString& caption, const QString& prompt, const QStringList& items, int& index) = 0;
    // File dialogs: an empty string when cancelled. filter in Qt's syntax ("Рисунки (*.bmp *.jpg);;...").
    // dir is where the dialog opens: a folder, or a file offered by its full path or by its bare
    // name; an empty dir, or a bare name, opens in the last folder used by a file dialog of the
    // program in this run (see FileDialogStart). selectedFilter, when given, is the filter shown
    // at first and the one chosen on return; it never changes the extension of an offered name.
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter, QString* selectedFilter = nullptr) = 0;
    virtual QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                         const QString& filter, QString* selectedFilter = nullptr) = 0;
    // Asks before overwriting an existing file, unless askOverwrite is false: then the caller
    // asks, once it knows that the file chosen would be written.
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter, QString* selectedFilter = nullptr,
                                    bool askOverwrite = true) = 0;
    // Shows a modal dialog and returns its result (QDialog::Accepted / Rejected).
    virtual int Exec(QDialog* dialog) = 0;
};

// The dialogs in use: the real ones unless a test installed its own.
Dialogs& AppDialogs();
// Installs a replacement (tests); nullptr brings back the real dialogs.
void SetAppDialogs(Dialogs* dialogs);

// The real dialogs, whatever a test installed: for a test that drives a real dialog itself.
Dialogs& PlatformDialogs();

// Asks whether the existing file FileName (its name part is shown) is to be replaced: "Файл ... уже
// существует. Заменить его?" with «Да» and «Нет», «Нет» the default, so that Enter keeps the file.
bool ConfirmReplace(const QString& FileName, const QString& caption);

// Where a file dialog offered dir opens: an empty dir gives the folder of the file last chosen in
// any file dialog of the program in this run (the working folder before the first choice); a bare
// file name is put in that folder; a path with a folder stands as given, made absolute.
QString FileDialogStart(const QString& dir);
// Notes the folder of a file chosen in a file dialog, for the next FileDialogStart.
void NoteFileDialogChoice(const QString& fileName);
// Forgets the folder noted (tests): the next dialogs open in the working folder.
void ForgetFileDialogFolder();

// Runs a command; an error it does not handle itself is shown in the default
// error box and the program goes on with the state reached. Memory that runs out is told as
// such, with the command's name when given (its caption or hint, e.g. "Медианная фильтрация
// изображения"): see OutOfMemoryMessage.
// While commands are held (see HeldCommands), it runs nothing and returns at once.
void Guarded(const std::function<void()>& command, const QString& name = QString());

// Holds every command run through Guarded for its life: a command that reaches the program
// meanwhile, by whatever path (an accessibility action calls QAction::trigger directly,
// whatever window is disabled), is dropped. Scopes nest.
class HeldCommands {
public:
    HeldCommands();
    ~HeldCommands();
    HeldCommands(const HeldCommands&) = delete;
    HeldCommands& operator=(const HeldCommands&) = delete;
};
// Whether commands are held now.
bool CommandsHeld();

// "Недостаточно памяти: команда «<name>» не выполнена."; without a name,
// "Недостаточно памяти: команда не выполнена."
QString OutOfMemoryMessage(const QString& name);

} // namespace druvik
