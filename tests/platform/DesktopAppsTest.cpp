#include "platform/DesktopApps.h"
#include "platform/OpenDocument.h"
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
        // Inside quotes no field code is expanded: the name never joins a shell's text.
        {"sh -c \"cat %f\"", {S("sh"), S("-c"), S("cat %f"), file}},
        {"calc %i %c %k %f", {S("calc"), S("--icon"), S("calc-icon"), S("Табличка"), entry.path, file}},
        {"calc %d %D %n %N %v %m %f", {S("calc"), file}},
        {"calc \"\" %f", {S("calc"), QString(), file}},
        // Invalid command lines start nothing.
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
                  "Exec=calc \"a\\\\$b\" x\\sy %U\nPath=/tmp\nIcon=calc\n"
                  "MimeType=text/csv;text/tab-separated-values;a\\;b;\n[Desktop Action New]\nExec=other\n");
    const std::optional<DesktopEntry> e = ReadDesktopEntry(desktop.Path("usr/applications/calc.desktop"), S("calc.desktop"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->exec, S("calc \"a\\$b\" x y %U"));
    EXPECT_EQ(e->mimeTypes, (QStringList{S("text/csv"), S("text/tab-separated-values"), S("a;b")}));
    EXPECT_EQ(e->workingDir, S("/tmp"));
    EXPECT_EQ(e->icon, S("calc"));
    EXPECT_FALSE(e->name.isEmpty());

    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {
             Case{"link", "[Desktop Entry]\nType=Link\nURL=http://x\nExec=calc\n"},
             Case{"hidden", "[Desktop Entry]\nType=Application\nHidden=true\nExec=calc\n"},
             Case{"terminal", "[Desktop Entry]\nType=Application\nTerminal=true\nExec=vi %F\n"},
             Case{"noexec", "[Desktop Entry]\nType=Application\nName=x\n"},
             Case{"tryexec", "[Desktop Entry]\nType=Application\nTryExec=no-such-program-here\nExec=calc\n"},
             Case{"tryexec-abs", "[Desktop Entry]\nType=Application\nTryExec=/no/such/program\nExec=calc\n"},
             Case{"nogroup", "[Other]\nType=Application\nExec=calc\n"},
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

    desktop.Write("data/applications/calc.desktop",
                  "[Desktop Entry]\nType=Application\nName=Broken\nExec=/no/such/calc %f\n"
                  "MimeType=text/tab-separated-values;\n");
    outcome = open();
    EXPECT_EQ(outcome.result, OpenResult::LaunchFailed);
    EXPECT_EQ(outcome.application, S("Broken"));
}
