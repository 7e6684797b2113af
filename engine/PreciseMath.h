#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "DspBlocks.h"

// Inline replacements for the single-precision library sine and tanh, used by
// the engines that call them many times per sample. Both evaluate in double
// precision and round once to float, so their results agree with the library
// functions to within one float rounding step (almost always bit for bit),
// while avoiding the library call and its slow paths. Signs are exact: the
// sine of a float argument is never reported with the wrong sign, which matters
// where a waveform is squared off from it.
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
    inline Double2 sinPair(Double2 x) noexcept
    {
        const Double2 shifted = x * invPi + roundingShift;
        const Double2 n = shifted - roundingShift;
        const Int2 signBit = (std::bit_cast<Int2>(shifted) & 1) << 63;
        const Double2 r = (x - n * piHigh) - n * piLow;
        const Double2 s = sinPolynomial(r);
        const Int2 flipped = std::bit_cast<Int2>(s) ^ signBit;
        return std::bit_cast<Double2>(flipped);
    }
} // namespace detail

// sin(x) for a float argument with |x| < 2^20; the engines pass 2*pi*phase with
// the phase in 0..1. Branch-free.
inline float sin(float x) noexcept
{
    const detail::Double2 v = { static_cast<double>(x), 0.0 };
    return static_cast<float>(detail::sinPair(v)[0]);
}

// out[i] = sin(x[i]) for an even count of arguments, two at a time, so that the
// independent sines of a bank of partials run side by side.
template <int N>
inline void sinBatch(const float* x, float* out) noexcept
{
    static_assert(N % 2 == 0, "sinBatch takes an even count");
#pragma GCC unroll 8
    for (int i = 0; i < N; i += 2)
    {
        const detail::Double2 v = { static_cast<double>(x[i]), static_cast<double>(x[i + 1]) };
        const detail::Double2 s = detail::sinPair(v);
        out[i] = static_cast<float>(s[0]);
        out[i + 1] = static_cast<float>(s[1]);
    }
}

// Four-lane forms for banks of partials. The lanes are independent; every
// lane gives exactly the value of the scalar form.
typedef float Float4 __attribute__((vector_size(16)));

namespace detail
{
    typedef int32_t Int4 __attribute__((vector_size(16)));
    typedef float Float2 __attribute__((vector_size(8)));
} // namespace detail

inline Float4 sin4(Float4 x) noexcept
{
    const detail::Float2 lo = { x[0], x[1] };
    const detail::Float2 hi = { x[2], x[3] };
    const auto sLo = __builtin_convertvector(detail::sinPair(__builtin_convertvector(lo, detail::Double2)), detail::Float2);
    const auto sHi = __builtin_convertvector(detail::sinPair(__builtin_convertvector(hi, detail::Double2)), detail::Float2);
    return Float4 { sLo[0], sLo[1], sHi[0], sHi[1] };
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

inline Float4 splat4(float v) noexcept { return Float4 { v, v, v, v }; }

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

namespace detail
{
    // e^y for 0 <= y <= 16 (the saturators' range): y = k*ln2 + f with
    // |f| <= ln2/2, e^f from its Taylor series to f^11 (truncation below 1e-14),
    // and 2^k placed straight into the exponent bits.
    inline double expSmall(double y) noexcept
    {
        constexpr double invLn2 = 1.44269504088896338700;
        constexpr double ln2High = 6.93147180369123816490e-01; // first 32 bits of ln 2
        constexpr double ln2Low = 1.90821492927058770002e-10;  // ln 2 - ln2High

        const double shifted = y * invLn2 + roundingShift;
        const double k = shifted - roundingShift;
        const double f = (y - k * ln2High) - k * ln2Low;

        const double f2 = f * f;
        const double f4 = f2 * f2;
        const double f8 = f4 * f4;
        const double a01 = 1.0 + f;
        const double a23 = 1.0 / 2.0 + f * (1.0 / 6.0);
        const double a45 = 1.0 / 24.0 + f * (1.0 / 120.0);
        const double a67 = 1.0 / 720.0 + f * (1.0 / 5040.0);
        const double a89 = 1.0 / 40320.0 + f * (1.0 / 362880.0);
        const double a1011 = 1.0 / 3628800.0 + f * (1.0 / 39916800.0);
        const double low = (a01 + a23 * f2) + (a45 + a67 * f2) * f4;
        const double high = a89 + a1011 * f2;
        const double ef = low + high * f8;

        const auto kBits = std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(roundingShift);
        const double scale = std::bit_cast<double>(static_cast<uint64_t>(kBits + 1023) << 52);
        return ef * scale;
    }
} // namespace detail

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
        const double e = detail::expSmall(2.0 * a);
        t = 1.0 - 2.0 / (e + 1.0);
    }
    return static_cast<float>(std::copysign(t, v));
}
} // namespace precise
