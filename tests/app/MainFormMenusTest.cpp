// The main window's menu bar and tool bar against their tables (captions with their
// mnemonics, hints, shortcuts, separators, order, states at start, the commands they
// run), and the window list under "&Окно".
#include "app/AboutBox.h"
#include "app/DlgCalc.h"
#include "app/ImageForm.h"
#include "app/KalibrDlg.h"
#include "app/MainForm.h"
#include "app/NewDlg.h"
#include "app/ParamDlg.h"
#include "app/Program.h"
#include "statistics/FormStatDlg.h"
#include "statistics/StatForm.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace druvik {
namespace {

// What a command shows, to tell which handler a menu item or a button runs.
enum class Runs { Other, NewDlg, CalcToggle, FormStatDlg, ParamDlg, KalibrDlg, AboutBox };

// One expected menu entry. The item member pointer names a TForm1 field, which the tests read
// through form->*item, so the test checks the exact action object and not just one with the same
// text. The runs value says which watched dialog triggering the entry must show, and CalcToggle
// also marks the only entries that may be checkable.
struct ItemRow {
    QAction* TForm1::*item;
    const char* caption; // "-" for a separator line
    const char* hint;
    const char* shortcut; // in portable text; empty for none
    bool enabledAtStart;
    Runs runs;
};

// One top-level menu. The row's index in the table is the menu's expected position on the bar, and
// the index of each of its items is that item's expected position in the menu.
struct MenuRow {
    QMenu* TForm1::*menu;
    const char* caption;
    const char* hint;
    std::vector<ItemRow> items;
};

// Built on the first call as a function-local static and returned by reference, so every test
// reads the same table. The order of rows is checked index by index against the menu bar.
const std::vector<MenuRow>& MenuTable()
{
    // Separator rows still name their own TForm1 field, so the separator action at each position
    // must be that exact object. Their hint and enabled flag are never checked, because the
    // menu-bar test skips on to the next item once it has seen a separator.
    static const std::vector<MenuRow> table = {
        {&TForm1::SubFile, "&Файл", "Операции с файлами",
         {
             {&TForm1::ItemNew, "Создать", "Создать новый файл", "", true, Runs::NewDlg},
             {&TForm1::ItemOpen, "Открыть", "Открыть файл", "Ctrl+O", true, Runs::Other},
             {&TForm1::ItemOpenAdd, "Объединить", "Открыть файлы с объединением", "", true, Runs::Other},
             {&TForm1::ItemSave, "Сохранить", "Сохранить  файл из активного окна", "Ctrl+S", false, Runs::Other},
             {&TForm1::ItemClose, "Закрыть", "Закрыть файл", "", false, Runs::Other},
             {&TForm1::ItemLine1, "-", "", "", true, Runs::Other},
             {&TForm1::ItemGetImage, "Получить", "Получить изображение из TWAIN", "", true, Runs::Other},
             {&TForm1::ItemSelectTwain, "Выбрать источник", "Выбрать источник TWAIN", "", true, Runs::Other},
             {&TForm1::ItemLine2, "-", "", "", true, Runs::Other},
             {&TForm1::ItemExit, "Выход", "Выход из программы", "Alt+F4", true, Runs::Other},
         }},
        {&TForm1::SubRed, "П&равка", "Правка",
         {
             {&TForm1::ItemUndo, "Отменить", "Отменить последнюю операцию", "", false, Runs::Other},
             {&TForm1::ItemLine3, "-", "", "", true, Runs::Other},
             {&TForm1::ItemCut, "Вырезать", "Вырезать", "Ctrl+X", false, Runs::Other},
             {&TForm1::ItemCopy, "Копировать", "Копировать", "Ctrl+C", false, Runs::Other},
             {&TForm1::ItemPaste, "Вставить", "Вставить", "Ctrl+V", false, Runs::Other},
         }},
        {&TForm1::SubService, "&Сервис", "Сервис",
         {
             {&TForm1::ItemCalc, "Калькулятор", "Калькулятор", "", true, Runs::CalcToggle},
             {&TForm1::ItemFormStat, "Формирование выборки", "Формирование выборки с указанными параметрами", "",
              true, Runs::FormStatDlg},
             {&TForm1::ItemParam, "Параметры", "Установка параметров системы", "", true, Runs::ParamDlg},
             {&TForm1::ItemKalibr, "Калибровка", "Введение калибровочного коэффициента", "", true, Runs::KalibrDlg},
         }},
        {&TForm1::SubWin, "&Окно", "",
         {
             {&TForm1::ItemCascade, "Р&асположить все", "", "", false, Runs::Other},
             {&TForm1::ItemTile, "&Разделить", "", "", false, Runs::Other},
         }},
        {&TForm1::SubInfo, "Ин&формация", "Информация",
         {
             {&TForm1::ItemInfo, "О программе", "Информация о программе", "", true, Runs::AboutBox},
         }},
    };
    return table;
}

// One expected tool bar button, in left-to-right order. The hint is checked as both the tool tip
// and the status tip, and the row's index fixes the button's expected x position.
struct ButtonRow {
    QToolButton* TForm1::*button;
    const char* hint;
    bool enabledAtStart;
    Runs runs;
};

// A static table shared like MenuTable. Row i must sit at x = 3 + 25 * i, so the fourth row,
// BtnSave, is expected at x = 78.
const std::vector<ButtonRow>& ToolBarTable()
{
    static const std::vector<ButtonRow> table = {
        {&TForm1::BtnNew, "Создать новый файл", true, Runs::NewDlg},
        {&TForm1::BtnOpen, "Открыть", true, Runs::Other},
        {&TForm1::BtnOpenAdd, "Объединить", true, Runs::Other},
        {&TForm1::BtnSave, "Сохранить", false, Runs::Other},
        {&TForm1::BtnGetImage, "Получить", true, Runs::Other},
        {&TForm1::BtnCut, "Вырезать", false, Runs::Other},
        {&TForm1::BtnCopy, "Копировать", false, Runs::Other},
        {&TForm1::BtnPaste, "Вставить", false, Runs::Other},
        {&TForm1::BtnCalc, "Калькулятор", true, Runs::CalcToggle},
        {&TForm1::BtnFormStat, "Формирование выборки с указанными параметрами", true, Runs::FormStatDlg},
        {&TForm1::BtnInfo, "О программе", true, Runs::AboutBox},
    };
    return table;
}

// The tables hold UTF-8 literals of Cyrillic text. Decoding them with fromUtf8 is what lets them
// compare equal to the widgets' QString captions.
QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

class MainFormMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties the user settings under the same format, scope and name that the other tests
        // read, so no values from an earlier test reach this one. sync writes the empty state out
        // before the Program is built.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Druvik2"));
        s.clear();
        s.sync();
        // No command-line parameters, so no file opens at start. The form is shown so that popups
        // and visibility checks behave as on screen.
        program = std::make_unique<Program>(QStringList());
        form = program->MainForm();
        form->show();
    }

    // Runs a command and tells which of the watched dialogs it showed.
    Runs Observe(const std::function<void()>& command)
    {
        // The hook stands in for the modal run of whatever dialog the command shows. It records
        // the dialog and answers Rejected, so no event loop blocks the test and the command ends
        // as if it had been cancelled. Clearing the hooks before and after makes this the only
        // hook while the command runs.
        QDialog* shown = nullptr;
        scope.dialogs.execs.clear();
        scope.dialogs.execs.push_back([&shown](QDialog* d) {
            shown = d;
            return int(QDialog::Rejected);
        });
        // The calculator is shown without going through the hook, so it is recognised only by a
        // change in its visibility.
        const bool calcWasVisible = DlgCalc->isVisible();
        command();
        scope.dialogs.execs.clear();
        // A toggled calculator is hidden again and UpdateMenu is called, so its check mark and the
        // menu states are back as they were for the next command in a loop. This check comes
        // before the dialog checks, so a visibility change wins.
        if (DlgCalc->isVisible() != calcWasVisible) {
            DlgCalc->hide();
            form->UpdateMenu();
            return Runs::CalcToggle;
        }
        // A command that shows no dialog, or one that is not watched, counts as Other.
        if (shown == nullptr)
            return Runs::Other;
        if (shown == NewDlg)
            return Runs::NewDlg;
        if (shown == FormStatDlg)
            return Runs::FormStatDlg;
        if (shown == ParamDlg)
            return Runs::ParamDlg;
        if (shown == KalibrDlg)
            return Runs::KalibrDlg;
        if (shown == AboutBox)
            return Runs::AboutBox;
        return Runs::Other;
    }

    // The window list under "&Окно" as it shows: the items after the two arrangement items.
    QList<QAction*> WindowList()
    {
        // Popping the menu up before reading its actions gives the list as it is when shown. The
        // menu is hidden again right after.
        form->SubWin->popup(QPoint(0, 0));
        QList<QAction*> actions = form->SubWin->actions();
        form->SubWin->hide();
        // removeAll drops the two arrangement items wherever they sit. With no children the result
        // is empty, and with children it starts with the separator.
        actions.removeAll(form->ItemCascade);
        actions.removeAll(form->ItemTile);
        return actions;
    }

    // Declared before program, so the program is destroyed first, while the dialog hooks still
    // exist.
    test::DialogsScope scope;
    std::unique_ptr<Program> program;
    // Owned by program and not deleted here.
    TForm1* form = nullptr;
};

