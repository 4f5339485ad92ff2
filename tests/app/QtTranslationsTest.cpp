// Qt's own texts (file dialogs, message-box buttons, the colour dialog, edit fields'
// context menus) come in Russian whatever the system locale, and the program still
// starts without the translation file.
#include "app/Program.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace druvik {
namespace {

// Sorts the texts so the comparison does not depend on the order the button box lays its buttons
// out in; the expected lists are written in that sorted order, e.g. "&Открыть" before "Отмена".
QStringList ButtonTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* b : buttons)
        texts << b->text();
    texts.sort();
    return texts;
}

QString LabelText(QWidget* parent, const char* name)
{
    auto* label = parent->findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

class QtTranslationsTest : public ::testing::Test {
protected:
    // An installed translator is application-wide and would keep translating the texts of later
    // tests, so it is removed before it is deleted; a test that installed none leaves the pointer
    // null and nothing is done.
    void TearDown() override
    {
        if (translator != nullptr) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    // Set by each test from InstallQtTranslations and owned by the fixture from then on.
    QTranslator* translator = nullptr;
};

TEST_F(QtTranslationsTest, MessageBoxButtonsReadInRussian)
{
    // Taken before the translations are installed, so the check at the end proves that installing
    // them leaves the number format alone.
    const QString point = QLocale::system().decimalPoint();
    translator = InstallQtTranslations();
    // The expectations below are all Russian, so the test stops here if no translation was found.
    ASSERT_NE(translator, nullptr);
    // The box is never shown; its buttons and their texts already exist once it is built.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Druvik 2"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // "&" marks the mnemonic letter, so the expected texts carry it wherever the translation does;
    // "Отмена" has none.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    // The numbers keep following the locale.
    EXPECT_EQ(QLocale::system().decimalPoint(), point);
}

TEST_F(QtTranslationsTest, FileDialogAndItsOverwriteQuestionReadInRussian)
{
    translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr);
    QFileDialog open;
    // Without this Qt might use the platform dialog, which has no child widgets, and the named
    // labels and button box below could not be found.
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    EXPECT_EQ(LabelText(&open, "lookInLabel"), QStringLiteral("Перейти к:"));
    EXPECT_EQ(LabelText(&open, "fileNameLabel"), QStringLiteral("&Имя файла:"));
    EXPECT_EQ(LabelText(&open, "fileTypeLabel"), QStringLiteral("Типы файлов:"));
    auto* buttons = open.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The extra parentheses keep the comma inside the list from splitting the macro's arguments.
    EXPECT_EQ(ButtonTexts(buttons->buttons()), (QStringList{QStringLiteral("&Открыть"), QStringLiteral("Отмена")}));

    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    buttons = save.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(ButtonTexts(buttons->buttons()),
              (QStringList{QStringLiteral("&Сохранить"), QStringLiteral("Отмена")}));
    // The overwrite question appears only when saving over an existing file, so its text is
    // checked through translate with the same "QFileDialog" context rather than by showing the
    // dialog.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
              QStringLiteral("%1 уже существует.\nЗаменить его?"));
}

// The type column of the file dialogs: Qt's translation file lacks the texts for
// folders and drives.
TEST_F(QtTranslationsTest, FileDialogsNameFoldersAndDrivesInRussian)
{
    translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr);
    // A temporary folder gives a path that surely exists and is a folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFileIconProvider icons;
    EXPECT_EQ(icons.type(QFileInfo(dir.path())), QStringLiteral("Папка"));
    // The root path is the entry the test expects to be typed as a drive.
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/"))), QStringLiteral("Диск"));
    // Qt's own translations still come first.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&New Folder"), QStringLiteral("&Новая папка"));
}

TEST_F(QtTranslationsTest, ColourDialogAndEditContextMenuReadInRussian)
{
    translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr);
    QColorDialog colours;
    // As with the file dialog, only Qt's own dialog has labels that findChildren can reach.
    colours.setOption(QColorDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel* label : colours.findChildren<QLabel*>())
        labels << label->text();
    // The collected texts are joined into the failure message so a mismatch shows what the dialog
    // did say.
    EXPECT_TRUE(labels.contains(QStringLiteral("&Основные цвета"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("&Basic colors")));

    QLineEdit edit;
    // The caller owns the menu that createStandardContextMenu returns, so the unique_ptr deletes
    // it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(items.contains(QStringLiteral("&Копировать"))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("В&ставить")));
    EXPECT_TRUE(items.contains(QStringLiteral("Выделить всё")));
}

TEST_F(QtTranslationsTest, TheProgramsOwnYesNoQuestionReadsInRussian)
{
    translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr);
    SetAppDialogs(nullptr); // the real message box, answered below
    QStringList shown;
    // MessageBox blocks in its own event loop until answered, so a repeating timer, which still
    // fires inside that loop, finds the modal box and answers it; ticks before the box appears do
    // nothing.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // The texts are read before the click, which closes the box.
        shown = ButtonTexts(box->buttons());
        box->button(QMessageBox::No)->click();
    });
    answer.start();
    const int result = AppDialogs().MessageBox(QStringLiteral("Сохранить?"), QStringLiteral("Druvik 2"),
                                               Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
    // Stopped so no later tick can touch another modal widget.
    answer.stop();
    // The answer must come back through Dialogs as "No", proving the clicked button reached the
    // caller.
    EXPECT_EQ(result, Dialogs::No);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет")}));
}

TEST_F(QtTranslationsTest, MissingTranslationFileLeavesQtsOwnTexts)
{
    QTemporaryDir empty;
    // An empty folder holds no translation file, so nothing is installed and the fixture's pointer
    // stays null for TearDown.
    EXPECT_EQ(InstallQtTranslations(empty.path()), nullptr);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Druvik 2"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
}

} // namespace
} // namespace druvik
