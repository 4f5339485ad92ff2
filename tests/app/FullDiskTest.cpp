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

// A small tmpfs, mounted in the mount namespace of a child process that waits until the
// test ends; the test reaches it through the child's root in /proc. Where mount
// namespaces cannot be had (no user namespaces, no right to mount), Error() says why.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const char* options)
    {
        if (!FBase.isValid()) {
            FError = "no temporary folder";
            return;
        }
        const QByteArray point = QFile::encodeName(FBase.path());
        int status[2], hold[2];
        if (pipe2(status, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) {
            FError = "no pipe";
            return;
        }
        // Everything the child writes is made before it is forked: it only makes system calls.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        const std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1";
        const std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1";
        FChild = fork();
        if (FChild == 0) {
            close(status[0]);
            close(hold[1]);
            int error = 0;
            auto put = [](const char* file, const std::string& text) {
                const int fd = open(file, O_WRONLY);
                const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
                if (fd >= 0)
                    close(fd);
                return ok;
            };
            if (uid == 0 ? unshare(CLONE_NEWNS) != 0
                         : unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny")
                               || !put("/proc/self/uid_map", uidMap) || !put("/proc/self/gid_map", gidMap))
                error = errno ? errno : EPERM;
            else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                     || mount("tmpfs", point.constData(), "tmpfs", 0, options) != 0)
                error = errno;
            if (write(status[1], &error, sizeof error) != ssize_t(sizeof error))
                _exit(1);
            char byte;
            while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(status[1]);
        close(hold[0]);
        FHold = hold[1];
        int error = ECHILD;
        if (FChild < 0 || read(status[0], &error, sizeof error) != ssize_t(sizeof error))
            error = ECHILD;
        close(status[0]);
        if (error != 0) {
            FError = std::string("cannot mount a tmpfs here: ") + std::strerror(error);
            return;
        }
        FRoot = QStringLiteral("/proc/%1/root%2").arg(FChild).arg(FBase.path());
        QFile probe(Path(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly) || !probe.remove())
            FError = "the tmpfs of the child cannot be reached: " + probe.errorString().toStdString();
    }
    ~SmallFileSystem()
    {
        if (FHold >= 0)
            close(FHold);
        if (FChild > 0)
            waitpid(FChild, nullptr, 0);
    }

    const std::string& Error() const { return FError; }
    QString Path(const QString& name) const { return QDir(FRoot).filePath(name); }

    // Takes every byte that is left, so that the next write fails for want of space.
    void Fill()
    {
        QFile filler(Path(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
    }

private:
    QTemporaryDir FBase;
    pid_t FChild = -1;
    int FHold = -1;
    QString FRoot;
    std::string FError;
};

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
        const QString message = c.write();
        EXPECT_EQ(test::FileBytes(c.file), QByteArray("[Options]\nKPix=3\n; old ") + c.name);
        EXPECT_TRUE(message.contains(NoSpace)) << "[" << message.toStdString() << "]";
        EXPECT_FALSE(message.contains(QStringLiteral("Неизвестная ошибка"))) << message.toStdString();
        // Nothing is left beside the old file.
        EXPECT_EQ(QDir(QFileInfo(c.file).path()).entryList(QDir::Files | QDir::Hidden).filter(c.name).size(), 1)
            << QDir(QFileInfo(c.file).path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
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
