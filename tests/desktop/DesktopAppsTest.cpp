#include "desktop/DesktopApps.h"
#include "desktop/OpenDocument.h"
#include "support/DesktopFixture.h"

#include <QUrl>

#include <gtest/gtest.h>

// QString in gtest's messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace druvik;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// A file name that a shell would take apart: spaces, quotes, a command substitution.
const char* const AwkwardFile = "/tmp/a b/$(touch x); 'q\" `y` %f.tsv";

class DesktopAppsTest : public ::testing::Test {
protected:
    test::PrivateDesktop desktop;

    QString DefaultId(const char* type)
    {
        const std::optional<DesktopEntry> app = DefaultApplicationFor(S(type));
        return app ? app->id : S("<none>");
    }
};

} // namespace

TEST(ExecArgumentsTest, FieldCodesBecomeWholeArguments)
{
    const QString file = S(AwkwardFile);
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded());
    ASSERT_TRUE(url.startsWith(S("file:///tmp/a%20b/"))) << url.toStdString();
    DesktopEntry entry;
    entry.name = S("Табличка");
    entry.icon = S("calc-icon");
    entry.path = S("/usr/share/applications/calc.desktop");
    struct Case {
        const char* exec; // as the entry holds it after its string escapes
        QStringList args;
    };
    const Case cases[] = {
        {"calc %f", {S("calc"), file}},
        {"calc %F", {S("calc"), file}},
        {"calc --calc %U", {S("calc"), S("--calc"), url}},
        {"calc %u", {S("calc"), url}},
        {"calc --file=%f", {S("calc"), S("--file=") + file}},
        // No file code: the file still comes as the last argument.
        {"calc -n", {S("calc"), S("-n"), file}},
        {"\"/opt/my office/calc\"  -x \"a b\"\t%F", {S("/opt/my office/calc"), S("-x"), S("a b"), file}},
        {"calc \"\\$HOME \\\"q\\\" \\`c\\` \\\\\" 100%%", {S("calc"), S("$HOME \"q\" `c` \\"), S("100%"), file}},
        {"calc \"100%% sure\" %f", {S("calc"), S("100% sure"), file}},
        {"calc %i %c %k %f", {S("calc"), S("--icon"), S("calc-icon"), S("Табличка"), entry.path, file}},
        {"calc %d %D %n %N %v %m %f", {S("calc"), file}},
        {"calc \"\" %f", {S("calc"), QString(), file}},
        // Invalid command lines start nothing, among them a field code inside quotes:
        // the name never joins a shell's text.
        {"sh -c \"cat %f\"", {}},
        {"calc \"%F\"", {}},
        {"calc \"--file=%u\"", {}},
        {"calc \"50%\" %f", {}},
        {"calc %x", {}},
        {"calc %", {}},
        {"calc \"unclosed %f", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        entry.exec = S(c.exec);
        EXPECT_EQ(ExecArguments(entry, file), c.args);
    }
    // %i without an icon gives nothing.
    entry.icon.clear();
    entry.exec = S("calc %i %f");
    EXPECT_EQ(ExecArguments(entry, file), (QStringList{S("calc"), file}));
}

