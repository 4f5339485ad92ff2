// The main window: settings at start and exit, the command line, child windows and
// their counters, the menu states, Undo and the clipboard routing.
#include "app/DlgCalc.h"
#include "app/ImageForm.h"
#include "app/KalibrDlg.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "image/Pictures.h"
#include "statistics/StatForm.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include <sys/stat.h>

namespace druvik {
namespace {

// Uses the same format, scope and name as the program, so the tests read and write the program's
// own settings file.
QSettings Stored()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Druvik2"));
}

// Clears the whole file first, so an empty list leaves no settings at all. Every pair goes under
// the Options group, and sync writes everything out before a Program is started.
void StoreOptions(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QSettings s = Stored();
    s.clear();
    for (const auto& [key, value] : values)
        s.setValue(QStringLiteral("Options/") + QLatin1String(key), QString::fromUtf8(value));
    s.sync();
}

// A key that is missing reads as an empty QString, which is how the tests tell that nothing was
// written.
QString StoredOption(const char* key)
{
    QSettings s = Stored();
    return s.value(QStringLiteral("Options/") + QLatin1String(key)).toString();
}

// A picture of one colour in Format_RGB32, the format the clipboard test converts back to before
// comparing.
QImage Filled(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class MainFormTest : public ::testing::Test {
protected:
    // Each test starts from empty settings, so the program sees a first start.
    void SetUp() override { StoreOptions({}); }

    // params stands for the command line. The form belongs to program, so after program.reset()
    // the pointer this returns must not be used again.
    TForm1* Start(const QStringList& params = {})
    {
        program = std::make_unique<Program>(params);
        TForm1* form = program->MainForm();
        form->show();
        return form;
    }

    // Declared before program, so the program is destroyed while the dialog hooks still exist.
    test::DialogsScope scope;
    std::unique_ptr<Program> program;
};

TEST_F(MainFormTest, FirstStartUsesDefaultsAndExitWritesAllFourValues)
{
    TForm1* form = Start();
    // Converted to long double, because the field's own type is only compared through that
    // conversion.
    EXPECT_EQ(static_cast<long double>(form->KPix), 1.0L);
    EXPECT_EQ(form->SizeFlag, 0);
    EXPECT_EQ(form->AddFuncFlag, 0);
    EXPECT_EQ(form->RasprLaw(), 0);
    EXPECT_FALSE(form->ParamsGiven);
    // AppPictures exists while the program runs and is null once it has exited.
    EXPECT_NE(AppPictures, nullptr);
    EXPECT_EQ(StoredOption("KPix"), QString()); // nothing is written before the exit

    form->ItemExit->trigger();
    // The values are stored as text, so the default calibration of 1 reads back as "1".
    EXPECT_EQ(StoredOption("KPix"), QStringLiteral("1"));
    EXPECT_EQ(StoredOption("SizeFlag"), QStringLiteral("0"));
    EXPECT_EQ(StoredOption("AddFuncFlag"), QStringLiteral("0"));
    // The directory is stored with a trailing separator.
    EXPECT_TRUE(StoredOption("Druvik2Directory").endsWith(QLatin1Char('/')));
    EXPECT_EQ(AppPictures, nullptr);
}

TEST_F(MainFormTest, SettingsAreWrittenOnceWhicheverWayTheProgramIsLeft)
{
    enum Way { Menu, CloseBox, NoClose };
    // NoClose leaves by destroying the program without closing its window first.
    for (Way way : {Menu, CloseBox, NoClose}) {
        StoreOptions({});
        TForm1* form = Start();
        QSignalSpy closed(form, &TForm1::Closed);
        form->KPix = 2.5;
        form->SizeFlag = 2;
        form->AddFuncFlag = 7;
        if (way == Menu)
            form->ItemExit->trigger();
        else if (way == CloseBox)
            form->close();
        // What changes after the settings were written is not written again.
        form->KPix = 9;
        form->SizeFlag = 1;
        // Destroying the program ends the run in every way. For Menu and CloseBox the settings
        // were already written at the close, so 9 and 1 never reach the file. For NoClose they are
        // written only here, so the later values are the ones stored.
        program.reset();
        // The Closed signal fires exactly once, whichever way the run ends.
        EXPECT_EQ(closed.count(), 1) << way;
        // The calibration is stored with a decimal comma, so 2.5 appears as "2,5".
        EXPECT_EQ(StoredOption("KPix"), way == NoClose ? QStringLiteral("9") : QStringLiteral("2,5")) << way;
        EXPECT_EQ(StoredOption("SizeFlag"), way == NoClose ? QStringLiteral("1") : QStringLiteral("2")) << way;
        EXPECT_EQ(StoredOption("AddFuncFlag"), QStringLiteral("7")) << way;
    }
}

TEST_F(MainFormTest, BadStoredValuesFallBackEachToItsOwnDefault)
{
    struct Case {
        const char* kpix;
        const char* sizeFlag;
        const char* addFuncFlag;
        long double wantKPix;
        int wantSize;
        int wantAdd;
    };
    // Each row stores three raw values, and a bad value only resets its own field. In the 8,77 row
    // the calibration is compared against Real48(8.77L), the value as the form holds it.
    const Case cases[] = {
        {"abc", "2", "3", 1.0L, 2, 3},          // a calibration that is no number
        {"0", "1", "1", 1.0L, 1, 1},            // zero cannot serve as a calibration
        {"-2,5", "1", "1", 1.0L, 1, 1},         // nor can a negative one
        {"1E40", "1", "1", 1.0L, 1, 1},         // beyond the six-byte range
        {"1E-50", "1", "1", 1.0L, 1, 1},        // below it: would be stored as 0
        {"0,5", "x", "4", 0.5L, 0, 4},          // a bad size kind leaves the others read
        {"0.25", "2", "", 0.25L, 2, 0},         // written under a point locale; empty index
        {"8,77", "1.5", "99999999999", Real48(8.77L), 0, 0}, // not whole numbers / out of range
        {"3", "-1", "-1", 3.0L, -1, -1},        // "no choice" is kept as it was written
    };
    // Each case is a fresh run: store the values, start, check, then destroy the program before
    // the next case.
    for (const Case& c : cases) {
        StoreOptions({{"KPix", c.kpix}, {"SizeFlag", c.sizeFlag}, {"AddFuncFlag", c.addFuncFlag}});
        TForm1* form = Start();
        EXPECT_EQ(static_cast<long double>(form->KPix), c.wantKPix) << c.kpix;
        EXPECT_EQ(form->SizeFlag, c.wantSize) << c.sizeFlag;
        EXPECT_EQ(form->AddFuncFlag, c.wantAdd) << c.addFuncFlag;
        program.reset();
    }
}

TEST_F(MainFormTest, UnquotedCommaInTheSettingsFileStillReads)
{
    {
        // QSettings is used only to clear the file and learn its name. The raw bytes are then
        // written by hand, with no quotes around the comma.
        QSettings s = Stored();
        s.clear();
        s.sync();
        QFile file(s.fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // QSettings reads an unquoted comma as a list separator, so "12,5" is not a plain string
        // to it. The file closes at the end of the block, before the program reads it.
        file.write("[Options]\nKPix=12,5\nSizeFlag=1\n");
    }
    TForm1* form = Start();
    EXPECT_EQ(static_cast<long double>(form->KPix), 12.5L);
    EXPECT_EQ(form->SizeFlag, 1);
}

TEST_F(MainFormTest, CommandLineOpensDruFilesAndPassesOverOthers)
{
    QTemporaryDir dir;
    TSizeSample sample;
    // Values and Counts are used from index 1 here, and Count gives the number of entries.
    sample.Count = 2;
    sample.Values[1] = 12.5;
    sample.Counts[1] = 3;
    sample.Values[2] = 40;
    sample.Counts[2] = 1;
    const QString dru = dir.filePath(QStringLiteral("sample.DRU"));
    const QString txt = dir.filePath(QStringLiteral("sample.txt"));
    {
        QFile f(dru);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = EncodeDru(sample);
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        QFile t(txt);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        // A text file holding a value and a count, which the command line must pass over.
        t.write("12,5\t3\r\n");
    }
    // Both paths are given as parameters, the .DRU file first.
    TForm1* form = Start({dru, txt});
    EXPECT_TRUE(form->ParamsGiven);
    const auto windows = form->MdiArea->subWindowList();
    // Only the .DRU file opens, and the text file is passed over without any message (see the
    // checks below).
    ASSERT_EQ(windows.size(), 1);
    // A window opened from a file takes the full path as its title.
    EXPECT_EQ(windows[0]->windowTitle(), dru);
    auto* stat = qobject_cast<TStatForm*>(windows[0]->widget());
    ASSERT_NE(stat, nullptr);
    TSizeSample shown;
    stat->GetData(shown);
    EXPECT_EQ(shown.Count, 2);
    EXPECT_EQ(static_cast<long double>(shown.Values[1]), 12.5L);
    EXPECT_EQ(shown.Counts[1], 3);
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    EXPECT_EQ(form->SttCount, 0); // a window named after its file does not advance the counter
}

TEST_F(MainFormTest, UnreadableFileOnTheCommandLineIsReportedAndLaterFilesStillOpen)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.dru"));
    const QString good = dir.filePath(QStringLiteral("good.dru"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = EncodeDru(TSizeSample{});
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    TForm1* form = Start({missing, good});
    // Here the missing file is reported once, and the good file after it still opens.
    EXPECT_EQ(scope.dialogs.messages.size(), 1); // the file commands tell it themselves
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    const auto windows = form->MdiArea->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->windowTitle(), good);
}

TEST_F(MainFormTest, WindowCountersRunPerKindAndStartAgainInTheNextRun)
{
    TForm1* form = Start();
    // Pictures and statistics windows have separate counters: Image1.bmp, then Stat1.dru, then
    // Image2.bmp.
    EXPECT_EQ(form->CreateImgChild(QString(), true)->windowTitle(), QStringLiteral("Image1.bmp"));
    EXPECT_EQ(form->CreateSttChild(QString(), true)->windowTitle(), QStringLiteral("Stat1.dru"));
    EXPECT_EQ(form->CreateImgChild(QString(), true)->windowTitle(), QStringLiteral("Image2.bmp"));
    // A window given a name takes that path as its title, uses scale 1 and leaves the counter
    // alone.
    TImageForm* named = form->CreateImgChild(QStringLiteral("/data/grain.bmp"), false);
    EXPECT_EQ(named->windowTitle(), QStringLiteral("/data/grain.bmp"));
    EXPECT_EQ(named->Scale, 1.0);
    // Closing all windows does not reset the counters, so the next titles are Image3.bmp and
    // Stat2.dru.
    form->MdiArea->closeAllSubWindows();
    EXPECT_EQ(form->CreateImgChild(QString(), true)->windowTitle(), QStringLiteral("Image3.bmp"));
    EXPECT_EQ(form->CreateSttChild(QString(), true)->windowTitle(), QStringLiteral("Stat2.dru"));
    program.reset();

    // A new Program starts the counters again at 1.
    form = Start();
    EXPECT_EQ(form->CreateImgChild(QString(), true)->windowTitle(), QStringLiteral("Image1.bmp"));
    EXPECT_EQ(form->RasprLaw(), 0);
}

TEST_F(MainFormTest, MenuStatesFollowTheActiveChildAndTheCalculator)
{
    TForm1* form = Start();
    // Checks every command that needs a child, both in the menus and on the tool bar.
    auto childCommandsEnabled = [form](bool e) {
        for (QAction* a : {form->ItemSave, form->ItemClose, form->ItemCut, form->ItemCopy, form->ItemPaste,
                           form->ItemCascade, form->ItemTile})
            EXPECT_EQ(a->isEnabled(), e) << a->text().toStdString();
        for (QToolButton* b : {form->BtnSave, form->BtnCut, form->BtnCopy, form->BtnPaste})
            EXPECT_EQ(b->isEnabled(), e) << b->toolTip().toStdString();
    };
    childCommandsEnabled(false);
    EXPECT_FALSE(form->ItemUndo->isEnabled());

    // Showing the calculator does not count as having a child, so the child commands stay
    // disabled.
    form->CalcClick();
    EXPECT_TRUE(DlgCalc->isVisible());
    EXPECT_TRUE(form->ItemCalc->isChecked());
    EXPECT_TRUE(form->BtnCalc->isChecked());
    childCommandsEnabled(false);

    TImageForm* image = form->CreateImgChild(QString(), true);
    EXPECT_TRUE(form->ImgActive);
    EXPECT_FALSE(form->SttActive);
    childCommandsEnabled(true);

    // The window created last becomes active and flips the two flags.
    TStatForm* stat = form->CreateSttChild(QString(), true);
    EXPECT_FALSE(form->ImgActive);
    EXPECT_TRUE(form->SttActive);
    childCommandsEnabled(true);

    form->ItemCloseClick(); // closes the statistics window; the picture window is active again
    QApplication::processEvents();
    EXPECT_TRUE(form->ImgActive);
    EXPECT_FALSE(form->SttActive);
    EXPECT_EQ(form->ActiveImageForm(), image);
    (void)stat;

    // Closing the last child leaves neither flag set and disables the child commands.
    form->ItemCloseClick();
    QApplication::processEvents();
    EXPECT_FALSE(form->ImgActive);
    EXPECT_FALSE(form->SttActive);
    childCommandsEnabled(false);

    // Hidden by its own close box: the menu and the button follow.
    DlgCalc->close();
    EXPECT_FALSE(form->ItemCalc->isChecked());
    EXPECT_FALSE(form->BtnCalc->isChecked());
    form->BtnCalc->click();
    EXPECT_TRUE(DlgCalc->isVisible());
    EXPECT_TRUE(form->BtnCalc->isChecked());
    form->ItemCalc->trigger();
    EXPECT_FALSE(DlgCalc->isVisible());
    EXPECT_FALSE(form->ItemCalc->isChecked());
}

TEST_F(MainFormTest, FocusOnAnotherTopLevelWindowKeepsTheActiveChild)
{
    TForm1* form = Start();
    form->activateWindow();
    // Waits for the window to really become active, since focus changes arrive asynchronously.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    TImageForm* image = form->CreateImgChild(QString(), true);
    form->CalcClick();
    // The calculator, another top-level window, takes the focus.
    DlgCalc->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(DlgCalc));
    EXPECT_TRUE(form->ImgActive);
    // Some platforms report "no active child" while another top-level window has the focus.
    emit form->MdiArea->subWindowActivated(nullptr);
    // The signal is emitted by hand, and the form must keep its active child through it.
    EXPECT_TRUE(form->ImgActive);
    EXPECT_EQ(form->ActiveImageForm(), image);
    // Focus returns to the main window, and the same child is still active.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_TRUE(form->ImgActive);
    EXPECT_EQ(form->ActiveImageForm(), image);
}

// The one undo step belongs to the window whose operation it undoes: in another window
// Undo changes nothing and keeps the step; closing its window gives the step up.
TEST_F(MainFormTest, UndoActsOnlyOnTheWindowWhoseOperationItUndoes)
{
    TForm1* form = Start();
    // Activates the window's QMdiSubWindow frame, which is its parent widget. The ASSERTs inside
    // the lambda end only the lambda when they fail.
    const auto activate = [form](TImageForm* window) {
        form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
        ASSERT_EQ(form->ActiveImageForm(), window);
        ASSERT_TRUE(form->ImgActive);
    };
    TImageForm* a = form->CreateImgChild(QString(), true);
    const QImage aBefore = Filled(40, 30, qRgb(200, 10, 10));
    a->Picture = aBefore;
    // Called after Picture is replaced, as in the other tests that set a picture directly.
    a->ActualSize();
    TImageForm* b = form->CreateImgChild(QString(), true);
    const QImage bPicture = Filled(100, 80, qRgb(10, 200, 10));
    b->Picture = bPicture;
    b->ActualSize();

    activate(a);
    // The negative makes the single undo step, and that step belongs to A.
    a->BtnNegativeClick();
    const QImage aNegative = a->Picture;
    ASSERT_NE(aNegative, aBefore);
    ASSERT_TRUE(form->ItemUndo->isEnabled());

    activate(b);
    // B is active, so Undo changes neither picture and keeps the step. CanUndoInto still accepts
    // A's picture afterward.
    form->ItemUndo->trigger();
    EXPECT_EQ(b->Picture, bPicture);
    EXPECT_EQ(a->Picture, aNegative);
    EXPECT_TRUE(form->ItemUndo->isEnabled());
    EXPECT_TRUE(AppPictures->CanUndoInto(a->Picture));

    activate(a);
    form->ItemUndo->trigger();
    EXPECT_EQ(a->Picture, aBefore);
    // Once the step is used, Undo is disabled.
    EXPECT_FALSE(form->ItemUndo->isEnabled());
    EXPECT_EQ(b->Picture, bPicture);

    // A new step in A; A closed: the step is gone, B keeps its picture.
    a->BtnNegativeClick();
    ASSERT_TRUE(form->ItemUndo->isEnabled());
    a->parentWidget()->close();
    QApplication::processEvents();
    // Closing A gives the step up, so Undo is disabled and AppPictures has no step left.
    EXPECT_FALSE(form->ItemUndo->isEnabled());
    EXPECT_FALSE(AppPictures->CanUndo());
    activate(b);
    // The handler is called directly because triggering a disabled action does nothing. This shows
    // the handler itself leaves B alone.
    form->ItemUndoClick();
    EXPECT_EQ(b->Picture, bPicture);
}

TEST_F(MainFormTest, UndoWithAStatisticsWindowActiveDoesNothing)
{
    TForm1* form = Start();
    TImageForm* image = form->CreateImgChild(QString(), true);
    image->Picture = Filled(2, 2, qRgb(255, 0, 0));
    // The step is stored straight into AppPictures, and the item is enabled by hand, because no
    // operation made the step.
    AppPictures->StorePicture(image->Picture);
    image->Picture.fill(qRgb(0, 0, 0));
    form->ItemUndo->setEnabled(true);
    form->CreateSttChild(QString(), true);
    // With a statistics window active, Undo keeps the step, the item and the black picture.
    form->ItemUndo->trigger();
    EXPECT_TRUE(form->ItemUndo->isEnabled());
    EXPECT_EQ(image->Picture.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_TRUE(AppPictures->CanUndo());
}

TEST_F(MainFormTest, ClipboardCommandsGoToTheActivePictureWindow)
{
    TForm1* form = Start();
    TImageForm* image = form->CreateImgChild(QString(), true);
    image->Picture = Filled(5, 4, qRgb(10, 20, 30));
    image->ActualSize();
    form->ItemCopy->trigger();
    // Converted before comparing, since the clipboard may hand back another image format.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), image->Picture);
    form->ItemCut->trigger();
    // Cut leaves white behind, checked at the bottom-right pixel (4, 3) of the 5 by 4 picture.
    EXPECT_EQ(image->Picture.pixel(4, 3), qRgb(255, 255, 255));
    form->ItemPaste->trigger();
    EXPECT_EQ(image->Picture.pixel(4, 3), qRgb(10, 20, 30));

    // With no child, the commands touch nothing.
    form->MdiArea->closeAllSubWindows();
    QApplication::clipboard()->clear();
    // With no child the actions are disabled, so the handlers are called directly.
    form->ItemCopyClick();
    form->ItemPasteClick();
    form->ItemCutClick();
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
}

TEST_F(MainFormTest, MeasurementTargetBecomesNoneWhenItsWindowCloses)
{
    TForm1* form = Start();
    TStatForm* target = form->CreateSttChild(QString(), true);
    TStatForm* other = form->CreateSttChild(QString(), true);
    // The target is set on the field directly.
    form->MesureStat = target;
    // Closing some other statistics window leaves the target as it was.
    other->parentWidget()->close();
    EXPECT_EQ(form->MesureStat, target);
    target->parentWidget()->close();
    // Closing the target's own window sets the target to null.
    EXPECT_EQ(form->MesureStat, nullptr);
}

TEST_F(MainFormTest, TileMakesFullWidthStripsOneBelowTheOther)
{
    TForm1* form = Start();
    form->resize(800, 600);
    for (int i = 0; i < 3; ++i)
        form->CreateImgChild(QString(), true);
    form->ItemTile->trigger();
    // The viewport's rect is the area the tiles must fill.
    const QRect area = form->MdiArea->viewport()->rect();
    const auto windows = form->MdiArea->subWindowList(QMdiArea::CreationOrder);
    int top = area.top();
    // Each strip spans the full width and begins where the one above it ends.
    for (QMdiSubWindow* w : windows) {
        EXPECT_EQ(w->x(), area.left());
        EXPECT_EQ(w->width(), area.width());
        EXPECT_EQ(w->y(), top);
        top += w->height();
    }
    // QRect's bottom is inclusive, so an area 500 high with top 0 has bottom 499, and the strips
    // must add up to 500.
    EXPECT_EQ(top, area.bottom() + 1);
}

TEST_F(MainFormTest, TileWithMoreThanThreeWindowsMakesAGridOfColumnsAndRows)
{
    struct Case {
        int windows;
        int columns; // distinct left edges
        int rows;    // distinct top edges
        bool statistics; // statistics windows, whose grid shrinks to fit a tile, instead of pictures
        QSize frame;
    };
    // Up to three stay strips (above); beyond that the frame's grid, about square.
    const Case cases[] = {{4, 2, 2, false, {800, 600}},
                          {6, 3, 2, false, {800, 600}},
                          {11, 4, 3, false, {800, 600}},
                          {11, 4, 3, true, {1280, 1000}}};
    for (const Case& c : cases) {
        TForm1* form = Start();
        form->resize(c.frame);
        for (int i = 0; i < c.windows; ++i) {
            if (c.statistics)
                form->CreateSttChild(QString(), true);
            else
                form->CreateImgChild(QString(), true);
        }
        form->ItemTile->trigger();
        const QRect area = form->MdiArea->viewport()->rect();
        const auto windows = form->MdiArea->subWindowList(QMdiArea::CreationOrder);
        ASSERT_EQ(windows.size(), c.windows);
        QSet<int> lefts;
        QSet<int> tops;
        // For each window: it stays inside the area, it is not a thin sliver and it overlaps no
        // earlier window.
        for (int i = 0; i < windows.size(); ++i) {
            const QRect r = windows[i]->geometry();
            lefts.insert(r.left());
            tops.insert(r.top());
            EXPECT_TRUE(area.contains(r)) << c.windows << " window " << i;
            // No strip of a few pixels: each cell about a column wide and a row high.
            EXPECT_GE(r.height(), area.height() * 9 / (10 * c.rows)) << c.windows << " window " << i;
            EXPECT_GE(r.width(), area.width() * 9 / (10 * c.columns)) << c.windows << " window " << i;
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(windows[j]->geometry())) << c.windows << ": " << i << " over " << j;
        }
        // Distinct left and top edges give the grid's column and row counts.
        EXPECT_EQ(lefts.size(), c.columns) << c.windows;
        EXPECT_EQ(tops.size(), c.rows) << c.windows;
        program.reset();
    }
}

TEST_F(MainFormTest, TileLeavesMinimizedWindowsOutOfTheStrips)
{
    TForm1* form = Start();
    form->resize(800, 600);
    for (int i = 0; i < 5; ++i)
        form->CreateImgChild(QString(), true);
    auto windows = form->MdiArea->subWindowList(QMdiArea::CreationOrder);
    // The two windows created first are minimized before tiling.
    windows[0]->showMinimized();
    windows[1]->showMinimized();
    form->ItemTile->trigger();
    // Three windows left to arrange: strips the full width of the frame.
    const QRect area = form->MdiArea->viewport()->rect();
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(windows[i]->x(), area.left()) << i;
        EXPECT_EQ(windows[i]->width(), area.width()) << i;
    }
    // The tiling does not restore a minimized window.
    EXPECT_TRUE(windows[0]->isMinimized());
}

// Points the settings at folder for the life of the object, then back.
class SettingsFolderScope {
public:
    // Remembers the folder of the current settings file, then points user-scope INI files at
    // folder. The destructor puts the old folder back, so later tests use the usual place.
    explicit SettingsFolderScope(const QString& folder) : FSaved(QFileInfo(Stored().fileName()).absolutePath())
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    ~SettingsFolderScope() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FSaved); }

