#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engines/DspBlocks.h"
#include "Lanes.h"
#include "PortableMath.h"

// Inline replacements for the single-precision library sine, tanh and floor-
// based helpers, used by the engines that call them many times per sample.
// Every result agrees with the library function to within one float ulp: the
// scalar and pair forms evaluate in double precision and round once (almost
// always bit for bit), the four-lane sine evaluates in single precision. Signs
// are exact: the sine of a float argument is never reported with the wrong
// sign, which matters where a waveform is squared off from it. Nothing here
// branches on the data, so banks of partials run at a steady cost.
namespace precise
{

// sin(x) for a float argument with |x| < 2^20; the engines pass 2*pi*phase with
// the phase in 0..1. Branch-free.
inline float sin (float x) noexcept
{
    const detail::Double2 v = { static_cast<double> (x), 0.0 };
    return static_cast<float> (detail::sinPair (v)[0]);
}

// Lane forms for banks of partials and blocks of samples, for any float
// vector V (four or eight lanes, see Lanes.h): every lane computes exactly the
// value of the scalar form, so a bank can run several partials or several
// consecutive samples side by side without changing a bit.
using lanes::Float4;
using lanes::Float8;

// Sines evaluated in single precision for throughput: the argument is reduced
// by the nearest multiple n of pi/2 with a three-part pi/2 (the first two parts
// exact in their products, so the remainder is exact next to the sine's zeros
// and its sign always right), then a short minimax polynomial for sin or cos
// on |r| <= pi/4 is picked by n's parity and signed by n's second bit. Within
// one float ulp of the library sine for the engines' arguments (0..2*pi).
//
// sinesInPlace takes N vectors at once and runs each step for all of them
// before the next step: the N evaluations are independent, and interleaved
// the processor overlaps their latencies. Every lane gets exactly what
// sinLanes gives it.
template <typename V, int N>
[[gnu::always_inline]] inline void sinesInPlace (V (&x)[N]) noexcept
{
    using Bits = lanes::MaskOf<V>;
    const V shift = lanes::splat<V> (12582912.0f); // 1.5 * 2^23: rounds to an integer
    V r[N];
    Bits quadrant[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        const V t = x[j] * 0.636619772f + shift;
        const V n = t - shift;
        quadrant[j] = std::bit_cast<Bits> (t); // low bits hold n
        r[j] = ((x[j] - n * 1.5703125f) - n * 4.837512969970703125e-4f) - n * 7.54978995489188216e-8f;
    }
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        const V z = r[j] * r[j];
        const V sinR = r[j] + r[j] * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
        const V cosR =
            1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
        const Bits useCos = -(quadrant[j] & 1);
        const Bits v = (useCos & std::bit_cast<Bits> (cosR)) | (~useCos & std::bit_cast<Bits> (sinR));
        x[j] = std::bit_cast<V> (v ^ ((quadrant[j] & 2) << 30));
    }
}

template <typename V>
[[gnu::always_inline]] inline V sinLanes (V x) noexcept
{
    V one[1] = { x };
    sinesInPlace (one);
    return one[0];
}

// p - floor(p), plus 1 when that is negative, per lane (|p| < 2^31).
template <typename V>
[[gnu::always_inline]] inline V wrapPhaseLanes (V p) noexcept
{
    using Bits = lanes::MaskOf<V>;
    const Bits one = std::bit_cast<Bits> (lanes::splat<V> (1.0f));
    V t = __builtin_convertvector(__builtin_convertvector(p, Bits), V);
    t -= std::bit_cast<V> ((t > p) & one);
    const V q = p - t;
    // q is never -0 here, so adding +0 to the other lanes leaves them unchanged.
    return q + std::bit_cast<V> ((q < 0.0f) & one);
}

// +1 where v >= 0, else -1.
template <typename V>
[[gnu::always_inline]] inline V signOfLanes (V v) noexcept
{
    return lanes::select<V> (v >= 0.0f, lanes::splat<V> (1.0f), lanes::splat<V> (-1.0f));
}

// p - floor(p), plus 1 when that is negative: the same value as
// dsp::wrapPhase, with the floor formed by a truncating conversion (a short
// branch-free sequence on every target) wherever that conversion is defined.
inline float wrapPhase (float p) noexcept
{
    if (__builtin_expect (! (std::fabs (p) < 2147483648.0f), 0))
        return dsp::wrapPhase (p);
    float t = static_cast<float> (static_cast<int32_t> (p));
    t = t > p ? t - 1.0f : t;
    const float q = p - t;
    return q < 0.0f ? q + 1.0f : q;
}

