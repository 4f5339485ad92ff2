#pragma once
// While a NoReadOverride lives, the calling thread may not pass over file permissions as
// root may (it drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from its effective set), so
// a file of mode 000 cannot be opened by tests run as root either. Other threads keep theirs.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace druvik::test {

class NoReadOverride {
public:
    NoReadOverride()
    {
        FHeader.version = _LINUX_CAPABILITY_VERSION_3;
        FHeader.pid = 0;
        if (syscall(SYS_capget, &FHeader, FSaved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, FSaved, sizeof reduced);
        for (unsigned bit : {unsigned(CAP_DAC_OVERRIDE), unsigned(CAP_DAC_READ_SEARCH)})
            reduced[bit / 32].effective &= ~(1u << (bit % 32));
        FChanged = syscall(SYS_capset, &FHeader, reduced) == 0;
    }
    ~NoReadOverride()
    {
        if (FChanged)
            syscall(SYS_capset, &FHeader, FSaved);
    }
    NoReadOverride(const NoReadOverride&) = delete;
    NoReadOverride& operator=(const NoReadOverride&) = delete;

private:
    __user_cap_header_struct FHeader{};
    __user_cap_data_struct FSaved[2]{};
    bool FChanged = false;
};

} // namespace druvik::test
