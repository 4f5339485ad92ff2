#include "SettingsFile.h"

#include "WholeFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace druvik {

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// A group or key name: letters, digits and "_-." stand for themselves, every other
// character is %XX or %UXXXX, as QSettings writes them.
void AppendKey(QByteArray& out, const QString& key)
{
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
            || u == '.') {
            out += char(u);
        } else if (u <= 0xFF) {
            out += '%';
            out += HexDigits[u >> 4];
            out += HexDigits[u & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += HexDigits[(u >> shift) & 15];
        }
    }
}

bool IsHexDigit(char16_t u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// One string in double quotes, so that commas, semicolons and blanks at its ends stay
// in it; a string that begins with @ gets a second one, as QSettings expects.
void AppendString(QByteArray& out, const QString& value)
{
    out += '"';
    if (value.startsWith(QLatin1Char('@')))
        out += '@';
    bool hexBefore = false; // a \x escape goes on through the hex digits after it
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        const bool hexNow = hexBefore && IsHexDigit(u);
        hexBefore = false;
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F || hexNow) {
            out += "\\x";
            out += QByteArray::number(uint(u), 16);
            hexBefore = true;
        } else {
            // UTF-8, a surrogate pair as one character.
            const qsizetype length = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
            out += QStringView(value).mid(i, length).toUtf8();
            i += length - 1;
        }
    }
    out += '"';
}

void AppendValue(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ", ";
            AppendString(out, list[i]);
        }
        break;
    }
    case QMetaType::QByteArray: {
        QByteArray text;
        AppendString(text, QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray())
                               + QLatin1Char(')'));
        text.remove(1, 1); // the @ of @ByteArray is QSettings' own, not doubled
        out += text;
        break;
    }
    default:
        AppendString(out, value.toString());
        break;
    }
}


// A section's name as the [ ] line of a new section holds it.
QByteArray SectionLine(const QString& group)
{
    QByteArray out = "[";
    if (group.isEmpty())
        out += "General";
    else if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        out += '%' + group.toLatin1(); // the group named so, not the section of bare keys
    else
        AppendKey(out, group);
    out += ']';
    return out;
}

// A key within its section, deeper groups with / written as \.
QByteArray KeyLine(const QString& key, const QVariant& value)
{
    QByteArray out;
    const QStringList parts = key.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '\\';
        AppendKey(out, parts[i]);
    }
    out += '=';
    AppendValue(out, value);
    return out;
}

