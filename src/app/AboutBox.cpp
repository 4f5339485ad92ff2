#include "AboutBox.h"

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
    // A round field of view, dark particles on a light ground, and a scale bar.
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawEllipse(QRectF(8, 8, 7, 6));
    p.drawEllipse(QRectF(17, 10, 5, 5));
    p.drawEllipse(QRectF(11, 17, 9, 7));
    p.setBrush(QColor(128, 128, 128));
    p.drawEllipse(QRectF(21, 18, 4, 4));
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(QRectF(9, 26, 14, 2));
    p.end();
    return size == 32 ? pixmap : pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(218, 136);
    QFont f = font();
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
