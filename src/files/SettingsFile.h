#pragma once
// The settings file written by the program itself, in the INI form that QSettings reads,
// so that it is replaced whole or not at all and a failure says why (QSettings itself
// reports a full disk as success and leaves an empty file).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace druvik {

// Values by their QSettings keys ("Options/KPix"; a key without a group goes to the
// section [General]) as the text of an INI file that QSettings reads back to the same
// strings, lists of strings and byte arrays; other values are written as their text.
QByteArray IniFileText(const QMap<QString, QVariant>& Values);

// Replaces FileName by the INI text of Values, making its folder when it is missing.
// False with Reason when the file or its folder cannot be written; the old file stays.
bool WriteSettingsFile(const QString& FileName, const QMap<QString, QVariant>& Values, QString& Reason);

} // namespace druvik
