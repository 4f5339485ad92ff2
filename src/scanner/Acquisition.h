#pragma once
// Scanner and camera acquisition on SANE: whether a source is there, the choice of
// the source for the run, and one picture acquired from it after the user has set the
// device up in its settings dialog.
#include <QImage>
#include <QList>
#include <QString>

#include <string>

class QWidget;

namespace druvik::acquisition {

// A source as the scanner library lists it.
struct ScanSource {
    std::string Name; // the library's device name, handed back only to open the device
    QString Label;    // vendor, model and kind, for the user
};

// The outcome of one acquisition.
struct Acquired {
    enum class Status { Ok, Cancelled, Failed };
    Status Result = Status::Failed;
    QImage Picture; // Format_RGB32 when Result is Ok
    QString Error;  // the reason in the user's language when Result is Failed

    int Width() const { return Picture.width(); }
    int Height() const { return Picture.height(); }
    // Releases the picture.
    void Free() { Picture = QImage(); }
};

// True when the library starts and lists at least one source.
bool IsAvailable();
// The sources the library finds now (local and networked); asking can take seconds.
QList<ScanSource> Sources();
// The source chosen for the run (empty: the first one found).
std::string SelectedSource();
// Chooses the source for the rest of the run: false when the last listing has no source of that name.
bool SelectSource(const std::string& name);
// Opens the chosen source (the first of the last listing when none is chosen or it is gone),
// shows its settings dialog over owner, starting from the values last accepted for that
// source in this run, and on "Сканировать" keeps the values and acquires one picture.
Acquired AcquireNative(QWidget* owner = nullptr);
// Closes the library and forgets the listing, the chosen source and the kept values; the
// next call starts the library again and reads its configuration anew.
void Shutdown();

} // namespace druvik::acquisition
