// Every file the program writes, written on a full file system: the old file stays byte
// for byte and the user is told why nothing was written.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/SampleFiles.h"
#include "desktop/OpenDocument.h"
#include "image/MultImage.h"
#include "image/PCXImage.h"
#include "statistics/StatForm.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace druvik {
namespace {

const QString NoSpace = QStringLiteral("Нет свободного места на устройстве");

using test::SmallFileSystem;

TEST(FullDisk, EveryWriterKeepsTheOldFileAndSaysWhy)
{
    SmallFileSystem disk("size=256k");
    if (!disk.Error().empty())
        GTEST_SKIP() << disk.Error();

    // The settings, the export folder and the temporary files all lie on the full disk.
    const QString settingsFolder = disk.Path(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    const QString savedSettings =
        QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Druvik2")).fileName())
            .absolutePath();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder);
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk.Path(QStringLiteral("tmp"))));
    ASSERT_TRUE(QDir().mkpath(disk.Path(QStringLiteral("tmp"))));
    ASSERT_TRUE(QDir().mkpath(ExportFolder()));
    QStringList opened;
    SetDocumentOpener([&opened](const QString& name, const QString&) {
        opened << name;
        return OpenOutcome{OpenResult::Opened, QStringLiteral("Calc")};
    });

    test::DialogsScope scope;
    auto program = std::make_unique<Program>(QStringList{});
    TForm1* form = program->MainForm();
    form->show();
    TImageForm* image = form->CreateImgChild(QString(), true);
    image->Picture = test::Pattern(40, 30);
    const QString imageTitle = image->windowTitle();
    TStatForm* stat = form->NewSttFile();
    TSizeSample sample;
    sample.Count = 2;
    sample.Values[1] = 1.5;
    sample.Counts[1] = 2;
    sample.Values[2] = 12.25;
    sample.Counts[2] = 7;
    stat->SetData(sample);
    stat->AppendLine(QStringLiteral("Среднее значение: 3,500"));
    const QString statTitle = stat->windowTitle();

    TMultImage multImage;
    // Each writer: the file it replaces and what it does; a writer reports a failure by a
    // message, a shown error or an exception, whose text comes back.
    struct Case {
        const char* name;
        QString file;
        std::function<QString()> write;
    };
    auto shown = [&scope](const std::function<void()>& action) {
        scope.dialogs.messages.clear();
        scope.dialogs.errors.clear();
        action();
        return (scope.dialogs.messages + scope.dialogs.errors).join(QLatin1Char('\n'));
    };
    auto picture = [&](const char* name, int w, int h) {
        const QString file = disk.Path(QLatin1String(name));
        return Case{name, file, [&, file, w, h] {
                        return shown([&] { EXPECT_FALSE(multImage.SavePicture(file, test::Pattern(w, h))); });
                    }};
    };
    auto thrown = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    auto report = [&](const char* name) {
        const QString file = disk.Path(QLatin1String(name));
        return Case{name, file, [&, file] {
                        return shown([&] {
                            scope.dialogs.saveNames.push_back(file);
                            stat->BtnSaveResults->click();
                        });
                    }};
    };
    // Save of the main window, with the picture window or the statistics window active.
    auto saveImage = [&](const QString& file) {
        return shown([&] {
            form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(image->parentWidget()));
            ASSERT_EQ(form->ActiveImageForm(), image);
            form->SaveImage(file);
        });
    };
    auto saveData = [&](const QString& file) {
        return shown([&] {
            form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(stat->parentWidget()));
            ASSERT_EQ(form->ActiveStatForm(), stat);
            form->SaveData(file);
        });
    };
    const QString exportFolder = ExportFolder();
    std::vector<Case> cases = {
        {"window.bmp", disk.Path("window.bmp"), [&] { return saveImage(disk.Path("window.bmp")); }},
        {"window.jpg", disk.Path("window.jpg"), [&] { return saveImage(disk.Path("window.jpg")); }},
        picture("a.bmp", 8, 6),
        // Large enough to run out of space while it is written, not only at the end.
        picture("large.bmp", 600, 400),
        picture("a.jpg", 8, 6),
        picture("a.gif", 8, 6),
        picture("a.tif", 8, 6),
        picture("a.png", 8, 6),
        picture("a.pcx", 8, 6),
        {"graphic.pcx", disk.Path("graphic.pcx"),
         [&] {
             return thrown([&] {
                 TPCXImage pcx;
                 pcx.Assign(test::Pattern(8, 6));
                 pcx.SaveToFile(disk.Path("graphic.pcx"));
             });
         }},
        {"window.dru", disk.Path("window.dru"), [&] { return saveData(disk.Path("window.dru")); }},
        {"window.txt", disk.Path("window.txt"), [&] { return saveData(disk.Path("window.txt")); }},
        {"sample.dru", disk.Path("sample.dru"),
         [&] { return thrown([&] { WriteDruFile(disk.Path("sample.dru"), sample); }); }},
        // A file with a second name is rewritten in place: its new size is taken first.
        {"linked.dru", disk.Path("linked.dru"),
         [&] { return thrown([&] { WriteDruFile(disk.Path("linked.dru"), sample); }); }},
        {"sample.txt", disk.Path("sample.txt"),
         [&] { return thrown([&] { WriteSampleTextFile(disk.Path("sample.txt"), sample); }); }},
        report("report.rtf"),
        report("report.txt"),
        {"TempFile.tsv", QDir(exportFolder).filePath("TempFile.tsv"),
         [&] { return shown([&] { stat->BtnToExcel->click(); }); }},
        {"TempFile.rtf", QDir(exportFolder).filePath("TempFile.rtf"),
         [&] { return shown([&] { stat->BtnToWord->click(); }); }},
        // Last: leaving the program writes the settings.
        {"Druvik2.ini", QDir(settingsFolder).filePath("Druvik2.ini"),
         [&] { return shown([&] { form->ItemExit->trigger(); }); }},
    };

    // A small old file under every name, then the disk is filled.
    for (const Case& c : cases) {
        QFile old(c.file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly)) << c.name;
        old.write(QByteArray("[Options]\nKPix=3\n; old ") + c.name);
    }
    const QString secondName = disk.Path(QStringLiteral("second-name.dru"));
    ASSERT_EQ(link(QFile::encodeName(disk.Path(QStringLiteral("linked.dru"))).constData(),
                   QFile::encodeName(secondName).constData()),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.Fill(); // also after a writer that wrongly let space go
        const QString folder = QFileInfo(c.file).path();
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString message = c.write();
        EXPECT_EQ(test::FileBytes(c.file), QByteArray("[Options]\nKPix=3\n; old ") + c.name);
        EXPECT_TRUE(message.contains(NoSpace)) << "[" << message.toStdString() << "]";
        EXPECT_FALSE(message.contains(QStringLiteral("Неизвестная ошибка"))) << message.toStdString();
        // Nothing is left beside the old file (an export's new file included).
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    EXPECT_EQ(test::FileBytes(secondName), QByteArray("[Options]\nKPix=3\n; old linked.dru"));
    // The windows keep their names; nothing was handed to another program.
    EXPECT_EQ(image->windowTitle(), imageTitle);
    EXPECT_EQ(stat->windowTitle(), statTitle);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();

    program.reset();
    SetDocumentOpener({});
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, savedSettings);
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

} // namespace
} // namespace druvik
