#pragma once
// Open or append a sample file.
#include <QDialog>

namespace druvik {

class TOpenDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOpenDlg(QWidget* parent = nullptr);
};

} // namespace druvik
