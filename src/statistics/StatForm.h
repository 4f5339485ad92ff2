#pragma once
// The statistics window: a tool bar, the grid that holds the window's sample
// as text, and the results log. Every command reads the grid into a sample
// (GetData), works on it and, where the sample changes, writes it back (SetData).
#include "core/SizeSample.h"
#include "platform/MdiChild.h"

#include <QWidget>

#include <stdexcept>

class QAbstractButton;
class QCloseEvent;
class QFrame;
class QLabel;
class QTextEdit;
class QToolButton;

namespace druvik {

class StatHost;
class ResultsLog;
class StatGrid;

// A grid cell that cannot be read into a sample (a count out of 0..65535).
class GridDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStatForm : public QWidget, public MdiChild {
    Q_OBJECT
public:
    static constexpr int GridRows = 10000;
    // At most this many characters of sample text go to or come from the clipboard.
    static constexpr int ClipboardLimit = 200000;

    explicit TStatForm(StatHost* host, QWidget* parent = nullptr);

    // Controls, in the order the window declares them.
    StatGrid* StringGrid = nullptr;
    QFrame* BarSelect = nullptr;
    QToolButton* BtnAddSel = nullptr;
    QToolButton* BtnDelSel = nullptr;
    QToolButton* BtnMeanSel = nullptr;
    QToolButton* BtnToExcel = nullptr;
    QToolButton* BtnSumSel = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QToolButton* BtnMaxSel = nullptr;
    QToolButton* BtnMinSel = nullptr;
    QToolButton* BtnGroup = nullptr;
    QToolButton* BtnCalcStat = nullptr;
    QToolButton* BtnToWord = nullptr;
    QTextEdit* Memo = nullptr; // a ResultsLog
    QToolButton* BtnFSel = nullptr;
    QToolButton* BtnSaveResults = nullptr;

    void FormCreate();
    // The main window's frame reports the window's activation and its
    // deactivation by another child; the window tells the main window (SttActive).
    void FormActivate() override;
    void FormDeactivate() override;
    void ClearData();
    // Reads the grid into Sample. A size that leaves the Real48 range raises the
    // overflow error; a count outside 0..65535 raises GridDataError. Only Count
    // and the entries read are written.
    void GetData(TSizeSample& Sample);
    // Shows Sample (at most 10000 entries) in the grid; the record is not kept.
    void SetData(const TSizeSample& Sample);
    void Cut();
    void Copy();
    void Paste();
    void DelSelClick();
    void AddSelClick();
    // The summary of the clicked button (BtnMeanSel, BtnSumSel, BtnMinSel, BtnMaxSel).
    void CalcSelClick(QAbstractButton* Sender);
    void FSelClick();
    void ToExcelClick();
    void ToWordClick();
    void SaveResultsClick();
    void BtnGroupClick();
    // The distribution calculation of the window's sample (its own file).
    void BtnCalcStatClick();
    void FormClose();

    // Adds a line of plain text at the end of the results log.
    void AppendLine(const QString& line);
    ResultsLog* Log() const;

    // The sample text the clipboard commands exchange (LF between lines, TAB
    // between the two columns), without touching the clipboard.
    QString SampleText();
    void PasteText(const QString& text);

    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

    StatHost* Host = nullptr;

private:
    QToolButton* AddButton(int x, const char* picture, const char* hint);
    // A tool-bar or edit command: finishes an edit in the grid, then runs the
    // command under the error guard.
    void RunCommand(void (TStatForm::*command)());
    bool FClosed = false;
};

} // namespace druvik
