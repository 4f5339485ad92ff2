#pragma once
// The reason of a system error number as the program's messages tell it, from the one
// table of reasons (SystemErrorReason.h).
#include "files/SystemErrorReason.h"

#include <QString>

namespace druvik {

inline QString SystemErrorText(int ErrorNumber)
{
    return QString::fromStdString(SystemErrorReason(ErrorNumber));
}

} // namespace druvik
