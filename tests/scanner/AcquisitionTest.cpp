// Acquisition from a scanner through the scanner library's test backend.
#include "ScannerFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>


namespace druvik {
namespace {

using test::Settings;

// The fixture's helpers are used as they stand: Configure before StartProgram, and AcceptScan or
// CancelScan queued before each call that opens the scan settings dialog.
class AcquisitionTest : public test::ScannerFixture {};

TEST_F(AcquisitionTest, ListsTheTestDevicesAndRemembersTheChoice)
{
    // With "test" configured, the backend's device list is expected to hold exactly two devices,
    // test:0 and test:1.
    Configure("test\n");
    StartProgram();
    ASSERT_TRUE(acquisition::IsAvailable());
    const QList<acquisition::ScanSource> sources = acquisition::Sources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].Name, "test:0");
    EXPECT_EQ(sources[1].Name, "test:1");

    // The queued answer 1 picks the second entry of the list dialog; itemLists records what that
    // dialog offered.
    scope.dialogs.items.push_back(1);
    form->SelectTwainClick();
    ASSERT_EQ(scope.dialogs.itemLists.size(), 1);
    EXPECT_EQ(scope.dialogs.itemLists[0].size(), 2);
    EXPECT_TRUE(scope.dialogs.itemLists[0][1].contains(QStringLiteral("test:1")));
    EXPECT_EQ(acquisition::SelectedSource(), "test:1");

    // Cancelling keeps the choice; a name the library does not list is refused.
    form->SelectTwainClick();
    EXPECT_EQ(acquisition::SelectedSource(), "test:1");
    // Selecting a name the library does not list returns false and leaves test:1 selected.
    EXPECT_FALSE(acquisition::SelectSource("test:9"));
    EXPECT_EQ(acquisition::SelectedSource(), "test:1");
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());

    // The settings dialog opens the chosen source.
    AcceptScan([](acquisition::ScanOptionsDlg& d) { EXPECT_TRUE(d.SourceLabel->text().contains("test:1")); });
    form->GetImage();
    EXPECT_EQ(scanDialogs, 1);
    EXPECT_EQ(Windows(), 1);
}

// Every kind of frame the backend sends, read into an RGB picture of the scan's size.
TEST_F(AcquisitionTest, FramesOfEveryKindGiveThePictureOfTheScan)
{
    struct Case {
        const char* settings;
        QRgb expected;
    };
    // Gray at depths 1, 8 and 16, and colour at 8 and 16, including three-pass, all must come out
    // as 8-bit RGB32. A solid white frame gives 255 in every channel at both corners.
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
        // Configure runs again for each case so that each case's settings replace the previous
        // ones.
        Configure("test\n", Settings(c.settings));
        AcceptScan();
        // AcquireNative is called directly, without the program's window, so only the conversion
        // is checked here.
        acquisition::Acquired h = acquisition::AcquireNative();
        ASSERT_EQ(h.Result, acquisition::Acquired::Status::Ok) << h.Error.toStdString();
        EXPECT_EQ(h.Width(), 640);
        EXPECT_EQ(h.Height(), 480);
        EXPECT_EQ(h.Picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(h.Picture.pixel(0, 0), c.expected);
        EXPECT_EQ(h.Picture.pixel(639, 479), c.expected);
        // After Free the picture must be null, so the pixel memory is released.
        h.Free();
        EXPECT_TRUE(h.Picture.isNull());
    }
}

