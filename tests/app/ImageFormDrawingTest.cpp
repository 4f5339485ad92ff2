// The picture window's drawing editor: its bars, the figures with the chosen pen and
// brush, the rubber figure, the mouse mapping and the picture's edges.
#include "ImageFormFixture.h"

#include <QColorDialog>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace druvik {
namespace {

// Tests for the drawing editor. They call the mouse handlers that the editor installs on the image
// control, then read the picture back pixel by pixel. SetUp puts in a 40 x 30 white picture and
// opens the editor, so any drawn pixel shows as non-white. Drag, PixelsOf and ExpectOnly build on
// the fixture's Color. Pen, brush and figure settings made through the bars stay in force across
// SetPicture calls within a test, so later steps inherit them.
class ImageFormDrawingTest : public test::ImageFormFixture {
protected:
    void SetUp() override
    {
        ImageFormFixture::SetUp();
        SetPicture(Filled(40, 30, clWhite));
        // Clicking the button opens the editor, which sets the OnMouseDown, OnMouseMove and
        // OnMouseUp handlers that these tests call directly; BarsAsAtCreation checks that all
        // three are set.
        image->BtnGraph->click();
    }

    // A drag in picture coordinates at zoom 1, through the handlers the editor set.
    void Drag(QPoint from, std::initializer_list<QPoint> moves, QPoint to)
    {
        image->Image->OnMouseDown(Qt::LeftButton, Qt::NoModifier, from.x(), from.y());
        for (QPoint p : moves)
            image->Image->OnMouseMove(Qt::NoButton, Qt::NoModifier, p.x(), p.y());
        // The end point is sent once as a move and then as the release position. Callers therefore
        // list only the intermediate points in moves.
        image->Image->OnMouseMove(Qt::NoButton, Qt::NoModifier, to.x(), to.y());
        image->Image->OnMouseUp(Qt::LeftButton, Qt::NoModifier, to.x(), to.y());
    }

    // The pixels of colour c, as "x,y" lists row by row, inside a rectangle.
    std::vector<QPoint> PixelsOf(TColor c) const
    {
        // The scan runs row by row, so the points come out ordered by y, then x. Tests compare
        // whole vectors, such as {3,5},{10,5},{20,5}, so this order matters.
        std::vector<QPoint> found;
        for (int y = 0; y < image->Picture.height(); ++y)
            for (int x = 0; x < image->Picture.width(); ++x)
                if (Color(x, y) == c)
                    found.emplace_back(x, y);
        return found;
    }

    // Whether exactly the pixels inside r (and on it) are c and all the others white.
    void ExpectOnly(const QRect& r, TColor c) const
    {
        for (int y = 0; y < image->Picture.height(); ++y)
            for (int x = 0; x < image->Picture.width(); ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                // This asserts rather than expects, so a wrong figure stops at its first bad pixel
                // instead of reporting up to 1200 failures.
                ASSERT_EQ(Color(x, y), r.contains(x, y) ? c : clWhite);
            }
    }