TEST_F(MainFormMenusTest, MenuBarFollowsItsTable)
{
    const QList<QAction*> menus = form->menuBar()->actions();
    // An ASSERT rather than an EXPECT, so that menus[m] below stays in range.
    ASSERT_EQ(menus.size(), qsizetype(MenuTable().size()));
    for (size_t m = 0; m < MenuTable().size(); ++m) {
        const MenuRow& row = MenuTable()[m];
        QMenu* menu = form->*row.menu;
        ASSERT_NE(menu, nullptr) << row.caption;
        EXPECT_EQ(menus[qsizetype(m)], menu->menuAction()) << row.caption;
        // The title keeps its ampersand, so "П&равка" checks both the text and its mnemonic
        // letter.
        EXPECT_EQ(menu->title(), Text(row.caption));
        EXPECT_EQ(menu->menuAction()->statusTip(), Text(row.hint)) << row.caption;
        // Every top-level menu is enabled even where its items start disabled. In "П&равка", for
        // example, every item but the separator starts disabled.
        EXPECT_TRUE(menu->menuAction()->isEnabled()) << row.caption;

        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), qsizetype(row.items.size())) << row.caption;
        for (size_t i = 0; i < row.items.size(); ++i) {
            const ItemRow& item = row.items[i];
            QAction* action = items[qsizetype(i)];
            // Checks the exact action named by the row, not just one with the same text.
            EXPECT_EQ(action, form->*item.item) << row.caption << " item " << i << " " << item.caption;
            const bool separator = Text(item.caption) == QLatin1String("-");
            EXPECT_EQ(action->isSeparator(), separator) << item.caption;
            if (separator)
                continue;
            EXPECT_EQ(action->text(), Text(item.caption));
            EXPECT_EQ(action->statusTip(), Text(item.hint)) << item.caption;
            // An empty string parses to an empty key sequence, so the rows without a shortcut
            // require that the item has none. The failure message prints the shortcut the item
            // actually has.
            EXPECT_EQ(action->shortcut(), QKeySequence::fromString(Text(item.shortcut), QKeySequence::PortableText))
                << item.caption << " has " << action->shortcut().toString().toStdString();
            EXPECT_EQ(action->isEnabled(), item.enabledAtStart) << item.caption;
            // Only the calculator's item carries a check mark.
            EXPECT_EQ(action->isCheckable(), item.runs == Runs::CalcToggle) << item.caption;
        }
    }
}