TEST_F(AcquisitionTest, GetImageOpensThePictureAtItsActualSize)
{
    Configure("test\n", Settings("mode Color\ndepth 8\ntest-picture \"Color pattern\"\n"));
    StartProgram();
    AcceptScan([](acquisition::ScanOptionsDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Параметры сканирования"));
        EXPECT_EQ(d.BtnScan->text(), QStringLiteral("Сканировать"));
        EXPECT_EQ(d.BtnCancel->text(), QStringLiteral("Отмена"));
    });
    form->GetImage();
    EXPECT_EQ(scanDialogs, 1);
    ASSERT_EQ(Windows(), 1);
    // The scan opens as the active image form, named Image1.bmp. The second scan below gets
    // Image2.bmp, so the number counts up per scan.
    TImageForm* image = form->ActiveImageForm();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->windowTitle(), QStringLiteral("Image1.bmp"));
    EXPECT_EQ(image->Picture.size(), QSize(640, 480));
    EXPECT_EQ(image->Picture.format(), QImage::Format_RGB32);
    // A colour pattern: not one flat shade.
    EXPECT_NE(image->Picture.pixel(0, 0), image->Picture.pixel(639, 479));
    AcceptScan();
    form->GetImage();
    EXPECT_EQ(Windows(), 2);
    EXPECT_EQ(form->ActiveImageForm()->windowTitle(), QStringLiteral("Image2.bmp"));
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(AcquisitionTest, NoSourceOpensNothingAndSaysSo)
{
    // An empty configuration lists no backend, so no source exists. GetImage opens no settings
    // dialog and no window, and it reports through messages rather than errors. Together with
    // SelectTwainClick that gives the same text twice.
    Configure("");
    StartProgram();
    EXPECT_FALSE(acquisition::IsAvailable());
    EXPECT_EQ(acquisition::AcquireNative().Result, acquisition::Acquired::Status::Failed);
    form->GetImage();
    EXPECT_EQ(Windows(), 0);
    EXPECT_EQ(scanDialogs, 0);
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());

    form->SelectTwainClick();
    EXPECT_TRUE(scope.dialogs.itemLists.isEmpty());
    const QString none = QStringLiteral("Источники изображений не найдены.");
    EXPECT_EQ(scope.dialogs.messages, (QStringList{none, none}));
}

// Looking for sources can take seconds: the progress window says so while the library looks.
TEST_F(AcquisitionTest, TheProgressWindowShowsWhileSourcesAreLookedFor)
{
    Configure("test\n");
    StartProgram();
    // FaultyLibrary sits at the boundary to the scanner library. onGetDevices fires while the
    // device list is being fetched and collects the labels of any visible PictureMessage window at
    // that moment.
    test::FaultyLibrary library;
    QStringList seen;
    library.onGetDevices = [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("PictureMessage") && w->isVisible())
                for (QLabel* label : w->findChildren<QLabel*>())
                    seen << label->text();
    };
    auto progressShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("PictureMessage") && w->isVisible())
                return true;
        return false;
    };
    const QString text = QStringLiteral("Поиск источников изображений...");

    // CancelScan stops GetImage at the settings dialog. The progress window must have shown during
    // the search and be gone afterwards, for both GetImage and SelectTwainClick.
    CancelScan();
    form->GetImage();
    EXPECT_EQ(seen, QStringList{text});
    EXPECT_FALSE(progressShown());

    seen.clear();
    form->SelectTwainClick();
    EXPECT_EQ(seen, QStringList{text});
    EXPECT_FALSE(progressShown());
}

