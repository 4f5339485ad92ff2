#include "ImageForm.h"

#include "MainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace druvik {

TPictureControl::TPictureControl(const QImage& picture, QWidget* parent) : QWidget(parent), FPicture(picture)
{
}

void TPictureControl::paintEvent(QPaintEvent*)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), FPicture);
}

TImageForm::TImageForm(TForm1* mainForm, QWidget* parent) : QWidget(parent), Main(mainForm)
{
    resize(695, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    BarImage = new QWidget(this);
    BarImage->setFixedHeight(29);
    layout->addWidget(BarImage);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setWidgetResizable(false);
    Image = new TPictureControl(Picture, ScrollBox1);
    Image->resize(423, 240);
    ScrollBox1->setWidget(Image);
    layout->addWidget(ScrollBox1, 1);

    StatusBar = new QWidget(this);
    StatusBar->setFixedHeight(29);
    layout->addWidget(StatusBar);
}

void TImageForm::FormActivate()
{
    PickColor1 = false;
    PickColor2 = false;
    Main->ImgActive = true;
    DrawCalibrate();
}

void TImageForm::FormDeactivate()
{
    Main->ImgActive = false;
}

void TImageForm::closeEvent(QCloseEvent* event)
{
    Main->ImgActive = false;
    event->accept();
}

void TImageForm::Copy()
{
    QApplication::clipboard()->setImage(Picture);
}

void TImageForm::Cut()
{
    Copy();
    // Whitens the displayed extent, taken on the picture's own pixel grid.
    QPainter painter(&Picture);
    painter.fillRect(QRect(0, 0, Image->width(), Image->height()), Qt::white);
    painter.end();
    Image->update();
}

void TImageForm::Paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage())
        return;
    const QImage pasted = qvariant_cast<QImage>(data->imageData());
    if (pasted.isNull())
        return;
    QPainter painter(&Picture);
    painter.drawImage(0, 0, pasted);
    painter.end();
    ActualSize();
}

void TImageForm::ActualSize()
{
    const int w = Picture.width(), h = Picture.height();
    if (w == 0 || h == 0)
        return;
    Image->resize(w, h);
    Scale = 1.0;
    Image->update();
}

void TImageForm::DrawCalibrate() {}

} // namespace druvik
