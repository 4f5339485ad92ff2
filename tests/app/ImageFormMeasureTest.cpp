// The picture window's selection and manual measurement tools: the values written for
// each tool, the series in the target statistics window, the erasing of the outlines
// from each window's own clean copy (also across windows and after every other change
// of the picture), the mean colour lines, the duplicate of a selection and the limits.
#include "ImageFormFixture.h"

#include "app/AddFunctions.h"

#include "core/FpErrors.h"
#include "core/NumberText.h"
#include "statistics/StatForm.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <QClipboard>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

#include <stdexcept>

namespace druvik {
namespace {

using Handler = void (TImageForm::*)(Qt::MouseButton, Qt::KeyboardModifiers, int, int);

class ImageFormMeasureTest : public test::ImageFormFixture {
protected:
    void SetUp() override
    {
        ImageFormFixture::SetUp();
        original = Pattern(60, 50);
        SetPicture(original);
        image->BtnSelectClick();
    }

    void Down(int x, int y) { image->Image->OnMouseDown(Qt::LeftButton, {}, x, y); }
    void Move(int x, int y) { image->Image->OnMouseMove(Qt::NoButton, {}, x, y); }
    void Up(int x, int y) { image->Image->OnMouseUp(Qt::LeftButton, {}, x, y); }
    void Drag(QPoint from, QPoint to)
    {
        Down(from.x(), from.y());
        Move(to.x(), to.y());
        Up(to.x(), to.y());
    }
    QString Edit() const { return image->EditMesure->text(); }
    TSizeSample Shown(TStatForm* stat)
    {
        TSizeSample s;
        stat->GetData(s);
        return s;
    }
    static void CloseWindow(QWidget* child)
    {
        child->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QImage original;
};

TEST_F(ImageFormMeasureTest, OpeningTheBarPlacesAWindowPairAndSelectsTheLineTool)
{
    EXPECT_FALSE(image->BarSelect->isHidden());
    EXPECT_TRUE(image->BtnSelect0->isChecked());
    EXPECT_EQ(image->Figure, 1);
    EXPECT_EQ(image->BtnMesureAccept->text(), QStringLiteral("Принять"));
    EXPECT_EQ(image->EditMesure->text(), QStringLiteral("0,0"));
    EXPECT_EQ(image->BtnMesureSpectrCalc->toolTip(), QStringLiteral("Вычисление спектральной плотности"));
    TStatForm* target = form->MesureStat;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->windowTitle(), QStringLiteral("Stat1.dru"));
    const QRect outer = form->frameGeometry();
    const QRect own = image->parentWidget()->geometry();
    EXPECT_EQ(own, QRect(0, 0, outer.width() - 400, outer.height() - 100));
    EXPECT_EQ(target->parentWidget()->geometry(),
              QRect(outer.width() - 400, 0, outer.width() - own.width() - 12, outer.height() - 100));
    // Opening it again keeps the target and its series.
    form->MesureData.Count = 2;
    image->BtnSelectClick();
    EXPECT_EQ(form->MesureStat, target);
    EXPECT_EQ(form->MesureData.Count, 2);
}

TEST_F(ImageFormMeasureTest, LineToolWritesTheLengthTimesKPixWithThreeDigits)
{
    struct Case {
        QPoint from, to;
        long double kpix;
        const char* text;
    };
    const Case cases[] = {
        {{5, 5}, {5, 5}, 1, "0,000"},          {{0, 10}, {100, 10}, 1, "100,000"},
        {{0, 0}, {1234, 0}, 1, "1,23E003"},     {{10, 10}, {40, 50}, 0.5, "25,000"},
        {{50, 40}, {3, 2}, 0.01, "0,604"}, // 60.4155...
    };
    for (const Case& c : cases) {
        form->KPix = Real48(c.kpix);
        Drag(c.from, c.to);
        EXPECT_EQ(Edit(), QString::fromUtf8(c.text)) << c.from.x() << "," << c.to.x();
        EXPECT_EQ(image->Picture, original) << "the rubber line is erased on release";
        EXPECT_EQ(image->Contour.Count, 0);
    }
    // The line ends at the last move; a release without a press does nothing.
    form->KPix = Real48(1.0L);
    Down(0, 0);
    Move(30, 40);
    EXPECT_NE(image->Picture, original) << "the rubber line is shown while dragging";
    Up(59, 0);
    EXPECT_EQ(Edit(), QStringLiteral("50,000"));
    Up(10, 0);
    EXPECT_EQ(Edit(), QStringLiteral("50,000"));
}

TEST_F(ImageFormMeasureTest, RectangleAndEllipseGiveTheSameFourCornerContourAndMeasures)
{
    form->KPix = Real48(2.0L);
    for (void (TImageForm::*tool)() : {&TImageForm::ModeSelect1, &TImageForm::BtnSelect2Click}) {
        std::invoke(tool, image);
        // Dragged from bottom right to top left: press corner first.
        Drag({10, 20}, {4, 5});
        const auto& c = image->Contour;
        ASSERT_EQ(c.Count, 4);
        EXPECT_EQ(QPoint(c.X[1], c.Y[1]), QPoint(10, 20));
        EXPECT_EQ(QPoint(c.X[2], c.Y[2]), QPoint(4, 20));
        EXPECT_EQ(QPoint(c.X[3], c.Y[3]), QPoint(4, 5));
        EXPECT_EQ(QPoint(c.X[4], c.Y[4]), QPoint(10, 5));
        EXPECT_NE(image->Picture, original) << "the outline stays until the next restore";
        const TPolygonPoints kept = image->Contour;
        image->MesurePerimetrCalcClick();
        EXPECT_EQ(Edit(), QStringLiteral("84,000")); // 2 * (6 + 15) pixels * 2
        EXPECT_EQ(image->Picture, original);
        EXPECT_EQ(image->Contour.Count, 0);
        image->Contour = kept;
        image->MesureAreaCalcClick();
        EXPECT_EQ(Edit(), QStringLiteral("360,000")); // 6 * 15 pixels * 2 * 2
        EXPECT_EQ(image->Picture, original);
    }
    // A perimeter on the emptied contour is that of an empty contour.
    image->MesurePerimetrCalcClick();
    EXPECT_EQ(Edit(), QStringLiteral("0,000"));
}

TEST_F(ImageFormMeasureTest, SecondRectangleReplacesTheContourAndEveryToolChangeRestores)
{
    image->ModeSelect1();
    Drag({1, 1}, {20, 20});
    const QImage first = image->Picture;
    Drag({30, 30}, {40, 45});
    EXPECT_EQ(image->Contour.X[1], 30);
    EXPECT_NE(image->Picture.pixel(1, 1), original.pixel(1, 1)) << "the first outline is still shown";
    EXPECT_NE(first, original);
    image->ModeSelect3();
    EXPECT_EQ(image->Picture, original);
    EXPECT_EQ(image->Contour.Count, 0);
    EXPECT_EQ(image->Image->OnMouseMove, nullptr);
    image->Contour.Count = 3;
    image->UnselectClick();
    EXPECT_EQ(image->Contour.Count, 0);
}

TEST_F(ImageFormMeasureTest, SegmentsAndFreeOutlineStopAtTheContourCapacity)
{
    form->KPix = Real48(1.0L);
    image->ModeSelect3();
    Down(0, 0);
    Down(10, 0);
    Down(10, 10);
    EXPECT_EQ(image->Contour.Count, 3);
    EXPECT_NE(image->Picture.pixel(5, 0), original.pixel(5, 0)) << "a drawn side";
    EXPECT_EQ(image->Picture.pixel(5, 5), original.pixel(5, 5)) << "the closing side is not drawn";
    image->MesureAreaCalcClick();
    EXPECT_EQ(image->Picture, original);
    for (int i = 0; i < 1005; ++i)
        Down(i % 50, i % 40);
    EXPECT_EQ(image->Contour.Count, MaxPolygonPoints);

    image->ModeSelect4();
    Down(3, 4);
    EXPECT_EQ(PixelToColor(image->Picture.pixel(3, 4)), 0xFFFFFF - PixelToColor(original.pixel(3, 4)));
    Move(-5, 70); // outside the picture: stored, nothing inverted
    Move(3, 4);   // back: inverted again
    Up(3, 4);
    Move(8, 8); // not pressed: nothing
    ASSERT_EQ(image->Contour.Count, 3);
    EXPECT_EQ(QPoint(image->Contour.X[2], image->Contour.Y[2]), QPoint(-5, 70));
    EXPECT_EQ(image->Picture, original);
    Down(0, 0);
    for (int i = 0; i < 1100; ++i)
        Move(i % 60, 7);
    EXPECT_EQ(image->Contour.Count, MaxPolygonPoints);
    Up(0, 0);
}

TEST_F(ImageFormMeasureTest, AcceptAppendsTheShownValueAndTheTargetShowsTheSeries)
{
    TStatForm* target = form->MesureStat;
    form->KPix = Real48(1.0L);
    Drag({0, 0}, {3, 4});
    image->MesureAcceptClick();
    image->MesureAcceptClick();
    image->EditMesure->setText(QStringLiteral("1,23E003"));
    image->MesureAcceptClick();
    ASSERT_EQ(form->MesureData.Count, 3);
    const TSizeSample shown = Shown(target);
    ASSERT_EQ(shown.Count, 3);
    EXPECT_EQ((long double)shown.Values[1], 5.0L);
    EXPECT_EQ((long double)shown.Values[2], 5.0L);
    EXPECT_EQ((long double)shown.Values[3], 1230.0L);
    EXPECT_EQ(shown.Counts[3], 1);

    // Not a number: the error reaches the caller, the series stays.
    image->EditMesure->setText(QStringLiteral("abc"));
    EXPECT_THROW(image->MesureAcceptClick(), std::invalid_argument);
    EXPECT_EQ(form->MesureData.Count, 3);

    // A new series leaves the old target with its values.
    image->EditMesure->setText(QStringLiteral("2,5"));
    image->SelectNewClick();
    TStatForm* second = form->MesureStat;
    ASSERT_NE(second, target);
    EXPECT_EQ(form->MesureData.Count, 0);
    image->MesureAcceptClick();
    EXPECT_EQ(Shown(second).Count, 1);
    EXPECT_EQ(Shown(target).Count, 3);

    // The target closed: accepting does nothing; the bar opens a new target and series.
    CloseWindow(second);
    EXPECT_EQ(form->MesureStat, nullptr);
    image->MesureAcceptClick();
    EXPECT_EQ(form->MesureData.Count, 1);
    image->BtnSelectClick();
    ASSERT_NE(form->MesureStat, nullptr);
    EXPECT_EQ(form->MesureData.Count, 0);
    image->MesureAcceptClick();
    EXPECT_EQ(Shown(form->MesureStat).Count, 1);
}

TEST_F(ImageFormMeasureTest, AFullSeriesRefusesAFurtherValue)
{
    form->MesureData.Count = MaxSampleEntries - 1;
    image->EditMesure->setText(QStringLiteral("7"));
    image->MesureAcceptClick();
    EXPECT_EQ(form->MesureData.Count, MaxSampleEntries);
    EXPECT_EQ((long double)form->MesureData.Values[MaxSampleEntries], 7.0L);
    image->MesureAcceptClick();
    EXPECT_EQ(form->MesureData.Count, MaxSampleEntries);
    ASSERT_EQ(scope.dialogs.messages.size(), 1);
    EXPECT_TRUE(scope.dialogs.messages[0].contains(QStringLiteral("10000")));
}

TEST_F(ImageFormMeasureTest, MeanColourWritesThreeLinesAndAFlatContourStopsTheCommand)
{
    SetPicture(Filled(20, 20, RGBColor(10, 20, 200)));
    image->BtnSelectClick(); // the store holds the new picture
    image->ModeSelect1();
    Drag({2, 2}, {6, 6});
    const QString before = image->EditMesure->text();
    image->BtnMesureSpectrCalcClick();
    const QString log = form->MesureStat->Memo->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Средняя плотность по каналу R = 10,000\n"
                                            "Средняя плотность по каналу G = 20,000\n"
                                            "Средняя плотность по каналу B = 200,000")))
        << log.toStdString();
    EXPECT_EQ(image->EditMesure->text(), before);
    EXPECT_EQ(image->Contour.Count, 0);
    EXPECT_EQ(image->Picture, Filled(20, 20, RGBColor(10, 20, 200)));

    // All vertices on one row: the measure fails, nothing is written, the contour stays.
    image->ModeSelect3();
    Down(1, 3);
    Down(9, 3);
    const QImage drawn = image->Picture;
    EXPECT_THROW(image->BtnMesureSpectrCalcClick(), InvalidOpError);
    EXPECT_EQ(form->MesureStat->Memo->toPlainText(), log);
    EXPECT_EQ(image->Contour.Count, 2);
    EXPECT_EQ(image->Picture, drawn);
}

