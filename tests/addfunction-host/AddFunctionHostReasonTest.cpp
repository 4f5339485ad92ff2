// The helper program tells a failure of the system in the program's own words.
#include "SharedPicture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace druvik {
namespace {

TEST(AddFunctionHost, TellsAFailedMappingInRussian)
{
    // A region of the right size that the helper may only read: its shared mapping for
    // writing is refused (EACCES), which the helper reports before anything else is done.
    const uint64_t size = SharedPictureSize(2, 2);
    const int region = memfd_create("host-reason-test", MFD_CLOEXEC);
    ASSERT_GE(region, 0);
    ASSERT_EQ(ftruncate(region, off_t(size)), 0);
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(region);
    const int readOnly = open(path.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);

    QProcess process;
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/druvik2-addfunction"));
    process.setArguments({QCoreApplication::applicationDirPath() + QStringLiteral("/libD2AddFunctions.so"),
                          QStringLiteral("1"), QString::number(readOnly), QString::number(size),
                          QString::number(QCoreApplication::applicationPid())});
    process.setChildProcessModifier([readOnly] { fcntl(readOnly, F_SETFD, 0); });
    // The system's own texts would be English here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    process.setProcessEnvironment(environment);
    process.start();
    EXPECT_TRUE(process.waitForFinished(30000));
    close(readOnly);
    close(region);

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), ahxMemory);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              QStringLiteral("druvik2-addfunction: mmap: Отказано в доступе\n"));
}

} // namespace
} // namespace druvik