TEST_F(DesktopAppsTest, EntryIsReadWithItsEscapesAndRefusedWhenItCannotStart)
{
    desktop.Write("usr/applications/calc.desktop",
                  "# comment\n[Desktop Entry]\nType=Application\nName=Calc\nName[ru]=Таблица\n"
                  "Exec=sh \"a\\\\$b\" x\\sy %U\nPath=/tmp\nIcon=calc\n"
                  "MimeType=text/csv;text/tab-separated-values;a\\;b;\n[Desktop Action New]\nExec=other\n");
    const std::optional<DesktopEntry> e = ReadDesktopEntry(desktop.Path("usr/applications/calc.desktop"), S("calc.desktop"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->exec, S("sh \"a\\$b\" x y %U"));
    EXPECT_EQ(e->mimeTypes, (QStringList{S("text/csv"), S("text/tab-separated-values"), S("a;b")}));
    EXPECT_EQ(e->workingDir, S("/tmp"));
    EXPECT_EQ(e->icon, S("calc"));
    EXPECT_FALSE(e->name.isEmpty());

    struct Case {
        const char* name;
        const char* text;
    };
    desktop.Write("bin/not-executable", "#!/bin/sh\n");
    const QByteArray notExecutable = "[Desktop Entry]\nType=Application\nExec=" + desktop.Path("bin/not-executable").toUtf8()
                                     + " %f\n";
    for (const Case& c : {
             Case{"link", "[Desktop Entry]\nType=Link\nURL=http://x\nExec=sh\n"},
             Case{"hidden", "[Desktop Entry]\nType=Application\nHidden=true\nExec=sh\n"},
             Case{"terminal", "[Desktop Entry]\nType=Application\nTerminal=true\nExec=sh %F\n"},
             Case{"noexec", "[Desktop Entry]\nType=Application\nName=x\n"},
             Case{"tryexec", "[Desktop Entry]\nType=Application\nTryExec=no-such-program-here\nExec=sh\n"},
             Case{"tryexec-abs", "[Desktop Entry]\nType=Application\nTryExec=/no/such/program\nExec=sh\n"},
             Case{"nogroup", "[Other]\nType=Application\nExec=sh\n"},
             // The program that Exec starts is gone, or never was one.
             Case{"exec-gone", "[Desktop Entry]\nType=Application\nExec=/opt/removed/calc %f\n"},
             Case{"exec-not-on-path", "[Desktop Entry]\nType=Application\nExec=no-such-program-here %f\n"},
             Case{"exec-relative", "[Desktop Entry]\nType=Application\nExec=bin/record %f\n"},
             Case{"exec-folder", "[Desktop Entry]\nType=Application\nExec=/tmp %f\n"},
             Case{"exec-not-executable", notExecutable.constData()},
             Case{"exec-tryexec-fine", "[Desktop Entry]\nType=Application\nTryExec=sh\nExec=/opt/removed/calc\n"},
             // An Exec that cannot be read: a field code inside quotes.
             Case{"exec-quoted-code", "[Desktop Entry]\nType=Application\nExec=sh -c \"cat %f\"\n"},
         }) {
        SCOPED_TRACE(c.name);
        const QString relative = QStringLiteral("usr/applications/%1.desktop").arg(QLatin1String(c.name));
        desktop.Write(relative, c.text);
        EXPECT_FALSE(ReadDesktopEntry(desktop.Path(relative), S(c.name)));
    }
    // A TryExec that is on PATH is fine.
    desktop.Write("usr/applications/sh.desktop", "[Desktop Entry]\nType=Application\nTryExec=sh\nExec=sh\n");
    EXPECT_TRUE(ReadDesktopEntry(desktop.Path("usr/applications/sh.desktop"), S("sh.desktop")));
}

TEST_F(DesktopAppsTest, ApplicationIsTheOneThatDeclaresTheTypeItself)
{
    desktop.AddRecorder(S("usr"), S("editor.desktop"), S("editor"), S("text/plain;"));
    // A text editor opens a table only as text: it is no application for the table's type.
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("<none>"));
    EXPECT_EQ(DefaultId("text/plain"), S("editor.desktop"));

    desktop.AddRecorder(S("usr"), S("office/calc.desktop"), S("calc"), S("text/csv;text/tab-separated-values;"));
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("office-calc.desktop"));
    // An alias of the type counts: an entry for text/rtf opens application/rtf.
    desktop.AddRecorder(S("usr"), S("writer.desktop"), S("writer"), S("text/rtf;"));
    EXPECT_EQ(DefaultId("application/rtf"), S("writer.desktop"));
}

