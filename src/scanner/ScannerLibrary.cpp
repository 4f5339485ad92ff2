/*
 * Keeps a table of the real library's functions and an optional replacement that callers install,
 * and every caller reads the table in use through ScannerCalls. Texts from the library are looked
 * up in its own translation catalogue, which is switched to UTF-8 before the first lookup.
 */
#include "scanner/ScannerLibrary.h"

#include <libintl.h>

namespace druvik::acquisition {
namespace {

const SaneCalls Library = {
    sane_init, sane_exit,       sane_get_devices, sane_open,  sane_close,  sane_get_option_descriptor,
    sane_control_option,        sane_get_parameters,          sane_start,  sane_read,
    sane_cancel,                sane_strstatus,
};

const SaneCalls* Current = nullptr;

// The library's translations are its message catalogue "sane-backends"; asked for in
// UTF-8 whatever the locale's own character set.
const char* Domain()
{
    // The static's initialiser runs the codeset binding once, at the first translated text.
    static const char* domain = [] {
        bind_textdomain_codeset("sane-backends", "UTF-8");
        return "sane-backends";
    }();
    return domain;
}

} // namespace

const SaneCalls& LibraryCalls()
{
    return Library;
}

const SaneCalls& ScannerCalls()
{
    return Current ? *Current : Library;
}

void SetScannerCalls(const SaneCalls* calls)
{
    Current = calls;
}

QString ScannerText(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return {};
    return QString::fromUtf8(dgettext(Domain(), text));
}

QString StatusText(SANE_Status status)
{
    return ScannerText(ScannerCalls().strstatus(status));
}

} // namespace druvik::acquisition
