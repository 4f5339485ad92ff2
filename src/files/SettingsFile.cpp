#include "SettingsFile.h"

#include "WholeFile.h"

#include <QFileInfo>
#include <QStringList>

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

} // namespace

QByteArray IniFileText(const QMap<QString, QVariant>& Values)
{
    // Sections in the order of their names, [General] first, each key once.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = Values.cbegin(); it != Values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QString() : it.key().left(slash);
        sections[group].insert(slash < 0 ? it.key() : it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!out.isEmpty())
            out += '\n';
        out += '[';
        if (section.key().isEmpty())
            out += "General";
        else if (section.key().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            out += '%' + section.key().toLatin1(); // the group named so, not the section of bare keys
        else
            AppendKey(out, section.key());
        out += "]\n";
        for (auto it = section->cbegin(); it != section->cend(); ++it) {
            // Deeper groups go into their first group's section with / written as \.
            const QStringList parts = it.key().split(QLatin1Char('/'));
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    out += '\\';
                AppendKey(out, parts[i]);
            }
            out += '=';
            AppendValue(out, it.value());
            out += '\n';
        }
    }
    return out;
}

bool WriteSettingsFile(const QString& FileName, const QMap<QString, QVariant>& Values, QString& Reason)
{
    return MakeFolders(QFileInfo(FileName).absolutePath(), Reason)
        && WriteWholeFile(FileName, IniFileText(Values), Reason);
}

} // namespace druvik
