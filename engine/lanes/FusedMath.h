#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "PreciseMath.h"

// Scalar sine and tanh with short dependency chains, for a loop whose every
// sample waits for the one before (a feedback path through sines and a
// saturator). They return exactly what precise::sin and precise::tanhClamped
// return, for every input:
//
// - The value is first formed from a table and a short polynomial, evaluated
//   with fused multiply-adds, to within a small bound of the exact function;
//   precise::sin and precise::tanhClamped are within a small bound of it too.
// - When every double within the sum of both bounds around that value rounds
//   to the same float, that float is what precise:: gives: it is returned.
//   Otherwise (about once in a million calls) precise:: itself runs. The test
//   is a branch that the processor predicts, so it adds nothing to the chain.
//
// Every float input was checked against precise:: once (the fused paths take
// the sine's arguments in 0..8, the saturator's in -8..8 after its clamp and
// the wrap's below 2^31 in magnitude; everything else goes to precise::
// itself); tests/engine/test_lane_blocks.cpp keeps a stride of that run.
// Callers must be compiled for FMA (the wide block forms, chosen at run
// time); compiled for the baseline, __builtin_fma would be a library call.
namespace precise::fused
{
// sin and cos of j/64 for j = 0..512 (the sine's reduction points).
struct SinePoint
{
    double sine, cosine;
};
extern const std::array<SinePoint, 513> sinePoints;

// Taylor coefficients of tanh about j/4 for j = -32..32 (entry j + 32), to the
// 15th power. tanh is odd: the entries for -j are those for j with the even
// powers' signs turned, so the sums below are odd too, to the bit.
struct TanhPoint
{
    double c[16];
};
extern const std::array<TanhPoint, 65> tanhPoints;

namespace detail
{
    // True when rounding any double within `bound` of v to float gives one
    // value.
    [[gnu::always_inline]] inline bool roundsAlike (double v, double bound) noexcept
    {
        return static_cast<float> (v - bound) == static_cast<float> (v + bound);
    }
} // namespace detail

// precise::wrapPhase for every float p, with the floor from one rounding
// instruction (the caller is compiled for SSE4.1 or later).
[[gnu::always_inline]] inline float wrapPhase (float p) noexcept
{
    // (p - floor(p) differs only at -0, which gives +0, and beyond 2^31.)
    if (__builtin_expect (! (std::fabs (p) < 2147483648.0f && p != 0.0f), 0))
        return precise::wrapPhase (p);
    return p - __builtin_floorf (p);
}

// precise::sin for every float x.
[[gnu::always_inline]] inline float sin (float x) noexcept
{
    if (__builtin_expect (! (x >= 0.0f && x < 8.0f), 0))
        return precise::sin (x);
    // Rounded to a multiple of 1/64 by the shift (1.5 * 2^17): x = j/64 + r,
    // both parts exact, |r| <= 1/128.
    constexpr float shift = 196608.0f;
    const float t = x + shift;
    const float r = x - (t - shift);
    const SinePoint& p = sinePoints[std::bit_cast<uint32_t> (t) - std::bit_cast<uint32_t> (shift)];
    const double rd = r;
    const double r2 = rd * rd;
    // sin(j/64 + r) = sin + cos r' + r^2 (sin (cos r - 1) / r^2 + cos r' (sin r - r) / r^3),
    // the series cut below 3e-18 (so is the error of the sum).
    const double main = __builtin_fma (p.cosine, rd, p.sine);
    const double cosineRest = __builtin_fma (r2, 1.0 / 24.0, -0.5);
    const double sineRest = __builtin_fma (r2, 1.0 / 120.0, -1.0 / 6.0);
    const double rest = __builtin_fma (p.sine, cosineRest, (p.cosine * rd) * sineRest);
    const double v = __builtin_fma (r2, rest, main);
    // precise::sin is within 5e-14 relative of the sine (its series is cut
    // there, at the quarter turn).
    if (__builtin_expect (! detail::roundsAlike (v, 6.0e-14 * std::fabs (v) + 4.0e-18), 0))
        return precise::sin (x);
    return static_cast<float> (v);
}

// precise::tanhClamped for every float x.
[[gnu::always_inline]] inline float tanhClamped (float x) noexcept
{
    const float upper = 8.0f < x ? 8.0f : x;
    const float v = upper < -8.0f ? -8.0f : upper;
    // Non-finite input and the small arguments (a series there) go the long way.
    constexpr float seriesBound = static_cast<float> (precise::tanhSeriesBound);
    if (__builtin_expect (! (std::fabs (v) >= seriesBound) || (std::bit_cast<uint32_t> (x) & 0x7f800000u) == 0x7f800000u, 0))
        return precise::tanhClamped (x);
    // The nearest multiple of 1/4: v = j/4 + r, both parts exact in single
    // precision, |r| <= 1/8 (4v is exact, the shift of 1.5 * 2^23 rounds it to
    // the nearest integer j; v - j/4 is a multiple of v's ulp no larger than
    // v). Found in single precision, the table entry is loaded early.
    constexpr float shift = 12582912.0f;
    const float t = __builtin_fmaf (v, 4.0f, shift);
    const double r = __builtin_fmaf (t - shift, -0.25f, v);
    const double* c = tanhPoints[std::bit_cast<uint32_t> (t) - std::bit_cast<uint32_t> (shift) + 32].c;
    // The series to r^15 (cut below 1e-17), in Estrin's scheme. The empty
    // statements keep the eight pairs in scalar registers: packed into
    // vectors they would cost shuffles on the chain.
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const auto pair = [ c, r ](int k) __attribute__ ((always_inline))
    {
        double p = __builtin_fma (c[2 * k + 1], r, c[2 * k]);
        asm(""
            : "+x"(p));
        return p;
    };
    const double p0 = pair (0), p1 = pair (1), p2 = pair (2), p3 = pair (3);
    const double p4 = pair (4), p5 = pair (5), p6 = pair (6), p7 = pair (7);
    const double q0 = __builtin_fma (p1, r2, p0), q1 = __builtin_fma (p3, r2, p2);
    const double q2 = __builtin_fma (p5, r2, p4), q3 = __builtin_fma (p7, r2, p6);
    const double y = __builtin_fma (__builtin_fma (q3, r4, q2), r8, __builtin_fma (q1, r4, q0));
    // precise::tanhClamped forms 1 - 2 / (e^(2a) + 1) within about 3e-16;
    // this value is as close.
    if (__builtin_expect (! detail::roundsAlike (y, 4.0e-15), 0))
        return precise::tanhClamped (x);
    return static_cast<float> (y);
}
} // namespace precise::fused
