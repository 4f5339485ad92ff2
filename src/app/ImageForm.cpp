// The picture window itself: its controls, events, display size, status bar and timer,
// and the clipboard commands of the main window.
#include "ImageForm.h"

#include "MainForm.h"

#include "core/CheckedMath.h"
#include "core/NumberText.h"
#include "image/MedianFilter.h"
#include "image/NewPicture.h"
#include "image/Pictures.h"
#include "platform/Dialogs.h"
#include "platform/FormLook.h"
#include "platform/SpeedButton.h"
#include "platform/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QImageReader>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace druvik {

// ---------------------------------------------------------------------------
// The picture control and the colour panels

PictureControl::PictureControl(const QImage& picture, QWidget* parent) : QWidget(parent), FPicture(picture)
{
    // The paint event fills every pixel it is asked for, either with the window colour or with the
    // stretched picture, so Qt is told it need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // move events also without a button held, as the tools expect
}

// The picture is stretched to the control's own size, so the zoom is set by resizing the control.
// The overlay is painted after the picture so that rubber figures lie on top. A null picture only
// gets the window colour, with no overlay and no size check.
void PictureControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (FPicture.isNull()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    painter.drawImage(rect(), FPicture);
    if (OnPaintOverlay)
        OnPaintOverlay(painter);
    // The picture now has a size other than the one the control was sized for, for example after
    // an Undo that restored a picture of another size. The handler is queued, so the resize runs
    // after this paint returns and not inside it. ImageCalibrate sets ShownFor to its picture's
    // size and has no handler, so this check never fires for it.
    if (FPicture.size() != ShownFor && OnPictureResized)
        QMetaObject::invokeMethod(this, OnPictureResized, Qt::QueuedConnection);
}

void PictureControl::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown) {
        // Positions are in control coordinates, so they are scaled by the zoom; the tools convert
        // them with ScreenToImage.
        const QPoint p = event->position().toPoint();
        OnMouseDown(event->button(), event->modifiers(), p.x(), p.y());
    }
}

void PictureControl::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        // Moves are always reported with NoButton, even while a button is held. A handler that
        // needs to know whether a drag is in progress must keep that state itself.
        OnMouseMove(Qt::NoButton, event->modifiers(), p.x(), p.y());
    }
}

void PictureControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp) {
        const QPoint p = event->position().toPoint();
        OnMouseUp(event->button(), event->modifiers(), p.x(), p.y());
    }
}

ColorPanel::ColorPanel(const QString& caption, TColor color, QWidget* parent) : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    SetColor(color);
}

void ColorPanel::SetColor(TColor color)
{
    // Only the low 24 bits are kept, so any bits above the red, green and blue bytes are dropped
    // before the colour is stored or shown.
    FColor = color & 0xFFFFFF;
    QPalette p = palette();
    const QColor c(GetRValue(FColor), GetGValue(FColor), GetBValue(FColor));
    p.setColor(QPalette::Window, c);
    // The caption stays readable on any colour.
    p.setColor(QPalette::WindowText, qGray(c.rgb()) < 128 ? Qt::white : Qt::black);
    setPalette(p);
}

void ColorPanel::mousePressEvent(QMouseEvent* event)
{
    // The label's own handling runs first. OnClick then runs through Guarded, as the other command
    // handlers in this file do.
    QLabel::mousePressEvent(event);
    if (OnClick)
        Guarded(OnClick);
}

// ---------------------------------------------------------------------------
// Construction

namespace {

QWidget* Bar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    // All bars share this height of 29. Tool buttons at y=2 with height 25, and status buttons at
    // y=4 with height 22, both fit inside it.
    bar->setFixedHeight(29);
    return bar;
}

} // namespace

namespace {
// This counts the picture windows alive now. It goes up in the constructor and down in the
// destructor, and the kept memory is released only when it reaches zero.
int OpenImageForms = 0;
}

