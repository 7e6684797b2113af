#pragma once

// Per-sample building blocks of the float engines, each in the form the
// engines run, and the coefficient formulas with the constants of the engine
// families that use them (their clamp ranges and the level a decay falls to).
// All blocks run at the fixed internal rate of 48 kHz and allocate nothing.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "DrumEngine.h"
#include "lanes/Lanes.h"
#include "lanes/LibmFloat.h"
#include "lanes/PortableMath.h"

namespace dsp
{
// The one rate every engine renders at, in Hz (the module resamples the
// voices to the host's rate).
inline constexpr float internalRate = 48000.0f;
// Single-precision constants: the engines' pitch and filter maths is tuned to
// exactly these roundings.
inline constexpr float twoPi = 6.2831855f;
inline constexpr float pi = 3.1415927f;

//==============================================================================
// Guards and curves

// 0 for NaN and infinity (for a float or any lane type).
using lanes::finiteOrZero;

inline float clampUnit (float x) noexcept { return std::clamp (finiteOrZero (x), 0.0f, 1.0f); }
inline float clampBipolar (float x) noexcept { return std::clamp (finiteOrZero (x), -1.0f, 1.0f); }

// The float engines keep their sound controls clamped to 0..1, non-finite
// values as 0.
template <std::size_t N, typename... Values>
inline void storeUnitParameters (float (&destination)[N], Values... values) noexcept
{
    static_assert (sizeof...(Values) == N, "one value per stored parameter");
    std::size_t i = 0;
    ((destination[i++] = clampUnit (values)), ...);
}

// As storeUnitParameters, and each of the caller's values becomes the one
// stored, so that what follows reads the clamped values.
template <std::size_t N, typename... Values>
inline void storeUnitParametersInPlace (float (&destination)[N], Values&... values) noexcept
{
    storeUnitParameters (destination, values...);
    std::size_t i = 0;
    ((values = destination[i++]), ...);
}

inline float smoothstep (float a, float b, float x) noexcept
{
    const float t = clampUnit ((finiteOrZero (x) - a) / std::max (b - a, 1.0e-4f));
    return (3.0f - 2.0f * t) * (t * t);
}

inline float lerpClamped (float a, float b, float t) noexcept { return a + (b - a) * clampUnit (t); }

inline float lerp3 (float t, float a, float b, float c) noexcept
{
    const float u = clampUnit (t);
    return u < 0.5f ? lerpClamped (a, b, 2.0f * u) : lerpClamped (b, c, 2.0f * (u - 0.5f));
}

//==============================================================================
// Saturators

// Rational approximation; slightly exceeds 1 near its clamp, which the engines
// that use it were voiced with. For a float or any lane type.
template <typename V>
[[gnu::always_inline]] inline V padeTanh (V x) noexcept
{
    const V v = lanes::clamp (finiteOrZero (x), -8.0f, 8.0f);
    const V v2 = v * v;
    return v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
}

// Cubic pre-shaping ahead of a tanh: it folds over above about 2.13, and the
// fold is part of the sound.
inline float cubicPreShape (float x) noexcept
{
    const float v = std::clamp (finiteOrZero (x), -3.5f, 3.5f);
    return v - 0.22f * (v * v * v);
}

inline float softClip (float x) noexcept
{
    const float y = 2.0f * clampBipolar (x / 2.0f);
    return y / (1.0f + std::fabs (y));
}

//==============================================================================
// Phase helpers (unguarded: callers pass finite phases)

inline float wrapPhase (float p) noexcept
{
    float q = p - std::floor (p);
    if (q < 0.0f)
        q += 1.0f;
    return q;
}

// The triangle through -1, 1, -1 over a phase already wrapped to 0..1.
inline float triangleOfWrapped (float q) noexcept { return q < 0.5f ? 4.0f * q - 1.0f : 3.0f - 4.0f * q; }

//==============================================================================
// Coefficient formulas (generic forms; the sets below fix their constants)

inline float onePoleCoefficientRange (float f, float fMin, float fMax, bool clampCoefficient) noexcept
{
    const float fc = std::clamp (finiteOrZero (f), fMin, fMax);
    float c = 1.0f - libm_float::exp (-twoPi * fc / internalRate);
    if (clampCoefficient)
        c = std::clamp (c, 1.0e-4f, 0.995f);
    return c;
}

// Falls to 1/e after T seconds.
inline float timeDecayCoefficient (float T, float tMin, float tMax) noexcept
{
    const float t = std::clamp (finiteOrZero (T), tMin, tMax);
    return libm_float::exp (-1.0f / (t * internalRate));
}

// Falls to the level L after T seconds.
inline float levelDecayCoefficient (float T, float L, float tMin, float tMax) noexcept
{
    const float t = std::clamp (finiteOrZero (T), tMin, tMax);
    return libm_float::exp (precise::log (L) / (t * internalRate));
}

//==============================================================================
// Noise generators

// One affine step x -> x * multiplier + increment of a generator word. The draw step is the
// generator itself; composing it n times jumps the word n draws ahead in one step, and since the
// multiplier is odd every step can be undone (n taken modulo 2^32 runs the generator backwards).
struct NoiseStep
{
    std::uint32_t multiplier = 1664525u;
    std::uint32_t increment = 1013904223u;

