#include "FunctionsReader.h"

#include "addfunction-host/HelperClient.h"
#include "files/SystemError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace d2view {

namespace {

// What the reader writes: the magic, then a kind; for a list the count, the number of
// records and the records, for an error its text (UTF-8) up to the end.
constexpr char Magic[4] = {'D', '2', 'V', 'W'};
enum : int32_t { ListAnswer = 0, ErrorAnswer = 1 };
constexpr size_t MaxNames = D2_ADDFUNCTIONS_MAX;
// The most a reader's answer can hold (a list of every record, or an error's text): what
// comes beyond it is not read, and the answer is refused.
constexpr qsizetype MaxAnswer = 16 + qsizetype(MaxNames * sizeof(TAddFunctionName)) + 4096;

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

[[noreturn]] int WriteError(int fd, const std::string& text)
{
    const int32_t kind = ErrorAnswer;
    WriteAll(fd, Magic, sizeof Magic);
    WriteAll(fd, &kind, sizeof kind);
    WriteAll(fd, text.data(), text.size());
    _exit(0);
}

} // namespace

QString DefaultLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(D2_ADDFUNCTIONS_LIBRARY);
}

int RunFunctionsReader(int argc, char** argv)
{
    if (argc != 3 || argv[2][0] != '/')
        return 64;
    // Killed with the viewer; in a group of its own even when started by hand.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getsid(0) != getpid())
        setsid();
    // The answer goes out on a descriptor of its own: what the library prints goes to
    // the standard error instead and cannot pass for an answer.
    const int out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (out < 0)
        return 65;
    dup2(2, 1);

    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        return WriteError(out, why != nullptr ? why : "библиотека не загружается");
    }
    dlerror();
    auto getN = reinterpret_cast<TGetNAddFunctions>(dlsym(library, "Get_N_D2AddFunctions"));
    auto getNames = reinterpret_cast<TGetNamesAddFunctions>(dlsym(library, "Get_Names_D2AddFunctions"));
    if (getN == nullptr || getNames == nullptr)
        return WriteError(out, std::string(argv[2]) + ": в библиотеке нет функции " +
                                   (getN == nullptr ? "Get_N_D2AddFunctions" : "Get_Names_D2AddFunctions"));
    const int32_t n = getN();
    const TAddFunctionName* names = getNames();
    const int32_t count = n <= 0 ? 0 : int32_t(std::min<size_t>(size_t(n), MaxNames));
    if (count > 0 && names == nullptr)
        return WriteError(out, "Get_Names_D2AddFunctions не дает записей с именами функций");
    const int32_t kind = ListAnswer;
    // Each record is read here: a bad address or a short array ends this process.
    bool written = WriteAll(out, Magic, sizeof Magic) && WriteAll(out, &kind, sizeof kind) &&
                   WriteAll(out, &n, sizeof n) && WriteAll(out, &count, sizeof count);
    for (int32_t k = 0; written && k < count; ++k) {
        TAddFunctionName record;
        std::memcpy(&record, &names[k], sizeof record);
        written = WriteAll(out, &record, sizeof record);
    }
    // What the library left running (threads, handlers at exit) gets no say.
    _exit(written ? 0 : 66);
}

bool ReadFunctionsList(const QString& Path, FunctionsList& List, QString& Error, const QString& Reader, int TimeoutMs)
{
    List = {};
    // Never a bare name: dlopen would look for it along the library search path.
    if (Path.isEmpty() || !QDir::isAbsolutePath(Path)) {
        Error = QStringLiteral("Путь к библиотеке не абсолютный: ") + Path;
        return false;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        Error = QStringLiteral("Не удается запустить ") + Reader + QStringLiteral(": ") + druvik::SystemErrorText(errno);
        return false;
    }
    druvik::HelperProcess reader;
    druvik::HelperStart start;
    start.Program = Reader;
    start.Arguments = {ReadArgument, QFile::encodeName(Path)};
    start.Output = out[1];
    QString why;
    const bool started = reader.Start(start, why);
    close(out[1]);
    if (!started) {
        close(out[0]);
        Error = QStringLiteral("Не удается запустить ") + Reader + QStringLiteral(": ") + why;
        return false;
    }
    // The answer is read as it comes, at most MaxAnswer bytes, until the reader's end
    // of the pipe closes or the time is up; more is refused at once.
    QByteArray answer;
    QDeadlineTimer deadline(TimeoutMs);
    bool open = true, tooLong = false;
    while (open && !tooLong && !deadline.hasExpired()) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[4096];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            open = false;
        else if (answer.size() + n > MaxAnswer)
            tooLong = true;
        else
            answer.append(chunk, qsizetype(n));
    }
    close(out[0]);
    // A closed pipe is not yet an end: a reader that closed it may still hang.
    const bool finished = !tooLong && reader.WaitEnded(int(std::max<qint64>(0, deadline.remainingTime())));
    // Nothing the library started stays.
    reader.Finish();
    if (tooLong) {
        Error = QStringLiteral("Чтение списка функций вернуло неверные данные");
        return false;
    }
    if (!finished) {
        Error = QStringLiteral("Библиотека не ответила за ") + QString::number(TimeoutMs / 1000.0, 'g', 15).replace('.', ',') +
                QStringLiteral(" с");
        return false;
    }
    const druvik::HelperEnd end = reader.End();
    const QByteArray head = answer.left(int(sizeof Magic + sizeof(int32_t)));
    int32_t kind = -1;
    if (head.size() == int(sizeof Magic + sizeof(int32_t)) && std::memcmp(head.constData(), Magic, sizeof Magic) == 0)
        std::memcpy(&kind, head.constData() + sizeof Magic, sizeof kind);
    if (end.Signaled || end.ExitCode != 0 || kind < 0) {
        if (end.Signaled)
            Error = QStringLiteral("Чтение списка функций завершилось аварийно: ") + druvik::SignalText(end.Signal);
        else if (end.ExitCode != 0)
            Error = QStringLiteral("Чтение списка функций завершилось аварийно: код выхода ") +
                    QString::number(end.ExitCode);
        else
            Error = QStringLiteral("Чтение списка функций завершилось, не вернув его");
        return false;
    }
    const QByteArray body = answer.mid(head.size());
    if (kind == ErrorAnswer) {
        Error = QString::fromUtf8(body);
        return false;
    }
    int32_t n = 0, count = -1;
    if (kind == ListAnswer && body.size() >= 8) {
        std::memcpy(&n, body.constData(), 4);
        std::memcpy(&count, body.constData() + 4, 4);
    }
    const int32_t expected = n <= 0 ? 0 : int32_t(std::min<size_t>(size_t(n), MaxNames));
    if (count != expected || body.size() != 8 + qsizetype(count) * qsizetype(sizeof(TAddFunctionName))) {
        Error = QStringLiteral("Чтение списка функций вернуло неверные данные");
        return false;
    }
    List.Count = n;
    List.Names.resize(size_t(count));
    if (count > 0)
        std::memcpy(List.Names.data(), body.constData() + 8, size_t(count) * sizeof(TAddFunctionName));
    return true;
}

} // namespace d2view
