#include "core/NumberText.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <dlfcn.h>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef __SANITIZE_ADDRESS__
    // LeakSanitizer looks for leaks at exit, when sane_exit has unloaded SANE's test backend:
    // a leak of the backend's own (now and then its reader thread ends without freeing its
    // buffer) would name no module, and no suppression could match it. Held open to the end,
    // the backend stays in the report under its name.
    dlopen(DRUVIK_SANE_TEST_BACKEND, RTLD_LAZY | RTLD_NODELETE);
#endif
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The program's texts are checked with the Russian separator unless a test sets another.
    druvik::SetDecimalSeparator(',');
    return RUN_ALL_TESTS();
}
