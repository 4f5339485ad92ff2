#pragma once
// A program that acquires from the scanner library's test backend, configured in a private
// folder so that the machine's own scanner setup is never read, and a stand-in for the
// library's calls that puts a device's failures where a real device reports them.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "platform/Acquisition.h"
#include "platform/ScanOptionsDlg.h"
#include "platform/ScannerLibrary.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace druvik::test {

// The test backend's settings: at 254 dots per inch, 64 × 48 mm make 640 × 480 pixels.
inline QByteArray Settings(const QByteArray& extra)
{
    return "number_of_devices 2\n"
           "resolution 254.0\n"
           "tl_x 0.0\ntl_y 0.0\nbr_x 64.0\nbr_y 48.0\n" +
           extra;
}

// The scanner library reads where its configuration lies once for the process, so every test
// shares one private folder and rewrites the files in it; they are read again at each start.
inline QTemporaryDir& ConfigDir()
{
    static QTemporaryDir dir;
    return dir;
}

class ScannerFixture : public ::testing::Test {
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
        acquisition::SetScannerCalls(nullptr);
        Write(QStringLiteral("dll.conf"), {});
    }
    void StartProgram()
    {
        program = std::make_unique<TProgram>(QStringList{});
        form = program->MainForm();
        form->show();
    }
    int Windows() const { return int(form->MdiArea->subWindowList().size()); }

    // Answers the next settings dialog: set changes its controls, then "Сканировать" is pressed.
    void AcceptScan(std::function<void(acquisition::TScanOptionsDlg&)> set = {})
    {
        AnswerScan(&acquisition::TScanOptionsDlg::BtnScan, std::move(set));
    }
    // Answers the next settings dialog with "Отмена" after set.
    void CancelScan(std::function<void(acquisition::TScanOptionsDlg&)> set = {})
    {
        AnswerScan(&acquisition::TScanOptionsDlg::BtnCancel, std::move(set));
    }
    void AnswerScan(QPushButton* acquisition::TScanOptionsDlg::*button,
                    std::function<void(acquisition::TScanOptionsDlg&)> set)
    {
        scope.dialogs.execs.push_back([this, button, set](QDialog* d) {
            auto* dialog = qobject_cast<acquisition::TScanOptionsDlg*>(d);
            EXPECT_NE(dialog, nullptr);
            if (dialog == nullptr)
                return int(QDialog::Rejected);
            ++scanDialogs;
            if (set)
                set(*dialog);
            (dialog->*button)->click();
            return dialog->result();
        });
    }

    DialogsScope scope;
    std::unique_ptr<TProgram> program;
    TForm1* form = nullptr;
    int scanDialogs = 0;
};

// The library's calls with a device's failures put in: the failing call does not reach the
// backend, so nothing is left running in it when the device is closed.
struct FaultyLibrary {
    SANE_Status openStatus = SANE_STATUS_GOOD;
    SANE_Status startStatus = SANE_STATUS_GOOD;
    // A scan that the stand-in sends itself: a 10 × 10 grey frame whose reading ends in readStatus.
    bool ownScan = false;
    SANE_Status readStatus = SANE_STATUS_GOOD;
    std::function<void()> onGetDevices;
    int opens = 0;
    int closes = 0;
    int reads = 0;

    static FaultyLibrary*& Current()
    {
        static FaultyLibrary* current = nullptr;
        return current;
    }
    static const acquisition::TScannerCalls& Real() { return acquisition::LibraryCalls(); }

    FaultyLibrary()
    {
        Current() = this;
        calls = Real();
        calls.get_devices = [](const SANE_Device*** list, SANE_Bool local) {
            if (Current()->onGetDevices)
                Current()->onGetDevices();
            return Real().get_devices(list, local);
        };
        calls.open = [](SANE_String_Const name, SANE_Handle* h) {
            if (Current()->openStatus != SANE_STATUS_GOOD)
                return Current()->openStatus;
            ++Current()->opens;
            return Real().open(name, h);
        };
        calls.close = [](SANE_Handle h) {
            ++Current()->closes;
            Real().close(h);
        };
        calls.start = [](SANE_Handle h) {
            if (Current()->startStatus != SANE_STATUS_GOOD)
                return Current()->startStatus;
            return Current()->ownScan ? SANE_STATUS_GOOD : Real().start(h);
        };
        calls.get_parameters = [](SANE_Handle h, SANE_Parameters* p) {
            if (!Current()->ownScan)
                return Real().get_parameters(h, p);
            *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 10, 8};
            return SANE_STATUS_GOOD;
        };
        calls.read = [](SANE_Handle h, SANE_Byte* data, SANE_Int max, SANE_Int* len) {
            if (!Current()->ownScan)
                return Real().read(h, data, max, len);
            *len = 0;
            if (Current()->reads++ > 0)
                return Current()->readStatus;
            *len = std::min<SANE_Int>(max, 30);
            std::fill(data, data + *len, SANE_Byte(200));
            return SANE_STATUS_GOOD;
        };
        acquisition::SetScannerCalls(&calls);
    }
    ~FaultyLibrary()
    {
        acquisition::SetScannerCalls(nullptr);
        Current() = nullptr;
    }
    FaultyLibrary(const FaultyLibrary&) = delete;
    FaultyLibrary& operator=(const FaultyLibrary&) = delete;

    acquisition::TScannerCalls calls{};
};

} // namespace druvik::test
