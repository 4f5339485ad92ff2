#include "MainForm.h"

#include <QMdiArea>

namespace druvik {

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Druvik 2"));
    MdiArea = new QMdiArea(this);
    setCentralWidget(MdiArea);
}

} // namespace druvik