// Short-chain wraps for the phases that the engines advance sample by sample.
// wrapPhase finds the floor through a conversion round trip, the longest part
// of a phase recursion's chain; where the phase is known to lie in a narrow
// range, comparisons find it in two operations.
//
// wrapStep: for p in +0..2 (a phase in 0..1 plus a step in 0..1) the floor is
// 0 or 1, and wrapStep(p) equals wrapPhase(p) and every lane of
// wrapPhaseLanes(p); outside that range (below +0, -0 included, from 2 up,
// NaN) the caller must use wrapPhase instead.
inline float wrapStep (float p) noexcept { return p - (p >= 1.0f ? 1.0f : 0.0f); }

template <typename V>
[[gnu::always_inline]] inline V wrapStepLanes (V p) noexcept
{
    using Bits = lanes::MaskOf<V>;
    return p - std::bit_cast<V> ((p >= 1.0f) & std::bit_cast<Bits> (lanes::splat<V> (1.0f)));
}

// wrapNear: for p in -1..2 other than -0 (a phase in +0..1 moved by less than
// 1 either way) the floor is -1, 0 or 1; there every lane of wrapNearLanes(p)
// equals wrapPhaseLanes(p). Callers guarantee the range.
template <typename V>
[[gnu::always_inline]] inline V wrapNearLanes (V p) noexcept
{
    using Bits = lanes::MaskOf<V>;
    const Bits one = std::bit_cast<Bits> (lanes::splat<V> (1.0f));
    return p - (std::bit_cast<V> ((p >= 1.0f) & one) - std::bit_cast<V> ((p < 0.0f) & one));
}

// The scalar form checks the range itself: equal to wrapPhase(p) for every p.
inline float wrapNear (float p) noexcept
{
    if (__builtin_expect (! (p >= -1.0f && p < 2.0f), 0))
        return wrapPhase (p);
    return p - ((p >= 1.0f ? 1.0f : 0.0f) - (p < 0.0f ? 1.0f : 0.0f));
}

// Below this magnitude every form of tanh takes the series a - a^3/3 (the
// next term is ~1e-21 relative there); from it up, the exponential.
inline constexpr double tanhSeriesBound = 1.0e-4;

// tanh of the argument clamped to -8..8, with non-finite input read as 0.
inline float tanhClamped (float x) noexcept
{
    const double v = static_cast<double> (std::clamp (dsp::finiteOrZero (x), -8.0f, 8.0f));
    const double a = std::fabs (v);
    double t;
    if (a < tanhSeriesBound)
        t = a - a * a * a * (1.0 / 3.0);
    else
    {
        // 1 - 2 / (e^(2a) + 1); the cancellation near 0 costs at most ~1e-12
        // relative error from the series bound up, well below float
        // resolution. The exponential is the one the eight-lane form
        // evaluates too.
        const double e = expDouble (2.0 * a);
        t = 1.0 - 2.0 / (e + 1.0);
    }
    return static_cast<float> (std::copysign (t, v));
}

// Eight-lane forms for blocks of samples: eight consecutive samples of one
// oscillator or envelope side by side. Compiled for the baseline they run as
// pairs of four-lane operations; a caller compiled for AVX2 gets one operation
// per step. Either way every lane is the scalar value, bit for bit.
namespace detail
{
    using lanes::Double4;
} // namespace detail

