// Prints the MIME type that Qt's MIME database gives a file, as a file manager or a file
// dialog would see it (the database is the one XDG_DATA_DIRS names):
//   druvik2-mime-type-of FILE
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 64;
    std::printf("%s\n", qPrintable(QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(argv[1])).name()));
    return 0;
}
