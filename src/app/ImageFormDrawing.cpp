// The picture window's drawing editor: the brush and pen bars, the figures and the
// mouse handlers that draw them into the picture.
#include "ImageForm.h"

#include "platform/Dialogs.h"
#include "platform/FormLook.h"
#include "platform/SpeedButton.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace druvik {

namespace {

constexpr int IconSize = 20;

QColor ToQColor(TColor c)
{
    // Only red, green and blue pass between the two colour types. A QColor's alpha is dropped by
    // FromQColor.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQColor(const QColor& c)
{
    return RGBColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

// The brush and pen buttons show the pattern or dash that Qt draws for the style they choose.
QIcon BrushIcon(Qt::BrushStyle style)
{
    // The pixmap starts transparent, so only the square shows. Drawn at 2 with a size of 15, its
    // outline stays inside the 20-pixel icon.
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QBrush(Qt::black, style));
    p.drawRect(2, 2, IconSize - 5, IconSize - 5);
    return QIcon(pixmap);
}

QIcon PenIcon(Qt::PenStyle style)
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The invisible pen still gets a visible button: a grey dotted box instead of a line.
    if (style == Qt::NoPen) {
        p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
        p.drawRect(2, 7, IconSize - 5, 5);
    } else {
        p.setPen(QPen(Qt::black, 2, style, Qt::FlatCap));
        p.drawLine(1, IconSize / 2, IconSize - 1, IconSize / 2);
    }
    return QIcon(pixmap);
}

QToolButton* BarButton(QWidget* bar, int x, const QString& hint, const QIcon& icon, QButtonGroup* group)
{
    // Buttons are 25 pixels wide, matching the 25-pixel steps of the x positions in
    // BuildDrawingBars. The group makes the checkable buttons of a bar exclusive.
    QToolButton* button = SpeedButton(bar, QRect(x, 2, 25, 25), hint, icon, QSize(IconSize, IconSize));
    button->setCheckable(true);
    group->addButton(button);
    return button;
}

// One figure on a painter in picture coordinates. The rectangles keep the platform's
// convention: the corners' right and bottom edges are excluded, as a line's end point is.
void PaintFigure(QPainter& p, uint8_t figure, QPoint P1, QPoint P2, const QPen& pen, const QBrush& brush)
{
    QPen q = pen;
    const bool thin = pen.width() <= 1;
    // A thin line with flat ends leaves out its end point; a wide one has round ends.
    q.setCapStyle(thin ? Qt::FlatCap : Qt::RoundCap);
    q.setJoinStyle(thin ? Qt::MiterJoin : Qt::RoundJoin);
    const int left = std::min(P1.x(), P2.x()), right = std::max(P1.x(), P2.x());
    const int top = std::min(P1.y(), P2.y()), bottom = std::max(P1.y(), P2.y());
    // The outline runs along columns left..right-1 and rows top..bottom-1; without a pen
    // the fill covers the same pixels.
    const QRectF box = pen.style() == Qt::NoPen ? QRectF(left, top, right - left, bottom - top)
                                                : QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
    switch (figure) {
    // A point with no pen draws nothing. Otherwise it is drawn at P2 with a solid line, because a
    // dash pattern means nothing for one point.
    case 0:
        if (pen.style() == Qt::NoPen)
            return;
        q.setStyle(Qt::SolidLine);
        q.setCapStyle(thin ? Qt::SquareCap : Qt::RoundCap);
        p.setPen(q);
        // A thin point uses the whole-pixel position. A wide one is shifted half a pixel so its
        // round cap is centred on the pixel.
        if (thin)
            p.drawPoint(P2);
        else
            p.drawPoint(QPointF(P2) + QPointF(0.5, 0.5));
        return;
    case 1:
        // A line of zero length draws nothing.
        if (P1 == P2)
            return;
        p.setPen(q);
        if (thin)
            p.drawLine(P1, P2);
        else
            p.drawLine(QPointF(P1) + QPointF(0.5, 0.5), QPointF(P2) + QPointF(0.5, 0.5));
        return;
    case 2:
    case 3:
    case 4:
        // A rectangle, ellipse or rounded rectangle with zero width or height draws nothing.
        if (right == left || bottom == top)
            return;
        p.setPen(q);
        p.setBrush(brush);
        if (figure == 2) {
            p.drawRect(box);
        } else if (figure == 3) {
            p.drawEllipse(box);
        } else {
            // The corner ellipse is (P1.X - P2.X) div 2 wide and (P1.Y - P2.Y) div 2 high;
            // a negative size stands for its magnitude.
            const int cw = std::abs((P1.x() - P2.x()) / 2), ch = std::abs((P1.y() - P2.y()) / 2);
            p.drawRoundedRect(box, cw / 2.0, ch / 2.0, Qt::AbsoluteSize);
        }
        return;
    // Figure numbers above 4 draw nothing.
    default: return;
    }
}

// These arrays read the form's button fields, so they hold the buttons only after BuildDrawingBars
// has created them.
std::array<QToolButton*, 8> BrushButtons(const TImageForm& f)
{
    return {f.SolidBrush,     f.ClearBrush,     f.HorizontalBrush, f.VerticalBrush,
            f.FDiagonalBrush, f.BDiagonalBrush, f.CrossBrush,      f.DiagCrossBrush};
}

std::array<QToolButton*, 6> PenButtons(const TImageForm& f)
{
    return {f.SolidPen, f.DashPen, f.DotPen, f.DashDotPen, f.DashDotDotPen, f.ClearPen};
}

std::array<QToolButton*, 5> FigureButtons(const TImageForm& f)
{
    return {f.PointButton, f.LineButton, f.RectangleButton, f.EllipseButton, f.RoundRectButton};
}

} // namespace