TEST_F(MainFormMenusTest, MenuItemsRunTheirCommands)
{
    for (const MenuRow& row : MenuTable())
        for (const ItemRow& item : row.items) {
            QAction* action = form->*item.item;
            // Leaving is tested with the settings; acquisition would reach the machine's
            // scanners (the acquisition tests use a private test backend).
            if (action->isSeparator() || action == form->ItemExit || action == form->ItemGetImage ||
                action == form->ItemSelectTwain || !action->isEnabled())
                continue;
            // Disabled items are skipped because triggering a disabled QAction does nothing. At
            // start that leaves Save, Close, Undo, Cut, Copy, Paste, Cascade and Tile untested
            // here.
            EXPECT_EQ(Observe([action] { action->trigger(); }), item.runs) << item.caption;
        }
    // The calculator's item follows the calculator both ways.
    form->ItemCalc->trigger();
    // Observe hides the calculator after each toggle, so it starts hidden here. The first trigger
    // shows it and checks the item, and the second hides it and clears the check.
    EXPECT_TRUE(DlgCalc->isVisible());
    EXPECT_TRUE(form->ItemCalc->isChecked());
    form->ItemCalc->trigger();
    EXPECT_FALSE(DlgCalc->isVisible());
    EXPECT_FALSE(form->ItemCalc->isChecked());
}

