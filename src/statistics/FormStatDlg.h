#pragma once
// The sample-generation dialog "Формирование выборки": a law, its parameters, the
// number of particles and the diameter range.
#include <QDialog>

namespace druvik {

class TFormStatDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFormStatDlg(QWidget* parent = nullptr);
};

extern TFormStatDlg* FormStatDlg;

} // namespace druvik
