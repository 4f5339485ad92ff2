#pragma once
// Grouping a sample into classes.
#include <QDialog>

namespace druvik {

class TGroupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TGroupDlg(QWidget* parent = nullptr);
};

} // namespace druvik
