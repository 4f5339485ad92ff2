#pragma once
// An open scanner as the acquisition sees it: its options, read and set through the
// scanner library, and the values kept from one scan to the next.
#include <sane/sane.h>

#include <QByteArray>

#include <vector>

namespace druvik::acquisition {

class ScanDevice {
public:
    explicit ScanDevice(SANE_Handle handle) : FHandle(handle) {}

    SANE_Handle Handle() const { return FHandle; }
    // The number of options, option 0 (the count itself) included; 0 when unreadable.
    // Read from the device once, and again only after a change that made the device ask
    // for its options to be read anew (each read is a round trip to a networked scanner).
    int Count() const;
    // The option's descriptor, or nullptr for an index the device does not have.
    const SANE_Option_Descriptor* Descriptor(int index) const;
    // The option's current value, the descriptor's size in bytes; false when it cannot be read.
    bool Get(int index, QByteArray& value) const;
    // Sets the option; a text is cut to the option's size on a character boundary. info
    // receives the library's flags.
    SANE_Status Set(int index, QByteArray value, SANE_Int* info);
    // Presses a button option.
    SANE_Status Press(int index, SANE_Int* info);

private:
    // Takes note of the library's flags after a change.
    void Changed(SANE_Int info);

    SANE_Handle FHandle;
    mutable int FCount = -1; // -1: to be read
};

// True for an option that holds a value (not a group heading, not a button).
bool HoldsValue(const SANE_Option_Descriptor& d);

// One accepted option value, by the option's name.
struct KeptValue {
    QByteArray Name;
    SANE_Value_Type Type = SANE_TYPE_INT;
    QByteArray Value;
};
using KeptValues = std::vector<KeptValue>;

// The values of every active option the user can set.
KeptValues Snapshot(const ScanDevice& device);
// Sets the kept values again, in the device's order of options; a value the device now
// refuses, or an option it no longer has, is passed over.
void Restore(ScanDevice& device, const KeptValues& kept);

} // namespace druvik::acquisition
