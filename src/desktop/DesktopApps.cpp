#include "DesktopApps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <vector>

namespace druvik {

namespace {

using KeyGroup = QHash<QString, QString>;
using KeyFile = QHash<QString, KeyGroup>;

// Desktop entries and mimeapps.list files are small; anything far larger is no such file.
constexpr qint64 MaxKeyFileSize = 1 << 20;

// Groups of key=value lines; the first of a repeated key counts.
KeyFile ReadKeyFile(const QString& path)
{
    KeyFile out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxKeyFileSize)
        return out;
    QString group;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        KeyGroup& keys = out[group];
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return out;
}

// A string value with its escapes \s \n \t \r \\ undone; a list separator escaped
// as \; is kept when list is set.
QString Unescaped(QStringView value, bool list = false)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        case ';':
            if (list) {
                out += QLatin1Char(';');
                break;
            }
            [[fallthrough]];
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

// A list value: items separated by semicolons that no backslash escapes.
QStringList ListValue(const QString& value)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (i == value.size() || value[i] == QLatin1Char(';')) {
            const QString item = Unescaped(QStringView(value).mid(start, i - start), true).trimmed();
            if (!item.isEmpty())
                out << item;
            start = i + 1;
        }
    }
    return out;
}

bool BoolValue(const KeyGroup& keys, const char* key)
{
    const QString v = keys.value(QLatin1String(key));
    return v == QLatin1String("true") || v == QLatin1String("1");
}

QString LocalisedValue(const KeyGroup& keys, const char* key)
{
    const QString locale = QLocale::system().name(); // "ru_RU"
    for (const QString& suffix : {locale, locale.section(QLatin1Char('_'), 0, 0)}) {
        const QString k = QStringLiteral("%1[%2]").arg(QLatin1String(key), suffix);
        if (keys.contains(k))
            return Unescaped(keys.value(k));
    }
    return Unescaped(keys.value(QLatin1String(key)));
}

// A program named by a desktop entry: an absolute path, or a name found on PATH.
QString ProgramPath(const QString& program)
{
    if (program.isEmpty())
        return {};
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable() && !QFileInfo(program).isDir() ? program : QString();
    if (program.contains(QLatin1Char('/')))
        return {}; // relative to whatever folder the program runs in: not a safe name
    return QStandardPaths::findExecutable(program);
}

// What a desktop entry file is to the search.
enum class EntryState {
    Startable,
    NotInstalled, // its TryExec or Exec program is not there: as though the file were not
    Unusable,     // no application that can be started here, and it hides its ID
};

EntryState ReadEntry(const QString& path, const QString& id, DesktopEntry& e)
{
    const KeyFile file = ReadKeyFile(path);
    const auto group = file.constFind(QStringLiteral("Desktop Entry"));
    if (group == file.constEnd())
        return EntryState::Unusable;
    const KeyGroup& keys = *group;
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") || BoolValue(keys, "Hidden")
        || BoolValue(keys, "Terminal"))
        return EntryState::Unusable;
    e.id = id;
    e.path = path;
    e.exec = Unescaped(keys.value(QStringLiteral("Exec")));
    if (e.exec.trimmed().isEmpty())
        return EntryState::Unusable;
    e.name = LocalisedValue(keys, "Name");
    e.icon = Unescaped(keys.value(QStringLiteral("Icon")));
    e.workingDir = Unescaped(keys.value(QStringLiteral("Path")));
    e.mimeTypes = ListValue(keys.value(QStringLiteral("MimeType")));
    const QString tryExec = Unescaped(keys.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && ProgramPath(tryExec).isEmpty())
        return EntryState::NotInstalled;
    // The program that Exec starts must be there too: an entry left behind by a program
    // since removed would otherwise win over one that works.
    const QStringList args = ExecArguments(e, QString());
    if (args.isEmpty())
        return EntryState::Unusable;
    if (ProgramPath(args.first()).isEmpty())
        return EntryState::NotInstalled;
    return EntryState::Startable;
}