TImageForm::TImageForm(TForm1* mainForm, QWidget* parent) : QWidget(parent), Main(mainForm)
{
    ++OpenImageForms;
    resize(695, 420);
    setFont(FormFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    BarImage = Bar(this);
    layout->addWidget(BarImage);
    BuildToolBar();

    BuildModeBars();
    // The seven mode bars sit hidden between the tool bar and the scroll area. UnMode hides
    // exactly this set again.
    for (QWidget* bar : {BarDiffImage, BarFiltrImage, BarBandW, BarBrush, BarPen, BarSelect, BarAnalis2}) {
        bar->hide();
        layout->addWidget(bar);
    }

    ScrollBox1 = new QScrollArea(this);
    // The scroll area does not resize Image, so the size that SetDisplaySize gives it stays and
    // the area scrolls over it.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Image holds a reference to Picture, not a copy, so it always paints whatever Picture
    // currently is. ShownFor starts invalid, so the first paint of a non-null picture queues
    // PictureChanged, which sizes the display at the initial Scale of 1.
    Image = new PictureControl(Picture, ScrollBox1);
    Image->resize(423, 240);
    Image->OnPictureResized = [this] { PictureChanged(); };
    Image->OnPaintOverlay = [this](QPainter& painter) { PaintRubberFigures(painter); };
    ScrollBox1->setWidget(Image);
    // Stretch factor 1 gives all spare height to the picture area; the bars keep their fixed 29
    // pixels.
    layout->addWidget(ScrollBox1, 1);

    StatusBar = Bar(this);
    layout->addWidget(StatusBar);
    BuildStatusBar();

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // The tick runs once a second. Nothing in this constructor fills the date label, so it first
    // shows text at the first tick.
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    Timer1->start();
}

void TImageForm::BuildToolBar()
{
    // Button is a reference to the member pointer, so the loop below stores each new button into
    // its field, such as BtnGraph.
    struct Entry {
        QToolButton*& Button;
        const char* Icon;
        const char* Hint;
        void (TImageForm::*Handler)();
    };
    const Entry entries[] = {
        {BtnGraph, "graph", "Графический редактор", &TImageForm::BtnGraphClick},
        {BtnFiltr, "filtr", "Медианная фильтрация изображения", &TImageForm::BtnFiltrClick},
        {BtnNegative, "negative", "Преобразование в негативное изображение", &TImageForm::BtnNegativeClick},
        {BtnMirrorH, "mirror-h", "Отразить по горизонтали", &TImageForm::BtnMirrorHClick},
        {BtnMirrorV, "mirror-v", "Отразить по вертикали", &TImageForm::BtnMirrorVClick},
        {BtnDiffImage, "diff-image", "Разделить по оттенкам", &TImageForm::BtnDiffImageClick},
        {BtnBandW, "band-w", "Преобразование в черно-белое изображение", &TImageForm::BtnBandWClick},
        {BtnGray, "gray", "Преобразование в оттенки серого", &TImageForm::BtnGrayClick},
        {BtnClearRect, "clear-rect", "Обработка краев изображения", &TImageForm::BtnClearRectClick},
        {BtnSelect, "select", "Ручные измерения", &TImageForm::BtnSelectClick},
        {BtnAnalis1, "analis1", "Анализ бинарного изображения", &TImageForm::BtnAnalis1Click},
        {btnAnalis2, "analis2", "Анализ по оттенкам", &TImageForm::btnAnalis2Click},
        {BtnP, "user-function", "Функция пользователя", &TImageForm::BtnPClick},
    };
    // The buttons are 25 pixels wide and placed side by side from x=2, so the thirteenth, BtnP,
    // starts at 2 + 12*25 = 302.
    int x = 2;
    for (const Entry& e : entries) {
        e.Button = SpeedButton(BarImage, QRect(x, 2, 25, 25), QString::fromUtf8(e.Hint));
        e.Button->setIcon(ResourceIcon(QLatin1String(e.Icon)));
        e.Button->setIconSize(QSize(20, 20));
        // The user function may change the picture, as a change from outside the selection tools.
        const QString name = QString::fromUtf8(e.Hint);
        // Only BtnP is wrapped in ChangePicture. The other commands are connected directly to
        // their handlers, with the hint as the name Guarded reports on failure.
        if (e.Button == BtnP)
            connect(e.Button, &QToolButton::clicked, this,
                    [this, name] { Guarded([this] { ChangePicture([this] { BtnPClick(); }); }, name); });
        else if (e.Handler != nullptr)
            connect(e.Button, &QToolButton::clicked, this,
                    [this, h = e.Handler, name] { Guarded([this, h] { (this->*h)(); }, name); });
        x += 25;
    }
}

void TImageForm::BuildModeBars()
{
    // The buttons that run a bar's work show their captions in black, in the window's font; name is
    // the bar's work, told should the command fail.
    auto apply = [this](QWidget* bar, QRect geometry, const QString& caption, void (TImageForm::*handler)(),
                        const QString& name) {
        QToolButton* button = SpeedButton(bar, geometry, caption);
        button->setText(caption);
        QPalette p = button->palette();
        p.setColor(QPalette::ButtonText, Qt::black);
        button->setPalette(p);
        connect(button, &QToolButton::clicked, this,
                [this, handler, name] { Guarded([this, handler] { (this->*handler)(); }, name); });
        return button;
    };
    // Each spin edit gets its range before its value, so the start value is taken within that
    // range.
    auto spin = [](QWidget* bar, QRect geometry, int minValue, int maxValue, int value) {
        auto* edit = new TSpinEdit(bar);
        edit->setGeometry(geometry);
        edit->SetRange(minValue, maxValue);
        edit->SetValue(value);
        return edit;
    };
    auto label = [](QWidget* bar, QPoint at, const QString& caption) {
        auto* l = new QLabel(caption, bar);
        l->move(at);
        l->adjustSize();
        return l;
    };
    const QString applyText = QStringLiteral("Применить");

    BarDiffImage = Bar(this);
    BarDiffColor1 = new ColorPanel(QStringLiteral("Цвет 1"), clBlack, BarDiffImage);
    BarDiffColor1->setGeometry(3, 2, 85, 25);
    BarDiffColor1->OnClick = [this] { BarDiffColor1Click(); };
    BarDiffColor2 = new ColorPanel(QStringLiteral("Цвет 2"), clWhite, BarDiffImage);
    BarDiffColor2->setGeometry(88, 2, 85, 25);
    BarDiffColor2->OnClick = [this] { BarDiffColor2Click(); };
    RadioButton1 = new QRadioButton(QStringLiteral("<Цвет 1"), BarDiffImage);
    RadioButton1->setGeometry(176, 8, 65, 17);
    RadioButton2 = new QRadioButton(QStringLiteral(">Цвет 1"), BarDiffImage);
    RadioButton2->setGeometry(241, 8, 65, 17);
    RadioButton3 = new QRadioButton(QStringLiteral("Цвет 1<X<Цвет 2"), BarDiffImage);
    RadioButton3->setGeometry(306, 8, 111, 17);
    // The "between the two colours" choice is preselected, with colour 1 black and colour 2 white.
    RadioButton3->setChecked(true);
    BtnDiffImageApply = apply(BarDiffImage, QRect(421, 2, 85, 25), applyText, &TImageForm::BtnDiffImageApplyClick,
                              QStringLiteral("Разделить по оттенкам"));

    BarFiltrImage = Bar(this);
    Label1 = label(BarFiltrImage, QPoint(8, 8), QStringLiteral("X="));
    // The filter window is X by Y, each from 1 to 10 and 3 by default.
    EditFiltrX = spin(BarFiltrImage, QRect(26, 3, 60, 22), 1, 10, 3);
    Label2 = label(BarFiltrImage, QPoint(93, 8), QStringLiteral("Y="));
    EditFiltrY = spin(BarFiltrImage, QRect(111, 3, 60, 22), 1, 10, 3);
    BtnFiltrApply = apply(BarFiltrImage, QRect(173, 2, 85, 25), applyText, &TImageForm::BtnFiltrApplyClick,
                          QStringLiteral("Медианная фильтрация изображения"));

    BarBandW = Bar(this);
    Label3 = label(BarBandW, QPoint(8, 8), QStringLiteral("Яркость, % ="));
    EditBright = spin(BarBandW, QRect(111, 3, 60, 22), 0, 100, 30);
    BtnBandWApply = apply(BarBandW, QRect(173, 2, 85, 25), applyText, &TImageForm::BtnBandWApplyClick,
                          QStringLiteral("Преобразование в черно-белое изображение"));

    BarBrush = Bar(this);
    BarPen = Bar(this);
    BuildDrawingBars();
    BarSelect = Bar(this);
    BuildSelectBar();

    BarAnalis2 = Bar(this);
    Label4 = label(BarAnalis2, QPoint(8, 8), QStringLiteral("Градиент ="));
    EditGrad = spin(BarAnalis2, QRect(111, 3, 60, 22), 1, 128, 10);
    // The shade is picked from the picture; a click on the panel itself does nothing.
    BarAnalis2Color = new ColorPanel(QStringLiteral("Цвет"), clWhite, BarAnalis2);
    BarAnalis2Color->setGeometry(173, 2, 85, 25);
    BtnAnalis2Select = apply(BarAnalis2, QRect(260, 2, 85, 25), QStringLiteral("Отметить"),
                             &TImageForm::BtnAnalis2SelectClick, QStringLiteral("Анализ по оттенкам"));
    BtnAnalis2Calc = apply(BarAnalis2, QRect(347, 2, 85, 25), QStringLiteral("Рассчитать"),
                           &TImageForm::BtnAnalis2CalcClick, QStringLiteral("Анализ по оттенкам"));
}

void TImageForm::BuildStatusBar()
{
    CalibratePicture = QImage(200, 20, QImage::Format_RGB32);
    CalibratePicture.fill(Qt::white);
    ImageCalibrate = new PictureControl(CalibratePicture, StatusBar);
    ImageCalibrate->setGeometry(4, 5, 200, 20);
    // ShownFor equals the scale bar picture's size from the start. This control never queues a
    // resize, and DrawCalibrate only repaints it in place.
    ImageCalibrate->ShownFor = CalibratePicture.size();
    ImageCalibrate->setCursor(Qt::PointingHandCursor);
    // A click anywhere on the scale bar, with any button, opens the main window's calibration; the
    // button and position are ignored.
    ImageCalibrate->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        Guarded([this] { ImageCalibrateClick(); });
    };

    LabelDate = new QLabel(StatusBar);
    LabelDate->move(216, 8);
    LabelDate->resize(78, 14);

    CheckBoxSave = new QCheckBox(QStringLiteral("Добавлять при сохранении"), StatusBar);
    CheckBoxSave->setGeometry(296, 8, 168, 17); // up to the zoom buttons at 464, not under them
    CheckBoxSave->setChecked(true);

    struct Entry {
        QToolButton*& Button;
        int X;
        const char* Caption;
        const char* Hint;
        void (TImageForm::*Handler)();
    };
    const Entry entries[] = {
        {SpeedButton2, 464, "+", "Увеличить", &TImageForm::ZoomIn},
        {SpeedButton3, 488, "-", "Уменьшить", &TImageForm::ZoomOut},
        {SpeedButton4, 512, "W", "Вписать по горизонтали", &TImageForm::StretchWidth},
        {SpeedButton5, 536, "H", "Вписать по вертикали", &TImageForm::StretchHeight},
        {SpeedButton6, 560, "A", "Исходный размер", &TImageForm::ActualSize},
    };
    // The zoom buttons are 23 pixels wide and placed 24 apart, from 464 to 560.
    for (const Entry& e : entries) {
        e.Button = SpeedButton(StatusBar, QRect(e.X, 4, 23, 22), QString::fromUtf8(e.Hint));
        e.Button->setText(QString::fromUtf8(e.Caption));
        connect(e.Button, &QToolButton::clicked, this, [this, h = e.Handler, name = QString::fromUtf8(e.Hint)] {
            Guarded([this, h] { (this->*h)(); }, name);
        });
    }
}

