#include "Program.h"

#include "core/NumberText.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    druvik::InstallQtTranslations();
    // Qt sets the C library's locale from the environment; the program formats its numbers itself.
    std::setlocale(LC_NUMERIC, "C");
    const QString point = QLocale::system().decimalPoint();
    druvik::SetDecimalSeparator(point.isEmpty() ? '.' : point.at(0).toLatin1());
    QSettings::setDefaultFormat(QSettings::IniFormat);

    druvik::Program program(QApplication::arguments().mid(1));
    return program.Run();
}
