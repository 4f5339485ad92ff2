#pragma once
// The names in a folder open as a descriptor, read through a descriptor of its own, so
// that the caller's descriptor (its offset, an O_PATH one) is left as it was.
#include <string>
#include <vector>

namespace druvik {

// The names of the entries of the folder open as Fd, without "." and "..". False with
// errno set when the folder cannot be listed (Names then empty).
bool FolderEntries(int Fd, std::vector<std::string>& Names);

} // namespace druvik
