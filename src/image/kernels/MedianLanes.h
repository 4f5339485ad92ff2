#pragma once
// Vectors of 4, 8 or 16 32-bit lanes and what the median kernels do with them.
// The kernels are built once for each instruction set (the .simd.h files);
// everything here is a type, a constant or always inlined, so no copy of it
// built for a wider instruction set is ever left for a narrower caller.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace druvik::median {

#define DRUVIK_INLINE inline __attribute__((always_inline))

// Vectors of 16 lanes, whatever the processor's own width.
typedef uint32_t Lanes __attribute__((vector_size(64)));
typedef int32_t LaneInts __attribute__((vector_size(64)));
constexpr int LaneCount = 16;

template <class V = Lanes>
DRUVIK_INLINE V Load(const uint32_t* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
DRUVIK_INLINE void Put(uint32_t* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class V>
DRUVIK_INLINE V Min(V a, V b)
{
    return a < b ? a : b;
}

template <class V>
DRUVIK_INLINE V Max(V a, V b)
{
    return a < b ? b : a;
}

// Vectors of N lanes: 16 fill an AVX-512 register, 8 an AVX2 one, 4 any other
// processor's.
template <int N>
struct Width;

template <>
struct Width<16> {
    typedef uint32_t V __attribute__((vector_size(64)));
    typedef int32_t Ints __attribute__((vector_size(64)));
    typedef uint8_t Bytes __attribute__((vector_size(64)));
};

template <>
struct Width<8> {
    typedef uint32_t V __attribute__((vector_size(32)));
    typedef int32_t Ints __attribute__((vector_size(32)));
    typedef uint8_t Bytes __attribute__((vector_size(32)));
};

template <>
struct Width<4> {
    typedef uint32_t V __attribute__((vector_size(16)));
    typedef int32_t Ints __attribute__((vector_size(16)));
    typedef uint8_t Bytes __attribute__((vector_size(16)));
};

template <int N, size_t... I>
constexpr typename Width<N>::Ints LaneNumbers(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{int(I)...};
}

// The bytes of each lane in reverse order.
template <int N, size_t... I>
constexpr typename Width<N>::Bytes SwapMask(std::index_sequence<I...>)
{
    return typename Width<N>::Bytes{uint8_t((I & ~size_t(3)) + 3 - (I & 3))...};
}

// PixelToColor and ColorToPixel (without the opaque alpha) on N values: the
// same byte swap and shift.
template <int N>
DRUVIK_INLINE typename Width<N>::V SwapAndShift(typename Width<N>::V v)
{
    using W = Width<N>;
    constexpr typename W::Bytes swap = SwapMask<N>(std::make_index_sequence<4 * N>());
    return typename W::V(__builtin_shuffle(typename W::Bytes(v), swap)) >> 8;
}

template <int N>
DRUVIK_INLINE typename Width<N>::V ToColors(typename Width<N>::V pixels)
{
    return SwapAndShift<N>(pixels);
}

template <int N>
DRUVIK_INLINE typename Width<N>::V ToPixels(typename Width<N>::V colors)
{
    return SwapAndShift<N>(colors) | 0xFF000000u;
}

// Lanes moved D places up (lane i takes lane i - D), the first D lanes filled.
template <int N, int D, size_t... I>
constexpr typename Width<N>::Ints UpMask(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{int(I) + N - D...};
}

template <int N, int D>
DRUVIK_INLINE typename Width<N>::V Up(typename Width<N>::V v, typename Width<N>::V fill)
{
    constexpr typename Width<N>::Ints up = UpMask<N, D>(std::make_index_sequence<N>());
    return __builtin_shuffle(fill, v, up);
}

// The N x N values turned over the diagonal: by swapping the blocks off the
// diagonal of ever smaller 2B x 2B blocks.
template <int N, int B, size_t... I>
constexpr typename Width<N>::Ints KeepMask(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{((int(I) & B) ? int(I) + N - B : int(I))...};
}

template <int N, int B, size_t... I>
constexpr typename Width<N>::Ints TakeMask(std::index_sequence<I...>)
{
    return typename Width<N>::Ints{((int(I) & B) ? int(I) + N : int(I) + B)...};
}

template <int N, int B>
DRUVIK_INLINE void SwapBlocks(typename Width<N>::V (&v)[N])
{
    if constexpr (B > 0) {
        constexpr typename Width<N>::Ints keep = KeepMask<N, B>(std::make_index_sequence<N>());
        constexpr typename Width<N>::Ints take = TakeMask<N, B>(std::make_index_sequence<N>());
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
            if ((i & B) == 0) {
                const typename Width<N>::V a = v[i], b = v[i + B];
                v[i] = __builtin_shuffle(a, b, keep);
                v[i + B] = __builtin_shuffle(a, b, take);
            }
        SwapBlocks<N, B / 2>(v);
    }
}

template <int N>
DRUVIK_INLINE void Transpose(typename Width<N>::V (&v)[N])
{
    SwapBlocks<N, N / 2>(v);
}

} // namespace druvik::median
