#include "MainForm.h"

#include "core/NumberText.h"

#include <QApplication>
#include <QLocale>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt sets the C library's locale from the environment; the program formats its numbers itself.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Druvik 2"));
    const QString point = QLocale::system().decimalPoint();
    druvik::SetDecimalSeparator(point.isEmpty() ? '.' : point.at(0).toLatin1());

    druvik::Form1 = new druvik::TForm1;
    druvik::Form1->showMaximized();
    const int rc = app.exec();
    delete druvik::Form1;
    return rc;
}
