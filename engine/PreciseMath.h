#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "DspBlocks.h"
#include "Lanes.h"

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
namespace detail
{
    constexpr double invPi = 0.31830988618379067154;
    constexpr double piHigh = 3.14159265346825122833e+00; // first 33 bits of pi
    constexpr double piLow = 1.21542010130123844986e-10;  // pi - piHigh
    constexpr double roundingShift = 6755399441055744.0;  // 1.5 * 2^52

    // Odd Taylor polynomial of sin(r) to r^17: truncation below 2e-14 on
    // |r| <= pi/2, far under half a float ulp of the result. Evaluated in
    // Estrin's scheme to keep the dependency chain short.
    template <typename T>
    [[gnu::always_inline]] inline T sinPolynomial(T r) noexcept
    {
        constexpr double c0 = -1.0 / 6.0, c1 = 1.0 / 120.0, c2 = -1.0 / 5040.0, c3 = 1.0 / 362880.0;
        constexpr double c4 = -1.0 / 39916800.0, c5 = 1.0 / 6227020800.0, c6 = -1.0 / 1307674368000.0;
        constexpr double c7 = 1.0 / 355687428096000.0;
        const T z = r * r;
        const T z2 = z * z;
        const T z4 = z2 * z2;
        const T a01 = c0 + c1 * z;
        const T a23 = c2 + c3 * z;
        const T a45 = c4 + c5 * z;
        const T a67 = c6 + c7 * z;
        const T p = (a01 + a23 * z2) + (a45 + a67 * z2) * z4;
        return r + (r * z) * p;
    }

    using lanes::Double2;

    // Sines of two (or, for any double vector D, of all its lanes) at once.
    // The argument is reduced by the nearest multiple n of pi (found by the
    // 1.5 * 2^52 rounding shift, whose low mantissa bit is n's parity), using a
    // two-part pi so that x - n*pi stays accurate to well under 1e-15 even next
    // to the zeros of the sine; the parity flips the sign.
    //
    // sinPairsInPlace evaluates N vectors step by step, side by side (their
    // latencies overlap); every lane gets what sinPair gives it.
    template <typename D, int N>
    [[gnu::always_inline]] inline void sinPairsInPlace(D (&x)[N]) noexcept
    {
        using Bits = decltype(x[0] < x[0]);
        D r[N];
        Bits signBit[N];
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            const D shifted = x[j] * invPi + roundingShift;
            const D n = shifted - roundingShift;
            signBit[j] = (std::bit_cast<Bits>(shifted) & 1) << 63;
            r[j] = (x[j] - n * piHigh) - n * piLow;
        }
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            const D s = sinPolynomial(r[j]);
            x[j] = std::bit_cast<D>(std::bit_cast<Bits>(s) ^ signBit[j]);
        }
    }

    template <typename D>
    [[gnu::always_inline]] inline D sinPair(D x) noexcept
    {
        D one[1] = { x };
        sinPairsInPlace(one);
        return one[0];
    }
} // namespace detail