TEST_F(ImageFormMeasureTest, DuplicateCopiesTheInsideIntoANewPictureWindow)
{
    image->ModeSelect1();
    Drag({12, 8}, {3, 2}); // 9 x 6 pixels
    const TPolygonPoints kept = image->Contour;
    image->SelectCopyClick();
    TImageForm* copy = form->ActiveImageForm();
    ASSERT_NE(copy, image);
    EXPECT_EQ(copy->windowTitle(), QStringLiteral("Image2.bmp"));
    EXPECT_EQ(copy->Picture, original.copy(3, 2, 9, 6)) << "no outline is copied";
    EXPECT_TRUE(image->BarSelect->isHidden());
    EXPECT_EQ(image->Contour.Count, kept.Count);
    EXPECT_EQ(image->Picture, original);

    // Dragged beyond the left and top edges: the box starts at 0, only the picture is read.
    image->BtnSelectClick();
    image->ModeSelect1();
    Drag({-4, -3}, {5, 4});
    image->SelectCopyClick();
    TImageForm* clipped = form->ActiveImageForm();
    EXPECT_EQ(clipped->Picture, original.copy(0, 0, 5, 4));

    // Fewer than three vertices: nothing.
    image->BtnSelectClick();
    image->ModeSelect3();
    Down(1, 1);
    Down(5, 5);
    image->SelectCopyClick();
    EXPECT_EQ(form->ActiveImageForm(), image);
    EXPECT_FALSE(image->BarSelect->isHidden());
}

