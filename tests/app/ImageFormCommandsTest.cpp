// The picture window's processing commands: modes, colour picks, undo rules, the
// marking of a shade and the two analyses.
#include "ImageFormFixture.h"

#include "platform/SpinEdit.h"
#include "statistics/StatForm.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

namespace druvik {
namespace {

class ImageFormCommandsTest : public test::ImageFormFixture {
protected:
    // Returns null when the active child is not a statistics window. The tests call it right after
    // a command that opens one, because a newly created child becomes the active one.
    TStatForm* ActiveStat() const { return form->ActiveStatForm(); }

    // GetData fills a sample passed by reference. The sample is then returned by value, so the
    // test holds a copy that does not change with the window.
    TSizeSample SampleOf(TStatForm* stat) const
    {
        auto sample = std::make_unique<TSizeSample>();
        stat->GetData(*sample);
        return *sample;
    }

    QString Caption(QWidget* child) const { return child->windowTitle(); }

    // Black squares of 3 x 3 pixels on white, spaced 8 apart.
    static QImage Particles(int columns, int rows)
    {
        // For 3 columns the picture is 32 wide, and the squares start at x = 8, 16 and 24. The
        // last square ends at x = 26, so every particle has white on all sides and none touches
        // the border.
        QImage picture = Filled(8 * columns + 8, 8 * rows + 8, clWhite);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 3; ++x)
                        picture.setPixel(8 + 8 * i + x, 8 + 8 * j + y, ColorToPixel(clBlack));
        return picture;
    }
};

TEST_F(ImageFormCommandsTest, ModeCommandsShowTheirBarsAndHandlers)
{
    // The bars that must be visible after the click, and whether the picture must then have a
    // mouse-down handler.
    struct Case {
        QToolButton* button;
        std::vector<QWidget*> bars;
        bool mouseDown;
    } cases[] = {
        {image->BtnDiffImage, {image->BarDiffImage}, true},
        {image->BtnFiltr, {image->BarFiltrImage}, false},
        {image->BtnBandW, {image->BarBandW}, false},
        {image->btnAnalis2, {image->BarAnalis2}, true},
        {image->BtnSelect, {image->BarSelect}, true},
    };
    // Every bar a mode can show. BarBrush and BarPen are in no case's list, so each click must
    // leave them hidden.
    const std::vector<QWidget*> all{image->BarDiffImage, image->BarFiltrImage, image->BarBandW, image->BarBrush,
                                    image->BarPen,       image->BarSelect,     image->BarAnalis2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->toolTip().toStdString());
        c.button->click();
        for (QWidget* bar : all)
            EXPECT_EQ(bar->isHidden(), std::find(c.bars.begin(), c.bars.end(), bar) == c.bars.end());
        // The filter and black-and-white modes act only through their Apply buttons, so they leave
        // no mouse-down handler.
        EXPECT_EQ(bool(image->Image->OnMouseDown), c.mouseDown);
        // The measurement bar starts with the line tool, which follows the drag.
        EXPECT_EQ(bool(image->Image->OnMouseMove), c.button == image->BtnSelect);
        EXPECT_EQ(bool(image->Image->OnMouseUp), c.button == image->BtnSelect);
    }
}

TEST_F(ImageFormCommandsTest, BarDefaults)
{
    EXPECT_EQ(image->BarDiffColor1->Color(), clBlack);
    EXPECT_EQ(image->BarDiffColor2->Color(), clWhite);
    EXPECT_TRUE(image->RadioButton3->isChecked());
    EXPECT_EQ(image->RadioButton3->text(), QStringLiteral("Цвет 1<X<Цвет 2"));
    EXPECT_EQ(image->EditFiltrX->Value(), 3);
    EXPECT_EQ(image->EditFiltrY->Value(), 3);
    EXPECT_EQ(image->EditBright->Value(), 30);
    EXPECT_EQ(image->Label3->text(), QStringLiteral("Яркость, % ="));
    EXPECT_EQ(image->EditGrad->Value(), 10);
    EXPECT_EQ(image->EditGrad->MaxValue(), 128);
    EXPECT_EQ(image->BarAnalis2Color->Color(), clWhite);
    EXPECT_EQ(image->BtnAnalis2Select->text(), QStringLiteral("Отметить"));
    EXPECT_EQ(image->BtnAnalis2Calc->text(), QStringLiteral("Рассчитать"));
    EXPECT_EQ(image->BtnFiltrApply->text(), QStringLiteral("Применить"));
}