    // Confirms the next colour dialog with c.
    void ConfirmColor(TColor c)
    {
        // The fixture's dialog scope answers executed dialogs from this queue. This entry sets the
        // chosen colour and accepts, so it must be queued before the button's OnClick.
        scope.dialogs.execs.push_back([c](QDialog* d) {
            // GetRValue, GetGValue and GetBValue split the TColor into the channels that QColor
            // takes.
            static_cast<QColorDialog*>(d)->setCurrentColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
            return int(QDialog::Accepted);
        });
    }
};

TEST_F(ImageFormDrawingTest, BarsAsAtCreation)
{
    struct Case {
        QWidget* control;
        QPoint at;
        const char* hint;
    } cases[] = {
        {image->SolidBrush, {2, 2}, "Сплошное заполнение"},
        {image->ClearBrush, {27, 2}, "Невидимое заполнение"},
        {image->HorizontalBrush, {52, 2}, "Горизонтальное заполнение"},
        {image->VerticalBrush, {77, 2}, "Вертикальное заполнение"},
        {image->FDiagonalBrush, {102, 2}, "Диагональное заполнение"},
        {image->BDiagonalBrush, {127, 2}, "Диагональное заполнение"},
        {image->CrossBrush, {152, 2}, "Заполнение в клеточку"},
        {image->DiagCrossBrush, {177, 2}, "Заполнение в косую решоточку"},
        {image->BtnBrushColor, {202, 2}, "Цвет заполнения"},
        {image->PointButton, {241, 2}, "Точка"},
        {image->LineButton, {266, 2}, "Линия"},
        {image->RectangleButton, {291, 2}, "Квадрат"},
        {image->EllipseButton, {316, 2}, "Круг"},
        {image->RoundRectButton, {341, 2}, "Элипс"},
        {image->SolidPen, {2, 2}, "Сплошная линия"},
        {image->DashPen, {27, 2}, "Пунктирная линия"},
        {image->DotPen, {52, 2}, "Пунктирная линия"},
        {image->DashDotPen, {77, 2}, "Штрихпунктирная линия"},
        {image->DashDotDotPen, {102, 2}, "Штрихпунктирная линия"},
        {image->ClearPen, {127, 2}, "Невидимая линия"},
        {image->BtnPenColor, {152, 2}, "Цвет карандаша"},
        {image->PenWidth, {185, 6}, "Размер карандаша"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        // Positions are relative to each control's own bar. The brush bar and the pen bar each
        // place their buttons at steps of 25 from x 2, so {2, 2} appears twice.
        EXPECT_EQ(c.control->pos(), c.at);
        EXPECT_EQ(c.control->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_TRUE(c.control->isVisible());
    }
    EXPECT_EQ(image->PenWidth->size(), QSize(121, 17));
    EXPECT_EQ(image->PenWidth->minimum(), 1);
    EXPECT_EQ(image->PenWidth->maximum(), 100);
    EXPECT_EQ(image->PenWidth->value(), 1);
    EXPECT_EQ(image->PenWidth->pageStep(), 10);
    EXPECT_EQ(image->PenSize->text(), QStringLiteral("1"));
    EXPECT_EQ(image->BtnBrushColor->Color(), clBlack);
    EXPECT_EQ(image->BtnPenColor->Color(), clBlack);

    // One button of each group is down, and a click moves it.
    EXPECT_TRUE(image->SolidBrush->isChecked());
    EXPECT_TRUE(image->PointButton->isChecked());
    EXPECT_TRUE(image->SolidPen->isChecked());
    image->LineButton->click();
    EXPECT_TRUE(image->LineButton->isChecked());
    EXPECT_FALSE(image->PointButton->isChecked());
    // The figure group and the brush group are separate, so a figure click leaves SolidBrush
    // checked.
    EXPECT_TRUE(image->SolidBrush->isChecked()); // the groups are apart
    // LineButton sets Figure to 1. StartingTheEditorAgainRestoresItsSettings shows that
    // EllipseButton sets it to 3.
    EXPECT_EQ(image->Figure, 1);
    EXPECT_TRUE(image->Image->OnMouseDown && image->Image->OnMouseMove && image->Image->OnMouseUp);
}

TEST_F(ImageFormDrawingTest, RectangleWithTheControlsAsAtCreationIsSolidBlack)
{
    image->RectangleButton->click();
    Drag({5, 4}, {{9, 7}, {12, 9}}, {15, 12});
    // The corners' right and bottom edges are excluded.
    ExpectOnly(QRect(QPoint(5, 4), QPoint(14, 11)), clBlack);
    EXPECT_FALSE(image->Drawing);
}

TEST_F(ImageFormDrawingTest, ClearBrushOutlinesAndClearPenFills)
{
    image->RectangleButton->click();
    image->ClearBrush->click();
    // A drag made in reverse is normalised to the same box as a forward drag from (5,4) to
    // (15,12).
    Drag({15, 12}, {}, {5, 4}); // dragged up and left: the same rectangle
    const QRect box(QPoint(5, 4), QPoint(14, 11));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // A pixel is on the edge if it lies in the box but not in the box shrunk by one on
            // each side (x 6..13, y 5..10). This describes a one-pixel outline.
            const bool edge = box.contains(x, y) && !box.adjusted(1, 1, -1, -1).contains(x, y);
            ASSERT_EQ(Color(x, y), edge ? clBlack : clWhite) << x << "," << y;
        }

    SetPicture(Filled(40, 30, clWhite));
    // The colour is queued before OnClick so the dialog that the click opens takes red.
    ConfirmColor(clRed);
    image->BtnBrushColor->OnClick();
    image->SolidBrush->click();
    image->ClearPen->click();
    Drag({5, 4}, {}, {15, 12});
    EXPECT_TRUE(PixelsOf(clBlack).empty());
    const auto red = PixelsOf(clRed);
    ASSERT_FALSE(red.empty());
    for (QPoint p : red)
        EXPECT_TRUE(box.contains(p)) << p.x() << "," << p.y();
    // The box holds 10 * 8 = 80 pixels. With a clear pen, the fill covers exactly the area the
    // outline and its inside took before.
    EXPECT_EQ(red.size(), size_t(box.width() * box.height())); // the same pixels as the outlined one
}

TEST_F(ImageFormDrawingTest, EllipseAndRoundedRectangleKeepTheirCornersFree)
{
    // With the brush cleared, only outlines are drawn, so the centre must stay white.
    image->ClearBrush->click();
    struct Case {
        QToolButton* tool;
        QPoint from, to;
        int freeCorner; // how far along the diagonal the corner stays white
    } cases[] = {
        {image->EllipseButton, {4, 4}, {36, 26}, 4},
        {image->RoundRectButton, {36, 26}, {4, 4}, 2}, // corner ellipse 16 x 11, both sizes negative here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool->toolTip().toStdString());
        SetPicture(Filled(40, 30, clWhite));
        c.tool->click();
        Drag(c.from, {}, c.to);
        // The middles of the four sides are on the outline, the corners are not.
        EXPECT_EQ(Color(20, 4), clBlack);
        EXPECT_EQ(Color(20, 25), clBlack);
        EXPECT_EQ(Color(4, 15), clBlack);
        EXPECT_EQ(Color(35, 15), clBlack);
        for (int d = 0; d < c.freeCorner; ++d) {
            // This walks inward along the diagonal from the top-left corner (4,4) and from the
            // bottom-right corner (35,25).
            EXPECT_EQ(Color(4 + d, 4 + d), clWhite) << d;
            EXPECT_EQ(Color(35 - d, 25 - d), clWhite) << d;
        }
        EXPECT_EQ(Color(20, 15), clWhite); // no fill
    }
    // A rounded rectangle's straight sides reach closer to the corners than an ellipse's.
    EXPECT_EQ(Color(9, 4), clBlack);
}

TEST_F(ImageFormDrawingTest, HatchedBrushesFillInTheirPattern)
{
    image->RectangleButton->click();
    image->ClearPen->click();
    image->HorizontalBrush->click();
    // The clear pen removes the outline, so only the hatch pattern of the brush is drawn.
    Drag({0, 0}, {}, {40, 30});
    // Whole rows black between white rows.
    int blackRows = 0;
    for (int y = 0; y < 29; ++y) {
        const TColor first = Color(0, y);
        for (int x = 0; x < 39; ++x)
            ASSERT_EQ(Color(x, y), first) << x << "," << y;
        // A bool adds 0 or 1, so this counts the rows that are black across their whole width.
        blackRows += first == clBlack;
    }
    // More than one black row but fewer than half of them means a repeating pattern, neither a
    // single line nor a full fill.
    EXPECT_GT(blackRows, 1);
    EXPECT_LT(blackRows, 15);

    SetPicture(Filled(40, 30, clWhite));
    image->VerticalBrush->click();
    Drag({0, 0}, {}, {40, 30});
    int blackColumns = 0;
    for (int x = 0; x < 39; ++x) {
        for (int y = 0; y < 29; ++y)
            ASSERT_EQ(Color(x, y), Color(x, 0)) << x << "," << y;
        blackColumns += Color(x, 0) == clBlack;
    }
    EXPECT_GT(blackColumns, 1);
    EXPECT_LT(blackColumns, 15);
}

TEST_F(ImageFormDrawingTest, ClickSetsOneDotAndNoLine)
{
    image->Image->OnMouseDown(Qt::LeftButton, Qt::NoModifier, 7, 9);
    image->Image->OnMouseMove(Qt::NoButton, Qt::NoModifier, 7, 9);
    image->Image->OnMouseUp(Qt::LeftButton, Qt::NoModifier, 7, 9);
    // A press, a move to the same point and a release leave exactly one dot.
    EXPECT_EQ(PixelsOf(clBlack), std::vector<QPoint>{QPoint(7, 9)});

    // Dots follow the moves without being joined; any button draws.
    SetPicture(Filled(40, 30, clWhite));
    // The press at (1,1) leaves no dot, because the expected list holds only the points of the
    // moves.
    image->Image->OnMouseDown(Qt::RightButton, Qt::NoModifier, 1, 1);
    for (int x : {3, 10, 20})
        image->Image->OnMouseMove(Qt::NoButton, Qt::NoModifier, x, 5);
    image->Image->OnMouseUp(Qt::RightButton, Qt::NoModifier, 20, 5);
    EXPECT_EQ(PixelsOf(clBlack), (std::vector<QPoint>{{3, 5}, {10, 5}, {20, 5}}));
    // Moves without a button draw nothing.
    image->Image->OnMouseMove(Qt::NoButton, Qt::NoModifier, 30, 20);
    EXPECT_EQ(Color(30, 20), clWhite);

    SetPicture(Filled(40, 30, clWhite));
    image->LineButton->click();
    // A line of zero length draws nothing, because its end point is left out.
    Drag({7, 9}, {}, {7, 9});
    EXPECT_TRUE(PixelsOf(clBlack).empty());
}

TEST_F(ImageFormDrawingTest, LineLeavesOutItsEndPoint)
{
    image->LineButton->click();
    Drag({2, 3}, {}, {12, 3});
    std::vector<QPoint> expected;
    // The expected points are x 2..11, which is ten pixels; x 12 is excluded.
    for (int x = 2; x < 12; ++x)
        expected.emplace_back(x, 3);
    EXPECT_EQ(PixelsOf(clBlack), expected);
}

TEST_F(ImageFormDrawingTest, RubberFigureLeavesThePictureUntilRelease)
{
    // Pattern gives each pixel its own colour, so any change to any pixel shows up.
    const QImage before = Pattern(40, 30);
    SetPicture(before);
    image->EllipseButton->click();
    image->Image->OnMouseDown(Qt::LeftButton, Qt::NoModifier, 3, 3);
    for (QPoint p : {QPoint(10, 10), QPoint(20, 15), QPoint(30, 25)}) {
        image->Image->OnMouseMove(Qt::NoButton, Qt::NoModifier, p.x(), p.y());
        EXPECT_EQ(image->Picture, before);
    }
    // The rubber figure shows on the control only.
    const QImage shown = image->Image->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown, before);
    EXPECT_EQ(image->EndPoint, QPoint(30, 25));
    image->Image->OnMouseUp(Qt::LeftButton, Qt::NoModifier, 30, 25);
    EXPECT_NE(image->Picture, before);
    // (16,14) lies inside the ellipse from (3,3) to (30,25), and the default solid brush fills it.
    EXPECT_EQ(Color(16, 14), clBlack); // the ellipse's middle, filled
    // (1,1) lies outside the ellipse, so it keeps its pattern colour.
    EXPECT_EQ(PixelToColor(image->Picture.pixel(1, 1)), PixelToColor(before.pixel(1, 1)));
    // Nothing is left over the picture after the release.
    EXPECT_EQ(image->Image->grab().toImage().convertToFormat(QImage::Format_RGB32), image->Picture);
    // The picture must keep the format that the comparisons in these tests rely on.
    EXPECT_EQ(image->Picture.format(), QImage::Format_RGB32);
}

TEST_F(ImageFormDrawingTest, PenWidthAndColour)
{
    image->PenWidth->setValue(7);
    // Changing the slider value updates the PenSize label.
    EXPECT_EQ(image->PenSize->text(), QStringLiteral("7"));
    ConfirmColor(clBlue);
    image->BtnPenColor->OnClick();
    EXPECT_EQ(image->BtnPenColor->Color(), clBlue);
    image->LineButton->click();
    Drag({5, 15}, {}, {30, 15});
    int thick = 0;
    for (int y = 0; y < 30; ++y)
        thick += Color(17, y) == clBlue;
    // A 7-pixel line centred on y 15 covers rows 12..18 at column 17. The next two checks test
    // both ends of that range.
    EXPECT_EQ(thick, 7);
    EXPECT_EQ(Color(17, 12), clBlue);
    EXPECT_EQ(Color(17, 18), clBlue);

    // A cancelled dialog changes neither the panel nor the pen.
    image->BtnPenColor->OnClick();
    EXPECT_EQ(image->BtnPenColor->Color(), clBlue);
    EXPECT_EQ(image->CanvasPen.color(), QColor(Qt::blue));
}

TEST_F(ImageFormDrawingTest, StartingTheEditorAgainRestoresItsSettings)
{
    image->DashPen->click();
    image->CrossBrush->click();
    image->EllipseButton->click();
    image->PenWidth->setValue(3);
    ConfirmColor(clGreen);
    image->BtnBrushColor->OnClick();
    // Another tool sets its own pen, brush and figure on the same canvas.
    image->CanvasPen = QPen(Qt::red, 9, Qt::DotLine);
    image->CanvasBrush = QBrush(Qt::white, Qt::NoBrush);
    image->Figure = 7;
    image->BtnGraph->click();
    EXPECT_EQ(image->Figure, 3);
    EXPECT_EQ(image->CanvasPen.style(), Qt::DashLine);
    EXPECT_EQ(image->CanvasPen.width(), 3);
    // The pen stays black, because only the brush colour was set to green.
    EXPECT_EQ(image->CanvasPen.color(), QColor(Qt::black));
    EXPECT_EQ(image->CanvasBrush.style(), Qt::CrossPattern);
    // clGreen, as a QColor, is (0, 128, 0).
    EXPECT_EQ(image->CanvasBrush.color(), QColor(0, 128, 0));
    EXPECT_EQ(image->BtnBrushColor->Color(), clGreen);
}

TEST_F(ImageFormDrawingTest, ZoomedPictureTakesPictureCoordinates)
{
    image->ZoomIn();
    image->ZoomIn();
    // Two zoom steps give a scale of 4.
    ASSERT_DOUBLE_EQ(image->Scale, 4.0);
    image->LineButton->click();
    // QTest sends real events, so the control divides by the scale: (8,40) becomes (2,10) and
    // (60,40) becomes (15,10).
    QTest::mousePress(image->Image, Qt::LeftButton, Qt::NoModifier, QPoint(8, 40));
    QTest::mouseMove(image->Image, QPoint(60, 40));
    QTest::mouseRelease(image->Image, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    std::vector<QPoint> expected;
    // The line runs x 2..14; x 15 is the excluded end point.
    for (int x = 2; x < 15; ++x)
        expected.emplace_back(x, 10);
    EXPECT_EQ(PixelsOf(clBlack), expected);
    // StartPoint is stored in picture coordinates, not control coordinates.
    EXPECT_EQ(image->StartPoint, QPoint(2, 10));
}

TEST_F(ImageFormDrawingTest, PositionsOutsideThePictureAreClipped)
{
    image->RectangleButton->click();
    image->ClearBrush->click();
    // The intermediate move to x 100000 checks that far-off positions reach the figure without
    // error. Only the last point, (35,25), sets the box.
    Drag({-50, -50}, {{100000, -3}}, {35, 25});
    // Only the parts of the outline inside the picture: its right and bottom edges.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The box ends at x 34 and y 24. Its top and left sides, at -50, fall outside the
            // picture.
            const bool edge = (x == 34 && y <= 24) || (y == 24 && x <= 34);
            ASSERT_EQ(Color(x, y), edge ? clBlack : clWhite) << x << "," << y;
        }
    image->PointButton->click();
    // Each of these moves lies just outside the picture: x -1, x 40 (past column 39) and y 30
    // (past row 29). None of them paints a pixel.
    Drag({-5, -5}, {{-1, 3}, {40, 3}, {3, 30}}, {100, 100});
    EXPECT_EQ(Color(0, 3), clWhite);
    EXPECT_EQ(Color(39, 3), clWhite);
    EXPECT_EQ(Color(3, 29), clWhite);
    EXPECT_EQ(image->Picture.size(), QSize(40, 30));
}

TEST_F(ImageFormDrawingTest, DrawingLeavesUndoAlone)
{
    // The test records the menu state as it is now, and drawing must leave it unchanged.
    const bool undo = form->ItemUndo->isEnabled();
    image->RectangleButton->click();
    Drag({1, 1}, {}, {9, 9});
    EXPECT_EQ(form->ItemUndo->isEnabled(), undo);
}

} // namespace
} // namespace druvik
