// A failure of the system is told in the program's own Russian words wherever the program
// meets it, whatever the system's language.
#include "files/RegularFile.h"
#include "files/SystemError.h"
#include "files/WholeFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

namespace druvik {
namespace {

TEST(SystemError, AReaderAndAWriterTellOneFailureAlike)
{
    // A name below a link to itself: both the reading and the writing of it fail with ELOOP.
    QTemporaryDir dir;
    const QString loop = dir.filePath(QStringLiteral("loop"));
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
    const QString name = loop + QStringLiteral("/sample.dru");

    QFile file;
    QString readReason;
    EXPECT_EQ(int(OpenRegularFile(name, file, readReason)), int(FileOpenStatus::Failed));
    QString writeReason;
    EXPECT_FALSE(WriteWholeFile(name, QByteArray("sample"), writeReason));

    const QString expected = QStringLiteral("Слишком много уровней символьных ссылок");
    EXPECT_EQ(readReason, expected);
    EXPECT_EQ(writeReason, expected);
}

TEST(SystemError, ANumberBeyondTheTableKeepsTheSystemsTextAndGivesTheNumber)
{
    const QString text = SystemErrorText(EXDEV);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" (код ошибки %1)").arg(EXDEV))) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral(" (код ошибки %1)").arg(EXDEV).size());
}

} // namespace
} // namespace druvik
