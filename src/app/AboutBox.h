#pragma once
// The about box "О программе": the program's title and build.
#include <QDialog>

class QLabel;
class QPushButton;

namespace druvik {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    // A key pressed in the box closes it (FormKeyDown).
    void keyPressEvent(QKeyEvent* event) override;
};

extern TAboutBox* AboutBox;

// The program's icon, size x size pixels: a small micrograph with particles and a scale bar.
QPixmap ProgramIcon(int size);

} // namespace druvik
