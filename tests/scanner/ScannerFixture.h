#pragma once
// A program that acquires from the scanner library's test backend, configured in a private
// folder so that the machine's own scanner setup is never read, and a stand-in for the
// library's calls that puts a device's failures where a real device reports them.
#include "app/ImageForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "scanner/Acquisition.h"
#include "scanner/ScanOptionsDlg.h"
#include "scanner/ScannerLibrary.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sane/saneopts.h>

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
        program = std::make_unique<Program>(QStringList{});
        form = program->MainForm();
        form->show();
    }
    int Windows() const { return int(form->MdiArea->subWindowList().size()); }

    // Answers the next settings dialog: set changes its controls, then "Сканировать" is pressed.
    void AcceptScan(std::function<void(acquisition::ScanOptionsDlg&)> set = {})
    {
        AnswerScan(&acquisition::ScanOptionsDlg::BtnScan, std::move(set));
    }
    // Answers the next settings dialog with "Отмена" after set.
    void CancelScan(std::function<void(acquisition::ScanOptionsDlg&)> set = {})
    {
        AnswerScan(&acquisition::ScanOptionsDlg::BtnCancel, std::move(set));
    }
    void AnswerScan(QPushButton* acquisition::ScanOptionsDlg::*button,
                    std::function<void(acquisition::ScanOptionsDlg&)> set)
    {
        scope.dialogs.execs.push_back([this, button, set](QDialog* d) {
            auto* dialog = qobject_cast<acquisition::ScanOptionsDlg*>(d);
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
    std::unique_ptr<Program> program;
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
    static const acquisition::SaneCalls& Real() { return acquisition::LibraryCalls(); }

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

    acquisition::SaneCalls calls{};
};

// The library's calls, watched: how often each option's value is read, and the bytes last
// set for each option, by name. mode, when not empty, replaces the scan modes the device lists.
struct WatchingLibrary {
    std::map<int, int> reads;                    // value reads, by option index
    std::map<std::string, QByteArray> lastSet;   // by option name
    std::vector<const char*> modes;              // ended by nullptr when set

    static WatchingLibrary*& Current()
    {
        static WatchingLibrary* current = nullptr;
        return current;
    }
    static const acquisition::SaneCalls& Real() { return acquisition::LibraryCalls(); }
    static std::string Name(SANE_Handle h, SANE_Int option)
    {
        const SANE_Option_Descriptor* d = Real().get_option_descriptor(h, option);
        return d != nullptr && d->name != nullptr ? d->name : "";
    }

    explicit WatchingLibrary(std::vector<const char*> scanModes = {}) : modes(std::move(scanModes))
    {
        if (!modes.empty())
            modes.push_back(nullptr);
        Current() = this;
        calls = Real();
        calls.control_option = [](SANE_Handle h, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
            WatchingLibrary& me = *Current();
            if (action == SANE_ACTION_GET_VALUE)
                ++me.reads[option];
            const SANE_Option_Descriptor* d = Real().get_option_descriptor(h, option);
            if (action == SANE_ACTION_SET_VALUE && d != nullptr && value != nullptr)
                me.lastSet[Name(h, option)] = QByteArray(static_cast<const char*>(value), d->size);
            return Real().control_option(h, option, action, value, info);
        };
        calls.get_option_descriptor = [](SANE_Handle h, SANE_Int option) {
            WatchingLibrary& me = *Current();
            const SANE_Option_Descriptor* d = Real().get_option_descriptor(h, option);
            if (d == nullptr || me.modes.empty() || Name(h, option) != SANE_NAME_SCAN_MODE)
                return d;
            static SANE_Option_Descriptor mode;
            mode = *d;
            mode.constraint.string_list = me.modes.data();
            return const_cast<const SANE_Option_Descriptor*>(&mode);
        };
        acquisition::SetScannerCalls(&calls);
    }
    ~WatchingLibrary()
    {
        acquisition::SetScannerCalls(nullptr);
        Current() = nullptr;
    }
    WatchingLibrary(const WatchingLibrary&) = delete;
    WatchingLibrary& operator=(const WatchingLibrary&) = delete;

    int Reads() const
    {
        int n = 0;
        for (const auto& [option, count] : reads)
            n += count;
        return n;
    }
    // The most times any one option was read.
    int MostReads() const
    {
        int most = 0;
        for (const auto& [option, count] : reads)
            most = std::max(most, count);
        return most;
    }

    acquisition::SaneCalls calls{};
};

// The library's texts in Russian from its own translations while it lives, as on a
// Russian system, whatever the locale the tests run in.
class RussianMessages {
public:
    RussianMessages()
    {
        const char* language = std::getenv("LANGUAGE");
        if (language != nullptr)
            FOldLanguage = language;
        FHadLanguage = language != nullptr;
        FOldLocale = std::setlocale(LC_MESSAGES, nullptr);
        setenv("LANGUAGE", "ru", 1);
        FOk = std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr;
        Forget();
    }
    ~RussianMessages()
    {
        if (FHadLanguage)
            setenv("LANGUAGE", FOldLanguage.c_str(), 1);
        else
            unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, FOldLocale.c_str());
        Forget();
    }
    RussianMessages(const RussianMessages&) = delete;
    RussianMessages& operator=(const RussianMessages&) = delete;

    // False when the system cannot give them (no C.UTF-8 locale or no Russian catalogue).
    bool Available() const { return FOk && acquisition::ScannerText("Scan Mode") != QLatin1String("Scan Mode"); }

private:
    // The C library keeps the texts it translated for a locale's name, whatever LANGUAGE
    // says; setting the message domain again makes it look them up anew.
    static void Forget() { textdomain(textdomain(nullptr)); }

    bool FOk = false;
    bool FHadLanguage = false;
    std::string FOldLanguage;
    std::string FOldLocale;
};

} // namespace druvik::test