private:
    QString FSaved;
};

TEST_F(MainFormTest, SettingsThatCannotBeReadOrWrittenAreToldNamingTheFile)
{
    // The kinds index the notRead and reasons arrays below, so their order must match those
    // arrays.
    enum Kind { Writable, FolderBeneathAFile, FileIsAFolder, FileIsAPipe, ReadOnlyFolder };
    for (Kind kind : {Writable, FolderBeneathAFile, FileIsAFolder, FileIsAPipe, ReadOnlyFolder}) {
        QTemporaryDir dir;
        QString folder = dir.path();
        switch (kind) {
        case Writable: break;
        case FolderBeneathAFile: {
            // A configuration folder that cannot be created: its parent is a plain file.
            QFile plain(dir.filePath(QStringLiteral("plain")));
            // Opening the file for writing creates it, so the folder path below it cannot be
            // created.
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
            folder = dir.filePath(QStringLiteral("plain/config"));
            break;
        }
        case FileIsAFolder:
            // A folder takes the settings file's name.
            ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Druvik2.ini")));
            break;
        case FileIsAPipe:
            // Read by QSettings, it would hold the program before its window shows.
            ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("Druvik2.ini"))).constData(), 0600), 0);
            break;
        case ReadOnlyFolder: {
            folder = dir.filePath(QStringLiteral("readonly"));
            ASSERT_TRUE(QDir().mkdir(folder));
            // The owner may list and enter the folder but not write to it.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            QFile probe(folder + QStringLiteral("/probe"));
            // A probe file that can be created shows the folder is writable after all, so this
            // case would test nothing and is skipped.
            if (probe.open(QIODevice::WriteOnly)) {
                // The superuser writes into a read-only folder all the same.
                probe.remove();
                std::cerr << "read-only folder case not run: this user can write there\n";
                continue;
            }
            break;
        }
        }
        const QString file = folder + QStringLiteral("/Druvik2.ini");
        // Lives for this iteration only, so the next kind starts in its own temporary folder.
        SettingsFolderScope settings(folder);
        scope.dialogs.messages.clear();
        TForm1* form = Start();
        // What is no regular file is not read: the defaults, and the reason told at start.
        const char* const notRead[] = {"", "", "Это папка, а не файл", "Это не обычный файл", ""};
        QStringList expected;
        // An empty reason means nothing is told at start. That holds for the writable folder, the
        // folder beneath a file and the read-only folder.
        if (*notRead[kind] != 0)
            expected << SettingsNotReadText(file, QString::fromUtf8(notRead[kind]));
        EXPECT_EQ(scope.dialogs.messages, expected) << kind;
        EXPECT_EQ(static_cast<long double>(form->KPix), 1.0L) << kind;
        form->KPix = 2.5;
        form->ItemExit->trigger();
        if (kind == Writable) {
            EXPECT_EQ(StoredOption("KPix"), QStringLiteral("2,5"));
        } else {
            // With the reason, as the system gives it, in Russian.
            const char* const reasons[] = {"", "Часть пути не является папкой", "Это папка, а не файл",
                                           "Это не обычный файл", "Отказано в доступе"};
            // On exit a second message follows, naming the file together with the system's reason.
            expected << SettingsNotWrittenText(file, QString::fromUtf8(reasons[kind]));
            ASSERT_TRUE(expected.last().startsWith(QStringLiteral("Не удалось записать настройки")));
            EXPECT_TRUE(expected.last().contains(file));
        }
        EXPECT_EQ(scope.dialogs.messages, expected) << kind;
        program.reset();
        // Told once: leaving never writes twice.
        EXPECT_EQ(scope.dialogs.messages, expected) << kind;
        if (kind == FileIsAPipe) {
            // The pipe is still there and has not been replaced by a regular file.
            EXPECT_TRUE(QFileInfo(file).exists() && !QFileInfo(file).isFile());
        }
        // Gives write permission back, so the temporary folder can be removed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(MainFormTest, ExitPutsTheFourValuesInAndKeepsEveryOtherLineOfTheFile)
{
    // Comments, other sections, values of other types, a value with a semicolon, the
    // user's line ends: QSettings would drop or change each.
    const QByteArray others = "; written by hand\r\n"
                              "[Window]\r\n"
                              "geometry=@Rect(10 20 300 400)\r\n"
                              "when=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x4\\x3\\x6\\xdd\\x80\\0)\r\n"
                              "note=a;b\r\n"
                              "\r\n"
                              "[Options]\r\n"
                              "KPix = 3 ; micrometres per pixel\r\n"
                              "Extra=kept\r\n";
    const QString file = Stored().fileName();
    test::PutFile(file, others);
    TForm1* form = Start();
    EXPECT_EQ(static_cast<long double>(form->KPix), 3.0L);
    form->KPix = 2.5;
    form->SizeFlag = 2;
    form->ItemExit->trigger();
    // The directory is expected in native separators with a trailing separator, as UTF-8 bytes.
    const QByteArray directory =
        (QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator()).toUtf8();
    // The only changes allowed: KPix is replaced in place, keeping its spaces and comment, and the
    // three missing keys are added quoted after the section's last line, in the order AddFuncFlag,
    // Druvik2Directory, SizeFlag, with the file's CRLF line ends.
    EXPECT_EQ(test::FileBytes(file), QByteArray(others)
                                         .replace("KPix = 3 ;", "KPix = \"2,5\" ;")
                                         .replace("Extra=kept\r\n", "Extra=kept\r\nAddFuncFlag=\"0\"\r\nDruvik2Directory=\""
                                                                        + directory + "\"\r\nSizeFlag=\"2\"\r\n"));
}

