// Acquisition from a scanner through the scanner library's test backend, configured in
// a private folder so that the machine's own scanner setup is never read.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "platform/Acquisition.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace druvik {
namespace {

// The test backend's settings: at 254 dots per inch, 64 × 48 mm make 640 × 480 pixels.
QByteArray Settings(const QByteArray& extra)
{
    return "number_of_devices 2\n"
           "resolution 254.0\n"
           "tl_x 0.0\ntl_y 0.0\nbr_x 64.0\nbr_y 48.0\n" +
           extra;
}

// The scanner library reads where its configuration lies once for the process, so every test
// shares one private folder and rewrites the files in it; they are read again at each start.
QTemporaryDir& ConfigDir()
{
    static QTemporaryDir dir;
    return dir;
}

class AcquisitionTest : public ::testing::Test {
protected:
    QTemporaryDir& dir = ConfigDir();

    // Points the scanner library at a private folder with the given backends and test settings.
    void Configure(const QByteArray& backends, const QByteArray& settings = Settings({}))
    {
        acquisition::Shutdown();
        ASSERT_TRUE(dir.isValid());
        Write(QStringLiteral("dll.conf"), backends);
        Write(QStringLiteral("test.conf"), settings);
        setenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()).constData(), 1);
    }
    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void TearDown() override
    {
        program.reset();
        acquisition::Shutdown();
        Write(QStringLiteral("dll.conf"), {});
    }
    void StartProgram()
    {
        program = std::make_unique<TProgram>(QStringList{});
        form = program->MainForm();
        form->show();
    }
    int Windows() const { return int(form->MdiArea->subWindowList().size()); }

    test::DialogsScope scope;
    std::unique_ptr<TProgram> program;
    TForm1* form = nullptr;
};

TEST_F(AcquisitionTest, ListsTheTestDevicesAndRemembersTheChoice)
{
    Configure("test\n");
    StartProgram();
    ASSERT_TRUE(acquisition::IsAvailable());
    const QList<acquisition::TSource> sources = acquisition::Sources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].Name, "test:0");
    EXPECT_EQ(sources[1].Name, "test:1");

    scope.dialogs.items.push_back(1);
    form->SelectTwainClick();
    ASSERT_EQ(scope.dialogs.itemLists.size(), 1);
    EXPECT_EQ(scope.dialogs.itemLists[0].size(), 2);
    EXPECT_TRUE(scope.dialogs.itemLists[0][1].contains(QStringLiteral("test:1")));
    EXPECT_EQ(acquisition::SelectedSource(), "test:1");

    // Cancelling keeps the choice; a name the library does not list is refused.
    form->SelectTwainClick();
    EXPECT_EQ(acquisition::SelectedSource(), "test:1");
    EXPECT_FALSE(acquisition::SelectSource("test:9"));
    EXPECT_EQ(acquisition::SelectedSource(), "test:1");
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

// Every kind of frame the backend sends, read into an RGB picture of the scan's size.
TEST_F(AcquisitionTest, FramesOfEveryKindGiveThePictureOfTheScan)
{
    struct Case {
        const char* settings;
        QRgb expected;
    };
    const Case cases[] = {
        {"mode Gray\ndepth 8\ntest-picture \"Solid white\"\n", qRgb(255, 255, 255)},
        {"mode Gray\ndepth 8\ntest-picture \"Solid black\"\n", qRgb(0, 0, 0)},
        {"mode Gray\ndepth 16\ntest-picture \"Solid white\"\n", qRgb(255, 255, 255)},
        {"mode Gray\ndepth 1\ntest-picture \"Solid black\"\n", qRgb(0, 0, 0)},
        {"mode Gray\ndepth 1\ntest-picture \"Solid white\"\n", qRgb(255, 255, 255)},
        {"mode Color\ndepth 8\ntest-picture \"Solid white\"\n", qRgb(255, 255, 255)},
        {"mode Color\ndepth 16\ntest-picture \"Solid white\"\n", qRgb(255, 255, 255)},
        {"mode Color\ndepth 8\nthree-pass true\ntest-picture \"Solid white\"\n", qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Configure("test\n", Settings(c.settings));
        acquisition::TAcquired h = acquisition::AcquireNative();
        ASSERT_EQ(h.Result, acquisition::TAcquired::Status::Ok) << h.Error.toStdString();
        EXPECT_EQ(h.Width(), 640);
        EXPECT_EQ(h.Height(), 480);
        EXPECT_EQ(h.Picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(h.Picture.pixel(0, 0), c.expected);
        EXPECT_EQ(h.Picture.pixel(639, 479), c.expected);
        h.Free();
        EXPECT_TRUE(h.Picture.isNull());
    }
}

TEST_F(AcquisitionTest, GetImageOpensThePictureAtItsActualSize)
{
    Configure("test\n", Settings("mode Color\ndepth 8\ntest-picture \"Color pattern\"\n"));
    StartProgram();
    form->GetImage();
    ASSERT_EQ(Windows(), 1);
    TImageForm* image = form->ActiveImageForm();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->windowTitle(), QStringLiteral("Image1.bmp"));
    EXPECT_EQ(image->Picture.size(), QSize(640, 480));
    EXPECT_EQ(image->Picture.format(), QImage::Format_RGB32);
    // A colour pattern: not one flat shade.
    EXPECT_NE(image->Picture.pixel(0, 0), image->Picture.pixel(639, 479));
    form->GetImage();
    EXPECT_EQ(Windows(), 2);
    EXPECT_EQ(form->ActiveImageForm()->windowTitle(), QStringLiteral("Image2.bmp"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(AcquisitionTest, NoSourceOpensNothingAndSelectionSaysSo)
{
    Configure("");
    StartProgram();
    EXPECT_FALSE(acquisition::IsAvailable());
    form->GetImage();
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());

    form->SelectTwainClick();
    EXPECT_TRUE(scope.dialogs.itemLists.isEmpty());
    EXPECT_EQ(scope.dialogs.messages, QStringList{QStringLiteral("Источники изображений не найдены.")});
}

// A scan the source cancels or fails opens nothing and shows nothing.
// Disabled: with an injected read status the scanner library's test backend cancels its reader
// thread while that thread may be inside malloc, and then waits for it forever (about one run in
// eight hangs in sane_cancel). Run it by hand with --gtest_also_run_disabled_tests.
TEST_F(AcquisitionTest, DISABLED_CancelledOrFailedScanOpensNothing)
{
    const std::pair<const char*, acquisition::TAcquired::Status> cases[] = {
        {"SANE_STATUS_CANCELLED", acquisition::TAcquired::Status::Cancelled},
        {"SANE_STATUS_IO_ERROR", acquisition::TAcquired::Status::Failed},
    };
    for (const auto& [code, status] : cases) {
        SCOPED_TRACE(code);
        Configure("test\n", Settings(QByteArray("enable-test-options true\nread-status-code \"") + code + "\"\n"));
        EXPECT_EQ(acquisition::AcquireNative().Result, status);
        StartProgram();
        form->GetImage();
        EXPECT_EQ(Windows(), 0);
        EXPECT_TRUE(scope.dialogs.messages.isEmpty());
        EXPECT_TRUE(scope.dialogs.errors.isEmpty());
        program.reset();
    }
}

} // namespace
} // namespace druvik