// A failing device tells why in the user's language; a cancelled scan opens and says nothing.
// The failures are put in at the program's boundary to the scanner library, before they reach
// the test backend, whose own injected read failures can hang it in its cancel.
TEST_F(AcquisitionTest, CancelledOrFailedScanOpensNothing)
{
    struct Case {
        const char* name;
        // Statuses injected when the device is opened and when the scan starts. read is the status
        // injected while frames are read, and the cases set ownScan exactly when they inject a
        // read status.
        SANE_Status open, start;
        bool ownScan;
        SANE_Status read;
        acquisition::Acquired::Status result;
        const char* libraryText; // what the library calls the status, empty for no message
    };
    using S = acquisition::Acquired::Status;
    const Case cases[] = {
        {"feeder jammed", SANE_STATUS_GOOD, SANE_STATUS_JAMMED, false, SANE_STATUS_GOOD, S::Failed,
         "Document feeder jammed"},
        {"cover open", SANE_STATUS_GOOD, SANE_STATUS_COVER_OPEN, false, SANE_STATUS_GOOD, S::Failed,
         "Scanner cover is open"},
        {"feeder empty", SANE_STATUS_GOOD, SANE_STATUS_NO_DOCS, false, SANE_STATUS_GOOD, S::Failed,
         "Document feeder out of documents"},
        {"i/o error while reading", SANE_STATUS_GOOD, SANE_STATUS_GOOD, true, SANE_STATUS_IO_ERROR, S::Failed,
         "Error during device I/O"},
        {"device busy", SANE_STATUS_DEVICE_BUSY, SANE_STATUS_GOOD, false, SANE_STATUS_GOOD, S::Failed,
         "Device busy"},
        {"cancelled at start", SANE_STATUS_GOOD, SANE_STATUS_CANCELLED, false, SANE_STATUS_GOOD, S::Cancelled, ""},
        {"cancelled while reading", SANE_STATUS_GOOD, SANE_STATUS_GOOD, true, SANE_STATUS_CANCELLED, S::Cancelled,
         ""},
    };
    Configure("test\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program and a fresh FaultyLibrary are made per case, and program.reset ends each
        // case, so no device or dialog state carries into the next one.
        StartProgram();
        test::FaultyLibrary library;
        library.openStatus = c.open;
        library.startStatus = c.start;
        library.ownScan = c.ownScan;
        library.readStatus = c.read;

        AcceptScan();
        // Both the direct acquisition and GetImage must close as many devices as they opened,
        // whether the scan fails or is cancelled.
        EXPECT_EQ(acquisition::AcquireNative().Result, c.result);
        EXPECT_EQ(library.closes, library.opens);

        scope.dialogs.messages.clear();
        AcceptScan();
        form->GetImage();
        EXPECT_EQ(Windows(), 0);
        EXPECT_TRUE(scope.dialogs.errors.isEmpty());
        // An empty libraryText means a cancel: nothing is opened and no message appears. Any other
        // case expects one message, a fixed Russian prefix followed by the library's English
        // status text.
        if (c.libraryText[0] == '\0')
            EXPECT_TRUE(scope.dialogs.messages.isEmpty());
        else
            EXPECT_EQ(scope.dialogs.messages,
                      QStringList{QStringLiteral("Не удалось получить изображение: ") + c.libraryText});
        EXPECT_EQ(library.closes, library.opens);
        // The recorded dialog runs are cleared before the program goes, so the next case starts
        // counting from none.
        scope.dialogs.execs.clear();
        program.reset();
    }
}

TEST_F(AcquisitionTest, CancellingTheSettingsDialogScansNothing)
{
    Configure("test\n");
    StartProgram();
    test::FaultyLibrary library;
    CancelScan();
    form->GetImage();
    EXPECT_EQ(scanDialogs, 1);
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    // The device is opened once to fill the settings dialog and closed again when that dialog is
    // cancelled.
    EXPECT_EQ(library.opens, 1);
    EXPECT_EQ(library.closes, 1);
}

// Failures in the user's language from the library's own translations, when the system speaks Russian.
TEST_F(AcquisitionTest, StatusTextsComeInRussianOnARussianSystem)
{
    test::RussianMessages russian;
    // The test stops here if the system cannot supply the Russian translations, since every later
    // check depends on them.
    ASSERT_TRUE(russian.Available());

    Configure("test\n");
    StartProgram();
    test::FaultyLibrary library;
    library.startStatus = SANE_STATUS_JAMMED;
    AcceptScan([](acquisition::ScanOptionsDlg& d) {
        // Titles and values of options come translated too.
        auto* mode = qobject_cast<QComboBox*>(d.Editor(QStringLiteral("mode")));
        ASSERT_NE(mode, nullptr);
        EXPECT_NE(mode->findText(QStringLiteral("Цветной")), -1);
        bool titled = false;
        for (QLabel* label : d.MainGroup->findChildren<QLabel*>())
            titled = titled || label->text() == QStringLiteral("Режим сканирования:");
        EXPECT_TRUE(titled);
    });
    form->GetImage();
    // The jammed status set at start comes from the library's Russian translation, not its English
    // text, after the same prefix.
    EXPECT_EQ(scope.dialogs.messages,
              QStringList{QStringLiteral("Не удалось получить изображение: Застревание документа в устройстве подачи")});

}

} // namespace
} // namespace druvik