TEST_F(ImageFormMeasureTest, EachMoveErasesThePreviousRubberFigure)
{
    for (void (TImageForm::*tool)() :
         {&TImageForm::ModeSelect0, &TImageForm::ModeSelect1, &TImageForm::BtnSelect2Click}) {
        std::invoke(tool, image);
        Down(2, 2);
        Move(30, 30);
        Move(50, 3);
        Move(10, 40);
        const QImage dragged = image->Picture;
        image->UnselectClick();
        Down(2, 2);
        Move(10, 40);
        EXPECT_EQ(dragged, image->Picture) << int(image->Figure);
        EXPECT_NE(dragged, original);
        Up(10, 40);
    }
}

TEST_F(ImageFormMeasureTest, ZoomedPictureAndMissingTarget)
{
    // Positions on a picture shown twice as large are halved, half to even.
    form->KPix = Real48(1.0L);
    image->ZoomIn();
    image->ModeSelect1();
    Drag({5, 4}, {41, 28}); // (2, 2) to (20, 14)
    EXPECT_EQ(QPoint(image->Contour.X[1], image->Contour.Y[1]), QPoint(2, 2));
    EXPECT_EQ(QPoint(image->Contour.X[3], image->Contour.Y[3]), QPoint(20, 14));
    // Without a target the mean colour has nowhere to write: the selection is still erased.
    CloseWindow(form->MesureStat);
    ASSERT_EQ(form->MesureStat, nullptr);
    image->BtnMesureSpectrCalcClick();
    EXPECT_EQ(image->Contour.Count, 0);
    EXPECT_EQ(image->Picture, original);
}