// A group or key name of the file as QSettings reads it: %XX and %UXXXX are the characters
// they stand for, \ is /.
QString UnescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString out;
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar c = decoded[i];
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c == QLatin1Char('%') && i + 1 < decoded.size()) {
            const bool wide = decoded[i + 1] == QLatin1Char('U');
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            bool ok = false;
            const ushort code = first + digits <= decoded.size()
                ? QStringView(decoded).mid(first, digits).toUShort(&ok, 16)
                : 0;
            if (ok) {
                out += QChar(code);
                i = first + digits;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One entry of the file as QSettings takes it apart: from its first character that is no
// blank to before the end of its line or a comment (a quoted or escaped line end goes on),
// with its first = outside quotes; comment lines are passed over. Open when it runs to the
// end of the file inside quotes or an escape, so that whatever followed would be part of it.
// False at the end.
bool NextEntry(const QByteArray& data, qsizetype& pos, qsizetype& start, qsizetype& end, qsizetype& equals,
               bool& open)
{
    const qsizetype size = data.size();
    bool quoted = false;
    bool escaped = false;
    equals = -1;
    start = pos;
    while (start < size && IsBlank(data[start]))
        ++start;
    qsizetype i = start;
    open = false;
    while (i < size) {
        const char c = data[i++];
        escaped = c == '\\';
        if (c == '=') {
            if (!quoted && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1)
                ++start;
            else if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && IsBlank(data[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    open = i >= size && (quoted || escaped);
    pos = i;
    end = i;
    return end > start;
}

// QSettings itself reads Values back from Text, and every other key as it read it from Old,
// with no key that Old did not have.
bool ReadsBack(const QByteArray& Old, const QByteArray& Text, const QMap<QString, QVariant>& Values)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return true; // nothing to check with: the text is written as made
    const QString oldFile = dir.filePath(QStringLiteral("old.ini")), newFile = dir.filePath(QStringLiteral("new.ini"));
    for (const auto& [file, bytes] : {std::pair{oldFile, Old}, std::pair{newFile, Text}}) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
            return true;
    }
    const QSettings before(oldFile, QSettings::IniFormat), after(newFile, QSettings::IniFormat);
    // Read as the program reads its settings: every section first (see ReadSettingsFile).
    const QStringList had = before.allKeys(), has = after.allKeys();
    for (auto it = Values.cbegin(); it != Values.cend(); ++it)
        if (after.value(it.key()) != it.value() && after.value(it.key()).toString() != it.value().toString())
            return false;
    // A key spelt with doubled slashes ([Options/] KPix) is the same key to a reader.
    auto ours = [&Values](const QString& key) {
        QString plain = key;
        while (plain.contains(QLatin1String("//")))
            plain.replace(QLatin1String("//"), QLatin1String("/"));
        while (plain.startsWith(QLatin1Char('/')))
            plain.remove(0, 1);
        return Values.contains(plain);
    };
    for (const QString& key : has)
        if (!ours(key) && (!had.contains(key) || after.value(key) != before.value(key)))
            return false;
    return true;
}

} // namespace

QByteArray IniFileText(const QByteArray& Old, const QMap<QString, QVariant>& Values)
{
    struct Edit {
        qsizetype from, to;
        QByteArray text;
    };
    std::vector<Edit> edits;
    QSet<QString> found;
    // Where each section's new keys go: after the last entry of its last part.
    QMap<QString, qsizetype> sectionEnd;
    const qsizetype bom = Old.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray data = Old.mid(bom);
    auto lineEnd = [&data](qsizetype at) {
        while (at < data.size() && data[at] != '\n' && data[at] != '\r')
            ++at;
        return at;
    };

    QString section; // "" or the group with its /
    // An entry that runs to the end of the file inside quotes takes in whatever follows it:
    // keys of ours go before it in its section, new sections before that section.
    qsizetype sectionStart = 0;  // where the current section's [ ] line begins
    bool sectionHeader = false;  // the current section has a [ ] line (bare keys have none)
    qsizetype openSection = -1;  // where the section of an open entry begins
    bool openHeader = false;
    qsizetype pos = 0, start = 0, end = 0, equals = -1;
    bool open = false;
    while (NextEntry(data, pos, start, end, equals, open)) {
        const QByteArrayView line(data.constData() + start, end - start);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0)
                close = line.size();
            const QByteArrayView name = line.sliced(1, close - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + QLatin1Char('/');
            else
                section = UnescapedKey(name) + QLatin1Char('/');
            sectionStart = start;
            sectionHeader = true;
            if (open) {
                openSection = sectionStart;
                openHeader = true;
                continue;
            }
            sectionEnd[section.chopped(section.isEmpty() ? 0 : 1)] = lineEnd(end);
            continue;
        }
        if (open) {
            openSection = sectionHeader ? sectionStart : 0;
            openHeader = sectionHeader;
        }
        if (equals < 0)
            continue;
        const QString group = section.isEmpty() ? QString() : section.chopped(1);
        if (!open)
            sectionEnd[group] = lineEnd(end);
        const QString key = section + UnescapedKey(QByteArrayView(data.constData() + start, equals - start).trimmed());
        // QSettings looks a key with a group up in that group's section only.
        const auto value = Values.constFind(key);
        if (value == Values.cend() || (section.isEmpty() && key.contains(QLatin1Char('/'))))
            continue;
        // The value alone is replaced: the key as spelt, the blanks around the value and a
        // comment after it stay. Every entry of a key given twice gets the new value.
        qsizetype from = equals + 1, to = end;
        while (from < to && (data[from] == ' ' || data[from] == '\t'))
            ++from;
        while (to > from && (data[to - 1] == ' ' || data[to - 1] == '\t'))
            --to;
        QByteArray text;
        AppendValue(text, *value);
        edits.push_back({from, to, text});
        found.insert(key);
    }

    // Lines end as the file's first line does.
    const qsizetype firstEnd = lineEnd(0);
    const QByteArray eol = firstEnd >= data.size() || data[firstEnd] == '\n' ? QByteArray("\n")
        : firstEnd + 1 < data.size() && data[firstEnd + 1] == '\n'           ? QByteArray("\r\n")
                                                                             : QByteArray("\r");
    // Keys of ours that the file lacks: into their section, or a new one at the end.
    QMap<QString, QByteArray> newSections;
    for (auto it = Values.cbegin(); it != Values.cend(); ++it) {
        if (found.contains(it.key()))
            continue;
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QString() : it.key().left(slash);
        const QByteArray line = KeyLine(slash < 0 ? it.key() : it.key().mid(slash + 1), it.value());
        const auto at = sectionEnd.constFind(group);
        if (at != sectionEnd.cend())
            edits.push_back({*at, *at, eol + line});
        else
            newSections[group] += line + eol;
    }
    if (openSection >= 0 && !newSections.isEmpty()) {
        // Before the section whose open value runs to the end; bare keys at the top of the
        // file stay bare under a [General] line.
        QByteArray before;
        for (auto it = newSections.cbegin(); it != newSections.cend(); ++it)
            before += SectionLine(it.key()) + eol + it.value() + eol;
        if (!openHeader)
            before += "[General]" + eol;
        edits.push_back({openSection, openSection, before});
        newSections.clear();
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });

    QByteArray out = Old.left(bom);
    qsizetype copied = 0;
    for (const Edit& edit : edits) {
        out += data.mid(copied, edit.from - copied);
        out += edit.text;
        copied = edit.to;
    }
    out += data.mid(copied);
    for (auto it = newSections.cbegin(); it != newSections.cend(); ++it) {
        if (out.size() > bom) {
            if (!out.endsWith('\n') && !out.endsWith('\r'))
                out += eol;
            out += eol;
        }
        out += SectionLine(it.key()) + eol + it.value();
    }
    return out;
}

SettingsFileState ReadSettingsFile(const QString& FileName, QByteArray& Bytes, QString& Reason)
{
    Bytes.clear();
    Reason.clear();
    // Without blocking: a pipe in the file's place must not hold the program.
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return SettingsFileState::Missing;
        Reason = error == ENXIO ? QStringLiteral("Это не обычный файл") : SystemErrorText(error);
        return SettingsFileState::Refused;
    }
    struct stat st {};
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        Reason = S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR) : QStringLiteral("Это не обычный файл");
        return SettingsFileState::Refused;
    }
    char buffer[65536];
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            Bytes.append(buffer, n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    if (error != 0) {
        Bytes.clear();
        Reason = SystemErrorText(error);
        return SettingsFileState::Refused;
    }
    return SettingsFileState::Read;
}

QString UserSettingsFileName(const QString& Organization)
{
    // QSettings reads the file it is made for at once, a pipe there included. It is asked
    // instead for a name inside that file, which cannot exist and so is never opened.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope,
                          Organization + QStringLiteral(".ini/name"));
    return QFileInfo(probe.fileName()).path();
}

bool WriteSettingsFile(const QString& FileName, const QMap<QString, QVariant>& Values, QString& Reason)
{
    if (!MakeFolders(QFileInfo(FileName).absolutePath(), Reason))
        return false;
    // The file is read again now: what another program or another run put there since
    // the start stays, and a file that cannot be read is not replaced by one that lost it.
    QByteArray old;
    if (ReadSettingsFile(FileName, old, Reason) == SettingsFileState::Refused)
        return false;
    const QByteArray text = IniFileText(old, Values);
    if (!ReadsBack(old, text, Values)) {
        Reason = QStringLiteral("значения программы не читались бы из этого файла так, как записаны");
        return false;
    }
    return WriteWholeFile(FileName, text, Reason);
}

} // namespace druvik
