#pragma once
// The picture window: a child window of the main window that shows one picture and
// carries the tools that work on it. The picture is always a QImage in Format_RGB32.
#include "platform/MdiChild.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>

class QScrollArea;

namespace druvik {

class TForm1;

// The picture control: paints the window's picture stretched to its own size.
class TPictureControl : public QWidget {
    Q_OBJECT
public:
    TPictureControl(const QImage& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& FPicture;
};

class TImageForm : public QWidget, public MdiChild {
    Q_OBJECT
public:
    explicit TImageForm(TForm1* mainForm, QWidget* parent = nullptr);

    double Scale = 1.0;
    bool Drawing = false;
    uint8_t Figure = 0;
    bool PickColor1 = false;
    bool PickColor2 = false;
    QPoint StartPoint;
    QPoint EndPoint;

    // The picture shown (the original's Image.Picture).
    QImage Picture;

    // Activation, as the frame reports it.
    void FormActivate() override;
    void FormDeactivate() override;

    // Clipboard commands, run by the main window while this window is the active child.
    void Cut();
    void Copy();
    void Paste();

    // Shows the picture at its own size.
    void ActualSize();
    // Redraws the scale bar from the main window's calibration.
    void DrawCalibrate();

    QWidget* BarImage = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TPictureControl* Image = nullptr;
    QWidget* StatusBar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

    TForm1* Main = nullptr;
};

} // namespace druvik
