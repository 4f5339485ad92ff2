#pragma once
// The kind of a new window.
#include <QDialog>

namespace druvik {

class TNewDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNewDlg(QWidget* parent = nullptr);
};

} // namespace druvik