TEST_F(ImageFormCommandsTest, ColourPicksNeedArmingAndStayInsideThePicture)
{
    SetPicture(Pattern(6, 4));
    image->BtnDiffImage->click();
    image->ZoomIn(); // Scale 2: the last displayed column maps to x = 6, one past the picture
    // A left click in split mode with no colour armed must leave both panel colours as they were.
    image->Image->OnMouseDown(Qt::LeftButton, {}, 5, 3);
    EXPECT_EQ(image->BarDiffColor1->Color(), clBlack); // nothing armed: nothing picked
    EXPECT_EQ(image->BarDiffColor2->Color(), clWhite);

    // Arming colour 1. Both the right and the left button then pick, as the next two clicks show.
    image->BarDiffColor1Click();
    image->Image->OnMouseDown(Qt::RightButton, {}, 5, 3); // (2, 2) after Round(2.5) and Round(1.5)
    EXPECT_EQ(image->BarDiffColor1->Color(), Color(2, 2));
    image->Image->OnMouseDown(Qt::LeftButton, {}, 11, 7); // (6, 4): outside, nothing read
    EXPECT_EQ(image->BarDiffColor1->Color(), Color(2, 2));
    // The pick stays armed after a successful pick and after a click outside the picture.
    EXPECT_TRUE(image->PickColor1);

    image->BarDiffColor2Click();
    // Arming colour 2 disarms colour 1, so at most one of the two picks is armed.
    EXPECT_FALSE(image->PickColor1);
    // At scale 2, (2, 0) maps to pixel (1, 0).
    image->Image->OnMouseDown(Qt::LeftButton, {}, 2, 0);
    EXPECT_EQ(image->BarDiffColor2->Color(), Color(1, 0));

    // Activation disarms the pick.
    image->FormActivate();
    EXPECT_FALSE(image->PickColor2);

    // The shade mode picks its colour on any click, with no arming step.
    image->btnAnalis2->click();
    image->Image->OnMouseDown(Qt::LeftButton, {}, 9, 5);
    EXPECT_EQ(image->BarAnalis2Color->Color(), Color(4, 2)); // Round(4.5) = 4, Round(2.5) = 2
    // 12 / 2 = 6 is one past the 6-pixel width, so nothing is read and the colour stays.
    image->Image->OnMouseDown(Qt::LeftButton, {}, 12, 0);
    EXPECT_EQ(image->BarAnalis2Color->Color(), Color(4, 2));
}

TEST_F(ImageFormCommandsTest, EveryChangingCommandEnablesUndoAndUndoBringsThePictureBack)
{
    struct Case {
        const char* name;
        std::function<void()> command;
    } cases[] = {
        {"split", [&] { image->BtnDiffImageApply->click(); }},
        {"median", [&] { image->BtnFiltrApply->click(); }},
        {"black and white", [&] { image->BtnBandWApply->click(); }},
        {"negative", [&] { image->BtnNegative->click(); }},
        {"mirror h", [&] { image->BtnMirrorH->click(); }},
        {"mirror v", [&] { image->BtnMirrorV->click(); }},
        {"grey", [&] { image->BtnGray->click(); }},
        {"edges", [&] { image->BtnClearRect->click(); }},
        {"mark", [&] { image->BtnAnalis2Select->click(); }},
    };
    QImage original = Pattern(12, 10);
    original.setPixel(5, 5, ColorToPixel(clBlack)); // a particle for the edge clearing to keep
    image->BarAnalis2Color->SetColor(clBlack); // marks the black pixel and its dark neighbours
    image->BarDiffColor2->SetColor(clBlack);   // Mid 0: the split whitens everything
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetPicture(original);
        // Undo is disabled first, so its being enabled afterwards can only come from the command
        // itself.
        form->ItemUndo->setEnabled(false);
        c.command();
        EXPECT_TRUE(form->ItemUndo->isEnabled());
        EXPECT_NE(image->Picture, original);
        // Undo must restore the exact picture and then disable itself, so a second Undo is not
        // offered.
        form->ItemUndo->trigger();
        EXPECT_EQ(image->Picture, original);
        EXPECT_FALSE(form->ItemUndo->isEnabled());
    }
}

TEST_F(ImageFormCommandsTest, BinaryAnalysisDisablesUndoAndOpensAStatisticsWindow)
{
    SetPicture(Particles(3, 2));
    // Undo is enabled beforehand to show that the analysis itself turns it off.
    form->ItemUndo->setEnabled(true);
    image->BtnAnalis1->click();
    EXPECT_FALSE(form->ItemUndo->isEnabled());
    TStatForm* stat = ActiveStat();
    ASSERT_NE(stat, nullptr);
    // The first statistics window of the session gets this caption.
    EXPECT_EQ(Caption(stat), QStringLiteral("Stat1.dru"));
    const TSizeSample sample = SampleOf(stat);
    EXPECT_EQ(sample.Count, 6);
    EXPECT_DOUBLE_EQ(double(sample.Values[1]), 4.0); // linear size of a 3 x 3 square, KPix 1
    // The memo mentions 1000 only when the analysis stopped at its particle limit.
    EXPECT_FALSE(stat->Memo->toPlainText().contains(QStringLiteral("1000")));
    // The picture shows the traced particles in red; an Undo changes nothing.
    EXPECT_EQ(Color(8, 7), clRed);
    const QImage analysed = image->Picture;
    // Undo is forced on and the picture window made active, yet the picture does not change. The
    // analysis left nothing to take back.
    form->ItemUndo->setEnabled(true);
    form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(image->parentWidget()));
    form->ItemUndoClick();
    EXPECT_EQ(image->Picture, analysed);
}

