#pragma once
// Working memory the median filter keeps from one filter to the next.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace druvik::median {

// Pieces of working memory of type T kept from one filter to the next, up to
// `most`: memory fresh from the system costs a page fault for every 4 KB of it
// at its first use, which for these pieces takes longer than filtering a
// picture of millions of pixels.
template <class T>
class KeptWorkingMemory {
public:
    static std::vector<std::unique_ptr<T>> Take(size_t n)
    {
        std::vector<std::unique_ptr<T>> pieces;
        {
            std::lock_guard lock(FMutex);
            while (pieces.size() < n && !FFree.empty()) {
                pieces.push_back(std::move(FFree.back()));
                FFree.pop_back();
            }
        }
        while (pieces.size() < n)
            pieces.push_back(std::make_unique<T>());
        return pieces;
    }

    static void Release()
    {
        std::vector<std::unique_ptr<T>> gone;
        std::lock_guard lock(FMutex);
        gone.swap(FFree);
    }

    static void Give(std::vector<std::unique_ptr<T>>& pieces, size_t most)
    {
        std::lock_guard lock(FMutex);
        for (auto& piece : pieces)
            if (FFree.size() < most)
                FFree.push_back(std::move(piece));
        pieces.clear();
    }

private:
    static inline std::mutex FMutex;
    static inline std::vector<std::unique_ptr<T>> FFree;
};

} // namespace druvik::median
