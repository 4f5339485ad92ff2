#pragma once
// The calibration dialog "Калибровка": the calibration in micrometres per pixel,
// typed in or worked out from a line drawn over an object of known size.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace druvik {

// The reference picture of the dialog, shown at its own size, with the line being drawn
// kept apart from the picture and painted over it.
class KalibrImage : public QWidget {
    Q_OBJECT
public:
    explicit KalibrImage(QWidget* parent = nullptr);

    QImage Picture;
    // Shows the picture and takes its size.
    void SetPicture(QImage picture);
    // The line shown over the picture, if any.
    bool LineShown = false;
    QPoint LineFrom, LineTo;

signals:
    // Mouse events in picture coordinates, kept inside the picture.
    void MouseDown(QPoint p);
    void MouseMove(QPoint p);
    void MouseUp(QPoint p);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint Inside(QPoint p) const;
};

class TKalibrDlg : public QDialog {
    Q_OBJECT
public:
    explicit TKalibrDlg(QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr; // real length of the reference object, micrometres
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr; // length of the drawn line, pixels
    QLabel* Label3 = nullptr;
    QLineEdit* KPixEdit = nullptr; // the calibration OK hands back
    QScrollArea* ScrollBox = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    KalibrImage* Image = nullptr;

    QPoint StartPoint;
    QPoint EndPoint;
    bool Drawing = false;

    enum class PenMode { NotXor, Copy };

    void BtnOpenClick();
    void ImageMouseDown(QPoint p);
    void ImageMouseMove(QPoint p);
    void ImageMouseUp(QPoint p);

private:
    // Not-xor shows the line over the picture, or takes it away when it is shown; copy draws it
    // into the picture.
    void DrawLine(QPoint P, QPoint Q, PenMode mode);
};

extern TKalibrDlg* KalibrDlg;

} // namespace druvik
