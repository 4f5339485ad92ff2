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

#include <sys/stat.h>
#include <unistd.h>

namespace druvik {
namespace {

TEST(WholeFile, ReplacesTheFileOrLeavesItAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    const QString target = dir.filePath("target.txt");
    const QString link = dir.filePath("link.txt");
    const QString fifo = dir.filePath("pipe.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.txt"));
    QString reason;

    // A new file, then one that replaces it and keeps its mode.
    ASSERT_TRUE(WriteWholeFile(file, "first", reason)) << reason.toStdString();
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(file, "second", reason)) << reason.toStdString();
    EXPECT_EQ(test::FileBytes(file), QByteArray("second"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link the user named: its target is replaced, the link stays. In a folder of the
    // program's own, the link itself is replaced and its target stays.
    test::PutFile(target, "target");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(WriteWholeFile(link, "through", reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::FileBytes(target), QByteArray("through"));
    ASSERT_TRUE(WriteWholeFile(link, "instead", reason, LinkMode::ReplaceLink)) << reason.toStdString();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::FileBytes(link), QByteArray("instead"));
    EXPECT_EQ(test::FileBytes(target), QByteArray("through"));

    // What is no file, or lies in no folder, is refused with the reason.
    struct Case {
        QString name;
        const char* reason;
    };
    for (const Case& c : {Case{fifo, "Это не обычный файл"}, Case{dir.filePath("folder.txt"), "Это папка, а не файл"},
                          Case{dir.filePath("missing/a.txt"), "Нет такого файла или папки"},
                          Case{dir.filePath("a.txt/b.txt"), "Часть пути не является папкой"}}) {
        SCOPED_TRACE(c.name.toStdString());
        reason.clear();
        EXPECT_FALSE(WriteWholeFile(c.name, "x", reason));
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
    }
    // Nothing is left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"a.txt", "folder.txt", "link.txt", "pipe.txt", "target.txt"}));
}

TEST(WholeFile, MakesMissingFoldersAndSaysWhyOneCannotBeMade)
{
    QTemporaryDir dir;
    QString reason;
    EXPECT_TRUE(MakeFolders(dir.filePath("a/b/c"), reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    EXPECT_TRUE(MakeFolders(dir.filePath("a/b"), reason));
    test::PutFile(dir.filePath("plain"), "x");
    EXPECT_FALSE(MakeFolders(dir.filePath("plain/config"), reason));
    EXPECT_EQ(reason, QStringLiteral("Часть пути не является папкой"));
}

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
    const QString file = dir.filePath("config/Druvik2.ini");
    QString reason;
    ASSERT_TRUE(WriteSettingsFile(file, values, reason)) << reason.toStdString();
    const QSettings read(file, QSettings::IniFormat);
    EXPECT_EQ(read.allKeys().size(), values.size()) << read.allKeys().join(' ').toStdString();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(read.value(it.key()), it.value()) << read.value(it.key()).toString().toStdString();
    }
}

} // namespace
} // namespace druvik