TEST_F(MainFormMenusTest, ToolBarFollowsItsTable)
{
    // With 25-pixel buttons placed at y 2, a height of 29 leaves 2 pixels below them.
    EXPECT_EQ(form->BarMain->height(), 29);
    // Only direct children are counted, so widgets nested inside the buttons do not count toward
    // the table's size.
    const QList<QToolButton*> buttons = form->BarMain->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), qsizetype(ToolBarTable().size()));
    for (size_t i = 0; i < ToolBarTable().size(); ++i) {
        const ButtonRow& row = ToolBarTable()[i];
        QToolButton* button = form->*row.button;
        ASSERT_NE(button, nullptr) << row.hint;
        EXPECT_EQ(button->parentWidget(), form->BarMain) << row.hint;
        // Left to right in the table's order, 25 pixels apart.
        EXPECT_EQ(button->geometry(), QRect(3 + 25 * int(i), 2, 25, 25)) << row.hint;
        EXPECT_EQ(button->toolTip(), Text(row.hint));
        EXPECT_EQ(button->statusTip(), Text(row.hint)); // what the status line shows
        EXPECT_TRUE(button->autoRaise()) << row.hint;   // flat
        // A button without an icon would show nothing on the flat bar.
        EXPECT_FALSE(button->icon().isNull()) << row.hint;
        EXPECT_EQ(button->isEnabled(), row.enabledAtStart) << row.hint;
        EXPECT_EQ(button->isCheckable(), row.runs == Runs::CalcToggle) << row.hint;
        // Disabled buttons are skipped because clicking them does nothing. BtnGetImage is skipped
        // for the same reason as the acquisition items in the menu test.
        if (button->isEnabled() && button != form->BtnGetImage) {
            EXPECT_EQ(Observe([button] { button->click(); }), row.runs) << row.hint;
        }
    }
}

TEST_F(MainFormMenusTest, WindowListNamesTheOpenChildrenAndActivatesTheChosenOne)
{
    EXPECT_TRUE(WindowList().isEmpty()); // no child: the two arrangement items only

    // Two windows get counter titles, Image1.bmp and Stat1.dru. The third is named after a path
    // that contains an ampersand. The last window created is the active one.
    TImageForm* image = form->CreateImgChild(QString(), true);
    TStatForm* stat = form->CreateSttChild(QString(), true);
    form->CreateImgChild(QStringLiteral("/data/R&D grain.bmp"), false);

    QList<QAction*> list = WindowList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_TRUE(list[0]->isSeparator());
    // Each caption starts with its number as a mnemonic. An ampersand inside a title is doubled so
    // that it shows as itself instead of making a second mnemonic.
    const QStringList captions = {QStringLiteral("&1 Image1.bmp"), QStringLiteral("&2 Stat1.dru"),
                                  QStringLiteral("&3 /data/R&&D grain.bmp")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i + 1]->text(), captions[i]);
        EXPECT_EQ(list[i + 1]->isChecked(), i == 2) << i; // the active child is checked
    }

    // list[0] is the separator, so list[1] is the first picture window.
    list[1]->trigger();
    EXPECT_EQ(form->MdiArea->activeSubWindow(), image->parentWidget());
    EXPECT_TRUE(form->ImgActive);
    EXPECT_EQ(form->ActiveImageForm(), image);

    // A minimized child comes back when it is chosen.
    stat->parentWidget()->showMinimized();
    // Activates the first child, so that the minimized statistics window is not the active one.
    WindowList()[1]->trigger();
    list = WindowList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_TRUE(list[1]->isChecked());
    EXPECT_FALSE(list[2]->isChecked());
    // Choosing some other window does not restore a minimized one.
    EXPECT_TRUE(stat->parentWidget()->isMinimized());
    list[2]->trigger();
    EXPECT_FALSE(stat->parentWidget()->isMinimized());
    EXPECT_TRUE(form->SttActive);
    EXPECT_EQ(form->ActiveStatForm(), stat);

    // A closed child leaves the list.
    image->parentWidget()->close();
    // Lets the events that follow the close be handled before the list is read.
    QApplication::processEvents();
    list = WindowList();
    ASSERT_EQ(list.size(), 3);
    // Numbering restarts from the remaining children, so Stat1.dru becomes item 1.
    EXPECT_EQ(list[1]->text(), QStringLiteral("&1 Stat1.dru"));
    EXPECT_TRUE(list[1]->isChecked());
}

TEST_F(MainFormMenusTest, WindowListNumbersTheTenthChildWithoutAMnemonic)
{
    // Ten unnamed picture windows, titled Image1.bmp to Image10.bmp.
    for (int i = 0; i < 10; ++i)
        form->CreateImgChild(QString(), true);
    const QList<QAction*> list = WindowList();
    // One separator plus ten windows.
    ASSERT_EQ(list.size(), 11);
    EXPECT_EQ(list[9]->text(), QStringLiteral("&9 Image9.bmp"));
    // Only the digits 1 to 9 get a mnemonic, so the tenth entry starts with a plain "10".
    EXPECT_EQ(list[10]->text(), QStringLiteral("10 Image10.bmp"));
    list[10]->trigger();
    // Index 9 in creation order is the tenth window, the one just chosen.
    EXPECT_EQ(form->MdiArea->activeSubWindow(), form->MdiArea->subWindowList(QMdiArea::CreationOrder).at(9));
}

} // namespace
} // namespace druvik
