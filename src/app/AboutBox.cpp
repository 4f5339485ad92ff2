#include "AboutBox.h"

#include "platform/FormLook.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace druvik {

TAboutBox* AboutBox = nullptr;

QPixmap ProgramIcon(int size)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A round field of view with grains of several sizes, and a measuring line
    // across the largest one.
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.setBrush(QColor(255, 255, 224));
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    p.drawEllipse(QRectF(7, 13, 11, 9));
    p.drawEllipse(QRectF(19, 7, 5, 4));
    p.drawEllipse(QRectF(20, 18, 6, 7));
    p.drawEllipse(QRectF(10, 6, 3, 3));
    p.drawEllipse(QRectF(13, 24, 3, 2));
    p.drawEllipse(QRectF(24, 13, 3, 3));
    p.setPen(QPen(QColor(255, 0, 0), 1.5));
    p.drawLine(QPointF(5, 17.5), QPointF(20, 17.5));
    p.end();
    return size == 32 ? pixmap : pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(218, 136);
    QFont f = FormFont();
    f.setPixelSize(13);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setGeometry(8, 8, 33, 33);
    Image1->setPixmap(ProgramIcon(32));

    Label1 = new QLabel(QStringLiteral("Druvik 2"), this);
    QFont titleFont = font();
    titleFont.setPixelSize(29);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    Label1->setFont(titleFont);
    Label1->setStyleSheet(QStringLiteral("color: #0000ff;"));
    Label1->move(64, 8);
    Label1->setFixedHeight(35);
    Label1->adjustSize();

    Label4 = new QLabel(QStringLiteral("сборка 2.31"), this);
    QFont buildFont = font();
    buildFont.setPixelSize(11);
    Label4->setFont(buildFont);
    Label4->move(80, 48);
    Label4->adjustSize();

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setGeometry(72, 104, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    reject();
}

} // namespace druvik