// ---------------------------------------------------------------------------
// Activation and closing

void TImageForm::FormActivate()
{
    // A colour pick started before the window lost focus does not carry over to the next click.
    // The scale bar is redrawn because it reads Main->KPix, which the main window's calibration
    // may have changed meanwhile.
    PickColor1 = false;
    PickColor2 = false;
    Main->ImgActive = true;
    DrawCalibrate();
}

void TImageForm::FormDeactivate()
{
    Main->ImgActive = false;
}

TImageForm::~TImageForm()
{
    // A window that goes without closing (the program ends) leaves no step behind that
    // a later window at the same place could take for its own.
    if (AppPictures != nullptr)
        AppPictures->ReleasePicture(Picture);
    // Once the last picture window and its pictures are gone, the memory kept for
    // new pictures and the median's working memory are unlikely to serve soon.
    if (--OpenImageForms == 0)
        QTimer::singleShot(0, qApp, [] {
            if (OpenImageForms == 0) {
                ReleaseKeptPictures();
                median::ReleaseKept();
            }
        });
}

void TImageForm::closeEvent(QCloseEvent* event)
{
    // Not while commands are held: a user function works on this window's picture.
    if (CommandsHeld()) {
        // Ignoring the event keeps the window open; the user can close it once the commands are no
        // longer held.
        event->ignore();
        return;
    }
    Main->ImgActive = false;
    // Closing the window whose operation Undo would take back gives the step up.
    if (AppPictures != nullptr && AppPictures->ReleasePicture(Picture))
        Main->ItemUndo->setEnabled(false);
    event->accept();
}

