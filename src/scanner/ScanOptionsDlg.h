#pragma once
// The settings dialog shown before each scan, built from the open device's own options:
// the scan mode, resolution, bit depth, source and scan area first, the device's other
// settable options below. Every change goes to the device at once, so options that it
// makes active or inactive, or whose ranges it changes, are shown as the device now has them.
#include "scanner/ScanDevice.h"

#include <QDialog>

#include <vector>

class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace druvik::acquisition {

class ScanOptionsDlg : public QDialog {
    Q_OBJECT
public:
    ScanOptionsDlg(ScanDevice& device, const QString& source, QWidget* parent = nullptr);

    // The control of an option, by the option's name (its object name); nullptr when not shown.
    QWidget* Editor(const QString& name) const;
    // The unit suffix shown for a unit.
    static QString UnitSuffix(SANE_Unit unit);

    QLabel* SourceLabel = nullptr;
    QGroupBox* MainGroup = nullptr;
    QGroupBox* OtherGroup = nullptr;
    QScrollArea* OtherScroll = nullptr;
    QPushButton* BtnScan = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    struct Row {
        int Index = 0;
        QWidget* Editor = nullptr;
        QLabel* Label = nullptr;
        bool Known = false; // the value was read when the row was last shown
        QByteArray Value;
    };
    // What the rows were built from: a reload that changes it builds them anew.
    struct Shape {
        QByteArray Name;
        SANE_Value_Type Type;
        SANE_Int Size;
        SANE_Constraint_Type Constraint;
        bool operator==(const Shape&) const = default;
    };

    void Build();
    // Sets on the device the end of its range that a field shows for a number outside it.
    void SetShownEnds();
    std::vector<Shape> CurrentShape() const;
    QWidget* MakeEditor(int index, const SANE_Option_Descriptor& d);
    // Shows the option as the device has it now: active or not, its range or list, its value,
    // which the row keeps.
    void Apply(Row& row);
    void Reload();
    void Changed(int index, const QByteArray& value);
    void Pressed(int index);
    void AfterSet(int index, SANE_Status status, SANE_Int info);

    ScanDevice& FDevice;
    std::vector<Row> FRows;
    std::vector<Shape> FShape;
    QWidget* FMainContent = nullptr;
    bool FApplying = false;
};

} // namespace druvik::acquisition