// sin(x) for a float argument with |x| < 2^20; the engines pass 2*pi*phase with
// the phase in 0..1. Branch-free.
inline float sin(float x) noexcept
{
    const detail::Double2 v = { static_cast<double>(x), 0.0 };
    return static_cast<float>(detail::sinPair(v)[0]);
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
[[gnu::always_inline]] inline void sinesInPlace(V (&x)[N]) noexcept
{
    using Bits = lanes::MaskOf<V>;
    const V shift = lanes::splat<V>(12582912.0f); // 1.5 * 2^23: rounds to an integer
    V r[N];
    Bits quadrant[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        const V t = x[j] * 0.636619772f + shift;
        const V n = t - shift;
        quadrant[j] = std::bit_cast<Bits>(t); // low bits hold n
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
        const Bits v = (useCos & std::bit_cast<Bits>(cosR)) | (~useCos & std::bit_cast<Bits>(sinR));
        x[j] = std::bit_cast<V>(v ^ ((quadrant[j] & 2) << 30));
    }
}

template <typename V>
[[gnu::always_inline]] inline V sinLanes(V x) noexcept
{
    V one[1] = { x };
    sinesInPlace(one);
    return one[0];
}

// p - floor(p), plus 1 when that is negative, per lane (|p| < 2^31).
template <typename V>
[[gnu::always_inline]] inline V wrapPhaseLanes(V p) noexcept
{
    using Bits = lanes::MaskOf<V>;
    const Bits one = std::bit_cast<Bits>(lanes::splat<V>(1.0f));
    V t = __builtin_convertvector(__builtin_convertvector(p, Bits), V);
    t -= std::bit_cast<V>((t > p) & one);
    const V q = p - t;
    // q is never -0 here, so adding +0 to the other lanes leaves them unchanged.
    return q + std::bit_cast<V>((q < 0.0f) & one);
}

// +1 where v >= 0, else -1.
template <typename V>
[[gnu::always_inline]] inline V signOfLanes(V v) noexcept
{
    return lanes::select<V>(v >= 0.0f, lanes::splat<V>(1.0f), lanes::splat<V>(-1.0f));
}

// Four sines at once (see sinLanes).
inline Float4 sin4(Float4 x) noexcept { return sinLanes(x); }

// p - floor(p), plus 1 when that is negative, per lane (|p| < 2^31).
inline Float4 wrapPhase4(Float4 p) noexcept { return wrapPhaseLanes(p); }

// Two sines side by side (for two independent oscillators).
inline void sin2(float a, float b, float& sinA, float& sinB) noexcept
{
    const detail::Double2 v = { static_cast<double>(a), static_cast<double>(b) };
    const detail::Double2 r = detail::sinPair(v);
    sinA = static_cast<float>(r[0]);
    sinB = static_cast<float>(r[1]);
}

// +1 where v >= 0, else -1.
inline Float4 signOf4(Float4 v) noexcept { return signOfLanes(v); }

// p - floor(p), plus 1 when that is negative: the same value as
// dsp::wrapPhase, with the floor formed by a truncating conversion (a short
// branch-free sequence on every target) wherever that conversion is defined.
inline float wrapPhase(float p) noexcept
{
    if (__builtin_expect(!(std::fabs(p) < 2147483648.0f), 0))
        return dsp::wrapPhase(p);
    float t = static_cast<float>(static_cast<int32_t>(p));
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
// wrapPhaseLanes(p). stepOutOfRange tells the values outside that range
// (below +0, -0 included, from 2 up, NaN), for which the caller must use
// wrapPhase instead.
inline float wrapStep(float p) noexcept { return p - (p >= 1.0f ? 1.0f : 0.0f); }

template <typename V>
[[gnu::always_inline]] inline V wrapStepLanes(V p) noexcept
{
    using Bits = lanes::MaskOf<V>;
    return p - std::bit_cast<V>((p >= 1.0f) & std::bit_cast<Bits>(lanes::splat<V>(1.0f)));
}

inline bool stepOutOfRange(float p) noexcept { return std::bit_cast<uint32_t>(p) >= 0x40000000u; }

template <typename V>
[[gnu::always_inline]] inline lanes::MaskOf<V> stepOutOfRangeLanes(V p) noexcept
{
    // As unsigned integers the bit patterns of +0..2 are exactly those below 2's.
    return std::bit_cast<lanes::MaskOf<V>>(std::bit_cast<lanes::UnsignedOf<V>>(p) >= 0x40000000u);
}

// wrapNear: for p in -1..2 other than -0 (a phase in +0..1 moved by less than
// 1 either way) the floor is -1, 0 or 1; there every lane of wrapNearLanes(p)
// equals wrapPhaseLanes(p). Callers guarantee the range.
template <typename V>
[[gnu::always_inline]] inline V wrapNearLanes(V p) noexcept
{
    using Bits = lanes::MaskOf<V>;
    const Bits one = std::bit_cast<Bits>(lanes::splat<V>(1.0f));
    return p - (std::bit_cast<V>((p >= 1.0f) & one) - std::bit_cast<V>((p < 0.0f) & one));
}

// The scalar form checks the range itself: equal to wrapPhase(p) for every p.
inline float wrapNear(float p) noexcept
{
    if (__builtin_expect(!(p >= -1.0f && p < 2.0f), 0))
        return wrapPhase(p);
    return p - ((p >= 1.0f ? 1.0f : 0.0f) - (p < 0.0f ? 1.0f : 0.0f));
}

// tanh of the argument clamped to -8..8, with non-finite input read as 0:
// the same contract as dsp::tanhClamped.
inline float tanhClamped(float x) noexcept
{
    const double v = static_cast<double>(std::clamp(dsp::finiteOrZero(x), -8.0f, 8.0f));
    const double a = std::fabs(v);
    double t;
    if (a < 1.0e-4)
        t = a - a * a * a * (1.0 / 3.0); // next term ~1e-21 relative
    else
    {
        // 1 - 2 / (e^(2a) + 1); the cancellation near 0 costs at most ~1e-12
        // relative error for a >= 1e-4, well below float resolution.
        const double e = std::exp(2.0 * a);
        t = 1.0 - 2.0 / (e + 1.0);
    }
    return static_cast<float>(std::copysign(t, v));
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
[[gnu::always_inline]] inline void sin8InPlace(Float8 (&x)[N]) noexcept
{
    detail::Double4 half[2 * N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        half[2 * j] = __builtin_convertvector(__builtin_shufflevector(x[j], x[j], 0, 1, 2, 3), detail::Double4);
        half[2 * j + 1] = __builtin_convertvector(__builtin_shufflevector(x[j], x[j], 4, 5, 6, 7), detail::Double4);
    }
    detail::sinPairsInPlace(half);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        const Float4 a = __builtin_convertvector(half[2 * j], Float4);
        const Float4 b = __builtin_convertvector(half[2 * j + 1], Float4);
        x[j] = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

[[gnu::always_inline]] inline Float8 sin8(Float8 x) noexcept
{
    Float8 one[1] = { x };
    sin8InPlace(one);
    return one[0];
}

// Eight-lane tanhClamped for blocks of samples: every lane is exactly
// tanhClamped of its input, bit for bit.
//
// The exponential comes from an inline polynomial instead of the library: the
// lanes are evaluated in double precision as tanhClamped does, with e^(2a)
// within a few double ulps of the library's, so 1 - 2 / (e + 1) lies within
// tanhBound of tanhClamped's double value. Wherever rounding that value to
// float could still go either way (both ends of the interval of width
// 2 * tanhBound around it do not round alike: rare, and rarer the larger the
// value), the lane is evaluated again by tanhClamped itself. Checked against
// tanhClamped for every float input.
namespace detail
{
    inline constexpr double tanhBound = 4.0e-15;

    // e^x for 0 <= x <= 16 per lane, to within a few ulps: x = k ln2 + r with
    // |r| <= ln2/2, e^r from its Taylor series to r^13 (truncation below 5e-18
    // relative), scaled by 2^k through the exponent bits. N vectors at once,
    // step by step (their latencies overlap).
    template <typename D, int N>
    [[gnu::always_inline]] inline void expSmallInPlace(D (&x)[N]) noexcept
    {
        using Bits = decltype(x[0] < x[0]);
        constexpr double invLn2 = 1.44269504088896338700e+00;
        constexpr double ln2High = 6.93147180369123816490e-01; // trailing zero bits: k * ln2High is exact
        constexpr double ln2Low = 1.90821492927058770002e-10;
        D shifted[N], r[N];
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            shifted[j] = x[j] * invLn2 + roundingShift;
            const D k = shifted[j] - roundingShift;
            r[j] = (x[j] - k * ln2High) - k * ln2Low;
        }
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            const D r2 = r[j] * r[j];
            const D r4 = r2 * r2;
            const D r8 = r4 * r4;
            const D q0 = (1.0 + r[j]) + (1.0 / 2.0 + r[j] * (1.0 / 6.0)) * r2;
            const D q1 = (1.0 / 24.0 + r[j] * (1.0 / 120.0)) + (1.0 / 720.0 + r[j] * (1.0 / 5040.0)) * r2;
            const D q2 = (1.0 / 40320.0 + r[j] * (1.0 / 362880.0)) + (1.0 / 3628800.0 + r[j] * (1.0 / 39916800.0)) * r2;
            const D q3 = 1.0 / 479001600.0 + r[j] * (1.0 / 6227020800.0);
            const D p = (q0 + q1 * r4) + (q2 + q3 * r4) * r8;
            // The shift's low mantissa bits hold k (0..24 here).
            x[j] = std::bit_cast<D>(std::bit_cast<Bits>(p) + (std::bit_cast<Bits>(shifted[j]) << 52));
        }
    }

    // tanhClamped's double values for the clamped inputs v (before the
    // rounding to float), with the exponential above, N vectors at once; the
    // masks mark the lanes whose float rounding is certain.
    template <typename D, int N>
    [[gnu::always_inline]] inline void tanhMagnitudes(D (&v)[N],
                                                      decltype(std::declval<D>() < std::declval<D>()) (&certain)[N]) noexcept
    {
        using Bits = decltype(v[0] < v[0]);
        typedef float Half __attribute__((vector_size(sizeof(D) / 2)));
        typedef int32_t HalfBits __attribute__((vector_size(sizeof(D) / 2)));
        D a[N], e[N];
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            a[j] = std::bit_cast<D>(std::bit_cast<Bits>(v[j]) & 0x7fffffffffffffffLL);
            e[j] = 2.0 * a[j];
        }
        expSmallInPlace(e);
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            const Bits small = a[j] < 1.0e-4;
            const D big = 1.0 - 2.0 / (e[j] + 1.0);
            const D series = a[j] - a[j] * a[j] * a[j] * (1.0 / 3.0);
            const Half low = __builtin_convertvector(big - tanhBound, Half);
            const Half high = __builtin_convertvector(big + tanhBound, Half);
            const HalfBits same = low == high;
            certain[j] = small | __builtin_convertvector(same, Bits);
            v[j] = std::bit_cast<D>((small & std::bit_cast<Bits>(series)) | (~small & std::bit_cast<Bits>(big)));
        }
    }
} // namespace detail

