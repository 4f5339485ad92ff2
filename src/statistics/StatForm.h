#pragma once
// The statistics window: the grid that holds its sample and the results log.
#include "statistics/SizeSample.h"

#include <QWidget>

class QTextEdit;

namespace druvik {

class StatHost;

class TStatForm : public QWidget {
    Q_OBJECT
public:
    explicit TStatForm(StatHost* host, QWidget* parent = nullptr);

    void GetData(TSizeSample& Sample);
    void SetData(const TSizeSample& Sample);
    void ClearData();

    void Cut();
    void Copy();
    void Paste();

    // The distribution calculation of the window's sample (its own file).
    void BtnCalcStatClick();

    QTextEdit* Memo = nullptr;

protected:
    StatHost* Host = nullptr;
    TSizeSample Data; // placeholder store until the grid exists
};

} // namespace druvik
