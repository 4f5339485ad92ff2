#pragma once
// The reason of a system error number as the program tells it to the user: in Russian,
// whatever the system's language, so that a reader and a writer that meet one failure word
// it alike. Without Qt, so that the helper program, which has none, words it the same way.
#include <string>

namespace druvik {

// The reason in UTF-8; for a number not in the program's table, the system's own text
// and the number.
std::string SystemErrorReason(int ErrorNumber);

} // namespace druvik
