// The picture window's mode commands, processing commands and the analyses.
#include "ImageForm.h"

#include "MainForm.h"

#include "image/Pictures.h"
#include "platform/Dialogs.h"
#include "platform/SpinEdit.h"
#include "statistics/StatForm.h"

#include <QAction>
#include <QRadioButton>
#include <QTextEdit>

#include <memory>

namespace druvik {

namespace {

// The value of a spin field, brought into its range (a typed value is not
// checked until the field loses the focus, and the buttons do not take it).
int RangedValue(TSpinEdit* edit)
{
    // CheckValue returns the value brought into the field's range. The field is rewritten only
    // when that differs from what it shows, so afterwards the field displays the number the
    // command will use.
    const int value = edit->CheckValue(edit->Value());
    if (value != edit->Value())
        edit->SetValue(value);
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// Mode commands

void TImageForm::BtnGraphClick()
{
    // Each mode button only forwards to its mode method, so code can enter the same modes without
    // a click.
    ModeGraph();
}

void TImageForm::BtnDiffImageClick()
{
    ModeDiff();
}

void TImageForm::BtnFiltrClick()
{
    ModeFiltr();
}

void TImageForm::BtnBandWClick()
{
    ModeBandW();
}

void TImageForm::btnAnalis2Click()
{
    ModeAnalis2();
}

void TImageForm::EnterMode(std::initializer_list<QWidget*> Bars, PictureControl::MouseHandler MouseDown)
{
    // The current mode is left before this mode's bars are shown and its mouse handlers are set.
    UnMode();
    for (QWidget* bar : Bars)
        bar->show();
    // MouseDown is captured by value because the parameter ends when EnterMode returns, while the
    // handler stays in the picture control. Each call runs inside Guarded. A null handler leaves
    // clicks on the picture doing nothing.
    if (MouseDown)
        Image->OnMouseDown = [MouseDown](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
            Guarded([&] { MouseDown(b, s, x, y); });
        };
    else
        Image->OnMouseDown = nullptr;
    // The move and release handlers are always cleared here. ModeGraph sets its own after calling
    // EnterMode.
    Image->OnMouseMove = nullptr;
    Image->OnMouseUp = nullptr;
}

void TImageForm::ModeDiff()
{
    EnterMode({BarDiffImage}, [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        DiffModeMouseDown(b, s, x, y);
    });
}

void TImageForm::ModeFiltr()
{
    EnterMode({BarFiltrImage}, nullptr);
}

void TImageForm::ModeBandW()
{
    EnterMode({BarBandW}, nullptr);
}

void TImageForm::ModeAnalis2()
{
    EnterMode({BarAnalis2}, [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        Analis2ModeMouseDown(b, s, x, y);
    });
}

// ---------------------------------------------------------------------------
// Colour picks

void TImageForm::BarDiffColor1Click()
{
    // The two pick flags exclude each other, so a click on the picture sets only the colour whose
    // button was pressed last.
    PickColor1 = true;
    PickColor2 = false;
}

void TImageForm::BarDiffColor2Click()
{
    PickColor2 = true;
    PickColor1 = false;
}

void TImageForm::DiffModeMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    // ScreenToImage converts X and Y in place from window to picture coordinates.
    ScreenToImage(X, Y);
    // The last displayed column or row can map one past the picture: nothing is read there.
    if (!Picture.valid(X, Y))
        return;
    if (PickColor1)
        BarDiffColor1->SetColor(PixelToColor(Picture.pixel(X, Y)));
    if (PickColor2)
        BarDiffColor2->SetColor(PixelToColor(Picture.pixel(X, Y)));
}

void TImageForm::Analis2ModeMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (!Picture.valid(X, Y))
        return;
    BarAnalis2Color->SetColor(PixelToColor(Picture.pixel(X, Y)));
}

// ---------------------------------------------------------------------------
// Processing commands

void TImageForm::RunUndoable(const std::function<void()>& operation)
{
    // Every processing command goes through here. Undo is enabled, then the operation changes
    // Picture inside ChangePicture, and PictureChanged follows within the same call once the
    // change is complete.
    Main->ItemUndo->setEnabled(true);
    ChangePicture([&] {
        operation();
        PictureChanged();
    });
}

void TImageForm::BtnDiffImageApplyClick()
{
    // mode stays -1 when none of the three radio buttons is checked, and then nothing is split. If
    // several were checked, the last test wins.
    int mode = -1;
    if (RadioButton1->isChecked())
        mode = 0;
    if (RadioButton2->isChecked())
        mode = 1;
    if (RadioButton3->isChecked())
        mode = 2;
    if (mode < 0)
        return;
    RunUndoable([&] { AppPictures->SplitByShades(mode, BarDiffColor1->Color(), BarDiffColor2->Color(), Picture); });
}

void TImageForm::BtnFiltrApplyClick()
{
    // Both sizes are clamped before the filter runs, so the fields show the sizes actually used.
    const int sizeX = RangedValue(EditFiltrX), sizeY = RangedValue(EditFiltrY);
    RunUndoable([&] { AppPictures->MedianFilter(sizeX, sizeY, Picture); });
}

void TImageForm::BtnBandWApplyClick()
{
    const int percent = RangedValue(EditBright);
    RunUndoable([&] { AppPictures->BlackWhite(percent, Picture); });
}

void TImageForm::BtnNegativeClick()
{
    RunUndoable([&] { AppPictures->Negative(Picture); });
}

void TImageForm::BtnMirrorHClick()
{
    RunUndoable([&] { AppPictures->MirrorHorizontal(Picture); });
}

void TImageForm::BtnMirrorVClick()
{
    RunUndoable([&] { AppPictures->MirrorVertical(Picture); });
}

void TImageForm::BtnGrayClick()
{
    RunUndoable([&] { AppPictures->GrayScale(Picture); });
}

void TImageForm::BtnClearRectClick()
{
    RunUndoable([&] { AppPictures->ClearEdges(Picture); });
}

// ---------------------------------------------------------------------------
// Analyses

void TImageForm::ShowAnalysis(const TSizeSample& Sample, bool ParticlesLeft)
{
    TStatForm* stat = Main->CreateSttChild(QString(), true);
    stat->SetData(Sample);
    // Particles are left only when the analysis stopped at its limit: the sample is full.
    if (ParticlesLeft)
        stat->Memo->append(QStringLiteral("Анализ остановлен на %1 частицах: остальные частицы изображения не учтены")
                               .arg(Sample.Count));
}

void TImageForm::BtnAnalis1Click()
{
    // Unlike the processing commands, the binary analysis turns Undo off before it changes
    // Picture.
    Main->ItemUndo->setEnabled(false);
    auto sample = std::make_unique<TSizeSample>();
    Real48 meanRatio;
    bool left = false;
    ChangePicture([&] {
        // AnalyzeBinary fills sample and meanRatio and returns whether particles were left over.
        // meanRatio is not used further here.
        left = AppPictures->AnalyzeBinary(*sample, Main->SizeFlag, Main->KPix, meanRatio, Picture);
        PictureChanged();
    });
    // The statistics window opens only after ChangePicture has finished with the analysed picture.
    ShowAnalysis(*sample, left);
}

void TImageForm::BtnAnalis2SelectClick()
{
    ChangePicture([this] { MarkShade(); });
}

void TImageForm::MarkShade()
{
    // The picture is stored and Undo enabled before marking, so the marking can be undone.
    AppPictures->StorePicture(Picture);
    Main->ItemUndo->setEnabled(true);
    // The tolerance is masked to its low byte, so a value of 300 becomes 44.
    MarkShadePixels(Picture, BarAnalis2Color->Color(), RangedValue(EditGrad) & 0xFF);
    PictureChanged();
}

void TImageForm::BtnAnalis2CalcClick()
{
    // The marked particles go into a new picture window, and the analysis rewrites that window's
    // picture rather than this one's.
    const QImage shades = MarkedParticles(Picture);
    TImageForm* form = Main->CreateImgChild(QString(), true);
    form->Picture = shades;
    form->ActualSize();
    auto sample = std::make_unique<TSizeSample>();
    Real48 meanRatio;
    const bool left = AppPictures->AnalyzeBinary(*sample, Main->SizeFlag, Main->KPix, meanRatio, form->Picture);
    form->PictureChanged();
    // The results are shown from the new window, whose picture the analysis changed.
    form->ShowAnalysis(*sample, left);
}

} // namespace druvik