void TImageForm::BuildDrawingBars()
{
    // The groups are parented to the bars, so Qt deletes them together with the bars.
    auto* brushes = new QButtonGroup(BarBrush);
    auto* figures = new QButtonGroup(BarBrush);
    auto* pens = new QButtonGroup(BarPen);

    struct BrushEntry {
        // Button refers to the form's own field, so the loop below stores each created button into
        // it.
        QToolButton*& Button;
        int X;
        const char* Hint;
        Qt::BrushStyle Style;
    };
    const BrushEntry brushEntries[] = {
        {SolidBrush, 2, "Сплошное заполнение", Qt::SolidPattern},
        {ClearBrush, 27, "Невидимое заполнение", Qt::NoBrush},
        {HorizontalBrush, 52, "Горизонтальное заполнение", Qt::HorPattern},
        {VerticalBrush, 77, "Вертикальное заполнение", Qt::VerPattern},
        {FDiagonalBrush, 102, "Диагональное заполнение", Qt::FDiagPattern},
        {BDiagonalBrush, 127, "Диагональное заполнение", Qt::BDiagPattern},
        {CrossBrush, 152, "Заполнение в клеточку", Qt::CrossPattern},
        {DiagCrossBrush, 177, "Заполнение в косую решоточку", Qt::DiagCrossPattern},
    };
    for (const BrushEntry& e : brushEntries) {
        e.Button = BarButton(BarBrush, e.X, QString::fromUtf8(e.Hint), BrushIcon(e.Style), brushes);
        // The style is kept on the button itself, and BrushClick reads it back from there.
        e.Button->setProperty("brushStyle", int(e.Style));
        connect(e.Button, &QToolButton::clicked, this, [this, b = e.Button] { Guarded([this, b] { BrushClick(b); }); });
    }
    // SolidBrush starts checked. ModeGraph copies the checked buttons' settings onto the canvas
    // brush and pen.
    SolidBrush->setChecked(true);

    BtnBrushColor = new ColorPanel(QString(), clBlack, BarBrush);
    BtnBrushColor->setGeometry(202, 2, 25, 25);
    BtnBrushColor->setToolTip(QStringLiteral("Цвет заполнения"));
    BtnBrushColor->OnClick = [this] { BtnBrushColorClick(); };

    struct FigureEntry {
        QToolButton*& Button;
        int X;
        const char* Hint;
        const char* Icon;
    };
    const FigureEntry figureEntries[] = {
        {PointButton, 241, "Точка", "figure-point"},
        {LineButton, 266, "Линия", "figure-line"},
        {RectangleButton, 291, "Квадрат", "figure-rect"},
        {EllipseButton, 316, "Круг", "figure-ellipse"},
        {RoundRectButton, 341, "Элипс", "figure-round-rect"},
    };
    int number = 0;
    for (const FigureEntry& e : figureEntries) {
        e.Button = BarButton(BarBrush, e.X, QString::fromUtf8(e.Hint), ResourceIcon(QLatin1String(e.Icon)), figures);
        e.Button->setProperty("figure", number++);
        connect(e.Button, &QToolButton::clicked, this,
                [this, b = e.Button] { Guarded([this, b] { DrawingToolClick(b); }); });
    }
    PointButton->setChecked(true);

    struct PenEntry {
        QToolButton*& Button;
        int X;
        const char* Hint;
        Qt::PenStyle Style;
    };
    const PenEntry penEntries[] = {
        {SolidPen, 2, "Сплошная линия", Qt::SolidLine},
        {DashPen, 27, "Пунктирная линия", Qt::DashLine},
        {DotPen, 52, "Пунктирная линия", Qt::DotLine},
        {DashDotPen, 77, "Штрихпунктирная линия", Qt::DashDotLine},
        {DashDotDotPen, 102, "Штрихпунктирная линия", Qt::DashDotDotLine},
        {ClearPen, 127, "Невидимая линия", Qt::NoPen},
    };
    for (const PenEntry& e : penEntries) {
        e.Button = BarButton(BarPen, e.X, QString::fromUtf8(e.Hint), PenIcon(e.Style), pens);
        e.Button->setProperty("penStyle", int(e.Style));
        connect(e.Button, &QToolButton::clicked, this, [this, b = e.Button] { Guarded([this, b] { PenClick(b); }); });
    }
    SolidPen->setChecked(true);

    BtnPenColor = new ColorPanel(QString(), clBlack, BarPen);
    BtnPenColor->setGeometry(152, 2, 25, 25);
    BtnPenColor->setToolTip(QStringLiteral("Цвет карандаша"));
    BtnPenColor->OnClick = [this] { BtnPenColorClick(); };

    PenWidth = new QScrollBar(Qt::Horizontal, BarPen);
    PenWidth->setGeometry(185, 6, 121, 17);
    PenWidth->setToolTip(QStringLiteral("Размер карандаша"));
    // The range 1..100 keeps the canvas pen width set from this bar at 1 or more.
    PenWidth->setRange(1, 100);
    PenWidth->setValue(1);
    PenWidth->setPageStep(10);
    PenWidth->setFocusPolicy(Qt::NoFocus);
    connect(PenWidth, &QScrollBar::valueChanged, this, [this] { Guarded([this] { PenWidthChange(); }); });

    // The label text is set here because the value is set before valueChanged is connected, so
    // PenWidthChange does not run during the build.
    PenSize = new QLabel(QStringLiteral("1"), BarPen);
    PenSize->move(311, 8);
    PenSize->resize(30, 14);

    // Each colour has its own dialog for the form's life. RunColorDialog opens it on that colour's
    // last confirmed value.
    BrushColorDialog = new QColorDialog(this);
    PenColorDialog = new QColorDialog(this);
}