// ---------------------------------------------------------------------------
// Modes and mouse positions

void TImageForm::UnMode()
{
    // Only the mode bars are hidden here. The mouse handlers stay as they were until the next mode
    // sets its own.
    for (QWidget* bar : {BarDiffImage, BarFiltrImage, BarBandW, BarBrush, BarPen, BarSelect, BarAnalis2})
        bar->hide();
}

void TImageForm::ScreenToImage(int& X, int& Y)
{
    // A picture replaced meanwhile (Undo of another size) is first shown at Scale,
    // so that the division below matches what the user sees.
    if (Picture.size() != Image->ShownFor)
        PictureChanged();
    // Both coordinates use the same Scale, which SetDisplaySize takes from the width. At Scale
    // 0.5, a position of 300 on the control is pixel 600 of the picture.
    X = int(Round((long double)X / Scale));
    Y = int(Round((long double)Y / Scale));
}

// When the size is unchanged, this only repaints. When it changed, the display is sized from the
// current Scale; Scale itself is then taken again from the rounded width.
void TImageForm::PictureChanged()
{
    const int w = Picture.width(), h = Picture.height();
    if (w > 0 && h > 0 && Picture.size() != Image->ShownFor) {
        // Each side is rounded and kept within 1..MaxDisplaySize. A 1000 x 10 picture at Scale
        // 0.05 is shown 50 x 1, because the 0.5 height is raised to 1. A picture 7 wide at Scale
        // 0.5 is shown 4 wide, and Scale becomes 4/7.
        const auto fit = [](long double v) { return int(std::clamp<long double>(Round(v), 1, MaxDisplaySize)); };
        SetDisplaySize(fit((long double)w * Scale), fit((long double)h * Scale));
    }
    Image->update();
}

