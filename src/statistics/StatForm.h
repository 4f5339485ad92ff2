#pragma once
// The statistics window: the grid that holds its sample and the results log.
#include "platform/MdiChild.h"
#include "statistics/SizeSample.h"

#include <QWidget>

class QTextEdit;

namespace druvik {

class StatHost;

class TStatForm : public QWidget, public MdiChild {
    Q_OBJECT
public:
    explicit TStatForm(StatHost* host, QWidget* parent = nullptr);

    void GetData(TSizeSample& Sample);
    void SetData(const TSizeSample& Sample);
    void ClearData();

    // Activation and closing keep the main window informed (SttActive, MesureStat).
    void FormActivate() override;
    void FormDeactivate() override;

    void Cut();
    void Copy();
    void Paste();

    // The distribution calculation of the window's sample (its own file).
    void BtnCalcStatClick();

    QTextEdit* Memo = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

    StatHost* Host = nullptr;
    TSizeSample Data; // placeholder store until the grid exists
};

} // namespace druvik