// ---------------------------------------------------------------------------
// The bars' controls

void TImageForm::BrushClick(QObject* Sender)
{
    // A sender that is not one of the brush buttons changes nothing.
    for (QToolButton* b : BrushButtons(*this))
        if (Sender == b)
            CanvasBrush.setStyle(Qt::BrushStyle(b->property("brushStyle").toInt()));
}

void TImageForm::PenClick(QObject* Sender)
{
    for (QToolButton* b : PenButtons(*this))
        if (Sender == b)
            CanvasPen.setStyle(Qt::PenStyle(b->property("penStyle").toInt()));
}

void TImageForm::DrawingToolClick(QObject* Sender)
{
    for (QToolButton* b : FigureButtons(*this))
        if (Sender == b)
            Figure = uint8_t(b->property("figure").toInt());
}

namespace {

// Runs a colour dialog from the colour last confirmed in it; true with the new colour
// when the user confirms.
bool RunColorDialog(QColorDialog* dialog, TColor& confirmed)
{
    dialog->setCurrentColor(ToQColor(confirmed));
    // On cancel the confirmed colour is left unchanged, so the next dialog opens on it again.
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return false;
    confirmed = FromQColor(dialog->currentColor());
    return true;
}

} // namespace

void TImageForm::BtnBrushColorClick()
{
    if (!RunColorDialog(BrushColorDialog, FBrushDialogColor))
        return;
    BtnBrushColor->SetColor(FBrushDialogColor);
    CanvasBrush.setColor(ToQColor(FBrushDialogColor));
}

void TImageForm::BtnPenColorClick()
{
    if (!RunColorDialog(PenColorDialog, FPenDialogColor))
        return;
    BtnPenColor->SetColor(FPenDialogColor);
    CanvasPen.setColor(ToQColor(FPenDialogColor));
}

void TImageForm::PenWidthChange()
{
    PenSize->setText(QString::number(PenWidth->value()));
    CanvasPen.setWidth(PenWidth->value());
}

// ---------------------------------------------------------------------------
// The editor

