#pragma once
// Sealing a memfd shared with a helper. F_SEAL_WRITE is refused (EBUSY) while any
// writable mapping of it is left, and also for a moment while the kernel still holds one
// of its pages (an I/O just finished): the seal is tried a few times before EBUSY counts.
#include <fcntl.h>
#include <time.h>

#include <cerrno>

namespace druvik {

// F_ADD_SEALS with Seals on Fd; false with errno when refused.
inline bool AddSeals(int Fd, int Seals)
{
    constexpr int Tries = 5;
    for (int k = 0;; ++k) {
        if (fcntl(Fd, F_ADD_SEALS, Seals) == 0)
            return true;
        if (errno != EBUSY || k + 1 == Tries)
            return false;
        const timespec pause{0, 2'000'000L << k}; // 2, 4, 8, 16 ms
        nanosleep(&pause, nullptr);
    }
}

} // namespace druvik