// Eight sines, each exactly what sin() gives for its lane (evaluated in
// double precision and rounded once).
// N blocks of eight at once, side by side.
template <int N>
[[gnu::always_inline]] inline void sin8InPlace (Float8 (&x)[N]) noexcept
{
    detail::Double4 half[2 * N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        half[2 * j] = __builtin_convertvector(__builtin_shufflevector (x[j], x[j], 0, 1, 2, 3), detail::Double4);
        half[2 * j + 1] = __builtin_convertvector(__builtin_shufflevector (x[j], x[j], 4, 5, 6, 7), detail::Double4);
    }
    detail::sinPairsInPlace (half);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        const Float4 a = __builtin_convertvector(half[2 * j], Float4);
        const Float4 b = __builtin_convertvector(half[2 * j + 1], Float4);
        x[j] = __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// Four sines, each exactly what sin() gives for its lane, for a kernel whose
// vectors are V: where V has eight lanes (the AVX2 form) the four are
// evaluated in one four-lane double vector, otherwise as two pairs.
template <typename V>
[[gnu::always_inline]] inline Float4 sin4InDouble (Float4 x) noexcept
{
    if constexpr (lanes::lanesOf<V> == 8)
    {
        return __builtin_convertvector(detail::sinPair (__builtin_convertvector(x, detail::Double4)), Float4);
    }
    else
    {
        const detail::Double2 low = { static_cast<double> (x[0]), static_cast<double> (x[1]) };
        const detail::Double2 high = { static_cast<double> (x[2]), static_cast<double> (x[3]) };
        const detail::Double2 sinLow = detail::sinPair (low);
        const detail::Double2 sinHigh = detail::sinPair (high);
        return Float4 { static_cast<float> (sinLow[0]), static_cast<float> (sinLow[1]), static_cast<float> (sinHigh[0]),
                        static_cast<float> (sinHigh[1]) };
    }
}

// Eight-lane tanhClamped for blocks of samples: every lane is exactly
// tanhClamped of its input, bit for bit.
//
// The lanes are evaluated in double precision as tanhClamped does, with the
// same exponential (detail::expInPlace), so 1 - 2 / (e + 1) is tanhClamped's
// double value (and in any case within tanhBound of it, the bound this form
// was first checked with against the library's exponential). Wherever
// rounding that value to float could go either way (both ends of the
// interval of width 2 * tanhBound around it do not round alike: rare, and
// rarer the larger the value), the lane is evaluated again by tanhClamped
// itself. Checked against tanhClamped for every float input.
namespace detail
{
    inline constexpr double tanhBound = 4.0e-15;

    // tanhClamped's double values for the clamped inputs v (before the
    // rounding to float), with the exponential above, N vectors at once; the
    // masks mark the lanes whose float rounding is certain.
    template <typename D, int N>
    [[gnu::always_inline]] inline void tanhMagnitudes (D (&v)[N],
                                                       decltype (std::declval<D>() < std::declval<D>()) (&certain)[N]) noexcept
    {
        using Bits = decltype (v[0] < v[0]);
        using Half = lanes::NarrowOf<D>;
        using HalfBits = lanes::NarrowMaskOf<D>;
        D a[N], e[N];
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            a[j] = std::bit_cast<D> (std::bit_cast<Bits> (v[j]) & 0x7fffffffffffffffLL);
            e[j] = 2.0 * a[j];
        }
        expInPlace (e);
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            const Bits small = a[j] < tanhSeriesBound;
            const D big = 1.0 - 2.0 / (e[j] + 1.0);
            const D series = a[j] - a[j] * a[j] * a[j] * (1.0 / 3.0);
            const Half low = __builtin_convertvector(big - tanhBound, Half);
            const Half high = __builtin_convertvector(big + tanhBound, Half);
            const HalfBits same = low == high;
            certain[j] = small | __builtin_convertvector(same, Bits);
            v[j] = std::bit_cast<D> ((small & std::bit_cast<Bits> (series)) | (~small & std::bit_cast<Bits> (big)));
        }
    }
} // namespace detail

// N blocks of eight at once, each lane exactly tanhClamped of its input.
template <int N>
[[gnu::always_inline]] inline void tanhClampedInPlace (Float8 (&x)[N]) noexcept
{
    using Bits = lanes::MaskOf<Float8>;
    using Mask = lanes::MaskOf<detail::Double4>;
    Float8 clamped[N];
    detail::Double4 half[2 * N];
    Mask certain[2 * N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        clamped[j] = lanes::clamp (lanes::finiteOrZero (x[j]), -8.0f, 8.0f);
        half[2 * j] = __builtin_convertvector(__builtin_shufflevector (clamped[j], clamped[j], 0, 1, 2, 3), detail::Double4);
        half[2 * j + 1] = __builtin_convertvector(__builtin_shufflevector (clamped[j], clamped[j], 4, 5, 6, 7), detail::Double4);
    }
    detail::tanhMagnitudes (half, certain);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        const Float4 fLow = __builtin_convertvector(half[2 * j], Float4);
        const Float4 fHigh = __builtin_convertvector(half[2 * j + 1], Float4);
        const Float8 magnitude = __builtin_shufflevector (fLow, fHigh, 0, 1, 2, 3, 4, 5, 6, 7);
        // The sign of the clamped input (tanh is odd; the magnitude is never negative).
        Float8 result = std::bit_cast<Float8> (std::bit_cast<Bits> (magnitude) | (std::bit_cast<Bits> (clamped[j]) & (int32_t) 0x80000000));
        const Mask allCertain = certain[2 * j] & certain[2 * j + 1];
        if (__builtin_expect ((allCertain[0] & allCertain[1] & allCertain[2] & allCertain[3]) == 0, 0))
        {
            for (int i = 0; i < 4; ++i)
            {
                if (certain[2 * j][i] == 0)
                    result[i] = tanhClamped (x[j][i]);
                if (certain[2 * j + 1][i] == 0)
                    result[4 + i] = tanhClamped (x[j][4 + i]);
            }
        }
        x[j] = result;
    }
}

[[gnu::always_inline]] inline Float8 tanhClamped8 (Float8 x) noexcept
{
    Float8 one[1] = { x };
    tanhClampedInPlace (one);
    return one[0];
}
} // namespace precise