// Whatever else the file holds, the calibration of one run is the next run's, and each exit
// puts the values where the last one put them.
TEST_F(MainFormTest, TheCalibrationComesBackWhateverTheFileHoldsBesides)
{
    const QByteArray texts[] = {
        "[Notes]\nnote=\"unterminated\n",     // a quote left open to the end
        "[Options]\nKPix=3\nnote=\"open\n",   // the same in the program's own section
        "note=\"open",                        // among bare keys, without a line end
        "[Options/]\nFoo=1\n",                 // sections that sort between [Options] and its keys
        "[Options/A]\nx=1\n",
    };
    const QString file = Stored().fileName();
    for (const QByteArray& text : texts) {
        // Puts the file text into any failure message.
        SCOPED_TRACE(text.toStdString());
        test::PutFile(file, text);
        TForm1* form = Start();
        form->KPix = 2.5;
        form->SizeFlag = 1;
        form->ItemExit->trigger();
        program.reset();
        const QByteArray first = test::FileBytes(file);
        // After the first exit the file holds exactly one [Options] section.
        EXPECT_EQ(first.count("[Options]"), 1) << first.toStdString();
        form = Start();
        // The second run reads back what the first one wrote.
        EXPECT_EQ(static_cast<long double>(form->KPix), 2.5L);
        EXPECT_EQ(form->SizeFlag, 1);
        form->ItemExit->trigger();
        program.reset();
        // A second exit writes exactly the same bytes.
        EXPECT_EQ(test::FileBytes(file), first);
        EXPECT_TRUE(scope.dialogs.messages.isEmpty()) << scope.dialogs.messages.join('\n').toStdString();
    }
}

