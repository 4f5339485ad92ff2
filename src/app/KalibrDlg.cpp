/*
 * A calibration dialog: the user opens a picture, drags a line across an object whose real size is
 * typed in Edit1, and the dialog writes the line's length in pixels to Edit2 and the real size
 * divided by it to KPixEdit. KalibrImage paints the picture and reports mouse positions clamped to
 * it; TKalibrDlg turns these into a rubber line. The line is not drawn into the pixels: it is kept
 * as LineShown, LineFrom and LineTo and painted inverted over the picture. DrawLine in NotXor mode
 * toggles that line, so each press, move and release first takes away the line shown and then
 * draws the next.
 */
#include "KalibrDlg.h"

#include "core/CheckedMath.h"
#include "core/NumberText.h"
#include "image/MultImage.h"
#include "platform/DialogButtons.h"
#include "platform/Dialogs.h"
#include "platform/FormLook.h"

#include <QMouseEvent>
#include <QPainter>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace druvik {

TKalibrDlg* KalibrDlg = nullptr;

namespace {

// Qt's file dialogs take several filters joined by ";;".
const QString KalibrFilter = QStringList{
    QStringLiteral("Графические файлы (*.bmp *.gif *.jpg *.tif *.pcx)"),
    QStringLiteral("Windows Bitmap Files (*.bmp)"),
    QStringLiteral("GIF Files(*.gif)"),
    QStringLiteral("JPEG Files (*.jpg)"),
    QStringLiteral("TIFF Files (*.tif)"),
    QStringLiteral("PCX Files (*.pcx)"),
    QStringLiteral("All Files (*.*)"),
}.join(QStringLiteral(";;"));

} // namespace

KalibrImage::KalibrImage(QWidget* parent) : QWidget(parent)
{
    resize(0, 0);
}

void KalibrImage::SetPicture(QImage picture)
{
    // A line shown for the previous picture is hidden, and the widget takes the picture's size so
    // that the scroll area scrolls over all of it.
    Picture = std::move(picture);
    LineShown = false;
    resize(Picture.size());
    update();
}

void KalibrImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Picture);
    if (LineShown) {
        // Inverted against what lies beneath, so the line shows on any picture.
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(LineFrom, LineTo);
    }
}

// On a 100x50 picture, (120, -3) becomes (99, 0). The std::max keeps the upper bound at zero or
// above, since std::clamp needs the lower bound not above the upper one.
QPoint KalibrImage::Inside(QPoint p) const
{
    return {std::clamp(p.x(), 0, std::max(0, Picture.width() - 1)),
            std::clamp(p.y(), 0, std::max(0, Picture.height() - 1))};
}

void KalibrImage::mousePressEvent(QMouseEvent* event)
{
    // Without a picture no position is reported, so no drag can start.
    if (!Picture.isNull())
        emit MouseDown(Inside(event->position().toPoint()));
}

void KalibrImage::mouseMoveEvent(QMouseEvent* event)
{
    if (!Picture.isNull())
        emit MouseMove(Inside(event->position().toPoint()));
}

void KalibrImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (!Picture.isNull())
        emit MouseUp(Inside(event->position().toPoint()));
}

TKalibrDlg::TKalibrDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Калибровка"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(440, 274);
    setFont(FormFont());

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(0, 0, 350, 105);
    Label1 = new QLabel(QStringLiteral("Реальный размер объекта, мкм"), GroupBox1);
    Label1->move(34, 21);
    Edit1 = new QLineEdit(QStringLiteral("500"), GroupBox1);
    Edit1->setGeometry(249, 17, 89, 21);
    Label2 = new QLabel(QStringLiteral("Размер объекта в пикселах"), GroupBox1);
    Label2->move(34, 45);
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setGeometry(249, 42, 89, 21);
    Label3 = new QLabel(QStringLiteral("Коэффициент пересчета, мкм/пикс"), GroupBox1);
    Label3->move(34, 69);
    KPixEdit = new QLineEdit(QStringLiteral("8,7"), GroupBox1);
    KPixEdit->setGeometry(249, 67, 89, 21);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setGeometry(0, 105, 351, 165);
    Image = new KalibrImage;
    ScrollBox->setWidget(Image);
    // The image widget keeps the picture's size instead of being stretched to the viewport.
    ScrollBox->setWidgetResizable(false);
    connect(Image, &KalibrImage::MouseDown, this, &TKalibrDlg::ImageMouseDown);
    connect(Image, &KalibrImage::MouseMove, this, &TKalibrDlg::ImageMouseMove);
    connect(Image, &KalibrImage::MouseUp, this, &TKalibrDlg::ImageMouseUp);

    BtnOpen = new QPushButton(QStringLiteral("Open"), this);
    BtnOpen->setGeometry(358, 8, 75, 25);
    // The caption's letters are Cyrillic.
    BtnOK = MakeDialogButton(this, DialogButtonRole::Ok, QRect(358, 47, 75, 25), DialogButtonPicture::None,
                             QStringLiteral("ОК"));
    BtnCancel = MakeDialogButton(this, DialogButtonRole::Cancel, QRect(358, 87, 75, 25));
    connect(BtnOpen, &QPushButton::clicked, this, &TKalibrDlg::BtnOpenClick);
    BtnOpen->setFocus();
}