// ---------------------------------------------------------------------------
// Zoom

void TImageForm::SetDisplaySize(int w, int h)
{
    // Callers make sure the picture width is not zero before calling, because Scale divides by it.
    // The height is not used for Scale, so a height rounded differently shifts vertical positions
    // by at most that rounding.
    Image->resize(w, h);
    Image->ShownFor = Picture.size();
    // Scale is computed from the width only, so it can drift slightly from the value asked for
    // when the width is rounded.
    Scale = double(w) / Picture.width();
    Image->update();
}

void TImageForm::ZoomIn()
{
    const int w = Picture.width(), h = Picture.height();
    if (w == 0 || h == 0)
        return;
    // Doubling stops where the platform can no longer show the picture.
    const long long nw = 2LL * Image->width();
    const long long nh = std::max<long long>(1, Round((long double)h * nw / w));
    if (nw > MaxDisplaySize || nh > MaxDisplaySize)
        return;
    SetDisplaySize(int(nw), int(nh));
}

void TImageForm::ZoomOut()
{
    const int w = Picture.width(), h = Picture.height();
    if (w == 0 || h == 0)
        return;
    // Halving stops before the picture would be shown less than one pixel wide or high.
    const int nw = Image->width() / 2;
    // The new height is derived from the picture's aspect, not by halving the current height. A
    // 100 x 10 picture goes 12 -> 6 wide with height 0.6 -> 1. At 6 wide, the next halving to 3
    // would give height 0.3 -> 0, so it is refused.
    const long long nh = Round((long double)h * nw / w);
    if (nw < 1 || nh < 1)
        return;
    SetDisplaySize(nw, int(nh));
}

