#pragma once
// The size of a new picture.
#include <QDialog>

namespace druvik {

class TNewBMPForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewBMPForm(QWidget* parent = nullptr);
};

} // namespace druvik