TEST_F(DesktopAppsTest, PreferredFoldersAndListsDecide)
{
    desktop.AddRecorder(S("usr"), S("b-calc.desktop"), S("b"), S("text/tab-separated-values;"));
    desktop.AddRecorder(S("usr"), S("a-calc.desktop"), S("a"), S("text/tab-separated-values;"));
    // Within one folder the order of the IDs; an entry of a more preferred folder comes first.
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("a-calc.desktop"));
    desktop.AddRecorder(S("usr-local"), S("local-calc.desktop"), S("l"), S("text/tab-separated-values;"));
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("local-calc.desktop"));

    // The distribution's default, then the user's, the first installed one of each list.
    desktop.Write("usr/applications/mimeapps.list",
                  "[Default Applications]\ntext/tab-separated-values=b-calc.desktop;\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("b-calc.desktop"));
    desktop.Write("config/mimeapps.list",
                  "[Default Applications]\ntext/tab-separated-values=gone.desktop;a-calc.desktop;\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("a-calc.desktop"));
    // A desktop's own list comes before the plain one, for that desktop only.
    desktop.Write("config/kde-mimeapps.list", "[Default Applications]\ntext/tab-separated-values=local-calc.desktop\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("a-calc.desktop"));
    qputenv("XDG_CURRENT_DESKTOP", "X-Other:KDE");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("local-calc.desktop"));
    qunsetenv("XDG_CURRENT_DESKTOP");

    // An association the user removed: neither a default nor a choice any more.
    desktop.Write("config/mimeapps.list",
                  "[Default Applications]\ntext/tab-separated-values=a-calc.desktop;\n"
                  "[Removed Associations]\ntext/tab-separated-values=a-calc.desktop;local-calc.desktop;\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("b-calc.desktop"));
    desktop.Write("config/mimeapps.list",
                  "[Removed Associations]\ntext/tab-separated-values=a-calc.desktop;b-calc.desktop;local-calc.desktop\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("<none>"));

    // An added association makes an application for a type that it does not
    // declare; a default alone does not.
    desktop.AddRecorder(S("usr"), S("editor.desktop"), S("editor"), S("text/plain;"));
    desktop.Write("config/mimeapps.list", "[Default Applications]\ntext/x-table=editor.desktop;\n");
    EXPECT_EQ(DefaultId("text/x-table"), S("<none>"));
    desktop.Write("config/mimeapps.list", "[Added Associations]\ntext/x-table=editor.desktop;\n");
    EXPECT_EQ(DefaultId("text/x-table"), S("editor.desktop"));
    // A default of a more preferred list wins over one of the distribution.
    desktop.Write("config/mimeapps.list", "[Added Associations]\ntext/tab-separated-values=editor.desktop;\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("b-calc.desktop"));
    desktop.Write("etc-xdg/mimeapps.list", "[Default Applications]\ntext/tab-separated-values=editor.desktop;\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("editor.desktop"));
}

TEST_F(DesktopAppsTest, HiddenOrBrokenEntryOfTheUserHidesTheSystemOne)
{
    desktop.AddRecorder(S("usr"), S("calc.desktop"), S("calc"), S("text/tab-separated-values;"));
    ASSERT_EQ(DefaultId("text/tab-separated-values"), S("calc.desktop"));
    desktop.Write("data/applications/calc.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("<none>"));
    // The user's own copy that no longer declares the type is no application for it.
    desktop.AddRecorder(S("data"), S("calc.desktop"), S("calc"), S("text/csv;"));
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("<none>"));
    // A relative folder in the search paths is ignored: the user's copy is no longer seen.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(desktop.root.path()));
    qputenv("XDG_DATA_HOME", "data");
    qputenv("XDG_DATA_DIRS", "data:" + QFile::encodeName(desktop.Path("usr")));
    EXPECT_EQ(DefaultId("text/tab-separated-values"), S("calc.desktop"));
    QDir::setCurrent(cwd);
}

TEST_F(DesktopAppsTest, LaunchPassesTheFileAsOneArgumentWithoutAShell)
{
    const QString dir = desktop.Path("awkward $(touch pwned); 'x'");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = dir + S("/Temp File `touch pwned2`.tsv");
    desktop.AddRecorder(S("usr"), S("calc.desktop"), S("calc"), S("text/tab-separated-values;"), S("Path=") + dir,
                        S("--calc %U -- %f"));
    const std::optional<DesktopEntry> app = DefaultApplicationFor(S("text/tab-separated-values"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(LaunchDesktopEntry(*app, file));
    EXPECT_EQ(desktop.Recorded(S("calc")),
              (QStringList{S("--calc"), QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded()), S("--"), file}));
    EXPECT_FALSE(QFileInfo::exists(dir + S("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(dir + S("/pwned2")));
    EXPECT_FALSE(QFileInfo::exists(desktop.Path("pwned")));

    // Programs that cannot be started, and a working folder that does not exist.
    DesktopEntry broken = *app;
    for (const char* exec : {"/no/such/program %f", "no-such-program-here %f", "bin/record %f", "calc %x"}) {
        SCOPED_TRACE(exec);
        broken.exec = S(exec);
        EXPECT_FALSE(LaunchDesktopEntry(broken, file));
    }
    broken = *app;
    broken.workingDir = desktop.Path("no-such-folder");
    EXPECT_FALSE(LaunchDesktopEntry(broken, file));
}

TEST_F(DesktopAppsTest, OpenDocumentFallsBackToTheTextApplication)
{
    const QString file = desktop.Path("TempFile.tsv");
    const auto open = [&] { return OpenDocument(file, S("text/tab-separated-values")); };

    OpenOutcome outcome = open();
    EXPECT_EQ(outcome.result, OpenResult::NoApplication);

    desktop.AddRecorder(S("usr"), S("editor.desktop"), S("editor"), S("text/plain;"));
    outcome = open();
    EXPECT_EQ(outcome.result, OpenResult::OpenedAsText);
    EXPECT_EQ(outcome.application, S("editor"));
    EXPECT_EQ(desktop.Recorded(S("editor")), QStringList{file});

    desktop.AddRecorder(S("usr"), S("calc.desktop"), S("calc"), S("text/tab-separated-values;"));
    outcome = open();
    EXPECT_EQ(outcome.result, OpenResult::Opened);
    EXPECT_EQ(outcome.application, S("calc"));
    EXPECT_EQ(desktop.Recorded(S("calc")), QStringList{file});

    // The user's copy that cannot start: its program is there, its working folder is not.
    desktop.Write("data/applications/calc.desktop",
                  "[Desktop Entry]\nType=Application\nName=Broken\nExec=sh %f\nPath=/no/such/folder\n"
                  "MimeType=text/tab-separated-values;\n");
    outcome = open();
    EXPECT_EQ(outcome.result, OpenResult::LaunchFailed);
    EXPECT_EQ(outcome.application, S("Broken"));
}

// Entries left behind by programs since removed are passed over, wherever they stand:
// before a working entry, as the default of a list, or as the user's copy of a working one.
TEST_F(DesktopAppsTest, EntryWhoseProgramIsGoneIsNotChosen)
{
    const char* const type = "text/tab-separated-values";
    desktop.AddRecorder(S("usr"), S("calc.desktop"), S("calc"), S("text/tab-separated-values;"));
    struct Case {
        const char* file; // under the private desktop
        const char* exec;
    };
    for (const Case& c : {
             Case{"data/applications/old-calc.desktop", "/opt/removed/calc %f"},
             Case{"data/applications/old-calc.desktop", "removed-calc-program-here --calc %U"},
             Case{"usr-local/applications/a-calc.desktop", "/opt/removed/calc"},
             Case{"data/applications/calc.desktop", "/opt/removed/calc %f"},
         }) {
        SCOPED_TRACE(c.file);
        desktop.Write(c.file, QByteArray("[Desktop Entry]\nType=Application\nName=Old\nExec=") + c.exec
                                  + "\nMimeType=text/tab-separated-values;\n");
        desktop.Write("config/mimeapps.list",
                      "[Default Applications]\ntext/tab-separated-values=old-calc.desktop;a-calc.desktop;\n");
        EXPECT_EQ(DefaultId(type), S("calc.desktop"));
        const std::optional<DesktopEntry> app = DefaultApplicationFor(S(type));
        ASSERT_TRUE(app);
        EXPECT_EQ(app->name, S("calc"));
        const QString file = desktop.Path("TempFile.tsv");
        EXPECT_EQ(OpenDocument(file, S(type)).result, OpenResult::Opened);
        EXPECT_EQ(desktop.Recorded(S("calc")), QStringList{file});
        QFile::remove(desktop.Path("records/calc"));
        QFile::remove(desktop.Path(c.file));
    }
    // A user's copy that only hides the entry still hides it.
    desktop.Write("data/applications/calc.desktop", "[Desktop Entry]\nType=Application\nHidden=true\nExec=/opt/removed/calc\n");
    EXPECT_EQ(DefaultId(type), S("<none>"));
}
