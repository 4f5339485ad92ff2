#pragma once
// The picture window: a child window of the main window that shows one picture and
// carries the tools that work on it. The picture is always a QImage in Format_RGB32.
// Each section of TImageForm names the file that holds its definitions: ImageForm.cpp
// (the window, its display, status bar and clipboard), ImageFormCommands.cpp (modes,
// processing and analyses), ImageFormMeasure.cpp (selection and measurement),
// ImageFormDrawing.cpp (the drawing editor) and AddFunctions.cpp (the user function).
#include "core/Colors.h"
#include "core/SizeSample.h"
#include "image/PolygonMeasures.h"
#include "platform/MdiChild.h"

#include <QImage>
#include <QBrush>
#include <QLabel>
#include <QPen>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class QCheckBox;
class QColorDialog;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QScrollArea;
class QTimer;
class QToolButton;

namespace druvik {

class TForm1;
class TSpinEdit;
class TStatForm;

// The picture control: paints a picture stretched to its own size and hands its
// mouse events to the handlers the window's current mode has set (none by default).
class PictureControl : public QWidget {
    Q_OBJECT
public:
    // Button, modifiers and the position on the control.
    using MouseHandler = std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)>;

    PictureControl(const QImage& picture, QWidget* parent);

    MouseHandler OnMouseDown;
    MouseHandler OnMouseMove;
    MouseHandler OnMouseUp;
    // Paints over the picture (rubber figures), with the painter in control coordinates.
    std::function<void(QPainter&)> OnPaintOverlay;
    // Called (queued) when a paint finds the picture no longer of the size it was shown for.
    std::function<void()> OnPictureResized;
    QSize ShownFor; // the picture size the control's size was set for

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage& FPicture;
};

// A colour panel of a mode bar: shows its colour behind its caption; a click runs OnClick.
class ColorPanel : public QLabel {
    Q_OBJECT
public:
    ColorPanel(const QString& caption, TColor color, QWidget* parent);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TColor FColor = clBlack;
};

// The scale bar's round length: s micrometres (a power of ten) shown as n pixels,
// 11 <= n <= 110, for t picture pixels per micrometre. False when t is not a positive
// finite number (no bar can be drawn).
bool ScaleBarLength(double t, double& s, int& n);

class TImageForm : public QWidget, public MdiChild {
    Q_OBJECT
public:
    explicit TImageForm(TForm1* mainForm, QWidget* parent = nullptr);
    ~TImageForm() override;

    // --- Fields shared by the tools ---
    double Scale = 1.0; // displayed width / picture width
    bool Drawing = false;
    uint8_t Figure = 0;
    bool PickColor1 = false;
    bool PickColor2 = false;
    TPolygonPoints Contour;
    QPoint StartPoint;
    QPoint EndPoint;

    // The picture shown. The selection tools draw their outlines into it; every other
    // change of it (a command, the plug-in function, cut, paste, the drawing editor) goes
    // through ChangePicture.
    QImage Picture;
    // The scale bar, 200 x 20, shown by ImageCalibrate and stamped on saving.
    QImage CalibratePicture;

    // --- Window events (ImageForm.cpp) ---
    void FormActivate() override;
    void FormDeactivate() override;

    // --- Operations for the main window (ImageForm.cpp) ---
    void Cut();
    void Copy();
    void Paste();
    void DrawCalibrate();
    // The picture's pixels or size changed: repaint, and keep the display at Scale.
    void PictureChanged();

    // --- Operations for the tools (ImageForm.cpp) ---
    void UnMode();
    // A mouse position on Image to picture coordinates: both divided by Scale, rounded half to even.
    void ScreenToImage(int& X, int& Y);

    // --- Status bar and timer (ImageForm.cpp) ---
    void ImageCalibrateClick();
    void ZoomIn();
    void ZoomOut();
    void StretchWidth();
    void StretchHeight();
    void ActualSize();
    void Timer1Timer();

    // --- Mode commands, processing commands and analyses (ImageFormCommands.cpp) ---
    void BtnGraphClick();
    void BtnDiffImageClick();
    void BtnFiltrClick();
    void BtnBandWClick();
    void btnAnalis2Click();
    void ModeDiff();
    void ModeFiltr();
    void ModeBandW();
    void ModeAnalis2();
    void BarDiffColor1Click();
    void BarDiffColor2Click();
    void DiffModeMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Analis2ModeMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void BtnDiffImageApplyClick();
    void BtnFiltrApplyClick();
    void BtnBandWApplyClick();
    void BtnNegativeClick();
    void BtnMirrorHClick();
    void BtnMirrorVClick();
    void BtnGrayClick();
    void BtnClearRectClick();
    void BtnAnalis1Click();
    void BtnAnalis2SelectClick();
    void BtnAnalis2CalcClick();

    // --- The user-function command (AddFunctions.cpp) ---
    // The user function of the plug-in library on this picture.
    void BtnPClick();

