// The picture window's selection and manual measurement tools: the rubber line and
// the selection outlines drawn into the picture, the measures of the selection, the
// series of accepted values shown in the target statistics window and the duplicate
// of a selection.
#include "ImageForm.h"

#include "MainForm.h"

#include "core/LinePixels.h"
#include "core/NumberText.h"
#include "image/Pictures.h"
#include "platform/Dialogs.h"
#include "platform/FormLook.h"
#include "platform/SpeedButton.h"
#include "statistics/StatForm.h"

#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace druvik {

namespace {

constexpr uint32_t InvertMask = 0x00FFFFFFu; // each colour byte becomes 255 minus itself

QString Fixed(long double value, int precision)
{
    return QString::fromStdString(FormatFixed(value, precision, 3));
}

// The window that frames a child: its sub-window inside the main window, or itself.
QWidget* Frame(QWidget* child)
{
    return child->parentWidget() != nullptr ? child->parentWidget() : child;
}

// A click on the free area of the bar selects the line tool.
class BarClick : public QObject {
public:
    BarClick(QWidget* bar, std::function<void()> onClick) : QObject(bar), FOnClick(std::move(onClick))
    {
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched == parent())
            Guarded(FOnClick);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOnClick;
};


} // namespace

// ---------------------------------------------------------------------------
// The bar

void TImageForm::BuildSelectBar()
{
    auto command = [this](QToolButton* button, void (TImageForm::*handler)()) {
        connect(button, &QToolButton::clicked, this, [this, handler, name = button->toolTip()] {
            Guarded([this, handler] { (this->*handler)(); }, name);
        });
    };
    struct Entry {
        QToolButton*& Button;
        const char* Icon;
        const char* Hint;
        void (TImageForm::*Handler)();
        bool Tool;
    };
    const Entry entries[] = {
        {BtnSelect0, "select-line", "Линейные измерения", &TImageForm::ModeSelect0, true},
        {BtnSelect1, "select-rect", "Выделение прямоугольником", &TImageForm::ModeSelect1, true},
        {BtnSelect2, "select-ellipse", "Выделение эллипсом", &TImageForm::BtnSelect2Click, true},
        {BtnSelect3, "select-segments", "Выделение отрезками", &TImageForm::ModeSelect3, true},
        {BtnSelect4, "select-free", "Непрерывное выделение", &TImageForm::ModeSelect4, true},
        {BtnUnselect, "unselect", "Отменить выделение", &TImageForm::UnselectClick, false},
        {BtnSelectCopy, "select-copy", "Дублировать выделение", &TImageForm::SelectCopyClick, false},
        {BtnSelectNew, "select-new", "Новая серия измерений", &TImageForm::SelectNewClick, false},
        {BtnMesurePerimetrCalc, "perimeter", "Вычисление периметра", &TImageForm::MesurePerimetrCalcClick,
         false},
        {BtnMesureAreaCalc, "area", "Вычисление площади", &TImageForm::MesureAreaCalcClick, false},
        {BtnMesureSpectrCalc, "spectr", "Вычисление спектральной плотности",
         &TImageForm::BtnMesureSpectrCalcClick, false},
    };
    int x = 2;
    for (const Entry& e : entries) {
        e.Button = SpeedButton(BarSelect, QRect(x, 2, 25, 25), QString::fromUtf8(e.Hint),
                               ResourceIcon(QLatin1String(e.Icon)), QSize(20, 20));
        if (e.Tool) {
            // One group: exactly one tool is shown pressed.
            e.Button->setCheckable(true);
            e.Button->setAutoExclusive(true);
        }
        command(e.Button, e.Handler);
        x += 25;
        if (e.Button == BtnSelect4 || e.Button == BtnSelectNew)
            x += 6;
    }
    BtnSelect0->setChecked(true);

    x += 8;
    Label5 = new QLabel(QStringLiteral("Размер = "), BarSelect);
    Label5->move(x, 8);
    Label5->adjustSize();
    x += Label5->width() + 2;
    EditMesure = new QLineEdit(QStringLiteral("0,0"), BarSelect);
    EditMesure->setGeometry(x, 3, 90, 22);
    x += 92;
    BtnMesureAccept = SpeedButton(BarSelect, QRect(x, 2, 75, 25), QStringLiteral("Принять"), QIcon(), QSize(20, 20));
    BtnMesureAccept->setText(QStringLiteral("Принять"));
    command(BtnMesureAccept, &TImageForm::MesureAcceptClick);

    new BarClick(BarSelect, [this] {
        ModeSelect0();
        BtnSelect0->setChecked(true);
    });
}

