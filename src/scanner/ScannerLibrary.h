#pragma once
// The program's one boundary to the scanner library (SANE): every call the acquisition
// makes goes through this table, so tests can put failures where a device would.
#include <sane/sane.h>

#include <QString>

namespace druvik::acquisition {

struct SaneCalls {
    SANE_Status (*init)(SANE_Int* version, SANE_Auth_Callback authorize);
    void (*exit)();
    SANE_Status (*get_devices)(const SANE_Device*** list, SANE_Bool local_only);
    SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle);
    void (*close)(SANE_Handle handle);
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle handle, SANE_Int option);
    SANE_Status (*control_option)(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                  SANE_Int* info);
    SANE_Status (*get_parameters)(SANE_Handle handle, SANE_Parameters* params);
    SANE_Status (*start)(SANE_Handle handle);
    SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
    void (*cancel)(SANE_Handle handle);
    SANE_String_Const (*strstatus)(SANE_Status status);
};

// The scanner library itself.
const SaneCalls& LibraryCalls();
// The calls in use: the library's unless a test installed its own.
const SaneCalls& ScannerCalls();
// Installs a replacement (tests); nullptr brings back the library's calls.
void SetScannerCalls(const SaneCalls* calls);

// A text of the scanner library (an option's title, a value, a status) in the user's
// language, from the library's own translations; the text itself when there is none.
QString ScannerText(const char* text);
// The library's text for a status, in the user's language.
QString StatusText(SANE_Status status);

} // namespace druvik::acquisition