TEST_F(ImageFormMeasureTest, ButtonsAndMouseEventsReachTheTools)
{
    form->KPix = Real48(1.0L);
    image->BtnSelect1->click();
    EXPECT_TRUE(image->BtnSelect1->isChecked());
    EXPECT_FALSE(image->BtnSelect0->isChecked());
    EXPECT_EQ(image->Figure, 2);
    QTest::mousePress(image->Image, Qt::RightButton, {}, QPoint(2, 3));
    QTest::mouseMove(image->Image, QPoint(8, 9));
    QTest::mouseRelease(image->Image, Qt::RightButton, {}, QPoint(8, 9));
    EXPECT_EQ(image->Contour.Count, 4);
    EXPECT_EQ(image->Contour.X[3], 8);
    image->BtnMesureAreaCalc->click();
    EXPECT_EQ(Edit(), QStringLiteral("36,000"));
    // A click on the bar's free area selects the line tool.
    QTest::mouseClick(image->BarSelect, Qt::LeftButton, {}, QPoint(10, 0));
    EXPECT_TRUE(image->BtnSelect0->isChecked());
    EXPECT_EQ(image->Figure, 1);
}

// ---------------------------------------------------------------------------
// Each window's clean copy

// Two windows: A (black discs on white) with the measurement bar, B (a gradient).
class SelectionCleanCopyTest : public test::ImageFormFixture {
protected:
    void SetUp() override
    {
        ImageFormFixture::SetUp();
        discs = Filled(40, 30, clWhite);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if ((x - 10) * (x - 10) + (y - 10) * (y - 10) <= 25 || (x - 28) * (x - 28) + (y - 18) * (y - 18) <= 36)
                    discs.setPixel(x, y, ColorToPixel(clBlack));
        gradient = QImage(40, 30, QImage::Format_RGB32);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                gradient.setPixel(x, y, ColorToPixel(RGBColor(uint8_t(x * 6), uint8_t(y * 8), 100)));
        a = image;
        SetPicture(discs, a);
        b = form->CreateImgChild(QString(), true);
        SetPicture(gradient, b);
        a->BtnSelectClick();
    }

