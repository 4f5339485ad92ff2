// D2AddFunctionsView: lists the user functions of the plug-in library beside it.
#include "FunctionsLibrary.h"
#include "ViewerForm.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("D2AddFunction Viewer"));
    // Without its library the viewer does not start.
    d2view::TFunctionsLibrary library;
    QString error;
    if (!library.Open(d2view::TFunctionsLibrary::DefaultPath(), error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QStringLiteral("Не удается загрузить библиотеку ") + d2view::TFunctionsLibrary::DefaultPath() +
                                  QStringLiteral("\n") + error);
        return 1;
    }
    d2view::TForm1 Form1(library.Source());
    Form1.show();
    return app.exec();
}
