#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Lanes.h"

// Loops over sample blocks, for the voice and module passes that run once per
// sample and voice, and the piecewise block render of the engines. The lanes
// compute exactly the scalar expressions they replace (see Lanes.h), so the
// results are the same to the bit; the tails run the same expressions one
// sample at a time.
namespace block
{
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

// True when every sample is +0 or -0.
inline bool allZero (const float* x, int n) noexcept
{
    int i = 0;
    lanes::Int4 bits {};
    for (; i + 4 <= n; i += 4)
        bits |= std::bit_cast<lanes::Int4> (lanes::load (x + i));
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
        lanes::store (x + i, lanes::load (x + i) * k);
    for (; i < n; ++i)
        x[i] *= k;
}

// dst += src.
inline void add (float* dst, const float* src, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        lanes::store (dst + i, lanes::load (dst + i) + lanes::load (src + i));
    for (; i < n; ++i)
        dst[i] += src[i];
}

// Transitional: the Wood engine still names these here (they are Lanes.h's).
using lanes::abs;
using lanes::Int4;
} // namespace block