    void Rectangle(TImageForm* w, QPoint from, QPoint to)
    {
        w->ModeSelect1();
        w->Image->OnMouseDown(Qt::LeftButton, {}, from.x(), from.y());
        w->Image->OnMouseMove(Qt::NoButton, {}, to.x(), to.y());
        w->Image->OnMouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }
    QStringList Log() const { return form->MesureStat->Memo->toPlainText().split(QLatin1Char('\n')); }
    static QImage Negated(QImage picture)
    {
        picture.invertPixels();
        return picture;
    }

    QImage discs, gradient;
    TImageForm* a = nullptr;
    TImageForm* b = nullptr;
};

TEST_F(SelectionCleanCopyTest, AnOperationInAnotherWindowLeavesEveryRestoreOfThisOne)
{
    struct Case {
        const char* name;
        std::function<void(TImageForm*)> restore;
    };
    const Case cases[] = {
        {"Отменить выделение", [](TImageForm* w) { w->UnselectClick(); }},
        {"line tool", [](TImageForm* w) { w->BtnSelect0->click(); }},
        {"rectangle tool", [](TImageForm* w) { w->BtnSelect1->click(); }},
        {"ellipse tool", [](TImageForm* w) { w->BtnSelect2->click(); }},
        {"segments tool", [](TImageForm* w) { w->BtnSelect3->click(); }},
        {"free outline tool", [](TImageForm* w) { w->BtnSelect4->click(); }},
        {"perimeter", [](TImageForm* w) { w->BtnMesurePerimetrCalc->click(); }},
        {"area", [](TImageForm* w) { w->BtnMesureAreaCalc->click(); }},
        {"mean colour", [](TImageForm* w) { w->BtnMesureSpectrCalc->click(); }},
        {"duplicate", [](TImageForm* w) { w->BtnSelectCopy->click(); }},
    };
    QImage negative = gradient;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->BtnSelectClick();
        Rectangle(a, {5, 5}, {30, 25});
        ASSERT_NE(a->Picture, discs) << "the outline is shown";
        b->BtnNegativeClick(); // the shared store now holds B's picture
        negative = Negated(negative);
        ASSERT_EQ(b->Picture, negative);
        ASSERT_EQ(AppPictures->Store(), Negated(negative));
        c.restore(a);
        EXPECT_EQ(a->Picture, discs);
        EXPECT_EQ(b->Picture, negative);
    }
    // The duplicate copied A's discs, not B's picture.
    TImageForm* copy = form->ActiveImageForm();
    ASSERT_NE(copy, a);
    ASSERT_NE(copy, b);
    EXPECT_EQ(copy->Picture, discs.copy(5, 5, 25, 20));
    // The mean colour was that of A's discs inside the rectangle, not of B's gradient.
    const QImage inside = discs.copy(5, 5, 25, 20);
    int white = 0;
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x)
            white += PixelToColor(inside.pixel(x, y)) == clWhite;
    const QString mean = QString::fromStdString(FormatFixed(255.0L * white / (25 * 20), 3, 3));
    EXPECT_EQ(Log().mid(Log().size() - 3),
              (QStringList{QStringLiteral("Средняя плотность по каналу R = ") + mean,
                           QStringLiteral("Средняя плотность по каналу G = ") + mean,
                           QStringLiteral("Средняя плотность по каналу B = ") + mean}));
    EXPECT_NE(mean, QStringLiteral("255,000"));
}