void TKalibrDlg::BtnOpenClick()
{
    const QString name = AppDialogs().GetOpenFileName(this, QStringLiteral("Открыть"), QString(), KalibrFilter);
    if (name.isEmpty())
        return;
    const QString ext = TMultImage::Extension(name);
    static const QStringList accepted{QStringLiteral(".BMP"), QStringLiteral(".GIF"), QStringLiteral(".JPG"),
                                      QStringLiteral(".TIF"), QStringLiteral(".PCX")};
    // Any other extension, as Extension returns it, is ignored without a message.
    if (!accepted.contains(ext))
        return;
    QImage picture;
    TMultImage MultImage;
    if (!MultImage.LoadPicture(name, picture))
        return;
    // A drag in progress belongs to the old picture and is dropped.
    Drawing = false;
    Image->SetPicture(std::move(picture));
}

void TKalibrDlg::DrawLine(QPoint P, QPoint Q, PenMode mode)
{
    // Copy draws into the picture's pixels for good. NotXor only toggles the overlay: a call with
    // the endpoints shown hides it, and any other call shows the line with the new endpoints.
    if (mode == PenMode::Copy) {
        QPainter painter(&Image->Picture);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(P, Q);
    } else if (Image->LineShown && Image->LineFrom == P && Image->LineTo == Q) {
        Image->LineShown = false;
    } else {
        Image->LineShown = true;
        Image->LineFrom = P;
        Image->LineTo = Q;
    }
    Image->update();
}

void TKalibrDlg::ImageMouseDown(QPoint p)
{
    if (Drawing) // a second button while drawing: the line shown goes first
        DrawLine(StartPoint, EndPoint, PenMode::NotXor);
    Drawing = true;
    StartPoint = EndPoint = p;
    // The line of one point, so that each move takes away the line drawn last.
    DrawLine(StartPoint, EndPoint, PenMode::NotXor);
}

void TKalibrDlg::ImageMouseMove(QPoint p)
{
    if (!Drawing)
        return;
    // Hides the line drawn last, so that only one line is ever shown.
    DrawLine(StartPoint, EndPoint, PenMode::NotXor);
    EndPoint = p;
    DrawLine(StartPoint, EndPoint, PenMode::NotXor);
}

void TKalibrDlg::ImageMouseUp(QPoint)
{
    if (!Drawing)
        return;
    Drawing = false;
    // The last line shown is taken away, and the picture is left as it was loaded.
    DrawLine(StartPoint, EndPoint, PenMode::NotXor);
    const int64_t dx = int64_t(StartPoint.x()) - EndPoint.x();
    const int64_t dy = int64_t(StartPoint.y()) - EndPoint.y();
    // Worked example: a drag from (10, 20) to (40, 60) gives dx = -30 and dy = -40, so L = 50.
    // With 500 in Edit1, KPixEdit then shows 10 with three decimals.
    const int64_t L = Round(std::sqrt(static_cast<long double>(dx * dx + dy * dy)));
    Edit2->setText(QString::number(L));
    // A drag of zero length leaves the factor unchanged, since dividing by it is impossible.
    if (L == 0)
        return;
    long double real = 0;
    // If the real size cannot be parsed or is not finite, the user gets a message and KPixEdit
    // keeps its old value.
    if (!ParseNumber(Edit1->text().toStdString(), real) || !std::isfinite(real)) {
        AppDialogs().ShowMessage(QStringLiteral("Не удается вычислить коэффициент пересчета"));
        return;
    }
    KPixEdit->setText(QString::fromStdString(FormatFixed(real / L, 3, 5)));
}

} // namespace druvik