// ---------------------------------------------------------------------------
// Opening the bar, the layout and a new series

TStatForm* TImageForm::MeasureLayout(bool NewSeries)
{
    const int formWidth = Main->frameGeometry().width();
    const int formHeight = Main->frameGeometry().height();
    QWidget* own = Frame(this);
    own->setGeometry(0, 0, formWidth - 400, formHeight - 100);
    if (NewSeries || !Main->MesureStat) {
        Main->MesureData.Count = 0;
        Main->MesureStat = Main->CreateSttChild(QString(), true);
    }
    TStatForm* target = Main->MesureStat;
    Frame(target)->setGeometry(formWidth - 400, 0, formWidth - own->width() - 12, formHeight - 100);
    return target;
}

void TImageForm::FocusWindow()
{
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        Main->MdiArea->setActiveSubWindow(window);
    setFocus();
}

void TImageForm::BtnSelectClick()
{
    MeasureLayout(false);
    ModeSelect();
    FocusWindow();
}

void TImageForm::ModeSelect()
{
    UnMode();
    BarSelect->show();
    // Outlines left from an earlier opening are erased first, so that they do not become
    // part of the picture.
    RestoreSelectClean();
    // The picture goes into the shared store, which serves Undo; the window keeps its own
    // clean copy to erase every selection drawing from.
    AppPictures->StorePicture(Picture);
    FSelectClean = Picture;
    FSelectHasClean = true;
    FSelectionShown = false;
    FSelectKey = Picture.cacheKey();
    // The pen (black, solid, width 1) and brush (white, solid) of the selection
    // figures are those InvertFigure draws with.
    ModeSelect0();
    BtnSelect0->setChecked(true);
}

void TImageForm::SelectNewClick()
{
    MeasureLayout(true);
    FocusWindow();
}

// ---------------------------------------------------------------------------
// Tools

void TImageForm::BindSelectTool(uint8_t FigureKind,
                                void (TImageForm::*Down)(Qt::MouseButton, Qt::KeyboardModifiers, int, int),
                                void (TImageForm::*Move)(Qt::MouseButton, Qt::KeyboardModifiers, int, int),
                                void (TImageForm::*Up)(Qt::MouseButton, Qt::KeyboardModifiers, int, int))
{
    UnselectClick();
    Contour.Count = 0;
    Figure = FigureKind;
    auto bind = [this](void (TImageForm::*handler)(Qt::MouseButton, Qt::KeyboardModifiers, int, int)) {
        PictureControl::MouseHandler h;
        if (handler != nullptr)
            h = [this, handler](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
                Guarded([&] { (this->*handler)(b, s, x, y); });
            };
        return h;
    };
    Image->OnMouseDown = bind(Down);
    Image->OnMouseMove = bind(Move);
    Image->OnMouseUp = bind(Up);
}

void TImageForm::ModeSelect0()
{
    BindSelectTool(1, &TImageForm::Select0MouseDown, &TImageForm::Select0MouseMove, &TImageForm::Select0MouseUp);
}

void TImageForm::ModeSelect1()
{
    BindSelectTool(2, &TImageForm::Select1MouseDown, &TImageForm::Select1MouseMove, &TImageForm::Select1MouseUp);
}

void TImageForm::BtnSelect2Click()
{
    BindSelectTool(3, &TImageForm::Select1MouseDown, &TImageForm::Select1MouseMove, &TImageForm::Select1MouseUp);
}

void TImageForm::ModeSelect3()
{
    BindSelectTool(1, &TImageForm::Select3MouseDown, nullptr, nullptr);
}

void TImageForm::ModeSelect4()
{
    BindSelectTool(1, &TImageForm::Select4MouseDown, &TImageForm::Select4MouseMove, &TImageForm::Select4MouseUp);
}

