// Files written whole or not at all, and the settings file in the INI form QSettings reads.
#include "files/SettingsFile.h"
#include "files/WholeFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <array>
#include <functional>
#include <iostream>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace druvik {
namespace {

// One temporary folder is walked through a new file, its replacement, a symbolic link saved both
// ways and four names that must be refused. All the calls share one reason string, which is
// cleared before each refused case.
TEST(WholeFile, ReplacesTheFileOrLeavesItAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    const QString target = dir.filePath("target.txt");
    const QString link = dir.filePath("link.txt");
    const QString fifo = dir.filePath("pipe.txt");
    // A named pipe gives the first refused case a name that exists but is no regular file.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.txt"));
    QString reason;

    // A new file, then one that replaces it and keeps its mode.
    ASSERT_TRUE(WriteWholeFile(file, "first", reason)) << reason.toStdString();
    // The mode changes between the two saves, so the second save shows that it carries the
    // existing mode over (0640 here) instead of giving the mode a fresh file would get.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(file, "second", reason)) << reason.toStdString();
    EXPECT_EQ(test::FileBytes(file), QByteArray("second"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the permission bits count here. st_mode also holds the file-type bits, which the mask
    // 07777 drops: 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link the user named: its target is replaced, the link stays. In a folder of the
    // program's own, the link itself is replaced and its target stays.
    test::PutFile(target, "target");
    // The link holds the absolute path of target.txt, since dir.filePath gives absolute names.
    ASSERT_TRUE(QFile::link(target, link));
    // In the default link mode, saving through link.txt must leave link.txt a link and change only
    // the bytes of target.txt.
    ASSERT_TRUE(WriteWholeFile(link, "through", reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::FileBytes(target), QByteArray("through"));
    // With LinkMode::ReplaceLink the name itself becomes a regular file holding "instead", while
    // the former target keeps "through" from the save before.
    ASSERT_TRUE(WriteWholeFile(link, "instead", reason, LinkMode::ReplaceLink)) << reason.toStdString();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::FileBytes(link), QByteArray("instead"));
    EXPECT_EQ(test::FileBytes(target), QByteArray("through"));

    // What is no file, or lies in no folder, is refused with the reason.
    struct Case {
        QString name;
        const char* reason;
    };
    // The four cases are an existing file that is not regular, a folder, a missing parent folder,
    // and a parent that is the regular file a.txt made above. Each must get its own text.
    for (const Case& c : {Case{fifo, "Это не обычный файл"}, Case{dir.filePath("folder.txt"), "Это папка, а не файл"},
                          Case{dir.filePath("missing/a.txt"), "Нет такого файла или папки"},
                          Case{dir.filePath("a.txt/b.txt"), "Часть пути не является папкой"}}) {
        SCOPED_TRACE(c.name.toStdString());
        // The reason is cleared so that only the writer's own text can match.
        reason.clear();
        EXPECT_FALSE(WriteWholeFile(c.name, "x", reason));
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
    }
    // Nothing is left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"a.txt", "folder.txt", "link.txt", "pipe.txt", "target.txt"}));
}

// A failed stat is reported as a test failure tagged with the name. The zeroed struct is still
// returned, so the caller's checks go on and fail on their own.
struct stat StatOf(const QString& file)
{
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st;
}

// A POSIX access list as the kernel keeps it in system.posix_acl_access or _default:
// version 2, then (tag, permissions, id) entries in the order of their tags.
QByteArray AccessList(std::initializer_list<std::array<unsigned, 3>> entries)
{
    // The version field 2 is written as four little-endian bytes. Each entry then adds 16-bit tag
    // and permission fields and a 32-bit id, all little-endian, eight bytes in all. For example,
    // {User, 4, 65534} gives 02 00 04 00 FE FF 00 00.
    QByteArray out("\x02\0\0\0", 4);
    for (const auto& e : entries) {
        const unsigned values[] = {e[0] & 0xFF, e[0] >> 8, e[1] & 0xFF, e[1] >> 8,
                                   e[2] & 0xFF, (e[2] >> 8) & 0xFF, (e[2] >> 16) & 0xFF, e[2] >> 24};
        for (unsigned v : values)
            out += char(v);
    }
    return out;
}
// These are the tag values of the list format above. NoId is written as four 0xFF bytes for the
// entries that name no user or group.
constexpr unsigned UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20, NoId = 0xFFFFFFFF;
constexpr unsigned Nobody = 65534; // nobody and nogroup

// The attribute is read through any links. A missing attribute, a file system without one, or a
// value over 4096 bytes all return an empty array, so a check for "no list" uses QByteArray().
QByteArray Attribute(const QString& file, const char* name)
{
    char value[4096];
    const ssize_t n = getxattr(QFile::encodeName(file).constData(), name, value, sizeof value);
    return n < 0 ? QByteArray() : QByteArray(value, n);
}

// Sets an attribute; the reason when this file system or user cannot have it.
std::string SetAttribute(const QString& file, const char* name, const QByteArray& value)
{
    // An empty string means the case may run. Otherwise the text names the attribute and errno's
    // message, and the loop skips the case instead of failing it.
    if (setxattr(QFile::encodeName(file).constData(), name, value.constData(), size_t(value.size()), 0) == 0)
        return {};
    return std::string("the test folder takes no ") + name + ": " + std::strerror(errno);
}

// What a careful editor keeps of a file it saves over: every case makes an old file (or
// says why it cannot be made here), saves new bytes under its name and looks at the result.
TEST(WholeFile, KeepsOwnerLinksAttributesAndTakesEveryName)
{
    // The cases that hand a file to nobody need root, and all the others run as any user.
    const bool root = geteuid() == 0;
    const QByteArray fresh = "new content";
    // Root gives a file to nobody: only he can, and only he can keep it so on a save.
    auto needRoot = [root] { return root ? std::string() : std::string("needs root to give a file to nobody"); };
    // make returns empty to run or a reason to skip, and save replaces the default WriteWholeFile
    // call. check, when set, runs after the bytes are compared and gets the stat taken before the
    // save.
    struct Case {
        const char* name;
        QString file; // in the case's own folder
        std::function<std::string(const QString& folder, const QString& file)> make;
        std::function<bool(const QString& file, QString& reason)> save; // WriteWholeFile unless set
        std::function<void(const QString& folder, const QString& file, const struct stat& before)> check;
    };
    // 251 + 4 = 255 bytes, the longest name Linux allows in a folder, so the save must succeed
    // with no byte of room left in the name.
    const QString longLatin = QString(251, QLatin1Char('a')) + QStringLiteral(".txt"); // 255 bytes
    // U+0436 takes two bytes in UTF-8, so 123 × 2 + 4 = 250 bytes from only 127 characters.
    const QString longCyrillic = QString(123, QChar(0x0436)) + QStringLiteral(".txt"); // 250 bytes
    const std::vector<Case> cases = {
        {"owner and group stay", "old.bmp",
         [&](const QString&, const QString& file) {
             if (!root)
                 return needRoot();
             // As root, the file is given to nobody with mode 0664. The check wants owner, group
             // and mode all unchanged after root saves over it.
             test::PutFile(file, "old");
             EXPECT_EQ(chown(QFile::encodeName(file).constData(), Nobody, Nobody), 0);
             EXPECT_EQ(chmod(QFile::encodeName(file).constData(), 0664), 0);
             return std::string();
         },
         {},
         [&](const QString&, const QString& file, const struct stat&) {
             const struct stat st = StatOf(file);
             EXPECT_EQ(st.st_uid, Nobody);
             EXPECT_EQ(st.st_gid, Nobody);
             EXPECT_EQ(st.st_mode & 07777, 0664u);
         }},
        {"an owner the saver cannot give is kept by writing in place", "theirs.txt",
         [&](const QString& folder, const QString& file) {
             if (!root)
                 return needRoot();
             // root's file, writable by all, in a folder where all may make files.
             test::PutFile(file, "old");
             // The file stays root's, but anyone may write it, and the folder's 0777 lets nobody
             // make files there.
             EXPECT_EQ(chmod(QFile::encodeName(file).constData(), 0666), 0);
             EXPECT_EQ(chmod(QFile::encodeName(folder).constData(), 0777), 0);
             // The case folder's parent gets 0711, so nobody can pass through it to the case
             // folder without being able to list it.
             EXPECT_EQ(chmod(QFile::encodeName(QFileInfo(folder).path()).constData(), 0711), 0);
             return std::string();
         },
         [&](const QString& file, QString& reason) {
             // Saved by nobody, in a child process that has given up root.
             const pid_t child = fork();
             // In the child, the supplementary groups are dropped first, then the group, then the
             // user: once the user id is no longer root, the groups could not be changed. Exit
             // status 2 reports that a step failed.
             if (child == 0) {
                 if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
                     || setresuid(Nobody, Nobody, Nobody) != 0)
                     _exit(2);
                 QString why;
                 // The child answers only by its exit status. Its reason is dropped, and the
                 // parent's reason carries the raw wait status.
                 _exit(WriteWholeFile(file, fresh, why) ? 0 : 1);
             }
             int status = -1;
             waitpid(child, &status, 0);
             reason = QStringLiteral("child status %1").arg(status);
             // The save counts only when the child exited normally with 0. A signal or exit 1 or 2
             // fails the loop's ASSERT with the status text.
             return WIFEXITED(status) && WEXITSTATUS(status) == 0;
         },
         [&](const QString&, const QString& file, const struct stat& before) {
             const struct stat st = StatOf(file);
             // nobody cannot give a file to root. An owner of 0 on the same inode therefore shows
             // that the file was rewritten in place, not replaced.
             EXPECT_EQ(st.st_uid, 0u);
             EXPECT_EQ(st.st_gid, before.st_gid);
             EXPECT_EQ(st.st_ino, before.st_ino); // the same file, rewritten
         }},
        {"a second name stays a name of the same file", "old.txt",
         [&](const QString& folder, const QString& file) {
             // The old content is longer than the 11 bytes of "new content", so an in-place write
             // must also cut the file to the new length.
             test::PutFile(file, "old content, longer than the new one");
             // A hard link, so other-name.txt is a second name of the same inode.
             EXPECT_EQ(link(QFile::encodeName(file).constData(),
                            QFile::encodeName(QDir(folder).filePath("other-name.txt")).constData()),
                       0);
             return std::string();
         },
         {},
         [&](const QString& folder, const QString& file, const struct stat& before) {
             EXPECT_EQ(test::FileBytes(QDir(folder).filePath("other-name.txt")), fresh);
             const struct stat st = StatOf(file);
             EXPECT_EQ(st.st_ino, before.st_ino);
             // A replacement by a new inode would leave the count at 1 and other-name.txt holding
             // the old bytes.
             EXPECT_EQ(st.st_nlink, 2u);
         }},
        {"an access list stays and the group gets no more", "report.rtf",
         [&](const QString&, const QString& file) {
             test::PutFile(file, "old");
             // user:nobody:r--, group r--, mask rw-: the mode's group bits are the mask.
             return SetAttribute(file, "system.posix_acl_access",
                                 AccessList({{UserObj, 6, NoId}, {User, 4, Nobody}, {GroupObj, 4, NoId},
                                             {Mask, 6, NoId}, {Other, 4, NoId}}));
         },
         {},
         [&](const QString&, const QString& file, const struct stat& before) {
             // The stored list must match the one set, byte for byte. The permission bits are
             // compared too, since with an access list the mode's group bits are the mask.
             EXPECT_EQ(Attribute(file, "system.posix_acl_access"),
                       AccessList({{UserObj, 6, NoId}, {User, 4, Nobody}, {GroupObj, 4, NoId}, {Mask, 6, NoId},
                                   {Other, 4, NoId}}));
             EXPECT_EQ(StatOf(file).st_mode & 07777, before.st_mode & 07777);
         }},
        {"an access list of the folder is not given to a file that had none", "plain.txt",
         [&](const QString& folder, const QString& file) {
             test::PutFile(file, "old");
             // The file has mode 0600 and no access list of its own.
             EXPECT_EQ(chmod(QFile::encodeName(file).constData(), 0600), 0);
             // New files in the folder would let nobody read and write them.
             return SetAttribute(folder, "system.posix_acl_default",
                                 AccessList({{UserObj, 6, NoId}, {User, 6, Nobody}, {GroupObj, 4, NoId},
                                             {Mask, 6, NoId}, {Other, 4, NoId}}));
         },
         {},
         [&](const QString&, const QString& file, const struct stat&) {
             // An empty result means the file has no access list attribute, so it kept its own
             // 0600 rather than taking the folder's default list.
             EXPECT_EQ(Attribute(file, "system.posix_acl_access"), QByteArray());
             EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);
         }},
        {"extended attributes of the user stay", "tagged.png",
         [&](const QString&, const QString& file) {
             test::PutFile(file, "old");
             // user.* attributes need file-system support, and SetAttribute turns a missing one
             // into a skip.
             return SetAttribute(file, "user.xdg.origin.url", "https://example.org/tagged.png");
         },
         {},
         [&](const QString&, const QString& file, const struct stat&) {
             EXPECT_EQ(Attribute(file, "user.xdg.origin.url"), QByteArray("https://example.org/tagged.png"));
         }},
        {"the longest Latin name is replaced", longLatin,
         [&](const QString&, const QString& file) {
             // The case has no check of its own: the loop's byte comparison and its listing of
             // leftovers are the whole test.
             test::PutFile(file, "old");
             return std::string();
         },
         {}, {}},
        {"a long Cyrillic name is made", longCyrillic, [](const QString&, const QString&) { return std::string(); },
         {}, {}},
    };
    // Each case gets its own temporary folder, so one case's modes, default lists or leftovers
    // cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("folder");
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString file = QDir(folder).filePath(c.file);
        // An empty string runs the case. Anything else is printed with a gtest-style skip marker,
        // and the loop moves on.
        const std::string skip = c.make(folder, file);
        if (!skip.empty()) {
            std::cerr << "[ SKIPPED  ] " << c.name << ": " << skip << "\n";
            continue;
        }
        struct stat before {};
        // The result is unchecked. For the case that makes no file, stat fails and before stays
        // zeroed, and that case has no check to read it.
        stat(QFile::encodeName(file).constData(), &before);
        QString reason;
        // save, when set, does the whole save, such as the forked child of the theirs case.
        // Otherwise WriteWholeFile runs here in this process.
        const bool saved = c.save ? c.save(file, reason) : WriteWholeFile(file, fresh, reason);
        // An ASSERT here ends the whole test, so the later cases do not run after a failed save.
        ASSERT_TRUE(saved) << reason.toStdString();
        EXPECT_EQ(test::FileBytes(file), fresh);
        if (c.check)
            c.check(folder, file, before);
        // Nothing is left beside the file.
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Only the case's own name and the hard link of the second-name case may remain. Any other
        // entry, such as a leftover temporary name, fails the check.
        left.removeAll(c.file);
        left.removeAll(QStringLiteral("other-name.txt"));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

TEST(WholeFile, MakesMissingFoldersAndSaysWhyOneCannotBeMade)
{
    QTemporaryDir dir;
    QString reason;
    // Three missing levels are made in one call.
    EXPECT_TRUE(MakeFolders(dir.filePath("a/b/c"), reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    // A path that already exists counts as success.
    EXPECT_TRUE(MakeFolders(dir.filePath("a/b"), reason));
    test::PutFile(dir.filePath("plain"), "x");
    // plain is a regular file, so nothing can be made under it. The reason is the same text
    // WriteWholeFile gives for a.txt/b.txt.
    EXPECT_FALSE(MakeFolders(dir.filePath("plain/config"), reason));
    EXPECT_EQ(reason, QStringLiteral("Часть пути не является папкой"));
}

// Each value is one that INI text must quote or escape to keep: commas, semicolons, quotes and
// backslashes, blanks at both ends, a leading @, control characters, an empty string, a nested
// key, a blank in a key, a General group, a key with no group, a list, raw bytes and text outside
// ASCII.
TEST(SettingsFile, QSettingsReadsBackEveryValueWritten)
{
    QTemporaryDir dir;
    const QMap<QString, QVariant> values = {
        {"Options/KPix", "1,5"},
        {"Options/Druvik2Directory", "/opt/Друвик 2; \"new\"/bin\\x/"},
        {"Options/Blanks", "  both ends  "},
        {"Options/At", "@Variant(not one)"},
        {"Options/Lines", "one\ntwo\tthree\r"},
        {"Options/Control", QString(QChar(1)) + "1a"},
        {"Options/Empty", ""},
        {"Options/Sub/Deeper", "deep"},
        {"Options/Key with blank", "k"},
        {"General/Named", "a group named General"},
        {"Bare", "no group"},
        {"Options/List", QStringList{"a,b", "c"}},
        {"Options/Bytes", QByteArray("\x01\xff z", 4)},
        {"Options/Emoji", QString::fromUtf8("\xF0\x9F\x94\xAC")},
    };
    // config does not exist yet, so the write must make the folder as well.
    const QString file = dir.filePath("config/Druvik2.ini");
    QString reason;
    ASSERT_TRUE(WriteSettingsFile(file, values, reason)) << reason.toStdString();
    const QSettings read(file, QSettings::IniFormat);
    // Equal counts mean that no value was lost or split into extra keys.
    EXPECT_EQ(read.allKeys().size(), values.size()) << read.allKeys().join(' ').toStdString();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(read.value(it.key()), it.value()) << read.value(it.key()).toString().toStdString();
    }
}

// The settings file keeps every line that is not one of the values put in, byte for byte.
TEST(SettingsFile, PutsItsValuesInAndKeepsEveryOtherLine)
{
    // kpix and size are the quoted forms the values take in the text. QSettings would read an
    // unquoted 2,5 as a list of two strings.
    const QMap<QString, QVariant> values = {{"Options/KPix", "2,5"}, {"Options/SizeFlag", "1"}};
    const QByteArray kpix = "\"2,5\"", size = "\"1\"";
    // Each case holds the old text and the exact bytes IniFileText must return for it.
    struct Case {
        const char* name;
        QByteArray old, expected;
    };
    // Values of other types, comments and a value with a semicolon QSettings would not keep.
    const QByteArray others = "; the user's own note\n"
                              "[Window]\n"
                              "geometry=@Rect(10 20 300 400)\n"
                              "size=@Size(640 480)\n"
                              "pos=@Point(5 6)\n"
                              "state=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\nQByteArray\\0\\0\\0\\0\\x3\\x1\\x2\\x3)\n"
                              "nothing=@Invalid()\n"
                              "when=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x4\\x3\\x6\\xdd\\x80\\0)\n"
                              "note=a;b\n";
    const std::vector<Case> cases = {
        {"an empty file gets the section", "", "[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n"},
        {"other sections, types and comments stay", others + "\n[Options]\nKPix=3\nSizeFlag=0\nOther=x\n",
         others + "\n[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\nOther=x\n"},
        {"a missing section goes at the end", others, others + "\n[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n"},
        {"a missing key follows the section's last entry",
         "[Options]\nKPix=3\n; about the next section\n\n[Next]\na=1\n",
         "[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n; about the next section\n\n[Next]\na=1\n"},
        {"blanks, a comment after the value and an escaped spelling stay",
         "[Opt%69ons]\n  K%50ix = 3 ; micrometres per pixel\nSizeFlag=\t0\t\n",
         "[Opt%69ons]\n  K%50ix = " + kpix + " ; micrometres per pixel\nSizeFlag=\t" + size + "\t\n"},
        {"a section given twice gets new keys in its last part", "[Options]\nKPix=3\n[Next]\na=1\n[Options]\nb=2\n",
         "[Options]\nKPix=" + kpix + "\n[Next]\na=1\n[Options]\nb=2\nSizeFlag=" + size + "\n"},
        {"a key given twice gets the value in both", "[Options]\nKPix=3\nKPix=4\nSizeFlag=0\n",
         "[Options]\nKPix=" + kpix + "\nKPix=" + kpix + "\nSizeFlag=" + size + "\n"},
        {"a quoted value over two lines is one value", "[Options]\nKPix=\"3\n4\"\nSizeFlag=0\n",
         "[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n"},
        {"line ends of the file", "[Options]\r\nKPix=3\r\n\r\n[Next]\r\na=1\r\n",
         "[Options]\r\nKPix=" + kpix + "\r\nSizeFlag=" + size + "\r\n\r\n[Next]\r\na=1\r\n"},
        {"no line end at the end", "[Options]\nKPix=3", "[Options]\nKPix=" + kpix + "\nSizeFlag=" + size},
        {"a byte order mark", "\xEF\xBB\xBF[Options]\nKPix=3\nSizeFlag=0\n",
         "\xEF\xBB\xBF[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n"},
        {"other letter case is another key", "[options]\nkpix=3\n",
         "[options]\nkpix=3\n\n[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n"},
        // A quote left open runs to the end of the file: whatever followed it would be its value.
        {"an open quote in another section: the section goes before that one",
         "[Window]\nx=1\n[Notes]\nnote=\"unterminated\n",
         "[Window]\nx=1\n[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n\n[Notes]\nnote=\"unterminated\n"},
        {"an open quote in the section itself: the keys go before it", "[Options]\nKPix=3\nnote=\"open",
         "[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\nnote=\"open"},
        {"an open quote among bare keys: they stay bare", "a=1\nnote=\"open\n",
         "[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n\n[General]\na=1\nnote=\"open\n"},
        {"an escaped line end at the end", "[Notes]\nnote=a\\\n",
         "[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n\n[Notes]\nnote=a\\\n"},
        {"a section named with a slash is another section", "[Options/]\nFoo=1\n",
         "[Options/]\nFoo=1\n\n[Options]\nKPix=" + kpix + "\nSizeFlag=" + size + "\n"},
    };
    // One pair of files is reused, and PutFile overwrites both for each case.
    QTemporaryDir dir;
    const QString oldFile = dir.filePath("old.ini"), newFile = dir.filePath("new.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // IniFileText works on bytes only, with no file. Below, it is also applied to its own
        // output.
        const QByteArray text = IniFileText(c.old, values);
        EXPECT_EQ(text, c.expected) << text.toStdString();
        // QSettings reads the values put in, and every other key as it read it before.
        test::PutFile(oldFile, c.old);
        test::PutFile(newFile, text);
        // Both texts are read through QSettings, so the later checks compare values as QSettings
        // sees them rather than as text.
        const QSettings before(oldFile, QSettings::IniFormat), after(newFile, QSettings::IniFormat);
        // Every section parsed first, as the program reads: QSettings looks a key up only in the
        // section that sorts just before it, which [Options/] would be.
        const QStringList beforeKeys = before.allKeys(), afterKeys = after.allKeys();
        // Every value put in must read back equal.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        // Keys in the old file that are not among the values put in must read the same afterwards.
        // The values put in are checked above instead.
        for (const QString& key : beforeKeys) {
            if (!values.contains(key)) {
                EXPECT_EQ(after.value(key), before.value(key)) << key.toStdString();
            }
        }
        // No key appears that was not there or put in.
        for (const QString& key : afterKeys)
            EXPECT_TRUE(values.contains(key) || beforeKeys.contains(key)) << key.toStdString();
        // Written again, the text stays as it is: never a second section.
        EXPECT_EQ(IniFileText(text, values), text);
    }
}

// The reader and the writer must agree. A name the read refuses is refused by the write with the
// same text. A missing file reads as Missing with no reason and can still be written. An existing
// file reads and gets updated.
TEST(SettingsFile, WritesOnlyIntoARegularFileItCouldRead)
{
    QTemporaryDir dir;
    const QMap<QString, QVariant> values = {{"Options/KPix", "2,5"}};
    const QString pipe = dir.filePath("pipe.ini"), folder = dir.filePath("folder.ini"), file = dir.filePath("a.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    test::PutFile(file, "; mine\n[Options]\nKPix=3\n");
    struct Case {
        QString file;
        SettingsFileState state;
        const char* reason;
    };
    // The reason stays empty for Missing and Read, since the read sets no text for them.
    for (const Case& c : {Case{pipe, SettingsFileState::Refused, "Это не обычный файл"},
                          Case{folder, SettingsFileState::Refused, "Это папка, а не файл"},
                          Case{dir.filePath("missing.ini"), SettingsFileState::Missing, ""},
                          Case{file, SettingsFileState::Read, ""}}) {
        SCOPED_TRACE(c.file.toStdString());
        QByteArray bytes;
        QString reason;
        EXPECT_EQ(ReadSettingsFile(c.file, bytes, reason), c.state);
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        const bool written = WriteSettingsFile(c.file, values, reason);
        // The write fails only where the read refused.
        EXPECT_EQ(written, c.state != SettingsFileState::Refused);
        if (!written) {
            EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        }
    }
    // Only the KPix line changes: the comment and section line stay byte for byte, and "2,5" is
    // written quoted.
    EXPECT_EQ(test::FileBytes(file), QByteArray("; mine\n[Options]\nKPix=\"2,5\"\n"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(pipe).constData(), &st), 0);
    // The pipe is still a pipe, so the refused writes did not put a regular file in its place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The name QSettings gives the user's file, found without opening it.
    const QString saved =
        QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, "Druvik2").fileName()).absolutePath();
    // This path is a process-wide QSettings setting. Only EXPECTs lie between here and the restore
    // below, so the restore always runs.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
    // The expected name is the path set above, then the application name with ".ini".
    EXPECT_EQ(UserSettingsFileName("Druvik2"), dir.filePath("config/Druvik2.ini"));
    // The same name QSettings gives, reached without opening the file.
    EXPECT_EQ(UserSettingsFileName("Druvik2"),
              QSettings(QSettings::IniFormat, QSettings::UserScope, "Druvik2").fileName());
    // This puts back the folder QSettings used before the test, so later tests in the process see
    // it unchanged.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, saved);
}

} // namespace
} // namespace druvik