    // --- Selection and measurement tools (ImageFormMeasure.cpp) ---
    void BtnSelectClick();
    void ModeSelect();
    void ModeSelect0();
    void ModeSelect1();
    void BtnSelect2Click();
    void ModeSelect3();
    void ModeSelect4();
    void Select0MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select0MouseMove(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select0MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select1MouseMove(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select3MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select4MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select4MouseMove(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Select4MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void UnselectClick();
    void MesurePerimetrCalcClick();
    void MesureAreaCalcClick();
    void BtnMesureSpectrCalcClick();
    void MesureAcceptClick();
    void SelectCopyClick();
    void SelectNewClick();
    // The measurement layout: this window at the left and the target statistics window
    // beside it, a new target with an empty series first when there is none (or NewSeries).
    TStatForm* MeasureLayout(bool NewSeries);
    // This window made the active child, with the focus.
    void FocusWindow();
    // Runs a change of the picture that does not come from the selection tools: the
    // selection outlines shown are taken off first and drawn again over the result, so
    // that the change (and what it stores for Undo) works on the picture itself and the
    // tools' clean copy follows the change. The outlines stay where they were.
    void ChangePicture(const std::function<void()>& change);

    // --- The picture canvas and the drawing editor (ImageFormDrawing.cpp) ---
    void ModeGraph();
    enum PenDrawMode { pmCopy, pmNotXor };
    QPen CanvasPen{QColor(Qt::black), 1, Qt::SolidLine};
    QBrush CanvasBrush{QColor(Qt::black), Qt::SolidPattern};
    // The figure of kind Figure between P1 and P2 with the canvas's pen and brush: into the
    // picture in pmCopy; in pmNotXor as a rubber figure over it, a second equal call erasing it.
    void DrawFigure(QPoint P1, QPoint P2, PenDrawMode PenMode);
    void BrushClick(QObject* Sender);
    void PenClick(QObject* Sender);
    void DrawingToolClick(QObject* Sender);
    void BtnBrushColorClick();
    void BtnPenColorClick();
    void PenWidthChange();
    void GraphModeMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void GraphModeMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void GraphModeMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // --- Controls ---
    QWidget* BarImage = nullptr;
    QToolButton* BtnGraph = nullptr;
    QToolButton* BtnFiltr = nullptr;
    QToolButton* BtnNegative = nullptr;
    QToolButton* BtnMirrorH = nullptr;
    QToolButton* BtnMirrorV = nullptr;
    QToolButton* BtnDiffImage = nullptr;
    QToolButton* BtnBandW = nullptr;
    QToolButton* BtnGray = nullptr;
    QToolButton* BtnClearRect = nullptr;
    QToolButton* BtnSelect = nullptr;
    QToolButton* BtnAnalis1 = nullptr;
    QToolButton* btnAnalis2 = nullptr;
    QToolButton* BtnP = nullptr;

    QWidget* BarDiffImage = nullptr;
    ColorPanel* BarDiffColor1 = nullptr;
    ColorPanel* BarDiffColor2 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QToolButton* BtnDiffImageApply = nullptr;

    QWidget* BarFiltrImage = nullptr;
    QLabel* Label1 = nullptr;
    TSpinEdit* EditFiltrX = nullptr;
    QLabel* Label2 = nullptr;
    TSpinEdit* EditFiltrY = nullptr;
    QToolButton* BtnFiltrApply = nullptr;

    QWidget* BarBandW = nullptr;
    QLabel* Label3 = nullptr;
    TSpinEdit* EditBright = nullptr;
    QToolButton* BtnBandWApply = nullptr;

    QWidget* BarBrush = nullptr;  // the drawing editor's bars
    QToolButton* SolidBrush = nullptr;
    QToolButton* ClearBrush = nullptr;
    QToolButton* HorizontalBrush = nullptr;
    QToolButton* VerticalBrush = nullptr;
    QToolButton* FDiagonalBrush = nullptr;
    QToolButton* BDiagonalBrush = nullptr;
    QToolButton* CrossBrush = nullptr;
    QToolButton* DiagCrossBrush = nullptr;
    ColorPanel* BtnBrushColor = nullptr;
    QToolButton* PointButton = nullptr;
    QToolButton* LineButton = nullptr;
    QToolButton* RectangleButton = nullptr;
    QToolButton* EllipseButton = nullptr;
    QToolButton* RoundRectButton = nullptr;
    QWidget* BarPen = nullptr;
    QToolButton* SolidPen = nullptr;
    QToolButton* DashPen = nullptr;
    QToolButton* DotPen = nullptr;
    QToolButton* DashDotPen = nullptr;
    QToolButton* DashDotDotPen = nullptr;
    QToolButton* ClearPen = nullptr;
    ColorPanel* BtnPenColor = nullptr;
    QScrollBar* PenWidth = nullptr;
    QLabel* PenSize = nullptr;
    QColorDialog* BrushColorDialog = nullptr;
    QColorDialog* PenColorDialog = nullptr;
    QWidget* BarSelect = nullptr; // selection and measurement tools
    QToolButton* BtnSelect0 = nullptr;
    QToolButton* BtnSelect1 = nullptr;
    QToolButton* BtnSelect2 = nullptr;
    QToolButton* BtnSelect3 = nullptr;
    QToolButton* BtnSelect4 = nullptr;
    QToolButton* BtnUnselect = nullptr;
    QToolButton* BtnSelectCopy = nullptr;
    QToolButton* BtnSelectNew = nullptr;
    QToolButton* BtnMesurePerimetrCalc = nullptr;
    QToolButton* BtnMesureAreaCalc = nullptr;
    QToolButton* BtnMesureSpectrCalc = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* EditMesure = nullptr;
    QToolButton* BtnMesureAccept = nullptr;

    QWidget* BarAnalis2 = nullptr;
    QLabel* Label4 = nullptr;
    TSpinEdit* EditGrad = nullptr;
    ColorPanel* BarAnalis2Color = nullptr;
    QToolButton* BtnAnalis2Select = nullptr;
    QToolButton* BtnAnalis2Calc = nullptr;

    QScrollArea* ScrollBox1 = nullptr;
    PictureControl* Image = nullptr;

    QWidget* StatusBar = nullptr;
    PictureControl* ImageCalibrate = nullptr;
    QLabel* LabelDate = nullptr;
    QCheckBox* CheckBoxSave = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;

    QTimer* Timer1 = nullptr;

    // The largest displayed width or height the zoom commands go to.
    static constexpr int MaxDisplaySize = 32767;

protected:
    void closeEvent(QCloseEvent* event) override;

    TForm1* Main = nullptr;

private:
    // --- Building the window and its display (ImageForm.cpp) ---
    void BuildToolBar();
    void BuildModeBars();
    void BuildStatusBar();
    // Shows the picture w x h pixels large; Scale follows the width.
    void SetDisplaySize(int w, int h);

    // --- Helpers of the commands (ImageFormCommands.cpp) ---
    // A mode: every bar hidden but its own, its button-down handler (or none), no move or up handler.
    void EnterMode(std::initializer_list<QWidget*> Bars, PictureControl::MouseHandler MouseDown);
    // Runs one operation on the picture with the main window's Undo enabled first.
    void RunUndoable(const std::function<void()>& operation);
    // The analysed sample into a new statistics window, noting a cut-off at the particle
    // limit when the analysis left particles untraced.
    void ShowAnalysis(const TSizeSample& Sample, bool ParticlesLeft);
    // Marks the pixels of the picked shade in blue, the picture stored for Undo first.
    void MarkShade();

    // --- Helpers of the selection tools (ImageFormMeasure.cpp) ---
    void BuildSelectBar();
    // The selection tools' rubber figure of kind Figure from P1 to P2, drawn in the
    // not-xor mode with a black pen of width 1 and a white brush: the pixels under the
    // outline are inverted, the inside stays; drawing it twice restores the picture.
    void InvertFigure(QPoint P1, QPoint P2);
    // The clean copy of the picture that the selection tools erase their outlines from.
    // It is this window's own: the shared store keeps serving Undo, whatever another
    // window stores in it meanwhile.
    void SyncSelectClean();    // takes in a change of the picture made since the tools last drew
    void RestoreSelectClean(); // the picture becomes the clean copy: every outline erased
    void SelectionDrawn();     // the tools have just drawn into the picture
    void BindSelectTool(uint8_t FigureKind, void (TImageForm::*Down)(Qt::MouseButton, Qt::KeyboardModifiers, int, int),
                        void (TImageForm::*Move)(Qt::MouseButton, Qt::KeyboardModifiers, int, int),
                        void (TImageForm::*Up)(Qt::MouseButton, Qt::KeyboardModifiers, int, int));

    // --- Helpers of the drawing editor (ImageFormDrawing.cpp) ---
    void BuildDrawingBars(); // fills BarBrush and BarPen
    void PaintRubberFigures(QPainter& painter);

    // --- State ---
    // The rubber figures shown over the picture; drawing one again erases it.
    struct RubberFigure {
        uint8_t Figure;
        QPoint P1, P2;
        QPen Pen;
        QBrush Brush;
    };
    std::vector<RubberFigure> FRubberFigures;
    // The selection tools' clean copy: the picture without their outlines and inverted
    // pixels. Taken when the measurement bar opens (FSelectHasClean); shares its pixels
    // with the picture while no outline is shown.
    QImage FSelectClean;
    bool FSelectHasClean = false;
    bool FSelectionShown = false; // the picture holds outlines or inverted pixels of the tools
    qint64 FSelectKey = 0;        // Picture.cacheKey() when the clean copy was last known to match
    // The colours last confirmed in the two colour dialogs.
    TColor FBrushDialogColor = clBlack;
    TColor FPenDialogColor = clBlack;
};

} // namespace druvik
