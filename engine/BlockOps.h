#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// Four-lane loops over sample blocks, for the voice and module passes that
// run once per sample and voice. Every lane computes exactly the scalar
// expression it replaces (no reassociation), so the results are the same to
// the bit; the tails run the same expressions one sample at a time.
namespace block
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));

inline Float4 load (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline Float4 splat (float x) noexcept { return Float4 { x, x, x, x }; }

// Renders count samples of an engine in pieces of at most pieceLength while it
// is active, and silence once it has stopped. piece (out, n) renders up to n
// samples and returns how many it rendered (fewer when the engine stopped
// within them); active is read again after every piece.
template <typename Piece>
inline void renderWhileActive (float* out, int count, int pieceLength, const bool& active, Piece&& piece) noexcept
{
    int done = 0;
    while (done < count && active)
        done += piece (out + done, std::min (pieceLength, count - done));
    std::fill (out + done, out + count, 0.0f);
}

inline Float4 select (Int4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4) ((mask & (Int4) a) | (~mask & (Int4) b));
}

// 0 for NaN and infinity, like dsp::finiteOrZero.
inline Float4 finiteOrZero (Float4 x) noexcept
{
    const Int4 exponent = (Int4) x & 0x7f800000;
    return (Float4) ((Int4) x & (exponent != 0x7f800000));
}

// x < lo ? lo : (x > hi ? hi : x), per lane.
inline Float4 clamp (Float4 x, float lo, float hi) noexcept
{
    const Float4 l = splat (lo), h = splat (hi);
    return select (x < l, l, select (h < x, h, x));
}

inline Float4 abs (Float4 x) noexcept { return (Float4) ((Int4) x & 0x7fffffff); }

// The larger per lane, with b kept where they are equal (as std::max (a, b)
// returns a unless a < b).
inline Float4 max (Float4 a, Float4 b) noexcept { return select (a < b, b, a); }

inline float horizontalMax (Float4 v) noexcept
{
    float m = v[0];
    for (int i = 1; i < 4; ++i)
        m = m < v[i] ? v[i] : m;
    return m;
}

// True when every sample is +0 or -0.
inline bool allZero (const float* x, int n) noexcept
{
    int i = 0;
    Int4 bits {};
    for (; i + 4 <= n; i += 4)
        bits |= (Int4) load (x + i);
    uint32_t rest = 0;
    for (; i < n; ++i)
    {
        uint32_t b;
        std::memcpy (&b, x + i, sizeof (b));
        rest |= b;
    }
    rest |= (uint32_t) (bits[0] | bits[1] | bits[2] | bits[3]);
    return (rest & 0x7fffffffu) == 0;
}

// x *= k.
inline void scale (float* x, int n, float k) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store (x + i, load (x + i) * k);
    for (; i < n; ++i)
        x[i] *= k;
}

// dst += src.
inline void add (float* dst, const float* src, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store (dst + i, load (dst + i) + load (src + i));
    for (; i < n; ++i)
        dst[i] += src[i];
}
} // namespace block
