// A failure of the system is told in the program's own Russian words wherever the program
// meets it, whatever the system's language.
#include "files/RegularFile.h"
#include "files/SystemError.h"
#include "files/WholeFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

namespace druvik {
namespace {

TEST(SystemError, AReaderAndAWriterTellOneFailureAlike)
{
    // A link to itself, and a name below it: both the reading and the writing fail with ELOOP.
    QTemporaryDir dir;
    const QString loop = dir.filePath(QStringLiteral("loop"));
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
    for (const QString& name : {loop + QStringLiteral("/sample.dru"), loop}) {
        SCOPED_TRACE(name.toStdString());
        QFile file;
        QString readReason;
        EXPECT_EQ(int(OpenRegularFile(name, file, readReason)), int(FileOpenStatus::Failed));
        QString writeReason;
        EXPECT_FALSE(WriteWholeFile(name, QByteArray("sample"), writeReason));

        const QString expected = QStringLiteral("Слишком много уровней символьных ссылок");
        EXPECT_EQ(readReason, expected);
        EXPECT_EQ(writeReason, expected);
    }
}

TEST(SystemError, TheFailuresOfSavesAreToldInRussian)
{
    for (const int error : {EBADF, EOPNOTSUPP, EFBIG, ENOTCONN, ESTALE, EXDEV, EINVAL}) {
        const QString text = SystemErrorText(error);
        EXPECT_FALSE(text.contains(QStringLiteral("код ошибки"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^[А-Я][а-яё -]+$")))) << text.toStdString();
    }
}

TEST(SystemError, ANumberBeyondTheTableKeepsTheSystemsTextAndGivesTheNumber)
{
    const QString text = SystemErrorText(ECHILD);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" (код ошибки %1)").arg(ECHILD))) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral(" (код ошибки %1)").arg(ECHILD).size());
}

} // namespace
} // namespace druvik