TEST_F(SelectionCleanCopyTest, UndoPutsBackTheWindowsOwnPictureWithoutTheOutline)
{
    // Another window's operation is not undone in A: A keeps its picture and its outline.
    Rectangle(a, {5, 5}, {30, 25});
    const QImage outlined = a->Picture;
    b->FocusWindow();
    b->BtnNegativeClick();
    a->FocusWindow();
    ASSERT_TRUE(form->ImgActive);
    ASSERT_EQ(form->ActiveImageForm(), a);
    form->ItemUndo->trigger();
    EXPECT_EQ(a->Picture, outlined);
    EXPECT_TRUE(form->ItemUndo->isEnabled());
    a->UnselectClick();
    EXPECT_EQ(a->Picture, discs);
    b->FocusWindow();
    form->ItemUndo->trigger();
    EXPECT_EQ(b->Picture, gradient);

    // A's own operation, run with an outline shown, is undone to the picture without it,
    // and that is then A's picture: a restore keeps it, and the tools draw on it.
    Rectangle(a, {2, 2}, {12, 12});
    a->FocusWindow();
    a->BtnNegativeClick();
    form->ItemUndo->trigger();
    EXPECT_EQ(a->Picture, discs);
    EXPECT_FALSE(form->ItemUndo->isEnabled());
    a->UnselectClick();
    EXPECT_EQ(a->Picture, discs);
    Rectangle(a, {2, 2}, {12, 12});
    EXPECT_NE(a->Picture, discs);
    a->UnselectClick();
    EXPECT_EQ(a->Picture, discs);
}

TEST_F(SelectionCleanCopyTest, MeanColourIsThatOfThePictureAsShownNow)
{
    const TColor colour = RGBColor(10, 20, 200);
    SetPicture(Filled(20, 20, colour), a);
    a->BtnSelectClick();
    const QString negative = QStringLiteral("Средняя плотность по каналу R = 245,000\n"
                                            "Средняя плотность по каналу G = 235,000\n"
                                            "Средняя плотность по каналу B = 55,000");
    // Negative first, then the region.
    a->BtnNegativeClick();
    Rectangle(a, {2, 2}, {9, 9});
    a->BtnMesureSpectrCalcClick();
    EXPECT_TRUE(form->MesureStat->Memo->toPlainText().endsWith(negative)) << form->MesureStat->Memo->toPlainText().toStdString();
    EXPECT_EQ(a->Picture, Filled(20, 20, RGBColor(245, 235, 55)));

    // The region first: the negative is made of the picture without the outline, the outline
    // is shown again over it and the region still measures the negative.
    a->BtnNegativeClick(); // back to the first colour
    Rectangle(a, {2, 2}, {9, 9});
    const QImage outlined = a->Picture;
    a->BtnNegativeClick();
    EXPECT_EQ(a->Contour.Count, 4);
    EXPECT_NE(a->Picture, Filled(20, 20, RGBColor(245, 235, 55))) << "the outline is still shown";
    EXPECT_EQ(a->Picture, Negated(outlined)) << "the same outline, over the negative";
    form->MesureStat->Memo->clear();
    a->BtnMesureSpectrCalcClick();
    EXPECT_EQ(form->MesureStat->Memo->toPlainText(), negative);
    EXPECT_EQ(a->Picture, Filled(20, 20, RGBColor(245, 235, 55)));
    // What the negative stored for Undo holds no outline.
    EXPECT_EQ(AppPictures->Store(), Filled(20, 20, colour));
}

