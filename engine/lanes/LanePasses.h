#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Lanes.h"
#include "PreciseMath.h"

// Helpers for engines that render a block in passes: the recursions one
// sample after another into arrays, then the sines and saturators of eight
// consecutive samples side by side. Every helper gives exactly the values of
// the per-sample code it stands for.
namespace lane_passes
{
// Samples per chunk of passes (a multiple of 8).
inline constexpr int chunkLength = 64;

// An engine whose sound is one chunk kernel: Chunk::run<isa> (engine, out, n)
// renders up to n (<= chunkLength) samples and returns how many it rendered
// (fewer when the engine stopped within them). Its block render runs the
// kernel in the form the library chose (see lanes::run) while the engine is
// active, silence after.
template <typename Chunk, typename Engine>
inline void renderChunks (Engine& engine, const bool& active, float* out, int count) noexcept
{
    const lanes::Isa isa = lanes::loadedIsa();
    lanes::renderWhileActive (out, count, chunkLength, active,
                              [&engine, isa] (float* o, int n) { return lanes::run<Chunk> (isa, engine, o, n); });
}

// Its one-sample render: a chunk of one sample, or 0 while inactive.
template <typename Chunk, typename Engine>
inline float renderOneSample (Engine& engine, bool active) noexcept
{
    return lanes::renderOneWhileActive (active, [&engine] (float* o, int n) { return lanes::run<Chunk> (lanes::loadedIsa(), engine, o, n); });
}

// One step of a phase recursion, p being the phase plus its increment: with
// shortWrap the two-operation wrap, exact for p in +0..2 (see
// precise::wrapStep), otherwise the full wrap.
template <bool shortWrap, typename V>
[[gnu::always_inline]] inline V stepPhase (V p) noexcept
{
    if constexpr (shortWrap)
        return precise::wrapStepLanes (p);
    else
        return precise::wrapPhaseLanes (p);
}

template <bool shortWrap>
[[gnu::always_inline]] inline float stepPhase (float p) noexcept
{
    if constexpr (shortWrap)
        return precise::wrapStep (p);
    else
        return precise::wrapPhase (p);
}

// True when every v[i] for i < n lies in +0..1 (1 excluded; not -0, not NaN):
// as unsigned integers, exactly the bit patterns below 1's. Reads v in whole
// groups of eight: the entries up to lanes::paddedCount<lanes::Float8> (n) must be set.
[[gnu::always_inline]] inline bool allInUnit (const float* v, int n) noexcept
{
    using Unsigned8 = lanes::UnsignedOf<lanes::Float8>;
    Unsigned8 outside {};
    for (int i = 0; i < n; i += 8)
        outside |= std::bit_cast<Unsigned8> (lanes::load<lanes::Float8> (v + i)) >= 0x3f800000u;
    uint32_t any = 0;
    for (int k = 0; k < 8; ++k)
        any |= outside[k];
    return any == 0;
}

// A pass of phase and envelope recursions (a template lambda on shortWrap and
// flushes that returns whether it held): first with the short wrap and with
// the envelopes left unflushed, then, where that did not hold, again from the
// same start with the full wrap and the flushes. Returns whether the first
// run held. An envelope that only falls needs no flush while it stays from
// the flush threshold up: see fellUnflushed.
template <typename Pass>
[[gnu::always_inline]] inline bool runPhaseAndEnvelopePass (Pass&& pass) noexcept
{
    if (pass.template operator()<true, false>())
        return true;
    pass.template operator()<false, true>();
    return false;
}

// True when an envelope that went from `start` to `end` by steps v *= factor
// met no flush to zero below `threshold` on the way (so running it without
// the flush changed nothing): it started at +0 and stayed there, or, with the
// factor in 0..1, the values only fell and the last of them is still from
// the threshold up (and finite).
[[gnu::always_inline]] inline bool fellUnflushed (float start, float factor, float end, float threshold) noexcept
{
    if (! (factor >= 0.0f && factor <= 1.0f))
        return false;
    return std::bit_cast<uint32_t> (start) == 0u || (end >= threshold && end <= std::numeric_limits<float>::max());
}

// y[i] = after(tanhClamped(before(y[i]))) for i below padded (a multiple of
// 8), sixteen samples at a time where it can (the two blocks' evaluations
// overlap), `before` and `after` taking and giving eight samples.
template <typename Before, typename After>
[[gnu::always_inline]] inline void saturateBlocks (float* y, int padded, Before&& before, After&& after) noexcept
{
    int i = 0;
    for (; i + 16 <= padded; i += 16)
    {
        lanes::Float8 v[2] = { before (lanes::load<lanes::Float8> (y + i)), before (lanes::load<lanes::Float8> (y + i + 8)) };
        precise::tanhClampedInPlace (v);
        lanes::store (y + i, after (v[0]));
        lanes::store (y + i + 8, after (v[1]));
    }
    if (i < padded)
        lanes::store (y + i, after (precise::tanhClamped8 (before (lanes::load<lanes::Float8> (y + i)))));
}

// Runs a template lambda on a bool with the run-time value of `flag`, so that
// a pass's loop is compiled once per case instead of testing it per sample.
template <typename Body>
[[gnu::always_inline]] inline void withFlag (bool flag, Body&& body) noexcept
{
    if (flag)
        body.template operator()<true>();
    else
        body.template operator()<false>();
}

// True when every |v[i]| for i < n is at most limit (false for NaN).
inline bool allWithin (const float* v, int n, float limit) noexcept
{
    bool within = true;
    for (int i = 0; i < n; ++i)
        within &= std::fabs (v[i]) <= limit;
    return within;
}

// Wraps a phase in +0..1 moved by a modulation below 1 in magnitude: the sum
// lies in -1..2 and is never -0 (+0 plus -0 is +0), where the short form is
// exact (`near`, see precise::wrapNearLanes); otherwise the full wrap.
template <bool near, typename V>
[[gnu::always_inline]] inline V wrapModulated (V p) noexcept
{
    if constexpr (near)
        return precise::wrapNearLanes (p);
    else
        return precise::wrapPhaseLanes (p);
}

// A draw of nextUnipolar() compared with `chance`, without forming the float:
// every step from the generator's state to the unipolar value is exact, and
// the value is (state >> 8) / 2^24, below `chance` exactly when state >> 8 is
// below the ceiling of chance * 2^24. A noise recursion that picks its next
// state by such a coin flip then waits for an integer compare only.
struct UnipolarBelow
{
    uint32_t limit;

    explicit UnipolarBelow (float chance) noexcept
        : limit (! (chance > 0.0f) ? 0u
                                   : static_cast<uint32_t> (std::min (std::ceil (static_cast<double> (chance) * 16777216.0),
                                                                      16777216.0)))
    {
    }

    // Draws once, as nextUnipolar() does; true when that value is below chance.
    [[gnu::always_inline]] bool draw (dsp::XorShift32& noise) const noexcept { return (noise.next() >> 8) < limit; }
};
} // namespace lane_passes