// N blocks of eight at once, each lane exactly tanhClamped of its input.
template <int N>
[[gnu::always_inline]] inline void tanhClampedInPlace(Float8 (&x)[N]) noexcept
{
    using Bits = lanes::MaskOf<Float8>;
    using Mask = lanes::MaskOf<detail::Double4>;
    Float8 clamped[N];
    detail::Double4 half[2 * N];
    Mask certain[2 * N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        clamped[j] = lanes::clamp(lanes::finiteOrZero(x[j]), -8.0f, 8.0f);
        half[2 * j] = __builtin_convertvector(__builtin_shufflevector(clamped[j], clamped[j], 0, 1, 2, 3), detail::Double4);
        half[2 * j + 1] = __builtin_convertvector(__builtin_shufflevector(clamped[j], clamped[j], 4, 5, 6, 7), detail::Double4);
    }
    detail::tanhMagnitudes(half, certain);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
    {
        const Float4 fLow = __builtin_convertvector(half[2 * j], Float4);
        const Float4 fHigh = __builtin_convertvector(half[2 * j + 1], Float4);
        const Float8 magnitude = __builtin_shufflevector(fLow, fHigh, 0, 1, 2, 3, 4, 5, 6, 7);
        // The sign of the clamped input (tanh is odd; the magnitude is never negative).
        Float8 result = std::bit_cast<Float8>(std::bit_cast<Bits>(magnitude) | (std::bit_cast<Bits>(clamped[j]) & (int32_t) 0x80000000));
        const Mask allCertain = certain[2 * j] & certain[2 * j + 1];
        if (__builtin_expect((allCertain[0] & allCertain[1] & allCertain[2] & allCertain[3]) == 0, 0))
        {
            for (int i = 0; i < 4; ++i)
            {
                if (certain[2 * j][i] == 0)
                    result[i] = tanhClamped(x[j][i]);
                if (certain[2 * j + 1][i] == 0)
                    result[4 + i] = tanhClamped(x[j][4 + i]);
            }
        }
        x[j] = result;
    }
}

[[gnu::always_inline]] inline Float8 tanhClamped8(Float8 x) noexcept
{
    Float8 one[1] = { x };
    tanhClampedInPlace(one);
    return one[0];
}

// Transitional: the Wood engine still names these here (they are Lanes.h's).
inline Float4 splat4(float v) noexcept { return lanes::splat(v); }
} // namespace precise
