#pragma once
// The sample-generation dialog "Формирование выборки": a law, its parameters, the
// number of particles and the diameter range. It only collects the values; the
// command that shows it converts and checks them.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace druvik {

class TSpinEdit;

class TFormStatDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFormStatDlg(QWidget* parent = nullptr);

    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* BtnGoden = nullptr;
    QRadioButton* BtnRosin = nullptr;
    QRadioButton* BtnLogNorm = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label1 = nullptr;
    TSpinEdit* SpinEdit = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr;

    void FormCreate();
    void BtnGodenClick();
    void BtnRosinClick();
    void BtnLogNormClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetCaptions(const QString& first, const QString& second);
};

// The one instance, created by the program at start and kept for the whole run.
extern TFormStatDlg* FormStatDlg;

} // namespace druvik