void TImageForm::InvertFigure(QPoint P1, QPoint P2)
{
    if (Picture.isNull() || Figure < 1 || Figure > 3)
        return;
    SyncSelectClean();
    const int w = Picture.width(), h = Picture.height();
    // The figure's pixels are marked first, so that a pixel the outline passes twice is inverted once.
    const int left = std::max(std::min(P1.x(), P2.x()), 0), top = std::max(std::min(P1.y(), P2.y()), 0);
    const int right = std::min(std::max(P1.x(), P2.x()), w - 1), bottom = std::min(std::max(P1.y(), P2.y()), h - 1);
    if (left > right || top > bottom)
        return;
    QImage mask(right - left + 1, bottom - top + 1, QImage::Format_Grayscale8);
    mask.fill(0);
    auto mark = [&](int x, int y) {
        if (x >= left && x <= right && y >= top && y <= bottom)
            mask.scanLine(y - top)[x - left] = 1;
    };
    if (Figure == 1) {
        // A line from P1 to P2, its end pixel excluded.
        ForEachLinePixel(P1.x(), P1.y(), P2.x(), P2.y(), mark);
    } else {
        // The box of the corners, its right column and bottom row excluded.
        const int l = std::min(P1.x(), P2.x()), t = std::min(P1.y(), P2.y());
        const int r = std::max(P1.x(), P2.x()) - 1, b = std::max(P1.y(), P2.y()) - 1;
        if (r < l || b < t)
            return;
        if (Figure == 2) {
            for (int x = l; x <= r; ++x) {
                mark(x, t);
                mark(x, b);
            }
            for (int y = t; y <= b; ++y) {
                mark(l, y);
                mark(r, y);
            }
        } else {
            QPainter painter(&mask);
            painter.translate(-left, -top);
            painter.setPen(QPen(QColor(1, 1, 1), 0));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRect(l, t, r - l, b - t));
        }
    }
    for (int y = top; y <= bottom; ++y) {
        const uchar* m = mask.constScanLine(y - top);
        auto* line = reinterpret_cast<uint32_t*>(Picture.scanLine(y));
        for (int x = left; x <= right; ++x)
            if (m[x - left] != 0)
                line[x] ^= InvertMask;
    }
    SelectionDrawn();
}

// The line tool

void TImageForm::Select0MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    Drawing = true;
    StartPoint = EndPoint = QPoint(X, Y);
}

void TImageForm::Select0MouseMove(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (!Drawing)
        return;
    InvertFigure(StartPoint, EndPoint);
    EndPoint = QPoint(X, Y);
    InvertFigure(StartPoint, EndPoint);
}

void TImageForm::Select0MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (!Drawing)
        return;
    Drawing = false;
    InvertFigure(StartPoint, EndPoint);
    // The line ends where the mouse last moved; in 64 bits, so far points cannot overflow.
    const long double dx = (long double)(int64_t(StartPoint.x()) - EndPoint.x());
    const long double dy = (long double)(int64_t(StartPoint.y()) - EndPoint.y());
    const long double length = std::sqrt(dx * dx + dy * dy);
    EditMesure->setText(Fixed((long double)Main->KPix * length, 3));
}

// The rectangle and ellipse tools

void TImageForm::Select1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    Drawing = true;
    StartPoint = EndPoint = QPoint(X, Y);
    Contour.Count = 4;
    Contour.X[1] = X;
    Contour.Y[1] = Y;
}

void TImageForm::Select1MouseMove(Qt::MouseButton b, Qt::KeyboardModifiers s, int X, int Y)
{
    Select0MouseMove(b, s, X, Y);
}

void TImageForm::Select1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (!Drawing)
        return;
    Drawing = false;
    // The last rubber figure stays as the selection's outline.
    const int32_t x1 = Contour.X[1], y1 = Contour.Y[1];
    Contour.X[2] = X;
    Contour.Y[2] = y1;
    Contour.X[3] = X;
    Contour.Y[3] = Y;
    Contour.X[4] = x1;
    Contour.Y[4] = Y;
}

// The segments tool: a press beyond the contour's capacity is ignored.

