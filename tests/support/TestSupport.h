#pragma once
// Helpers shared by the tests.
#include "core/SizeSample.h"
#include "platform/Dialogs.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace druvik::test {

// A size sample of these entries (size, count), in order; every other entry is zero.
TSizeSample MakeSample(std::initializer_list<std::pair<long double, int>> entries);

// Runs LibreOffice's soffice headless with a profile and a home of its own in folder and
// the given arguments after the common ones. True when it ran to its end within three
// minutes and exited with 0 (else a test failure names why); output: what it printed.
bool RunOffice(const QString& soffice, const QString& folder, const QStringList& arguments, QByteArray& output);

// Path of a fixture in tests/data.
QString DataPath(const QString& name);

// The bytes of a file, or "<missing>" where it cannot be read.
QByteArray FileBytes(const QString& path);

// Writes a file with these bytes (a test assertion fails where it cannot be made).
void PutFile(const QString& path, const QByteArray& bytes);

// A w x h Format_RGB32 picture whose every pixel tells its place.
QImage Pattern(int w, int h);

// A PNG of one grey pixel row whose header says Width x Height (its checksum fixed), so
// that a reader sees that size and finds the rows missing.
QByteArray PngClaiming(int Width, int Height);

// The checksum (CRC-32) that a PNG chunk carries over its type and data.
uint32_t PngCrc(const QByteArray& TypeAndData);

// Answers the program's dialogs from queues and records what was shown.
class ScriptedDialogs : public Dialogs {
public:
    QStringList messages; // ShowMessage and MessageBox texts, in order
    QStringList errors;   // ShowError texts
    std::deque<int> buttons;          // answers of MessageBox (default Ok)
    std::vector<int> defaults;        // the default button of each MessageBox, in order
    std::deque<QString> inputs;       // answers of InputQuery; an empty queue cancels
    std::deque<int> items;            // answers of GetItem (an index); an empty queue cancels
    QList<QStringList> itemLists;     // the lists GetItem offered, in order
    std::deque<QString> openNames;    // answers of GetOpenFileName(s) (";"-separated for several)
    std::deque<QString> saveNames;    // answers of GetSaveFileName
    QStringList saveStarts;           // where each save dialog was to open (its dir)
    std::deque<std::function<int(QDialog*)>> execs; // answers of Exec (default: Rejected)

    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    int MessageBox(const QString& text, const QString& caption, Icon icon, int buttons,
                   int defaultButton = 0) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool GetItem(const QString& caption, const QString& prompt, const QStringList& list, int& index) override;
    QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override;
    QStringList GetOpenFileNames(QWidget*, const QString&, const QString&, const QString&, QString*) override;
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*, bool) override;
    int Exec(QDialog* dialog) override;
};

// Installs a ScriptedDialogs for the life of the object.
class DialogsScope {
public:
    DialogsScope() { SetAppDialogs(&dialogs); }
    ~DialogsScope() { SetAppDialogs(nullptr); }
    ScriptedDialogs dialogs;
};

} // namespace druvik::test
