/*
 * Builds the fixed-size about dialog: the program icon, a bold blue title, the build line and an
 * OK button, all placed at absolute pixel positions. Any key that reaches the dialog closes it.
 * The file also holds the global box pointer and the icon helper.
 */
#include "AboutBox.h"

#include "platform/DialogButtons.h"
#include "platform/FormLook.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace druvik {

TAboutBox* AboutBox = nullptr;

QPixmap ProgramIcon(int size)
{
    // The icon comes from the resource icon as a square pixmap; at 32 it fits the 33 x 33 label.
    return ResourceIcon(QStringLiteral("program")).pixmap(size, size);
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
    // With the height fixed at 35, adjustSize changes only the width, making it fit the text at 29
    // pixels.
    Label1->adjustSize();

    Label4 = new QLabel(QStringLiteral("сборка 2.31"), this);
    QFont buildFont = font();
    buildFont.setPixelSize(11);
    Label4->setFont(buildFont);
    Label4->move(80, 48);
    Label4->adjustSize();

    BitBtn1 = MakeDialogButton(this, DialogButtonRole::Ok, QRect(72, 104, 75, 25));
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // The key is accepted so that it does not reach the parent, and reject then closes the box as
    // Escape would.
    event->accept();
    reject();
}

} // namespace druvik