void TImageForm::Select3MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (Contour.Count >= MaxPolygonPoints)
        return;
    const int k = ++Contour.Count;
    Contour.X[k] = X;
    Contour.Y[k] = Y;
    if (k >= 2)
        InvertFigure(QPoint(Contour.X[k - 1], Contour.Y[k - 1]), QPoint(X, Y));
}

// The free-outline tool: one vertex and one inverted pixel per mouse event while
// pressed; positions beyond the contour's capacity are ignored.

void TImageForm::Select4MouseDown(Qt::MouseButton b, Qt::KeyboardModifiers s, int X, int Y)
{
    Drawing = true;
    Select4MouseMove(b, s, X, Y);
}

void TImageForm::Select4MouseMove(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    ScreenToImage(X, Y);
    if (!Drawing || Contour.Count >= MaxPolygonPoints)
        return;
    const int k = ++Contour.Count;
    Contour.X[k] = X;
    Contour.Y[k] = Y;
    if (Picture.valid(X, Y)) {
        SyncSelectClean();
        auto* line = reinterpret_cast<uint32_t*>(Picture.scanLine(Y));
        line[X] ^= InvertMask;
        SelectionDrawn();
    }
}

void TImageForm::Select4MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    Drawing = false;
}

// ---------------------------------------------------------------------------
// The clean copy

// A change of the picture since the tools last drew or restored came from elsewhere
// (Undo, a new picture, a command that did not go through ChangePicture): the picture
// as it is now is the clean picture, so a restore keeps that change. Every write into a
// QImage detaches it and so changes its cache key, which tells such a change apart.
void TImageForm::SyncSelectClean()
{
    if (!FSelectHasClean || Picture.cacheKey() == FSelectKey)
        return;
    FSelectClean = Picture;
    FSelectionShown = false;
    FSelectKey = Picture.cacheKey();
}

void TImageForm::RestoreSelectClean()
{
    SyncSelectClean();
    if (!FSelectHasClean)
        return;
    // The store is left as it is; the Undo flag is set as a restore from the store sets it.
    AppPictures->CopyPicture(FSelectClean, Picture, true);
    FSelectionShown = false;
    FSelectKey = Picture.cacheKey();
    PictureChanged();
}

void TImageForm::SelectionDrawn()
{
    FSelectionShown = true;
    FSelectKey = Picture.cacheKey();
    Image->update();
}

void TImageForm::ChangePicture(const std::function<void()>& change)
{
    SyncSelectClean();
    // The pixels the tools have inverted are those that differ from the clean copy.
    std::vector<QPoint> outline;
    if (FSelectHasClean && FSelectionShown && FSelectClean.size() == Picture.size()) {
        for (int y = 0; y < Picture.height(); ++y) {
            const auto* shown = reinterpret_cast<const uint32_t*>(Picture.constScanLine(y));
            const auto* clean = reinterpret_cast<const uint32_t*>(FSelectClean.constScanLine(y));
            for (int x = 0; x < Picture.width(); ++x)
                if (shown[x] != clean[x])
                    outline.emplace_back(x, y);
        }
        Picture = FSelectClean;
    }
    // Also after a change that fails part way: what the picture is then is kept.
    auto follow = [&] {
        if (!FSelectHasClean)
            return;
        FSelectClean = Picture;
        FSelectionShown = false;
        if (!outline.empty() && !Picture.isNull()) {
            uchar* bits = Picture.bits();
            const qsizetype stride = Picture.bytesPerLine();
            for (const QPoint& p : outline)
                if (Picture.valid(p))
                    reinterpret_cast<uint32_t*>(bits + p.y() * stride)[p.x()] ^= InvertMask;
            FSelectionShown = true;
        }
        FSelectKey = Picture.cacheKey();
        Image->update();
    };
    // The change may run the event loop (a user function waits for its helper there), and
    // the window may be gone when it returns: then nothing of it is touched.
    const QPointer<TImageForm> self(this);
    try {
        change();
    } catch (...) {
        if (!self.isNull())
            follow();
        throw;
    }
    if (!self.isNull())
        follow();
}

// ---------------------------------------------------------------------------
// Measures

void TImageForm::UnselectClick()
{
    RestoreSelectClean();
    Contour.Count = 0;
}

