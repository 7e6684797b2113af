#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "DspBlocks.h"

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
    inline T sinPolynomial(T r) noexcept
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

    typedef double Double2 __attribute__((vector_size(16)));
    typedef long long Int2 __attribute__((vector_size(16)));

    // Two sines at once. The argument is reduced by the nearest multiple n of pi
    // (found by the 1.5 * 2^52 rounding shift, whose low mantissa bit is n's
    // parity), using a two-part pi so that x - n*pi stays accurate to well under
    // 1e-15 even next to the zeros of the sine; the parity flips the sign.
    // (Any number of double lanes: each lane computes the same.)
    template <typename D>
    inline D sinLanes(D x) noexcept
    {
        using Int = decltype(x < x);
        const D shifted = x * invPi + roundingShift;
        const D n = shifted - roundingShift;
        const Int signBit = (std::bit_cast<Int>(shifted) & 1) << 63;
        const D r = (x - n * piHigh) - n * piLow;
        const D s = sinPolynomial(r);
        const Int flipped = std::bit_cast<Int>(s) ^ signBit;
        return std::bit_cast<D>(flipped);
    }

    inline Double2 sinPair(Double2 x) noexcept { return sinLanes(x); }
} // namespace detail

// sin(x) for a float argument with |x| < 2^20; the engines pass 2*pi*phase with
// the phase in 0..1. Branch-free.
inline float sin(float x) noexcept
{
    const detail::Double2 v = { static_cast<double>(x), 0.0 };
    return static_cast<float>(detail::sinPair(v)[0]);
}

// Four-lane forms for banks of partials. The lanes are independent; every
// lane gives exactly the value of the scalar form.
typedef float Float4 __attribute__((vector_size(16)));

namespace detail
{
    typedef int32_t Int4 __attribute__((vector_size(16)));
} // namespace detail

inline Float4 splat4(float v) noexcept { return Float4 { v, v, v, v }; }

// Four sines at once, evaluated in single precision for throughput: the
// argument is reduced by the nearest multiple n of pi/2 with a three-part pi/2
// (the first two parts exact in their products, so the remainder is exact next
// to the sine's zeros and its sign always right), then a short minimax
// polynomial for sin or cos on |r| <= pi/4 is picked by n's parity and signed
// by n's second bit. Within one float ulp of the library sine for the engines'
// arguments (0..2*pi).
inline Float4 sin4(Float4 x) noexcept
{
    const Float4 shift = splat4(12582912.0f); // 1.5 * 2^23: rounds to an integer
    const Float4 t = x * 0.636619772f + shift;
    const Float4 n = t - shift;
    const detail::Int4 quadrant = std::bit_cast<detail::Int4>(t); // low bits hold n
    const Float4 r = ((x - n * 1.5703125f) - n * 4.837512969970703125e-4f) - n * 7.54978995489188216e-8f;
    const Float4 z = r * r;
    const Float4 sinR = r + r * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    const Float4 cosR =
        1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
    const detail::Int4 useCos = -(quadrant & 1);
    const detail::Int4 v = (useCos & std::bit_cast<detail::Int4>(cosR)) | (~useCos & std::bit_cast<detail::Int4>(sinR));
    return std::bit_cast<Float4>(v ^ ((quadrant & 2) << 30));
}

// p - floor(p), plus 1 when that is negative, per lane (|p| < 2^31).
inline Float4 wrapPhase4(Float4 p) noexcept
{
    const Float4 one = { 1.0f, 1.0f, 1.0f, 1.0f };
    Float4 t = __builtin_convertvector(__builtin_convertvector(p, detail::Int4), Float4);
    t -= std::bit_cast<Float4>((t > p) & std::bit_cast<detail::Int4>(one));
    const Float4 q = p - t;
    // q is never -0 here, so adding +0 to the other lanes leaves them unchanged.
    return q + std::bit_cast<Float4>((q < 0.0f) & std::bit_cast<detail::Int4>(one));
}

// Two sines side by side (for two independent oscillators).
inline void sin2(float a, float b, float& sinA, float& sinB) noexcept
{
    const detail::Double2 v = { static_cast<double>(a), static_cast<double>(b) };
    const detail::Double2 r = detail::sinPair(v);
    sinA = static_cast<float>(r[0]);
    sinB = static_cast<float>(r[1]);
}

// std::clamp per lane (finite lanes).
inline Float4 clamp4(Float4 v, float lo, float hi) noexcept
{
    const Float4 l = splat4(lo), h = splat4(hi);
    const auto below = v < l, above = h < v;
    const auto pick = [](detail::Int4 mask, Float4 a, Float4 b) {
        return std::bit_cast<Float4>((mask & std::bit_cast<detail::Int4>(a)) | (~mask & std::bit_cast<detail::Int4>(b)));
    };
    return pick(below, l, pick(above, h, v));
}

// +1 where v >= 0, else -1.
inline Float4 signOf4(Float4 v) noexcept
{
    const auto nonNegative = v >= 0.0f;
    const detail::Int4 plusOne = std::bit_cast<detail::Int4>(splat4(1.0f));
    const detail::Int4 minusOne = std::bit_cast<detail::Int4>(splat4(-1.0f));
    return std::bit_cast<Float4>((nonNegative & plusOne) | (~nonNegative & minusOne));
}

inline void flushDenormal4(Float4& v, float threshold) noexcept
{
    const Float4 a = std::bit_cast<Float4>(std::bit_cast<detail::Int4>(v) & 0x7fffffff);
    const auto keep = (a >= threshold) & (a <= 3.40282347e+38f);
    v = std::bit_cast<Float4>(keep & std::bit_cast<detail::Int4>(v));
}

// p - floor(p), plus 1 when that is negative: the same value as
// dsp::wrapPhase for every |p| < 2^31, with the floor formed by a truncating
// conversion (a short branch-free sequence on every target).
inline float wrapPhase(float p) noexcept
{
    float t = static_cast<float>(static_cast<int32_t>(p));
    t = t > p ? t - 1.0f : t;
    const float q = p - t;
    return q < 0.0f ? q + 1.0f : q;
}

// Zeroes v when |v| is below the threshold or v is not finite, like
// dsp::flushDenormal, in one range test.
inline void flushDenormal(float& v, float threshold) noexcept
{
    const float a = std::fabs(v);
    v = (a >= threshold && a <= 3.40282347e+38f) ? v : 0.0f;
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
} // namespace precise
