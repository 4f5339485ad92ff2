#pragma once
// Scanner and camera acquisition on SANE: whether a source is there, the choice of
// the source for the run, and one picture acquired from it.
#include <QImage>
#include <QList>
#include <QString>

#include <string>

namespace druvik::acquisition {

// A source as the scanner library lists it.
struct TSource {
    std::string Name; // the library's device name, handed back only to open the device
    QString Label;    // vendor, model and kind, for the user
};

// The outcome of one acquisition.
struct TAcquired {
    enum class Status { Ok, Cancelled, Failed };
    Status Result = Status::Failed;
    QImage Picture; // Format_RGB32 when Result is Ok
    QString Error;  // the library's reason when Result is Failed

    int Width() const { return Picture.width(); }
    int Height() const { return Picture.height(); }
    // Releases the picture.
    void Free() { Picture = QImage(); }
};

// True when the library starts and lists at least one source.
bool IsAvailable();
// The sources the library finds now (local and networked).
QList<TSource> Sources();
// The source chosen for the run (empty: the first one found).
std::string SelectedSource();
// Chooses the source for the rest of the run: false when no listed source has that name.
bool SelectSource(const std::string& name);
// Acquires one picture from the chosen source with its current settings.
TAcquired AcquireNative();
// Closes the library; the next call starts it again and reads its configuration anew.
void Shutdown();

} // namespace druvik::acquisition