    constexpr std::uint32_t apply (std::uint32_t x) const noexcept { return x * multiplier + increment; }

    // This step followed by `next`.
    constexpr NoiseStep then (NoiseStep next) const noexcept
    {
        return { next.multiplier * multiplier, next.multiplier * increment + next.increment };
    }

    // This step applied n times (n modulo 2^32).
    constexpr NoiseStep repeated (std::uint32_t n) const noexcept
    {
        NoiseStep result { 1u, 0u };
        NoiseStep square = *this;
        for (; n != 0; n >>= 1)
        {
            if ((n & 1u) != 0)
                result = result.then (square);
            square = square.then (square);
        }
        return result;
    }

    // The draw step applied n times.
    static constexpr NoiseStep draws (std::uint32_t n) noexcept { return NoiseStep {}.repeated (n); }
};

// The top 24 bits of a generator word as a float in -1..1 (steps of 2^-23).
inline float centredFromTopBits (std::uint32_t word) noexcept
{
    return static_cast<float> (word >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

struct Lcg32
{
    std::uint32_t state = 0;

    // The generator run n steps on (n modulo 2^32, so also backwards) in one step.
    void skip (std::uint32_t n) noexcept { state = NoiseStep::draws (n).apply (state); }

    std::uint32_t next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }

    // Ride, Cymbal, Cowbell: -1..1. The value (state >> 9) - 2^22 lies in
    // -2^22 .. 2^22 - 1, so its float times 2^-22 is exact and already within
    // -1..1 (no clamp needed).
    float nextSigned() noexcept
    {
        const auto s = static_cast<std::int32_t> (next() >> 9) - 4194304;
        return static_cast<float> (s) * (1.0f / 4194304.0f);
    }

    // Analog
    float nextCentred() noexcept { return centredFromTopBits (next()); }

    // Wood: a float in 1..2 built straight from the mantissa bits, then centred.
    float nextMantissa() noexcept
    {
        const float v = std::bit_cast<float> ((next() >> 9) | 0x3f800000u);
        return (v - 1.5f) * 2.0f;
    }
};

struct XorShift32
{
    std::uint32_t state = 1;

    std::uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    float nextBipolar() noexcept { return centredFromTopBits (next()); }

    float nextUnipolar() noexcept { return 0.5f * nextBipolar() + 0.5f; }
};

//==============================================================================
// DC blocker: the one-pole high-pass y = x - x1 + pole * y1. The metal
// engines run it with the standard pole (MetalStages.h), the Wood engine with
// its own poles (wood::dcBlockStep); each holds the output to -4..4 and
// flushes both states.

struct DcBlocker
{
    static constexpr float standardPole = 0.995f;

    float x1 = 0.0f, y1 = 0.0f;

    // The new output before its guards, from the input and the last input and
    // output, for a float or any lane type. (Summed in this order, the same
    // value as in - lastIn + pole * lastOut, it costs the Wood engine's loop
    // one instruction less.)
    template <typename V>
    [[gnu::always_inline]] static V response (V in, V lastIn, V lastOut, float pole = standardPole) noexcept
    {
        return pole * lastOut + (in - lastIn);
    }

    void reset() noexcept { x1 = y1 = 0.0f; }
};

//==============================================================================
// Two-pole modal resonator: its coefficients and its step, which the metal
// engines run for banks of modes side by side (ModalBank.h, the Ride's own
// modes). The Ride and Cymbal use the standard limits; the Cowbell keeps a
// tighter state range, a shorter longest decay and a slightly higher gain
// ceiling.

struct StandardModalLimits
{
    static constexpr float level = 8.0e-4f, longestDecay = 8.0f, maxGain = 1.5f, exciteLimit = 4.0f, stateLimit = 6.0f;
};

struct CowbellModalLimits
{
    static constexpr float level = 9.0e-4f, longestDecay = 4.0f, maxGain = 1.6f, exciteLimit = 3.0f, stateLimit = 5.0f;
};

template <typename Limits>
struct ModalResonatorT
{
    float frequency = 80.0f;
    float r = 0.0f, r2 = 0.0f, coefficient = 0.0f, gain = 0.0f;

    // The mode falls to Limits::level of its amplitude in T seconds.
    static float decayCoefficient (float T) noexcept
    {
        return levelDecayCoefficient (T, Limits::level, 0.004f, Limits::longestDecay);
    }

    void setup (float f, float T, float g) noexcept
    {
        frequency = std::clamp (finiteOrZero (f), 80.0f, 18500.0f);
        r = decayCoefficient (T);
        r2 = r * r;
        coefficient = 2.0f * r * libm_float::cos (twoPi * frequency / internalRate);
        gain = std::clamp (finiteOrZero (g), 0.0f, Limits::maxGain);
    }

    // The new state before its bound, from the driven input (gain times the
    // guarded input) and the last two states, for a float or any lane type.
    template <typename V>
    [[gnu::always_inline]] static V response (V driven, V coefficient, V last, V r2, V beforeLast) noexcept
    {
        return driven + coefficient * last - r2 * beforeLast;
    }
};

//==============================================================================
// Trapezoidal state-variable filter; the frequency range belongs to the
// family. The engines form a filter's coefficients when its frequency and Q
// are set, and step the filters of a sound side by side, one per lane.

template <int FMin, int FMax>
struct StateVariableFilterT
{
    float s1 = 0.0f, s2 = 0.0f;

    // The tangent, damping and denominator of a step at a frequency and Q.
    struct Coefficients
    {
        float g = 0.0f, k = 1.0f, denominator = 1.0f;
    };

    static Coefficients coefficientsFor (float f, float Q) noexcept
    {
        const float fc = std::clamp (finiteOrZero (f), static_cast<float> (FMin), static_cast<float> (FMax));
        const float q = std::clamp (finiteOrZero (Q), 0.35f, 8.0f);
        Coefficients c;
        c.g = libm_float::tan (pi * fc / internalRate);
        c.k = 1.0f / q;
        c.denominator = 1.0f + c.g * (c.g + c.k);
        return c;
    }

    // One step of the filter's states on its input, for a float or any lane
    // type: the band-pass and low-pass outputs.
    template <typename V>
    [[gnu::always_inline]] static void stepStates (V in, V g, V denominator, V& s1, V& s2, V& band, V& low) noexcept
    {
        band = (g * (in - s2) + s1) / denominator;
        low = s2 + g * band;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
    }

    // The high-pass output of a step.
    template <typename V>
    [[gnu::always_inline]] static V highPassOf (V in, V k, V band, V low) noexcept
    {
        return in - k * band - low;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }
};

//==============================================================================
// The families' coefficient formulas and blocks

// The shortest time constant of the families that decay by time constants
// (Digital+, Wood, Clap): 0.5 ms.
inline constexpr float shortestTimeDecay = 5.0e-4f;

namespace analog
{
    // No finite guard here: the Analog engine passes finite values only.
    inline float onePoleCoefficient (float f) noexcept
    {
        const float fc = std::clamp (f, 5.0f, 18000.0f);
        return std::clamp (1.0f - libm_float::exp (-twoPi * fc / internalRate), 1.0e-4f, 0.995f);
    }

    inline float decayCoefficient (float T) noexcept
    {
        return libm_float::exp (-1.0f / (std::max (T, 1.0e-4f) * internalRate));
    }
} // namespace analog

namespace digitalplus
{
    inline float onePoleCoefficient (float f) noexcept { return onePoleCoefficientRange (f, 20.0f, 18000.0f, false); }
    inline float decayCoefficient (float T) noexcept { return timeDecayCoefficient (T, shortestTimeDecay, 4.0f); }
    using StateVariableFilter = StateVariableFilterT<20, 18000>;
} // namespace digitalplus

namespace toms
{
    inline float onePoleCoefficient (float f) noexcept { return onePoleCoefficientRange (f, 20.0f, 18000.0f, false); }
    // Falls to the stop level in T seconds.
    inline float decayCoefficient (float T) noexcept { return levelDecayCoefficient (T, engineStopLevel, 0.001f, 4.0f); }
} // namespace toms

namespace wood
{
    // The pole of a one-pole filter at f Hz; this family forms 2*pi*f/48000
    // as a multiplication by 1/48000.
    inline float poleAt (float f) noexcept { return libm_float::exp (-twoPi * f * (1.0f / internalRate)); }
    inline float onePoleCoefficient (float f) noexcept { return 1.0f - poleAt (std::clamp (finiteOrZero (f), 20.0f, 18000.0f)); }
    // Falls to the stop level in T seconds.
    inline float levelDecayCoefficient (float T) noexcept { return dsp::levelDecayCoefficient (T, engineStopLevel, 0.001f, 4.0f); }
    inline float timeDecayCoefficient (float T) noexcept { return dsp::timeDecayCoefficient (T, shortestTimeDecay, 4.0f); }

    // The Wood engine runs its four bodies side by side, one a lane, on
    // finite values only: its flush of a finite value (0 below the flush
    // floor), for a float or four lanes.
    inline float flushFinite (float x) noexcept { return lanes::flushedFiniteOnChain (x, lanes::flushFloor); }
    inline lanes::Float4 flushFinite (lanes::Float4 x) noexcept { return lanes::flushedFinite (x, lanes::flushFloor); }

    // The resonator's coefficient at a frequency already held to 20..18000 Hz.
    inline float resonatorCoefficient (float r, float frequency) noexcept
    {
        return 2.0f * r * libm_float::cos (twoPi * frequency * (1.0f / internalRate));
    }

    // A gliding pitch takes a new coefficient only once it has moved by more
    // than 0.01 Hz from the one the coefficient was formed at (for a float, or
    // a lane mask).
    template <typename V>
    [[gnu::always_inline]] inline auto glideMoved (V frequency, V formedAt) noexcept
    {
        return lanes::abs (frequency - formedAt) > 0.01f;
    }

    // One sample of the resonator's recursion (a float, or a lane type for
    // resonators side by side): the output held to -4..4.
    template <typename T>
    inline T resonatorStep (T coefficient, T r2, T& y1, T& y2) noexcept
    {
        const T y = lanes::clamp (coefficient * y1 - r2 * y2, -4.0f, 4.0f);
        y2 = flushFinite (y1);
        y1 = flushFinite (y);
        return y1;
    }

    // The DC blocker's pole, held to 0..0.9999.
    inline float dcPole (float pole) noexcept { return std::clamp (finiteOrZero (pole), 0.0f, 0.9999f); }

    // One sample of the DC blocker on a finite input, its pole from dcPole():
    // the output held to -4..4.
    inline float dcBlockStep (float in, float pole, float& x1, float& y1) noexcept
    {
        y1 = flushFinite (std::clamp (DcBlocker::response (in, x1, y1, pole), -4.0f, 4.0f));
        x1 = flushFinite (in);
        return y1;
    }

    // A body: a resonator without input (energy enters only through
    // excite()), its state held to -4..4.
    struct WoodResonator
    {
        float frequency = 20.0f;
        float r = 0.0f, r2 = 0.0f, coefficient = 0.0f;
        float y1 = 0.0f, y2 = 0.0f;

        void setup (float f, float T) noexcept
        {
            frequency = std::clamp (finiteOrZero (f), 20.0f, 18000.0f);
            r = levelDecayCoefficient (T);
            r2 = r * r;
            coefficient = resonatorCoefficient (r, frequency);
        }

        void excite (float x) noexcept
        {
            const float a = std::clamp (finiteOrZero (x), -4.0f, 4.0f);
            y1 = std::clamp (y1 + a, -4.0f, 4.0f);
            y2 = std::clamp (y2 - 0.18f * a, -4.0f, 4.0f);
        }

        void reset() noexcept { y1 = y2 = 0.0f; }
    };
} // namespace wood

namespace clap
{
    inline float onePoleCoefficient (float f) noexcept { return onePoleCoefficientRange (f, 20.0f, 19000.0f, false); }
    inline float decayCoefficient (float T) noexcept { return timeDecayCoefficient (T, shortestTimeDecay, 4.0f); }
    using StateVariableFilter = StateVariableFilterT<30, 19000>;
} // namespace clap

// The metal engines' one-pole (10 Hz .. 22 kHz, the coefficient held to
// 1e-4..0.995, in all three) and their envelopes, which fall to 1e-3 in T
// seconds (up to 8 s in the ride and the cymbal, up to 4 s in the cowbell);
// their modes' decay is the modal resonator's.
namespace ride
{
    inline float onePoleCoefficient (float f) noexcept { return onePoleCoefficientRange (f, 10.0f, 22000.0f, true); }
    inline float envelopeDecayCoefficient (float T) noexcept { return levelDecayCoefficient (T, 0.001f, 0.001f, 8.0f); }
} // namespace ride

namespace cowbell
{
    inline float envelopeDecayCoefficient (float T) noexcept { return levelDecayCoefficient (T, 0.001f, 0.001f, 4.0f); }
} // namespace cowbell

} // namespace dsp
