#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Lanes.h"

// Double-precision exponential and sine and the float logarithm of the
// engines, computed here rather than by the C library, whose results differ
// between platforms now and then (glibc on Linux, the mingw-w64 runtime on
// Windows): built from these, an engine renders the same bits everywhere
// (the compiler, its options and IEEE arithmetic being the same). The float
// functions the engines were voiced with (sin, cos, tan, exp, pow) come from
// LibmFloat.h.
//
// The exponential is within a few double ulps, the sine within about 1e-13
// relative; the float logarithm evaluates in double and rounds once, the
// correctly rounded result for all but a few inputs in a million. Nothing
// here calls the library but for exact operations (fabs, copysign).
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
    [[gnu::always_inline]] inline T sinPolynomial (T r) noexcept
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
    [[gnu::always_inline]] inline void sinPairsInPlace (D (&x)[N]) noexcept
    {
        using Bits = decltype (x[0] < x[0]);
        D r[N];
        Bits signBit[N];
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            const D shifted = x[j] * invPi + roundingShift;
            const D n = shifted - roundingShift;
            signBit[j] = (std::bit_cast<Bits> (shifted) & 1) << 63;
            r[j] = (x[j] - n * piHigh) - n * piLow;
        }
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
        {
            const D s = sinPolynomial (r[j]);
            x[j] = std::bit_cast<D> (std::bit_cast<Bits> (s) ^ signBit[j]);
        }
    }

    template <typename D>
    [[gnu::always_inline]] inline D sinPair (D x) noexcept
    {
        D one[1] = { x };
        sinPairsInPlace (one);
        return one[0];
    }
} // namespace detail

namespace detail
{
    // e^x per lane for |x| <= 700, to within a few ulps: x = k ln2 + r with
    // |r| <= ln2/2, e^r from its Taylor series to r^13 (truncation below 5e-18
    // relative), scaled by 2^k through the exponent bits (k is added to them
    // in two's complement, so negative k works alike while the result stays
    // a normal double). N vectors at once, step by step (their latencies
    // overlap).
    template <typename D, int N>
    [[gnu::always_inline]] inline void expInPlace (D (&x)[N]) noexcept
    {
        using Bits = decltype (x[0] < x[0]);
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
            // The shift's low mantissa bits hold k.
            x[j] = std::bit_cast<D> (std::bit_cast<Bits> (p) + (std::bit_cast<Bits> (shifted[j]) << 52));
        }
    }

    inline constexpr double ln2High = 6.93147180369123816490e-01; // trailing zero bits: e * ln2High is exact
    inline constexpr double ln2Low = 1.90821492927058770002e-10;

    // log(x) for a positive, finite, normal double: x = 2^e m with m in
    // [sqrt(1/2), sqrt(2)), log m = 2 atanh(s) with s = (m - 1) / (m + 1),
    // |s| <= 0.1716, from its series to s^23 (truncation below 1e-18
    // relative). m - 1 is exact; the rest costs a few ulps.
    [[gnu::always_inline]] inline double logPositive (double x) noexcept
    {
        const auto bits = std::bit_cast<uint64_t> (x);
        int e = static_cast<int> ((bits >> 52) & 0x7ff) - 1023;
        double m = std::bit_cast<double> ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
        if (m > 1.41421356237309504880)
        {
            m *= 0.5;
            ++e;
        }
        const double f = m - 1.0;
        const double s = f / (2.0 + f);
        const double z = s * s;
        double p = 1.0 / 23.0;
        for (int k = 21; k >= 3; k -= 2)
            p = p * z + 1.0 / k;
        const double logM = 2.0 * s + (2.0 * s) * (z * p);
        const double de = static_cast<double> (e);
        return (de * ln2High + logM) + de * ln2Low;
    }
} // namespace detail

// e^x in double precision (few ulps) for |x| <= 700.
inline double expDouble (double x) noexcept
{
    detail::Double2 v[1] = { { x, 0.0 } };
    detail::expInPlace (v);
    return v[0][0];
}

// Natural logarithm of a float.
inline float log (float x) noexcept
{
    if (! (x > 0.0f) || x == std::numeric_limits<float>::infinity())
        return x == 0.0f ? -std::numeric_limits<float>::infinity() : (x > 0.0f ? x : std::numeric_limits<float>::quiet_NaN());
    return static_cast<float> (detail::logPositive (static_cast<double> (x)));
}

// sin(x) in double precision (about 1e-13 relative) for |x| < 2^20.
inline double sinDouble (double x) noexcept
{
    const detail::Double2 v = { x, 0.0 };
    return detail::sinPair (v)[0];
}

} // namespace precise