void TImageForm::StretchWidth()
{
    const int w = Picture.width(), h = Picture.height();
    if (w == 0 || h == 0)
        return;
    const double r = double(w) / h;
    // The width used is the scroll area's width less 20. In an area 520 wide, a 1000 x 500 picture
    // is shown 500 x 250.
    const int nw = std::clamp(ScrollBox1->width() - 20, 1, MaxDisplaySize);
    const int nh = int(std::clamp<long long>(Round((long double)nw / r), 1, MaxDisplaySize));
    SetDisplaySize(nw, nh);
}

void TImageForm::StretchHeight()
{
    const int w = Picture.width(), h = Picture.height();
    if (w == 0 || h == 0)
        return;
    const double r = double(w) / h;
    // The same calculation as StretchWidth, with the height as the fixed side and the width
    // derived from the aspect ratio r.
    const int nh = std::clamp(ScrollBox1->height() - 20, 1, MaxDisplaySize);
    const int nw = int(std::clamp<long long>(Round((long double)nh * r), 1, MaxDisplaySize));
    SetDisplaySize(nw, nh);
}

void TImageForm::ActualSize()
{
    const int w = Picture.width(), h = Picture.height();
    if (w == 0 || h == 0)
        return;
    // A picture beyond the largest display is shown as large as the platform allows.
    const double fit = std::min({1.0, double(MaxDisplaySize) / w, double(MaxDisplaySize) / h});
    SetDisplaySize(std::max(1, int(w * fit)), std::max(1, int(h * fit)));
}

// ---------------------------------------------------------------------------
// Date label and scale bar

