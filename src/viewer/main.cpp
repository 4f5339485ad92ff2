// D2AddFunctionsView: lists the user functions of the plug-in library beside it.
#include "FunctionsReader.h"
#include "ViewerForm.h"
#include "addfunction-host/HelperClient.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Run again as its own reader of the library, before anything of Qt.
    if (argc >= 2 && std::strcmp(argv[1], d2view::ReadArgument) == 0)
        return d2view::RunFunctionsReader(argc, argv);
    // No process of the user (the library's reader included) traces or writes this one.
    druvik::ProtectProgramProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("D2AddFunction Viewer"));
    // Without its library the viewer does not start.
    const QString path = d2view::DefaultLibraryPath();
    d2view::FunctionsList list;
    QString error;
    if (!d2view::ReadFunctionsList(path, list, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QStringLiteral("Не удается загрузить библиотеку ") + path + QStringLiteral("\n") + error);
        return 1;
    }
    d2view::TForm1 Form1(list);
    Form1.show();
    return app.exec();
}