TEST_F(ImageFormCommandsTest, AnalysisStoppedAtItsLimitSaysSo)
{
    // 40 x 26 = 1040 squares, 40 more than the limit, so the sample is cut at 1000.
    SetPicture(Particles(40, 26)); // 1040 particles
    image->BtnAnalis1->click();
    TStatForm* stat = ActiveStat();
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(SampleOf(stat).Count, 1000);
    EXPECT_TRUE(stat->Memo->toPlainText().contains(QStringLiteral("1000")));

    // Exactly 1000 particles: the sample is complete and nothing is said.
    TImageForm* second = form->CreateImgChild(QString(), true);
    // 40 x 25 = 1000, exactly the limit.
    SetPicture(Particles(40, 25), second);
    second->BtnAnalis1->click();
    EXPECT_EQ(SampleOf(ActiveStat()).Count, 1000);
    EXPECT_FALSE(ActiveStat()->Memo->toPlainText().contains(QStringLiteral("1000")));
}

TEST_F(ImageFormCommandsTest, MarkingTolerance)
{
    // The tolerance starts at 10. Pixel 1 differs from the chosen colour by 10 in every channel
    // and is marked. Pixels 2 and 3 differ by 11 in one channel and are not, so a difference of 10
    // is accepted and 11 is not.
    QImage picture = Filled(4, 1, clWhite);
    picture.setPixel(0, 0, ColorToPixel(RGBColor(100, 150, 200)));
    picture.setPixel(1, 0, ColorToPixel(RGBColor(110, 140, 190)));
    picture.setPixel(2, 0, ColorToPixel(RGBColor(111, 150, 200)));
    picture.setPixel(3, 0, ColorToPixel(RGBColor(100, 150, 211)));
    SetPicture(picture);
    image->BarAnalis2Color->SetColor(RGBColor(100, 150, 200));
    image->BtnAnalis2Select->click();
    EXPECT_EQ(Color(0, 0), clBlue);
    EXPECT_EQ(Color(1, 0), clBlue);
    EXPECT_EQ(Color(2, 0), RGBColor(111, 150, 200));
    EXPECT_EQ(Color(3, 0), RGBColor(100, 150, 211));

    // A second marking adds marks; Undo takes back only the second.
    const QImage once = image->Picture;
    // With tolerance 1 and colour (111, 150, 200), pixel 2 now matches. Pixel 3 differs from that
    // colour by 11 in two channels and stays unmarked.
    image->BarAnalis2Color->SetColor(RGBColor(111, 150, 200));
    image->EditGrad->SetText(QStringLiteral("0")); // typed below the range: read as 1
    image->BtnAnalis2Select->click();
    EXPECT_EQ(image->EditGrad->Value(), 1);
    EXPECT_EQ(Color(2, 0), clBlue);
    EXPECT_EQ(Color(3, 0), RGBColor(100, 150, 211));
    form->ItemUndo->trigger();
    EXPECT_EQ(image->Picture, once);
}

