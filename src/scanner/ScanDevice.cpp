#include "scanner/ScanDevice.h"

#include "scanner/ScannerLibrary.h"

#include <algorithm>
#include <cstring>

namespace druvik::acquisition {
namespace {

// No option value of a scanner comes near this; a larger size is a fault of the device.
constexpr SANE_Int MaxValueBytes = 1 << 20;
constexpr int MaxOptions = 10000;

// The length of the longest part of text, at most max bytes, that does not end inside
// a UTF-8 character.
qsizetype Utf8Prefix(const QByteArray& text, qsizetype max)
{
    if (text.size() <= max)
        return text.size();
    qsizetype end = std::max<qsizetype>(max, 0);
    // Bytes 10xxxxxx continue the character that a byte before them began.
    while (end > 0 && (uchar(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

int ScanDevice::Count() const
{
    if (FCount >= 0)
        return FCount;
    FCount = 0;
    SANE_Int count = 0;
    const SANE_Option_Descriptor* d = ScannerCalls().get_option_descriptor(FHandle, 0);
    if (d == nullptr || d->type != SANE_TYPE_INT || d->size != SANE_Int(sizeof(SANE_Word)))
        return FCount;
    if (ScannerCalls().control_option(FHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return FCount;
    FCount = count > 0 && count <= MaxOptions ? int(count) : 0;
    return FCount;
}

const SANE_Option_Descriptor* ScanDevice::Descriptor(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return ScannerCalls().get_option_descriptor(FHandle, index);
}

void ScanDevice::Changed(SANE_Int info)
{
    // Only then may the device have other options than before.
    if (info & SANE_INFO_RELOAD_OPTIONS)
        FCount = -1;
}

bool HoldsValue(const SANE_Option_Descriptor& d)
{
    return d.type != SANE_TYPE_GROUP && d.type != SANE_TYPE_BUTTON && d.size > 0 && d.size <= MaxValueBytes;
}

bool ScanDevice::Get(int index, QByteArray& value) const
{
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (d == nullptr || !HoldsValue(*d) || !SANE_OPTION_IS_ACTIVE(d->cap))
        return false;
    value = QByteArray(d->size, '\0');
    if (ScannerCalls().control_option(FHandle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return false;
    if (d->type == SANE_TYPE_STRING) { // ends within its size, nothing but zeros after its end
        const qsizetype end = value.indexOf('\0');
        const qsizetype from = end >= 0 ? end : d->size - 1;
        std::memset(value.data() + from, 0, size_t(d->size - from));
    }
    return true;
}

SANE_Status ScanDevice::Set(int index, QByteArray value, SANE_Int* info)
{
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (d == nullptr || !HoldsValue(*d))
        return SANE_STATUS_INVAL;
    if (d->type == SANE_TYPE_STRING) {
        const qsizetype end = value.indexOf('\0');
        if (end >= 0)
            value.truncate(end);
        value.truncate(Utf8Prefix(value, d->size - 1));
    }
    value.resize(d->size, '\0');
    SANE_Int flags = 0;
    const SANE_Status status =
        ScannerCalls().control_option(FHandle, index, SANE_ACTION_SET_VALUE, value.data(), &flags);
    Changed(flags);
    if (info)
        *info = flags;
    return status;
}

SANE_Status ScanDevice::Press(int index, SANE_Int* info)
{
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (d == nullptr || d->type != SANE_TYPE_BUTTON)
        return SANE_STATUS_INVAL;
    SANE_Int flags = 0;
    const SANE_Status status = ScannerCalls().control_option(FHandle, index, SANE_ACTION_SET_VALUE, nullptr, &flags);
    Changed(flags);
    if (info)
        *info = flags;
    return status;
}

KeptValues Snapshot(const ScanDevice& device)
{
    KeptValues kept;
    const int count = device.Count();
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = device.Descriptor(i);
        if (d == nullptr || d->name == nullptr || d->name[0] == '\0' || !HoldsValue(*d) ||
            !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
            continue;
        KeptValue v;
        v.Name = d->name;
        v.Type = d->type;
        if (device.Get(i, v.Value))
            kept.push_back(std::move(v));
    }
    return kept;
}

void Restore(ScanDevice& device, const KeptValues& kept)
{
    if (kept.empty())
        return;
    // A value may make others active (a colour mode, a depth) or change their ranges, so
    // the options are walked again after the device asks for its options to be read anew.
    for (int pass = 0; pass < 3; ++pass) {
        bool reload = false;
        const int count = device.Count();
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = device.Descriptor(i);
            if (d == nullptr || d->name == nullptr || !HoldsValue(*d) || !SANE_OPTION_IS_SETTABLE(d->cap) ||
                !SANE_OPTION_IS_ACTIVE(d->cap))
                continue;
            for (const KeptValue& v : kept) {
                if (v.Name != d->name || v.Type != d->type || v.Value.size() != d->size)
                    continue;
                QByteArray now;
                if (device.Get(i, now) && now == v.Value)
                    break;
                SANE_Int info = 0;
                if (device.Set(i, v.Value, &info) == SANE_STATUS_GOOD && (info & SANE_INFO_RELOAD_OPTIONS))
                    reload = true;
                break;
            }
        }
        if (!reload)
            return;
    }
}

} // namespace druvik::acquisition
