/*
 * Implements the Dialogs interface with Qt message boxes, input dialogs and file dialogs, and the
 * free helpers around it. AppDialogs returns the object given to SetAppDialogs, or the Qt-backed
 * one while none is set, so callers that go through it can have their dialogs replaced. File
 * dialogs share one folder for the run: FileDialogStart picks where a dialog opens, and
 * NoteFileDialogChoice records the folder of the file accepted. While any HeldCommands object
 * lives, Guarded skips commands; otherwise it runs them and turns escaping exceptions into error
 * boxes.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <exception>
#include <new>

namespace druvik {

namespace {

// The folder of the file last chosen in a file dialog of this run; empty before the first.
QString g_lastFolder;

// A file dialog opened where FileDialogStart(dir) says, the file it names offered with its own
// extension: the filter is chosen first, since choosing a filter in a save dialog gives the
// name in the line the filter's extension. The chosen files, none when cancelled.
QStringList RunFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                          QString* selectedFilter, QFileDialog::AcceptMode acceptMode,
                          QFileDialog::FileMode fileMode, bool askOverwrite = true)
{
    // A folder opens as it is with no name offered; anything else opens in its parent folder with
    // its file name filled in.
    const QFileInfo start(FileDialogStart(dir));
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(acceptMode);
    dialog.setFileMode(fileMode);
    // The overwrite question is switched off only when askOverwrite is false.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !askOverwrite);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    QString offered;
    if (start.isDir()) {
        dialog.setDirectory(start.absoluteFilePath());
    } else {
        dialog.setDirectory(start.absolutePath());
        offered = start.fileName();
    }
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (!offered.isEmpty())
        dialog.selectFile(offered);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog with no file gives the same empty result as a cancel and records no
    // folder.
    if (files.isEmpty())
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    // Only the first file's folder is remembered.
    NoteFileDialogChoice(files.first());
    return files;
}

class RealDialogs final : public Dialogs {
public:
    void ShowMessage(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }

    void ShowError(const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }

    // buttons is a bit set of Ok, Cancel, Yes and No, each mapped to Qt's button of the same role.
    int MessageBox(const QString& text, const QString& caption, Icon icon, int buttons, int defaultButton) override
    {
        QMessageBox::Icon qicon = QMessageBox::Information;
        switch (icon) {
        case Icon::Information: qicon = QMessageBox::Information; break;
        case Icon::Warning: qicon = QMessageBox::Warning; break;
        case Icon::Error: qicon = QMessageBox::Critical; break;
        case Icon::Question: qicon = QMessageBox::Question; break;
        }
        QMessageBox::StandardButtons qb;
        if (buttons & Ok) qb |= QMessageBox::Ok;
        if (buttons & Cancel) qb |= QMessageBox::Cancel;
        if (buttons & Yes) qb |= QMessageBox::Yes;
        if (buttons & No) qb |= QMessageBox::No;
        QMessageBox box(qicon, caption, text, qb, QApplication::activeWindow());
        // Masking with buttons ignores a default that is not shown, and a value with several bits
        // set matches no case, so no default is set; for example, buttons Yes|No with default No
        // makes No the default.
        switch (defaultButton & buttons) {
        case Ok: box.setDefaultButton(QMessageBox::Ok); break;
        case Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
        case Yes: box.setDefaultButton(QMessageBox::Yes); break;
        case No: box.setDefaultButton(QMessageBox::No); break;
        default: break;
        }
        // Every result other than Ok, Yes or No comes back as Cancel.
        switch (box.exec()) {
        case QMessageBox::Ok: return Ok;
        case QMessageBox::Yes: return Yes;
        case QMessageBox::No: return No;
        default: return Cancel;
        }
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        bool ok = false;
        QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                             QLineEdit::Normal, value, &ok);
        if (ok)
            value = text;
        return ok;
    }

    bool GetItem(const QString& caption, const QString& prompt, const QStringList& items, int& index) override
    {
        bool ok = false;
        // An index outside the list opens the choice on its first item.
        const int current = index >= 0 && index < items.size() ? index : 0;
        const QString item = QInputDialog::getItem(QApplication::activeWindow(), caption, prompt, items, current,
                                                   false, &ok);
        // The index is found by the item's text, so with duplicate entries the first one's index
        // is returned; -1 also covers an empty list.
        const int chosen = int(items.indexOf(item));
        if (!ok || chosen < 0)
            return false;
        index = chosen;
        return true;
    }

    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter, QString* selectedFilter) override
    {
        // value(0) gives an empty string when the dialog was cancelled.
        return RunFileDialog(parent, caption, dir, filter, selectedFilter, QFileDialog::AcceptOpen,
                             QFileDialog::ExistingFile)
            .value(0);
    }

    QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter, QString* selectedFilter) override
    {
        return RunFileDialog(parent, caption, dir, filter, selectedFilter, QFileDialog::AcceptOpen,
                             QFileDialog::ExistingFiles);
    }

    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter, QString* selectedFilter, bool askOverwrite) override
    {
        // QFileDialog asks before overwriting by default.
        return RunFileDialog(parent, caption, dir, filter, selectedFilter, QFileDialog::AcceptSave,
                             QFileDialog::AnyFile, askOverwrite)
            .value(0);
    }

    int Exec(QDialog* dialog) override { return dialog->exec(); }
};

RealDialogs g_real;
// Stored as given by SetAppDialogs; nothing here deletes it. Null means the Qt dialogs.
Dialogs* g_current = nullptr;

} // namespace

// Always the Qt-backed object, whatever SetAppDialogs has set.
Dialogs& PlatformDialogs()
{
    return g_real;
}

bool ConfirmReplace(const QString& FileName, const QString& caption)
{
    // Only the file name part is shown; No is the default, and anything but Yes counts as a
    // refusal.
    return AppDialogs().MessageBox(
               QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(QFileInfo(FileName).fileName()), caption,
               Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No, Dialogs::No)
        == Dialogs::Yes;
}

QString FileDialogStart(const QString& dir)
{
    const QString folder = g_lastFolder.isEmpty() ? QDir::currentPath() : g_lastFolder;
    if (dir.isEmpty())
        return folder;
    // A bare name with no slash goes into the remembered folder: "scan.png" with the folder
    // "/data/pics" gives "/data/pics/scan.png". A path with a slash is resolved against the
    // current directory instead, e.g. "sub/x.png".
    if (!dir.contains(QLatin1Char('/')))
        return QDir(folder).filePath(dir);
    return QFileInfo(dir).absoluteFilePath();
}

void NoteFileDialogChoice(const QString& fileName)
{
    // An empty name leaves the remembered folder as it was.
    if (!fileName.isEmpty())
        g_lastFolder = QFileInfo(fileName).absolutePath();
}

void ForgetFileDialogFolder()
{
    g_lastFolder.clear();
}

Dialogs& AppDialogs()
{
    return g_current ? *g_current : g_real;
}

void SetAppDialogs(Dialogs* dialogs)
{
    g_current = dialogs;
}

QString OutOfMemoryMessage(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("Недостаточно памяти: команда не выполнена.");
    return QStringLiteral("Недостаточно памяти: команда «%1» не выполнена.").arg(name);
}

namespace {
// The number of HeldCommands objects now alive; nested holds add up.
int HoldCount = 0;
} // namespace

HeldCommands::HeldCommands()
{
    ++HoldCount;
}

HeldCommands::~HeldCommands()
{
    --HoldCount;
}

bool CommandsHeld()
{
    return HoldCount > 0;
}

void Guarded(const std::function<void()>& command, const QString& name)
{
    // A held command is dropped, not queued for later.
    if (CommandsHeld())
        return;
    try {
        command();
    } catch (const std::bad_alloc&) {
        AppDialogs().ShowError(OutOfMemoryMessage(name));
    } catch (const std::exception& e) {
        // The exception's what() text is read as UTF-8.
        AppDialogs().ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        AppDialogs().ShowError(QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace druvik
