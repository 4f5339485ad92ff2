/*
 * Lists a folder's entry names by opening "." relative to Fd as a new descriptor and reading that
 * one with readdir, so Fd itself is never read.
 */
#include "FolderEntries.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace druvik {

bool FolderEntries(int Fd, std::vector<std::string>& Names)
{
    Names.clear();
    const int listed = ::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        // Saved because close may overwrite errno; the caller must see why openat or fdopendir
        // failed.
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        errno = error;
        return false;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            Names.emplace_back(entry->d_name);
    ::closedir(dir);
    return true;
}

} // namespace druvik