void TImageForm::MesurePerimetrCalcClick()
{
    const int32_t p = PolygonPerimeter(Contour);
    EditMesure->setText(Fixed((long double)p * (long double)Main->KPix, 6));
    UnselectClick();
}

void TImageForm::MesureAreaCalcClick()
{
    const int32_t a = PolygonArea(Contour);
    const long double k = Main->KPix;
    EditMesure->setText(Fixed(((long double)a * k) * k, 6));
    UnselectClick();
}

void TImageForm::BtnMesureSpectrCalcClick()
{
    double R = 0, G = 0, B = 0;
    // The colours are those of the picture as it is now, read from the window's clean
    // copy, since the outline's inverted pixels would count inside the selection. A flat
    // contour fails here: nothing is written and the selection stays.
    SyncSelectClean();
    PolygonMeanColor(FSelectHasClean ? FSelectClean : Picture, Contour, R, G, B);
    if (TStatForm* target = Main->MesureStat) {
        target->AppendLine(QStringLiteral("Средняя плотность по каналу R = ") + Fixed(R, 3));
        target->AppendLine(QStringLiteral("Средняя плотность по каналу G = ") + Fixed(G, 3));
        target->AppendLine(QStringLiteral("Средняя плотность по каналу B = ") + Fixed(B, 3));
    }
    UnselectClick();
}

void TImageForm::MesureAcceptClick()
{
    TStatForm* target = Main->MesureStat;
    if (target == nullptr)
        return;
    const std::string text = EditMesure->text().toStdString();
    long double value = 0;
    if (!ParseNumber(text, value))
        throw std::invalid_argument("'" + text + "' не является допустимым числом");
    TSizeSample& series = Main->MesureData;
    if (series.Count >= MaxSampleEntries) {
        AppDialogs().ShowMessage(QStringLiteral("Серия измерений заполнена: в ней уже %1 значений.\n"
                                                "Начните новую серию измерений.")
                                     .arg(MaxSampleEntries));
        return;
    }
    const Real48 stored(value); // a value beyond the six-byte range fails here, the series unchanged
    ++series.Count;
    series.Counts[series.Count] = 1;
    series.Values[series.Count] = stored;
    try {
        target->SetData(series);
    } catch (...) {
        Main->MesureStat = nullptr;
        throw;
    }
}

// ---------------------------------------------------------------------------
// Duplicate of the selection

void TImageForm::SelectCopyClick()
{
    if (Contour.Count < 3)
        return;
    RestoreSelectClean();
    const int n = Contour.Count;
    const int32_t x0 = std::max<int32_t>(MinValueOf(n, &Contour.X[1]), 0);
    const int32_t x1 = MaxValueOf(n, &Contour.X[1]);
    const int32_t y0 = std::max<int32_t>(MinValueOf(n, &Contour.Y[1]), 0);
    const int32_t y1 = MaxValueOf(n, &Contour.Y[1]);
    // A box without width or height gives a bitmap of one pixel; the pixels not copied are white.
    auto side = [](int32_t from, int32_t to) {
        return int(std::clamp<int64_t>(int64_t(to) - from, 1, MaxDisplaySize));
    };
    const int w = side(x0, x1), h = side(y0, y1);
    QImage copy(w, h, QImage::Format_RGB32);
    copy.fill(Qt::white);
    // Only positions inside the picture and the new bitmap can be copied.
    const int yEnd = std::min<int64_t>({int64_t(y1), int64_t(Picture.height()) - 1, int64_t(y0) + h - 1});
    const int xEnd = std::min<int64_t>({int64_t(x1), int64_t(Picture.width()) - 1, int64_t(x0) + w - 1});
    for (int y = y0; y <= yEnd; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(Picture.constScanLine(y));
        auto* out = reinterpret_cast<uint32_t*>(copy.scanLine(y - y0));
        for (int x = x0; x <= xEnd; ++x)
            if (PointInPolygon(Contour, QPoint(x, y)))
                out[x - x0] = in[x];
    }
    TImageForm* form = Main->CreateImgChild(QString(), true);
    form->Picture = copy;
    form->ActualSize();
    BarSelect->hide();
}

} // namespace druvik