TEST_F(ImageFormCommandsTest, ShadeAnalysisOpensAPictureAndAStatisticsWindow)
{
    QImage picture = Filled(30, 20, clWhite);
    auto blob = [&](int x0, int y0, int w, int h, TColor c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                picture.setPixel(x, y, ColorToPixel(c));
    };
    blob(10, 8, 3, 3, clBlue);          // already pure blue: counts as marked
    blob(20, 8, 2, 2, RGBColor(9, 9, 9)); // marked below
    blob(0, 10, 2, 3, clBlue);          // in the two leftmost columns: left out
    blob(15, 0, 3, 2, clBlue);          // in the two top rows: left out
    SetPicture(picture);
    // (9, 9, 9) lies within the default tolerance of 10 from (5, 5, 5), so the 2 x 2 blob turns
    // blue. White does not.
    image->BarAnalis2Color->SetColor(RGBColor(5, 5, 5));
    image->BtnAnalis2Select->click();
    const QImage marked = image->Picture;

    // The analysis runs once with Undo enabled and once with it disabled. Each time it must leave
    // Undo as it found it.
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo);
        form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(image->parentWidget()));
        form->ItemUndo->setEnabled(undo);
        image->BtnAnalis2Calc->click();
        EXPECT_EQ(form->ItemUndo->isEnabled(), undo);
        EXPECT_EQ(image->Picture, marked); // the marks stay

        TStatForm* stat = ActiveStat(); // created last: the active child
        ASSERT_NE(stat, nullptr);
        // Only the blob at (10, 8) and the blob at (20, 8) count. The two blobs in the margins are
        // left out.
        EXPECT_EQ(SampleOf(stat).Count, 2);
        const auto windows = form->MdiArea->subWindowList(QMdiArea::CreationOrder);
        // The shade picture is created just before the statistics window, so it is second from the
        // end in creation order.
        auto* shades = qobject_cast<TImageForm*>(windows[windows.size() - 2]->widget());
        ASSERT_NE(shades, nullptr);
        EXPECT_EQ(shades->Picture.size(), QSize(30, 20));
        EXPECT_DOUBLE_EQ(shades->Scale, 1.0);
        // Analysed: the particles were erased and ringed in red; nothing black is left.
        EXPECT_EQ(PixelToColor(shades->Picture.pixel(11, 9)), clWhite);
        EXPECT_EQ(PixelToColor(shades->Picture.pixel(10, 7)), clRed);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_NE(PixelToColor(shades->Picture.pixel(x, y)), clBlack) << x << "," << y;
        // The shade analysis leaves nothing in the shared picture undo store.
        EXPECT_FALSE(AppPictures->CanUndo());
    }
    // The second child created in the form, the shade picture of the first pass, gets this
    // caption.
    EXPECT_EQ(Caption(form->MdiArea->subWindowList(QMdiArea::CreationOrder)[1]->widget()),
              QStringLiteral("Image2.bmp"));
}

TEST_F(ImageFormCommandsTest, ShadeAnalysisWithoutMarksGivesAnEmptySample)
{
    SetPicture(Filled(10, 10, clWhite));
    // With nothing marked, the analysis still opens a statistics window, whose sample is empty.
    image->BtnAnalis2Calc->click();
    EXPECT_EQ(SampleOf(ActiveStat()).Count, 0);
}

TEST_F(ImageFormCommandsTest, TypedValuesOutsideTheRangeAreBroughtIn)
{
    SetPicture(Pattern(8, 8));
    const QImage original = image->Picture;

    // Window sizes typed as 0 and 99 become 1 and 10: a 1 x 10 window on an 8-high picture changes nothing.
    image->EditFiltrX->SetText(QStringLiteral("0"));
    image->EditFiltrY->SetText(QStringLiteral("99"));
    image->BtnFiltrApply->click();
    // The clamped values are written back into the edits, so a later read shows 1 and 10 rather
    // than what was typed.
    EXPECT_EQ(image->EditFiltrX->Value(), 1);
    EXPECT_EQ(image->EditFiltrY->Value(), 10);
    EXPECT_EQ(image->Picture, original);

    // Brightness typed as 250 works as 100: every pixel black.
    image->EditBright->SetText(QStringLiteral("250"));
    image->BtnBandWApply->click();
    EXPECT_EQ(image->EditBright->Value(), 100);
    // At 100 % brightness every pixel of the pattern falls on the black side.
    EXPECT_EQ(image->Picture, Filled(8, 8, clBlack));
}

TEST_F(ImageFormCommandsTest, SplitUsesTheCheckedModeAndThePanelColours)
{
    QImage picture = Filled(3, 1, clWhite);
    picture.setPixel(0, 0, ColorToPixel(0x7FFFFF));
    picture.setPixel(1, 0, ColorToPixel(0x7FFFFE));
    picture.setPixel(2, 0, ColorToPixel(0x0000FF));
    SetPicture(picture);
    image->BtnDiffImageApply->click(); // mode 2 with black and white: from $7FFFFF up, white
    EXPECT_EQ(Color(0, 0), clWhite);
    // 0x7FFFFE is one below the threshold and keeps its colour.
    EXPECT_EQ(Color(1, 0), 0x7FFFFEu);

    image->RadioButton1->setChecked(true); // below colour 1 turns white
    // 0x0000FF is one less than 0x000100, so it now lies below colour 1 and turns white. 0x7FFFFE
    // lies above it and stays. Pixel 0 is already white from the first split.
    image->BarDiffColor1->SetColor(0x000100);
    image->BtnDiffImageApply->click();
    EXPECT_EQ(Color(1, 0), 0x7FFFFEu);
    EXPECT_EQ(Color(2, 0), clWhite);
}

} // namespace
} // namespace druvik