void TImageForm::Timer1Timer()
{
    // The date is formatted in the system locale's short form. The time is not shown, so the
    // once-a-second tick only matters when the date changes.
    LabelDate->setText(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
}

bool ScaleBarLength(double t, double& s, int& n)
{
    s = 1.0;
    n = 0;
    if (!(t > 0) || !std::isfinite(t))
        return false;
    // Each step recomputes r from t*s instead of scaling the previous r, so rounding errors do not
    // add up from step to step.
    double r = std::nearbyint(t);
    // Each step moves by a factor of ten and the window 11..110 spans one, so a
    // positive t ends within a few hundred steps; the bound guards the extremes.
    for (int step = 0; r >= 111 || r <= 10; ++step) {
        if (step > 1000)
            return false;
        s = r >= 111 ? s * 0.1 : s * 10;
        r = std::nearbyint(t * s);
    }
    n = int(r);
    return true;
}

void TImageForm::DrawCalibrate()
{
    const long double kpix = Main->KPix;
    double s = 1.0;
    int n = 0;
    // The short-circuit keeps 1/KPix from being computed when KPix is zero or negative; in that
    // case the bar is simply left blank.
    const bool bar = kpix > 0 && ScaleBarLength(double(1.0L / kpix), s, n);

    QPainter painter(&CalibratePicture);
    painter.fillRect(QRect(10, 0, 201, 20), Qt::white); // columns 10 to 210, clipped to the picture
    if (bar) {
        // The bar starts at x=11 and is at most 110 pixels long, so it ends before the label at
        // x=150.
        painter.fillRect(QRect(11, 7, n, 7), Qt::black);
        QFont font(QStringLiteral("Times New Roman"));
        font.setPointSize(10);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        // The text is drawn on an opaque white background, so it stays readable where it crosses
        // anything already painted.
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        const QString text = QString::fromStdString(FormatGeneral(s)) + QStringLiteral(" мкм");
        painter.drawText(QRect(150, 2, 50, 18), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    // The painter is ended before the control repaints, so the finished image is what gets shown.
    painter.end();
    ImageCalibrate->update();
}

void TImageForm::ImageCalibrateClick()
{
    Main->Kalibr();
}

// ---------------------------------------------------------------------------
// Clipboard

void TImageForm::Copy()
{
    // The whole Picture is copied as it stands, at full size regardless of zoom, and without going
    // through ChangePicture.
    QApplication::clipboard()->setImage(Picture);
}

void TImageForm::Cut()
{
    // The picture goes to the clipboard before it is whitened; the reverse order would copy a
    // white picture.
    Copy();
    // The whole picture is whitened, whatever the zoom.
    ChangePicture([this] {
        Picture.fill(Qt::white);
        PictureChanged();
    });
}

namespace {

// Why the picture on the clipboard gives no picture: its size when a reader can tell it.
QString ClipboardPictureFailure(const QMimeData& Data)
{
    // Each image format on the clipboard is tried in turn. QImageReader::size only reads the
    // header, so a format whose size is readable, when the full decode failed, is reported as a
    // lack of memory.
    for (const QString& format : Data.formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        QByteArray bytes = Data.data(format);
        // The buffer reads from a local copy of the clipboard bytes, which lives until this
        // iteration ends.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        if (size.isValid())
            return QStringLiteral("Рисунок из буфера обмена (%1 × %2) не вставлен: для него не хватает памяти.")
                .arg(size.width())
                .arg(size.height());
    }
    return QStringLiteral("Рисунок из буфера обмена не вставлен: его не удалось прочитать.");
}

} // namespace

void TImageForm::Paste()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // An empty clipboard, or one holding no image, is ignored silently with no message.
    if (mime == nullptr || !mime->hasImage())
        return;
    // The pasted image is converted to the picture's own format, RGB32, before it is drawn in.
    const QImage pasted = qvariant_cast<QImage>(mime->imageData()).convertToFormat(QImage::Format_RGB32);
    if (pasted.isNull()) {
        AppDialogs().ShowMessage(ClipboardPictureFailure(*mime));
        return;
    }
    // The picture keeps its size: a larger bitmap is cut off, a smaller one covers its own area.
    ChangePicture([&] {
        QPainter painter(&Picture);
        // Source composition makes the pasted pixels replace the picture's pixels instead of
        // blending with them. Pasting 800 x 600 into a 640 x 480 picture keeps only the top-left
        // 640 x 480 of it; pasting 320 x 240 replaces just the top-left quarter.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, pasted);
        painter.end();
        // After a paste, the display goes back to 1:1, or as large as MaxDisplaySize allows.
        ActualSize();
    });
}

} // namespace druvik