// The folders of a search path variable; relative entries are invalid and dropped.
QStringList PathList(const char* variable, const QString& fallback)
{
    QStringList out;
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        value = fallback;
    for (const QString& dir : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            out << QDir::cleanPath(dir);
    return out;
}

QString HomeDir(const char* variable, const char* underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(underHome));
}

// One level of the search, most preferred first: the mimeapps.list files of a
// configuration or data folder and, for a data folder, its applications.
struct Level {
    QStringList desktopLists; // $desktop-mimeapps.list: default applications only
    QString list;             // mimeapps.list
    QString legacyDefaults;   // defaults.list of a data folder: default applications only
    QString appsDir;          // applications/ of a data folder
};

std::vector<Level> SearchLevels()
{
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    auto level = [&](const QString& dir, bool data) {
        Level l;
        const QString base = data ? dir + QLatin1String("/applications") : dir;
        for (const QString& d : desktops)
            l.desktopLists << base + QLatin1Char('/') + d + QLatin1String("-mimeapps.list");
        l.list = base + QLatin1String("/mimeapps.list");
        if (data) {
            l.legacyDefaults = base + QLatin1String("/defaults.list");
            l.appsDir = base;
        }
        return l;
    };
    std::vector<Level> levels;
    levels.push_back(level(HomeDir("XDG_CONFIG_HOME", ".config"), false));
    for (const QString& dir : PathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        levels.push_back(level(dir, false));
    levels.push_back(level(HomeDir("XDG_DATA_HOME", ".local/share"), true));
    for (const QString& dir : PathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        levels.push_back(level(dir, true));
    return levels;
}

// The installed desktop entries: each ID from the most preferred folder that has
// it (a file of a sub-folder a/b.desktop has the ID a-b.desktop). An entry that
// cannot be started (hidden, say) still hides the same ID further down; one whose
// program is not installed does not.
struct Installed {
    QHash<QString, std::optional<DesktopEntry>> byId;
    QHash<QString, QStringList> idsOfDir; // the IDs each folder supplies, sorted
};

Installed ScanApplications(const std::vector<Level>& levels)
{
    Installed out;
    for (const Level& l : levels) {
        if (l.appsDir.isEmpty())
            continue;
        const QDir base(l.appsDir);
        QStringList ids;
        QDirIterator it(l.appsDir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = base.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (out.byId.contains(id))
                continue;
            DesktopEntry entry;
            const EntryState state = ReadEntry(path, id, entry);
            if (state == EntryState::NotInstalled)
                continue; // the same ID further down may be installed
            out.byId.insert(id, state == EntryState::Startable ? std::optional(entry) : std::nullopt);
            ids << id;
        }
        ids.sort();
        out.idsOfDir.insert(l.appsDir, ids);
    }
    return out;
}

QStringList TypeNames(const QString& mimeType)
{
    QStringList names{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        names << type.name() << type.aliases();
        names.removeDuplicates();
    }
    return names;
}

QStringList ListedFor(const KeyFile& file, const char* group, const QStringList& types)
{
    QStringList out;
    const KeyGroup keys = file.value(QLatin1String(group));
    for (const QString& t : types)
        out << ListValue(keys.value(t));
    return out;
}

bool Declares(const DesktopEntry& entry, const QStringList& types)
{
    for (const QString& t : types)
        if (entry.mimeTypes.contains(t, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

std::optional<DesktopEntry> ReadDesktopEntry(const QString& path, const QString& id)
{
    DesktopEntry e;
    if (ReadEntry(path, id, e) != EntryState::Startable)
        return std::nullopt;
    return e;
}

std::optional<DesktopEntry> DefaultApplicationFor(const QString& mimeType)
{
    const QStringList types = TypeNames(mimeType);
    const std::vector<Level> levels = SearchLevels();
    const Installed installed = ScanApplications(levels);
    auto startable = [&](const QString& id) { return installed.byId.value(id).has_value(); };

    // The applications associated with the type, most preferred first: at each
    // level its added associations, then its own entries that declare the type,
    // except those that the level or a more preferred one removed from the type.
    // The default applications are looked up among them.
    QStringList associated;
    QSet<QString> removed;
    std::vector<QStringList> defaults; // the default lists, in search order
    auto add = [&](const QString& id) {
        if (startable(id) && !removed.contains(id) && !associated.contains(id))
            associated << id;
    };
    for (const Level& l : levels) {
        for (const QString& name : l.desktopLists)
            defaults.push_back(ListedFor(ReadKeyFile(name), "Default Applications", types));
        const KeyFile list = ReadKeyFile(l.list);
        defaults.push_back(ListedFor(list, "Default Applications", types));
        for (const QString& id : ListedFor(list, "Added Associations", types))
            add(id);
        for (const QString& id : ListedFor(list, "Removed Associations", types))
            removed.insert(id);
        if (!l.legacyDefaults.isEmpty())
            defaults.push_back(ListedFor(ReadKeyFile(l.legacyDefaults), "Default Applications", types));
        for (const QString& id : installed.idsOfDir.value(l.appsDir))
            if (const std::optional<DesktopEntry>& e = installed.byId.value(id); e && Declares(*e, types))
                add(id);
    }
    for (const QStringList& listed : defaults)
        for (const QString& id : listed)
            if (associated.contains(id))
                return installed.byId.value(id);
    if (associated.isEmpty())
        return std::nullopt;
    return installed.byId.value(associated.first());
}

QStringList ExecArguments(const DesktopEntry& entry, const QString& file)
{
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded());
    const QString& exec = entry.exec;
    QStringList args;
    QString word;
    bool inWord = false, quoted = false, fileGiven = false;
    auto endWord = [&] {
        if (inWord)
            args << word;
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes only \" \` \$ \\ are escapes. A field code there makes
            // the command line invalid, so a file name never becomes part of a quoted
            // string that a program might hand to a shell.
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()
                       && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                word += exec[++i];
            } else if (c == QLatin1Char('%')) {
                if (i + 1 == exec.size() || exec[i + 1] != QLatin1Char('%'))
                    return {};
                word += QLatin1Char('%');
                ++i;
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            endWord();
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c == QLatin1Char('%')) {
            if (++i == exec.size())
                return {};
            switch (exec[i].unicode()) {
            case '%': word += QLatin1Char('%'); inWord = true; break;
            case 'f': case 'F': word += file; inWord = fileGiven = true; break;
            case 'u': case 'U': word += url; inWord = fileGiven = true; break;
            case 'c': word += entry.name; inWord = true; break;
            case 'k': word += entry.path; inWord = true; break;
            case 'i':
                // "--icon" and the icon as two arguments when it stands alone.
                if (!inWord && !entry.icon.isEmpty()
                    && (i + 1 == exec.size() || exec[i + 1] == QLatin1Char(' ') || exec[i + 1] == QLatin1Char('\t')))
                    args << QStringLiteral("--icon") << entry.icon;
                break;
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break; // deprecated: dropped
            default: return {}; // an unknown field code makes the command line invalid
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return {};
    endWord();
    if (args.isEmpty())
        return {};
    // An Exec without a file code still gets the file to open.
    if (!fileGiven)
        args << file;
    return args;
}

bool LaunchDesktopEntry(const DesktopEntry& entry, const QString& file)
{
    QStringList args = ExecArguments(entry, file);
    if (args.isEmpty())
        return false;
    const QString program = ProgramPath(args.takeFirst());
    if (program.isEmpty())
        return false;
    QString workingDir = entry.workingDir;
    if (!workingDir.isEmpty() && !QFileInfo(workingDir).isDir())
        return false;
    return QProcess::startDetached(program, args, workingDir);
}

} // namespace druvik
