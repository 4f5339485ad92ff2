#pragma once
// The main window: the multiple-document frame of Druvik2. It holds the program-wide
// state the windows share (calibration, size kind, user function, chart law, which kind
// of child is active, the window counters, the manual measurement series and its target),
// reads the settings at start and writes them once at exit, creates the child windows and
// carries the menus, the tool bar and the status line.
#include "core/Real48.h"
#include "core/SizeSample.h"
#include "statistics/StatHost.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSettings;
class QToolButton;

namespace druvik {

class TImageForm;
class TPictures;
class TStatForm;

// The one picture store of the program: created by the main window's FormCreate and
// freed by its FormClose; its copy is the undo step of every picture window together.
extern TPictures* AppPictures;

// The message shown when the settings cannot be written at exit, naming the file and the reason.
QString SettingsNotWrittenText(const QString& fileName, const QString& reason);
// The message at start when the settings file is no regular file or cannot be read.
QString SettingsNotReadText(const QString& fileName, const QString& reason);

// "Разделить" lays up to this many windows out as full-width strips, more in a grid.
inline constexpr int MaxTileStrips = 3;

class TForm1 : public QMainWindow, public StatHost {
    Q_OBJECT
public:
    // Params: the command-line arguments after the program's own name.
    explicit TForm1(const QStringList& Params = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // --- State shared with the windows ---
    bool ParamsGiven = false;
    std::unique_ptr<QSettings> RegIni; // open from FormCreate to FormClose
    Real48 KPix;                       // micrometres per picture pixel
    int SizeFlag = 0;                  // 0 linear size, 1 area, 2 perimeter; -1 none chosen
    int AddFuncFlag = 0;               // index of the user function; may lie outside the table
    bool ImgActive = false;            // written only by the picture windows
    bool SttActive = false;            // written only by the statistics windows
    int ImgCount = 0;                  // picture windows named automatically in this run
    int SttCount = 0;                  // statistics windows named automatically in this run
    QPointer<TStatForm> MesureStat;    // target of manual measurements; none once it closes
    TSizeSample MesureData;            // the current manual measurement series

    // --- StatHost: what the statistics windows need ---
    void SetSttActive(bool active) override;
    void StatFormClosing(TStatForm* form) override;
    // The chart law: 0 "Авто", 1..4 a law, -1 none chosen; 0 at every start, never stored.
    int RasprLaw() const override { return FRasprLaw; }
    void SetRasprLaw(int law) override { FRasprLaw = law; }
    bool ChartBars() const override;
    bool ChartCurves() const override;

    // --- Life cycle ---
    void FormCreate();
    void FormShow();
    void FormClose();
    void UpdateMenu();
    void ShowHint(const QString& hint);

    // --- Child windows ---
    TImageForm* CreateImgChild(const QString& Name, bool AutoName);
    TStatForm* CreateSttChild(const QString& Name, bool AutoName);
    // The active child of each kind, or nullptr.
    TImageForm* ActiveImageForm() const;
    TStatForm* ActiveStatForm() const;

    // --- Commands of this window ---
    void ItemCloseClick();
    void ItemExitClick();
    void ItemUndoClick();
    void ItemCutClick();
    void ItemCopyClick();
    void ItemPasteClick();
    void CalcClick();
    void ItemParamClick();
    void ItemCascadeClick();
    void ItemTileClick();
    void ItemInfoClick();

    // --- File commands (FileCommands.cpp) ---
    void NewFile();
    void NewImgFile();
    TStatForm* NewSttFile();
    void Open();
    void OpenFile(const QString& FileName);
    void OpenAdd();
    // The new statistics window, or nullptr when nothing was opened.
    TStatForm* OpenData(const QString& FileName);
    void MergeData(const QString& FileName);
    // Appends a ".dru" file to the sample of Target (Open-add's further files).
    void MergeDataInto(TStatForm* Target, const QString& FileName);
    void Save();
    void SaveImage(const QString& FileName);
    void SaveData(const QString& FileName);

    // --- Acquisition, calibration and sample generation ---
    void GetImage();
    void SelectTwainClick();
    void Kalibr();
    void FormStat();

    // --- Controls ---
    QMdiArea* MdiArea = nullptr;

    QMenu* SubFile = nullptr;
    QAction* ItemNew = nullptr;
    QAction* ItemOpen = nullptr;
    QAction* ItemOpenAdd = nullptr;
    QAction* ItemSave = nullptr;
    QAction* ItemClose = nullptr;
    QAction* ItemLine1 = nullptr;
    QAction* ItemGetImage = nullptr;
    QAction* ItemSelectTwain = nullptr;
    QAction* ItemLine2 = nullptr;
    QAction* ItemExit = nullptr;
    QMenu* SubRed = nullptr;
    QAction* ItemUndo = nullptr; // enabled by the picture windows before an undoable operation
    QAction* ItemLine3 = nullptr;
    QAction* ItemCut = nullptr;
    QAction* ItemCopy = nullptr;
    QAction* ItemPaste = nullptr;
    QMenu* SubService = nullptr;
    QAction* ItemCalc = nullptr;
    QAction* ItemFormStat = nullptr;
    QAction* ItemParam = nullptr;
    QAction* ItemKalibr = nullptr;
    QMenu* SubWin = nullptr;
    QAction* ItemCascade = nullptr;
    QAction* ItemTile = nullptr;
    QMenu* SubInfo = nullptr;
    QAction* ItemInfo = nullptr;

    QWidget* BarMain = nullptr;
    QToolButton* BtnNew = nullptr;
    QToolButton* BtnOpen = nullptr;
    QToolButton* BtnOpenAdd = nullptr;
    QToolButton* BtnSave = nullptr;
    QToolButton* BtnGetImage = nullptr;
    QToolButton* BtnCut = nullptr;
    QToolButton* BtnCopy = nullptr;
    QToolButton* BtnPaste = nullptr;
    QToolButton* BtnCalc = nullptr; // a toggle: down while the calculator is shown
    QToolButton* BtnFormStat = nullptr;
    QToolButton* BtnInfo = nullptr;

    QWidget* Panel3 = nullptr;
    QLabel* Panel1 = nullptr; // the status line: the hint of what the pointer is on

signals:
    // The main window has closed: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void ReadSettings();
    void WriteSettings();
    void ActiveChildChanged(QMdiSubWindow* window);
    void FillWindowList();
    QMdiSubWindow* AddChild(QWidget* child, const QString& caption);

    QStringList FParams;
    int FRasprLaw = 0;
    bool FShown = false;
    bool FClosed = false;
    QString FSettingsFile; // the settings file, named at start
    QPointer<QMdiSubWindow> FActiveChild; // the child last told it is active
    QPointer<QMenu> FOpenMenu; // the menu now open, for its hint
};

extern TForm1* Form1;

} // namespace druvik
