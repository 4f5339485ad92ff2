#include "PictureMessage.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace druvik {

TPictureMessage::TPictureMessage(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("PictureMessage");
    setFixedSize(291, 80);
    QFont font("Arial");
    font.setPixelSize(13);
    setFont(font);

    Bevel = new QFrame(this);
    Bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel->setGeometry(rect());

    Label1 = new QLabel(QString::fromUtf8("Сообщение"), this);
    QFont labelFont = font;
    labelFont.setItalic(true);
    Label1->setFont(labelFont);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // navy
    Label1->setPalette(palette);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->move(7, 16);
    Label1->adjustSize();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(10, 48, 271, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    BtnStop = new QPushButton(QString::fromUtf8("Прервать"), this);
    BtnStop->setGeometry(108, 76, 75, 25);
    BtnStop->hide();
}

void TPictureMessage::SetStoppable(bool stoppable)
{
    setFixedSize(291, stoppable ? 110 : 80);
    Bevel->setGeometry(rect());
    BtnStop->setVisible(stoppable);
}

void TPictureMessage::SetText(const QString& text)
{
    Label1->setText(text);
    Label1->adjustSize();
}

void TPictureMessage::Show()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void TPictureMessage::ProcessMessages()
{
    // Once, so that the window is painted before the work starts. The user's
    // clicks and keys wait until the operation is done: a command started in the
    // middle of another would work on a picture and a store half way through.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void TPictureMessage::SetPosition(int position)
{
    if (ProgressBar1->value() != position)
        ProgressBar1->setValue(position);
}

void TPictureMessage::Hide()
{
    hide();
}

} // namespace druvik
