#pragma once
// The settings file written by the program itself, in the INI form that QSettings reads,
// so that it is replaced whole or not at all and a failure says why (QSettings itself
// reports a full disk as success and leaves an empty file), and so that it keeps what
// the program does not own (QSettings would drop comments and change other values).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace druvik {

// The INI text Old with Values put in (keys as QSettings names them, "Options/KPix"; a key
// without a group lies in the section [General]), read back by QSettings to the same
// strings, lists of strings and byte arrays; other values are written as their text.
// Every other line of Old stays byte for byte: comments, other sections, other keys and
// their order. A key of Values found where QSettings reads it in Old (however escaped)
// gets the new value in its place, in each entry when it is there twice; one not found
// goes after the last entry of its section, or into a new section at the end; where a
// value's quote is left open to the end of the file, before that value's entry, or a new
// section before that value's section. New lines end as the first line of Old does.
QByteArray IniFileText(const QByteArray& Old, const QMap<QString, QVariant>& Values);

enum class SettingsFileState { Read, Missing, Refused };

// Reads the settings file whole, without blocking: Missing when there is none, Refused
// with Reason when it is no regular file (a pipe, a folder, ...) or cannot be read.
SettingsFileState ReadSettingsFile(const QString& FileName, QByteArray& Bytes, QString& Reason);

// The user's INI settings file of Organization, as QSettings names it (QSettings::setPath
// included), found without opening it.
QString UserSettingsFileName(const QString& Organization);

// Puts Values into FileName (read again now) as IniFileText does, making its folder when it
// is missing, once QSettings itself has read the values back from the new text (every
// section parsed first, as a reader must: QSettings looks a key up only in the section that
// sorts just before it) and every other key as before. False with Reason when the file or its folder cannot be read or written;
// the old file then stays.
bool WriteSettingsFile(const QString& FileName, const QMap<QString, QVariant>& Values, QString& Reason);

} // namespace druvik