TEST_F(MainFormTest, StatusLineShowsTheHintPointedAt)
{
    TForm1* form = Start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // The status line starts empty.
    EXPECT_EQ(form->Panel1->text(), QString());

    // Pointing at a button shows its status tip, which is also its tool tip.
    QTest::mouseMove(form->BtnOpenAdd, QPoint(10, 10));
    EXPECT_EQ(form->Panel1->text(), QStringLiteral("Объединить"));
    EXPECT_EQ(form->BtnOpenAdd->toolTip(), QStringLiteral("Объединить"));

    QMenuBar* bar = form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->SubService->menuAction()).center());
    ASSERT_TRUE(form->SubService->isVisible());
    // The opened menu shows its own hint before any item is pointed at.
    EXPECT_EQ(form->Panel1->text(), QStringLiteral("Сервис"));
    QTest::mouseMove(form->SubService, form->SubService->actionGeometry(form->ItemParam).center());
    EXPECT_EQ(form->Panel1->text(), QStringLiteral("Установка параметров системы"));
    form->SubService->hide();
    // Hiding the menu clears the status line.
    EXPECT_EQ(form->Panel1->text(), QString());
}

TEST_F(MainFormTest, CalibrationShowsTheCurrentValueAndTakesOnlyAUsableOne)
{
    TForm1* form = Start();
    form->KPix = 8.77;
    struct Case {
        const char* typed;
        int result;
        long double want;
        bool message;
    };
    // The cases run in order against the same form. After the first case is accepted, each bad or
    // rejected entry must leave 12.345 in place.
    const Case cases[] = {
        {"12,345", QDialog::Accepted, Real48(12.345L), false},
        {"abc", QDialog::Accepted, Real48(12.345L), true},
        {"0", QDialog::Accepted, Real48(12.345L), true},
        {"-1", QDialog::Accepted, Real48(12.345L), true},
        {"12.5", QDialog::Accepted, Real48(12.345L), true}, // not the locale's separator
        {"3", QDialog::Rejected, Real48(12.345L), false},
    };
    QString shown;
    bool first = true;
    for (const Case& c : cases) {
        scope.dialogs.messages.clear();
        // The hook reads what the dialog shows, types the case's text and returns the case's
        // result.
        scope.dialogs.execs.push_back([&c, &shown](QDialog*) {
            shown = KalibrDlg->KPixEdit->text();
            KalibrDlg->KPixEdit->setText(QString::fromUtf8(c.typed));
            return c.result;
        });
        form->ItemKalibr->trigger();
        if (first) {
            // The current value is shown with three decimals and a comma, so 8.77 appears as
            // "8,770".
            EXPECT_EQ(shown, QStringLiteral("8,770"));
        }
        first = false;
        EXPECT_EQ(static_cast<long double>(form->KPix), c.want) << c.typed;
        // Each unusable entry is told in exactly one message, and a cancelled dialog is told
        // nothing.
        EXPECT_EQ(scope.dialogs.messages.size(), c.message ? 1 : 0) << c.typed;
    }
}

} // namespace
} // namespace druvik
