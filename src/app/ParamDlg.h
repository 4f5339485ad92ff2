#pragma once
// The settings dialog "Параметры": the chart law, the chart elements, the size kind
// of the analysis and the user function.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace druvik {

class TParamDlg : public QDialog {
    Q_OBJECT
public:
    explicit TParamDlg(QWidget* parent = nullptr);

    void FormCreate();

    // The index of the entry a combo box shows: its current item when the text is that
    // item's, else the item whose text the user typed, else -1.
    static int SelectedIndex(const QComboBox* combo);
    // Selects entry index; an index outside the list selects nothing and empties the field.
    static void SelectIndex(QComboBox* combo, int index);
    // Scrolls a combo box's field back to the start of its text, which a field
    // narrower than the text would otherwise show from its end.
    static void ShowTextStart(QComboBox* combo);

    QGroupBox* GroupBox4 = nullptr;
    QComboBox* RasprFunc = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "Гистограмма": draw the histogram bars
    QCheckBox* CheckBox2 = nullptr; // "Расчетная кривая": draw the fitted curves
    QGroupBox* GroupBox7 = nullptr;
    QComboBox* MesureFunc = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QComboBox* ListAddFunc = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

extern TParamDlg* ParamDlg;

} // namespace druvik
