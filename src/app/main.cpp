#include "Program.h"

#include "addfunction-host/HelperClient.h"

#include "core/NumberText.h"
#include "desktop/OpenDocument.h"
#include "files/WholeFile.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <clocale>

int main(int argc, char** argv)
{
    // No process of the user (a plug-in's helper that escaped its room included) traces,
    // reads or writes this one.
    druvik::ProtectProgramProcess();
    // Before anything is written (Qt's own settings included): a file-size limit makes a
    // save fail and say so, rather than end the program.
    druvik::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    druvik::InstallQtTranslations();
    // Qt sets the C library's locale from the environment; the program formats its numbers itself.
    std::setlocale(LC_NUMERIC, "C");
    const QString point = QLocale::system().decimalPoint();
    druvik::SetDecimalSeparator(point.isEmpty() ? '.' : point.at(0).toLatin1());
    QSettings::setDefaultFormat(QSettings::IniFormat);

    druvik::Program program(QApplication::arguments().mid(1));
    const int code = program.Run();
    // The files handed to other programs go with the instance that wrote them.
    druvik::RemoveExportFolder();
    return code;
}
