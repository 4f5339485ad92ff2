// A sample file, a picture or a calibration picture named by something that is no regular
// file (a named pipe, a folder, a device) is refused at once, saying what it is: through
// Open, "Дописать", Open-add, the command line and the calibration dialog.
#include "app/ImageForm.h"
#include "app/KalibrDlg.h"
#include "app/MainForm.h"
#include "app/OpenDlg.h"
#include "app/Program.h"
#include "app/SampleFiles.h"
#include "statistics/StatForm.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace druvik {
namespace {

// A named pipe that nobody writes to. Should the program wait in an open of it, a writer
// comes after a few seconds and goes at once: the reader sees an empty file and goes on,
// so the test fails (Waited) instead of hanging.
class LonelyPipe {
public:
    explicit LonelyPipe(const QString& path) : FPath(QFile::encodeName(path))
    {
        Made = ::mkfifo(FPath.constData(), 0600) == 0;
        FWatch = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            while (!FStop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                    continue;
                const int w = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (w >= 0) { // only while a reader waits in its open
                    FWaited = true;
                    ::close(w);
                }
            }
        });
    }
    ~LonelyPipe()
    {
        FStop = true;
        FWatch.join();
    }
    bool Waited() const { return FWaited; }
    bool Made = false;

private:
    QByteArray FPath;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FWaited{false};
    std::thread FWatch;
};

QString PipeMessage(const QString& path)
{
    return path + QStringLiteral(": это именованный канал, а не файл");
}

struct Refused {
    QString name;
    QString told;
};

// A folder made for the test, and what it is told as.
Refused Folder(const QTemporaryDir& dir, const char* name)
{
    const QString path = dir.filePath(QLatin1String(name));
    EXPECT_TRUE(QDir().mkdir(path));
    return {path, path + QStringLiteral(": это папка, а не файл")};
}

TEST(NotAFile, TheSampleReaderRefusesAPipeAFolderAndADevice)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("x.dru"));
    LonelyPipe lonely(pipe);
    ASSERT_TRUE(lonely.Made);
    const Refused cases[] = {
        {pipe, PipeMessage(pipe)},
        Folder(dir, "folder.dru"),
        {QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero: это устройство, а не файл")},
    };
    for (const auto& c : cases) {
        try {
            ReadDruFile(c.name);
            ADD_FAILURE() << c.name.toStdString() << " was read";
        } catch (const SampleFileError& e) {
            EXPECT_EQ(e.Message(), c.told);
        }
    }
    EXPECT_FALSE(lonely.Waited()) << "the reader waited for a writer of the pipe";
}

class NotAFileCommandsTest : public ::testing::Test {
protected:
    NotAFileCommandsTest() : lonely(dir.filePath(QStringLiteral("x.dru"))), picturePipe(dir.filePath("p.bmp")) {}
    ~NotAFileCommandsTest() override
    {
        program.reset();
        EXPECT_FALSE(lonely.Waited()) << "the program waited for a writer of the sample pipe";
        EXPECT_FALSE(picturePipe.Waited()) << "the program waited for a writer of the picture pipe";
    }
    void Start(const QStringList& arguments)
    {
        ASSERT_TRUE(lonely.Made && picturePipe.Made);
        program = std::make_unique<Program>(arguments);
        form = program->MainForm();
        form->show();
    }
    int Windows() const { return int(form->MdiArea->subWindowList().size()); }
    void ChooseOpen(bool open)
    {
        scope.dialogs.execs.push_back([open](QDialog* d) {
            auto* dlg = static_cast<TOpenDlg*>(d);
            (open ? dlg->RadioButton1 : dlg->RadioButton2)->setChecked(true);
            return int(QDialog::Accepted);
        });
    }

    QTemporaryDir dir;
    test::DialogsScope scope;
    LonelyPipe lonely;
    LonelyPipe picturePipe;
    std::unique_ptr<Program> program;
    TForm1* form = nullptr;
};

TEST_F(NotAFileCommandsTest, APipeOnTheCommandLineIsToldAndNoWindowOpens)
{
    Start({dir.filePath(QStringLiteral("x.dru"))});
    EXPECT_EQ(Windows(), 0);
    EXPECT_EQ(scope.dialogs.messages, QStringList{PipeMessage(dir.filePath(QStringLiteral("x.dru")))});
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
}

TEST_F(NotAFileCommandsTest, OpenAppendAndOpenAddRefuseAPipeAndKeepTheWindows)
{
    Start({});
    const QString pipe = dir.filePath(QStringLiteral("x.dru"));
    TStatForm* stat = form->NewSttFile();
    TSizeSample sample;
    sample.Count = 1;
    sample.Values[1] = 2.5;
    sample.Counts[1] = 3;
    stat->SetData(sample);

    for (bool open : {true, false}) { // "Открыть", then "Дописать"
        scope.dialogs.messages.clear();
        ChooseOpen(open);
        form->OpenFile(pipe);
        EXPECT_EQ(scope.dialogs.messages, QStringList{PipeMessage(pipe)}) << open;
        EXPECT_EQ(Windows(), 1);
    }
    scope.dialogs.messages.clear();
    scope.dialogs.openNames.push_back(pipe);
    form->OpenAdd();
    EXPECT_EQ(scope.dialogs.messages, QStringList{PipeMessage(pipe)});
    EXPECT_EQ(Windows(), 1);
    TSizeSample kept;
    stat->GetData(kept);
    EXPECT_EQ(kept.Count, 1);
    EXPECT_EQ(double(kept.Values[1]), 2.5);
}

TEST_F(NotAFileCommandsTest, APictureThatIsNoFileIsToldWhatItIs)
{
    Start({});
    const QString pipe = dir.filePath(QStringLiteral("p.bmp"));
    const Refused cases[] = {{pipe, PipeMessage(pipe)}, Folder(dir, "folder.png")};
    for (const auto& c : cases) {
        scope.dialogs.messages.clear();
        form->OpenFile(c.name);
        EXPECT_EQ(scope.dialogs.messages, QStringList{c.told});
        EXPECT_EQ(Windows(), 0);
    }

    // The calibration dialog's reference picture: the picture it had stays.
    TKalibrDlg dlg;
    QImage reference(30, 20, QImage::Format_RGB32);
    reference.fill(Qt::red);
    dlg.Image->SetPicture(reference);
    scope.dialogs.messages.clear();
    scope.dialogs.openNames.push_back(pipe);
    dlg.BtnOpen->click();
    EXPECT_EQ(scope.dialogs.messages, QStringList{PipeMessage(pipe)});
    EXPECT_EQ(dlg.Image->Picture, reference);
}

} // namespace
} // namespace druvik
