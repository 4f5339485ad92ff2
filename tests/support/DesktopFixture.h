#pragma once
// A private desktop for the tests that hand files to other programs: its own
// XDG configuration and data folders (nothing of the machine's), and stand-in
// applications whose desktop entries start a script that records its arguments.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace druvik::test {

class PrivateDesktop {
public:
    QTemporaryDir root;

    PrivateDesktop()
    {
        for (const char* name : Variables)
            FSaved << qMakePair(QByteArray(name), qgetenv(name));
        qputenv("HOME", QFile::encodeName(Path("home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Path("etc-xdg")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(Path("usr-local") + QLatin1Char(':') + Path("usr")));
        qunsetenv("XDG_CURRENT_DESKTOP");
        for (const char* dir : {"home", "config", "etc-xdg", "data/applications", "usr-local/applications",
                                "usr/applications", "bin", "records"})
            QDir().mkpath(Path(dir));
        // The machine's MIME database (types and their aliases), without its applications.
        if (QFileInfo::exists(QStringLiteral("/usr/share/mime/aliases")))
            QFile::link(QStringLiteral("/usr/share/mime"), Path("usr/mime"));
        // The stand-in application: writes each argument it was given, ended by a
        // NUL, into the file named by its first argument, whole when it is done.
        Write("bin/record", "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done"
                            " > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        QFile::setPermissions(Path("bin/record"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~PrivateDesktop()
    {
        for (const auto& [name, value] : FSaved)
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    QString Path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    QString Path(const char* relative) const { return Path(QString::fromUtf8(relative)); }

    void Write(const QString& relative, const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    void Write(const char* relative, const QByteArray& text) const { Write(QString::fromUtf8(relative), text); }

    // A stand-in application in applications/ of dataDir ("data", "usr-local" or
    // "usr") whose runs are recorded under the name record. extra holds further
    // lines of its [Desktop Entry] group; args replaces "%f" after the record name.
    void AddRecorder(const QString& dataDir, const QString& fileId, const QString& record, const QString& mimeTypes,
                     const QString& extra = {}, const QString& args = QStringLiteral("%f")) const
    {
        QByteArray text = "[Desktop Entry]\nType=Application\nName=" + record.toUtf8() + "\nExec="
                          + Path("bin/record").toUtf8() + ' ' + Path(QStringLiteral("records/") + record).toUtf8()
                          + ' ' + args.toUtf8() + "\n";
        if (!mimeTypes.isEmpty())
            text += "MimeType=" + mimeTypes.toUtf8() + "\n";
        if (!extra.isEmpty())
            text += extra.toUtf8() + "\n";
        Write(dataDir + QStringLiteral("/applications/") + fileId, text);
    }

    // The arguments a stand-in was started with (after its record name); waits up
    // to ten seconds for them, and gives an empty list when it was not started.
    QStringList Recorded(const QString& record, int waitMs = 10000) const
    {
        const QString file = Path(QStringLiteral("records/") + record);
        QDeadlineTimer deadline(waitMs);
        while (!QFileInfo::exists(file) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        const QByteArray bytes = f.readAll();
        for (const QByteArray& a : bytes.split('\0').mid(0, bytes.count('\0')))
            out << QString::fromUtf8(a);
        return out;
    }
    bool WasStarted(const QString& record, int waitMs) const { return !Recorded(record, waitMs).isEmpty(); }

private:
    static constexpr const char* Variables[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                                "XDG_DATA_HOME", "XDG_DATA_DIRS",   "XDG_CURRENT_DESKTOP"};
    QList<QPair<QByteArray, QByteArray>> FSaved;
};

} // namespace druvik::test