void TImageForm::ModeGraph()
{
    EnterMode({BarBrush, BarPen}, [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        GraphModeMouseDown(b, s, x, y);
    });
    // The move and release handlers are set after EnterMode, because EnterMode clears them. The
    // move handler ignores the button argument.
    Image->OnMouseMove = [this](Qt::MouseButton, Qt::KeyboardModifiers s, int x, int y) {
        Guarded([&] { GraphModeMouseMove(s, x, y); });
    };
    Image->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        Guarded([&] { GraphModeMouseUp(b, s, x, y); });
    };
    // A figure left half drawn by another tool is not finished here.
    Drawing = false;
    if (!FRubberFigures.empty()) {
        FRubberFigures.clear();
        Image->update();
    }

    // The settings of the controls, also over what another tool set on the canvas.
    for (QToolButton* b : FigureButtons(*this))
        if (b->isChecked())
            DrawingToolClick(b);
    for (QToolButton* b : BrushButtons(*this))
        if (b->isChecked())
            BrushClick(b);
    CanvasBrush.setColor(ToQColor(FBrushDialogColor));
    BtnBrushColor->SetColor(FBrushDialogColor);
    CanvasPen.setColor(ToQColor(FPenDialogColor));
    BtnPenColor->SetColor(FPenDialogColor);
    CanvasPen.setWidth(PenWidth->value());
    for (QToolButton* b : PenButtons(*this))
        if (b->isChecked())
            PenClick(b);
}

void TImageForm::DrawFigure(QPoint P1, QPoint P2, PenDrawMode PenMode)
{
    // Figure numbers above 4 are neither drawn nor kept as rubber figures.
    if (Figure > 4)
        return;
    if (PenMode == pmNotXor) {
        // A rubber figure drawn again is erased, as not-xor drawing twice restores the pixels.
        const auto same = std::find_if(FRubberFigures.begin(), FRubberFigures.end(), [&](const RubberFigure& f) {
            return f.Figure == Figure && f.P1 == P1 && f.P2 == P2 && f.Pen == CanvasPen && f.Brush == CanvasBrush;
        });
        if (same != FRubberFigures.end())
            FRubberFigures.erase(same);
        else
            FRubberFigures.push_back({Figure, P1, P2, CanvasPen, CanvasBrush});
        // Rubber figures never enter Picture. Only the widget is repainted, and PaintRubberFigures
        // draws them over the displayed picture.
        Image->update();
        return;
    }
    if (Picture.isNull())
        return;
    // The painter clips to the picture, so figures reaching past its edges are safe.
    ChangePicture([&] {
        // The painter is ended before PictureChanged, so all drawing is finished on Picture before
        // it is used.
        QPainter painter(&Picture);
        PaintFigure(painter, Figure, P1, P2, CanvasPen, CanvasBrush);
        painter.end();
        PictureChanged();
    });
}

void TImageForm::PaintRubberFigures(QPainter& painter)
{
    if (FRubberFigures.empty() || Picture.isNull())
        return;
    painter.save();
    // The scale maps picture coordinates onto the widget. Example: a 400-pixel-wide widget showing
    // a 200-pixel picture gives a factor of 2.
    painter.scale(double(Image->width()) / Picture.width(), double(Image->height()) / Picture.height());
    // Not-xor drawing keeps rubber figures visible on any background and lets a second drawing
    // erase them.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    for (const RubberFigure& f : FRubberFigures)
        PaintFigure(painter, f.Figure, f.P1, f.P2, f.Pen, f.Brush);
    painter.restore();
}

void TImageForm::GraphModeMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    Drawing = true;
    StartPoint = QPoint(X, Y);
    EndPoint = QPoint(X, Y);
}

void TImageForm::GraphModeMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (!Drawing)
        return;
    // A point is drawn straight into Picture at each move, so dragging paints a trail of points
    // rather than a rubber figure.
    if (Figure == 0) {
        EndPoint = QPoint(X, Y);
        DrawFigure(StartPoint, EndPoint, pmCopy);
        return;
    }
    // The old rubber figure is drawn again, which removes it from FRubberFigures, and then the new
    // one is added.
    DrawFigure(StartPoint, EndPoint, pmNotXor);
    EndPoint = QPoint(X, Y);
    DrawFigure(StartPoint, EndPoint, pmNotXor);
}

void TImageForm::GraphModeMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (!Drawing)
        return;
    // The final figure goes into Picture with the release point as its second corner.
    DrawFigure(StartPoint, QPoint(X, Y), pmCopy);
    // The final figure replaces the rubber one, wherever the button was released.
    FRubberFigures.clear();
    Image->update();
    Drawing = false;
}

} // namespace druvik