TEST_F(SelectionCleanCopyTest, EveryOtherChangeOfThePictureIsKeptByTheNextRestore)
{
    ASSERT_GE(AddFunctionsCount, 3);
    // Each change, run on A with an outline shown and on a window C without one: once A's
    // outline is erased, A must show what C shows.
    struct Case {
        const char* name;
        std::function<void(TImageForm*)> change;
    };
    const Case cases[] = {
        {"negative", [](TImageForm* w) { w->BtnNegativeClick(); }},
        {"mirror", [](TImageForm* w) { w->BtnMirrorHClick(); }},
        {"grey", [](TImageForm* w) { w->BtnGrayClick(); }},
        {"edges", [](TImageForm* w) { w->BtnClearRectClick(); }},
        {"binary analysis", [](TImageForm* w) { w->BtnAnalis1Click(); }},
        {"cut", [](TImageForm* w) { w->Cut(); }},
        {"paste",
         [](TImageForm* w) {
             QImage small(8, 6, QImage::Format_RGB32);
             small.fill(qRgb(0, 200, 0));
             QApplication::clipboard()->setImage(small);
             w->Paste();
         }},
        {"drawing editor",
         [](TImageForm* w) {
             w->BtnGraphClick();
             w->LineButton->click();
             w->Image->OnMouseDown(Qt::LeftButton, {}, 0, 29);
             w->Image->OnMouseMove(Qt::NoButton, {}, 39, 0);
             w->Image->OnMouseUp(Qt::LeftButton, {}, 39, 0);
         }},
        {"user function",
         [this](TImageForm* w) {
             form->AddFuncFlag = 2; // the example library's negative
             w->BtnP->click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPicture(gradient, a);
        a->BtnSelectClick();
        Rectangle(a, {5, 5}, {30, 25});
        const QImage outlined = a->Picture;
        TImageForm* control = form->CreateImgChild(QString(), true);
        SetPicture(gradient, control);
        c.change(control);
        ASSERT_NE(control->Picture, gradient);
        c.change(a);
        EXPECT_NE(a->Picture, control->Picture) << "the outline is still shown";
        EXPECT_EQ(a->Contour.Count, 4);
        a->UnselectClick();
        EXPECT_EQ(a->Picture, control->Picture);
        control->parentWidget()->close();
    }
}

TEST_F(SelectionCleanCopyTest, APictureReplacedFromOutsideIsKept)
{
    // A new picture put into the window without a word to the tools (as a load does):
    // the next restore keeps it, and the mean colour reads it.
    Rectangle(a, {5, 5}, {30, 25});
    SetPicture(gradient, a);
    a->UnselectClick();
    EXPECT_EQ(a->Picture, gradient);
    Rectangle(a, {0, 0}, {1, 1});
    a->BtnMesureSpectrCalcClick();
    EXPECT_TRUE(form->MesureStat->Memo->toPlainText().endsWith(QStringLiteral("Средняя плотность по каналу R = 0,000\n"
                                                                              "Средняя плотность по каналу G = 0,000\n"
                                                                              "Средняя плотность по каналу B = 100,000")));
    // Pixels written straight into the picture while an outline is shown are kept too.
    Rectangle(a, {5, 5}, {30, 25});
    a->Picture.setPixel(0, 0, ColorToPixel(clRed));
    a->UnselectClick();
    EXPECT_EQ(Color(0, 0, a), clRed);
}

TEST_F(SelectionCleanCopyTest, ReopeningTheBarErasesOutlinesLeftFromBefore)
{
    Rectangle(a, {5, 5}, {30, 25});
    a->BtnFiltrClick(); // another mode: the outline stays on the picture
    EXPECT_TRUE(a->BarSelect->isHidden());
    EXPECT_NE(a->Picture, discs);
    a->BtnSelectClick();
    EXPECT_EQ(a->Picture, discs);
    EXPECT_EQ(AppPictures->Store(), discs) << "the store takes the picture without the outline";
}

} // namespace
} // namespace druvik
