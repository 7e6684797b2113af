#pragma once

// Pieces shared by the ride and the crash cymbal: both are an oscillator bank
// plus filtered noise exciting eight modal resonators, voiced from the same
// six macro controls. Only the constants that really are common live here; each
// engine keeps its own voicing where the two cymbals differ. The four-lane
// helpers, the resonator bank and the output stage also serve the cowbell.

#include "BlockOps.h"
#include "CpuFeatures.h"
#include "DspBlocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Forces inlining of the small per-sample helpers into the engines' render
// loops: a call would make the caller spill every live vector register.
#define KORVALDA_METAL_INLINE inline __attribute__ ((always_inline))

namespace metal
{
inline constexpr int modeCount = 8;
inline constexpr int oscillatorCount = 6;

// The engines' curve notation reads "value first": ss(x, a, b).
inline float ss (float x, float a, float b) noexcept { return dsp::smoothstep (a, b, x); }

// Mode table: per-mode gain, relative decay, and the partial ratios of the two cymbals.
inline constexpr float modeGainRow[modeCount] = { 0.78f, 0.63f, 0.5f, 0.42f, 0.33f, 0.25f, 0.19f, 0.15f };
inline constexpr float modeDecayRow[modeCount] = { 1.1f, 1.0f, 0.82f, 0.68f, 0.54f, 0.43f, 0.34f, 0.26f };
inline constexpr float rideModeRatios[modeCount] = { 1.0f, 1.347f, 1.823f, 2.477f, 3.241f, 4.382f, 5.984f, 8.113f };
inline constexpr float cymbalModeRatios[modeCount] = { 1.0f, 1.347f, 1.814f, 2.392f, 3.173f, 4.091f, 5.367f, 7.021f };

// Ping emphasis of a mode's amplitude, and of its share of the stick's strike.
// Modes 1 and 3 carry the ping; these are two separate tables on purpose.
inline constexpr float modeAmplitudePing (int i) noexcept { return (i == 1 || i == 3) ? 0.92f : (i < 4 ? 0.36f : 0.22f); }
inline constexpr float modeStrikePing (int i) noexcept { return (i == 1 || i == 3) ? 0.7f : (i < 4 ? 0.32f : 0.24f); }

inline float modeNormalisedIndex (int i) noexcept { return static_cast<float> (i) / 7.0f; }

//==============================================================================
// Macro values. The fields are filled partly by the shared helpers below and
// partly by each engine (wash, ping, body and the base frequency differ).
struct Voicing
{
    float s0 = 0.0f;         // upper half of Tune: brightens the body partials
    float brightness = 0.0f; // B
    float bell = 0.0f;
    float wash = 0.0f;
    float ping = 0.0f;
    float body = 1.0f;
    float air = 0.0f;
    float drive = 1.0f;
    float outputGain = 0.0f;
    float metal = 0.0f;
};

inline float upperTune (float p0) noexcept { return ss (p0, 0.62f, 1.0f); }
inline float brightnessOf (float p2) noexcept { return libm_float::pow (p2, 0.72f); }

inline float bellAmount (float p1, float B, float s0) noexcept
{
    return ss (p1, 0.66f, 1.0f) * (0.64f * B + 0.36f) * (0.3f * s0 + 0.7f);
}

// bellShare: how much of the bell always counts as ping.
inline float pingAmount (float p1, float bell, float bellShare) noexcept
{
    return std::max (bellShare * bell,
                     (0.75f * ss (p1, 0.18f, 0.68f) + 0.25f) * std::max (0.0f, 1.0f - 3.2f * std::fabs (p1 - 0.52f)));
}

// metal, air and drive, once wash, ping and bell are known.
inline void applyDriveMacros (Voicing& v, float p4, float p5) noexcept
{
    v.metal = std::clamp (0.55f * p4 + 0.28f + 0.2f * v.wash, 0.15f, 1.0f);
    v.air = std::clamp (0.78f * p5 + 0.16f + 0.32f * v.brightness + 0.18f * v.wash + 0.16f * v.bell, 0.0f, 1.42f);
    v.drive = 2.15f * p4 + 1.02f + 0.46f * v.ping + 0.22f * v.bell;
}

inline float tuneCurve (float p0) noexcept { return dsp::clampUnit (libm_float::pow (p0, 1.18f)); }

inline float modeDecayScale (float p3, float p5, float wash) noexcept
{
    return (2.25f * libm_float::pow (p3, 1.65f) + 0.26f) * (0.3f * p5 + 0.92f + 0.18f * wash);
}

inline float washTime (float p3, float p5, float wash) noexcept
{
    return (2.95f * libm_float::pow (p3, 1.45f) + 0.18f) * (0.5f * p5 + 0.72f + 0.44f * wash);
}

//==============================================================================
// The first five envelopes: stick attack, attack body, wash, air, high shimmer.

inline constexpr int sharedEnvelopeCount = 5;

inline void sharedEnvelopeDecays (float* decay, const Voicing& v, float p3, float p5, float washSeconds) noexcept
{
    const float B = v.brightness;
    decay[0] = dsp::ride::envelopeDecayCoefficient ((1.0f - B) * 0.02f + 0.0038f + 0.005f * v.ping);
    decay[1] = dsp::ride::envelopeDecayCoefficient (0.185f * p3 + 0.035f + 0.055f * v.ping + 0.025f * v.bell);
    decay[2] = dsp::ride::envelopeDecayCoefficient (washSeconds);
    decay[3] = dsp::ride::envelopeDecayCoefficient (1.6f * libm_float::pow (p3, 1.38f) + 0.07f + 0.36f * p5);
    decay[4] = dsp::ride::envelopeDecayCoefficient (1.95f * libm_float::pow (p3, 1.45f) + 0.12f + 0.65f * v.wash);
}

// A strike raises each envelope to its strike value but never lowers one that
// is still ringing above it.
inline void raiseEnvelope (float& level, float strike) noexcept { level = std::max (level, strike); }

inline void strikeSharedEnvelopes (float* level, const Voicing& v, float r3, float g) noexcept
{
    const float B = v.brightness;
    raiseEnvelope (level[0], (0.34f * v.ping + 1.05f) * g * std::clamp (0.45f * B + 0.7f + r3, 0.35f, 1.45f));
    raiseEnvelope (level[1], (0.48f * v.ping + 0.62f + 0.18f * v.body + 0.2f * v.bell) * g);
    raiseEnvelope (level[2], (0.32f * v.metal + 0.62f * v.wash + 0.24f) * g);
    raiseEnvelope (level[3], (0.54f * v.air + 0.2f + 0.28f * B) * g);
    raiseEnvelope (level[4], (0.78f * v.wash + 0.18f) * g);
}

inline float strikeGain (float L) noexcept { return 0.78f * std::sqrt (L) + 0.22f; }

// Where along the plate the stick lands, per mode; r4 shifts it a little per stroke.
inline float strikePosition (float t, float r4) noexcept
{
    return std::clamp (0.3f * libm_float::cos (dsp::pi * (t - std::clamp (r4, -0.4f, 0.4f))) + 0.72f, 0.25f, 1.15f);
}

// The strike into mode i; bellTerm is the engine's own bell emphasis for the mode.
inline float strikeExcitation (float bellTerm, int i, float t, const Voicing& v, float g, float position) noexcept
{
    return (bellTerm + modeStrikePing (i) * v.ping + 0.038f * v.body + 0.03f + (0.62f * t + 0.12f) * v.wash) * g * position;
}

//==============================================================================
// Per-stroke randomness: the first four offsets are common to both cymbals.
struct StrokeOffsets
{
    float r1 = 0.0f; // tuning
    float r2 = 0.0f; // decay
    float r3 = 0.0f; // stick attack level
    float r4 = 0.0f; // strike position
};

inline void drawStrokeOffsets (StrokeOffsets& r, dsp::Lcg32& noise, float L, float p1) noexcept
{
    r.r1 = (0.55f * std::sqrt (L) + 0.45f) * 0.01f * noise.nextSigned();
    r.r2 = 0.075f * noise.nextSigned();
    r.r3 = 0.12f * noise.nextSigned();
    r.r4 = (0.2f * p1 + 0.1f) * noise.nextSigned();
}

//==============================================================================
// Four-lane helpers for the per-sample banks. Every lane computes exactly what
// the scalar expression would (same operations, same order, no fused
// multiply-add), so the banks sound the same whichever way they are written.
using Float4 = float __attribute__ ((vector_size (16)));
using Mask4 = std::int32_t __attribute__ ((vector_size (16)));

inline Float4 splat (float v) noexcept { return Float4 { v, v, v, v }; }
inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}
inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// std::clamp, lane by lane: below lo gives lo, above hi gives hi, anything else
// (NaN included) passes.
inline Float4 clamp4 (Float4 v, float lo, float hi) noexcept
{
    const Float4 l = splat (lo), h = splat (hi);
#if defined(__SSE__)
    // maxps(l, v) is "l > v ? l : v" and minps(h, t) is "h < t ? h : t": the
    // same selects, NaN passing through, in one instruction each.
    return _mm_min_ps (h, _mm_max_ps (l, v));
#else
    const Float4 t = v < l ? l : v;
    return h < t ? h : t;
#endif
}

inline Float4 abs4 (Float4 v) noexcept
{
    return std::bit_cast<Float4> (std::bit_cast<Mask4> (v) & Mask4 { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff });
}

// dsp::finiteOrZero and the 1e-12 state flush, branch-free.
inline Float4 finite4 (Float4 v) noexcept
{
    return abs4 (v) <= splat (std::numeric_limits<float>::max()) ? v : splat (0.0f);
}
inline Float4 flushed4 (Float4 v) noexcept
{
    // For a magnitude, 1e-12 <= |v| <= FLT_MAX is one range of bit patterns
    // (non-negative floats order like their bits, and NaN and infinity lie
    // above FLT_MAX). Offsetting the bits by the range start and the sign bit
    // turns the range test into one signed comparison.
    using Bits4 = std::uint32_t __attribute__ ((vector_size (16)));
    constexpr std::uint32_t low = std::bit_cast<std::uint32_t> (1.0e-12f);
    constexpr std::uint32_t high = std::bit_cast<std::uint32_t> (std::numeric_limits<float>::max());
    constexpr std::uint32_t offset = 0x80000000u - low;
    constexpr auto limit = static_cast<std::int32_t> (high + offset); // (high - low) - 2^31
    const Bits4 magnitude = std::bit_cast<Bits4> (v) & 0x7fffffffu;
    const Mask4 keep = std::bit_cast<Mask4> (magnitude + offset) <= limit;
    return std::bit_cast<Float4> (keep & std::bit_cast<Mask4> (v));
}

// Scalar forms: std::clamp (for lo < hi) and the 1e-12 state flush as a value.
// On the mode-coupling chain the clamp's rarely taken branches cost less
// latency than a min/max pair would.
inline float clampValue (float v, float lo, float hi) noexcept
{
    const float t = v < lo ? lo : v;
    return hi < t ? hi : t;
}

// The six oscillator lanes (0..3 of low, 0..1 of high) summed one after the
// other, in order.
inline float sumOfSixLanes (Float4 low, Float4 high) noexcept
{
    float sum = 0.0f;
    sum += low[0];
    sum += low[1];
    sum += low[2];
    sum += low[3];
    sum += high[0];
    sum += high[1];
    return sum;
}

// The same selects as min/max instructions: cheaper than the branches where
// the loop is limited by its instruction count rather than a dependency chain.
KORVALDA_METAL_INLINE float clampByMinMax (float v, float lo, float hi) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (hi), _mm_max_ss (_mm_set_ss (lo), _mm_set_ss (v))));
#else
    return clampValue (v, lo, hi);
#endif
}

// The 1e-12 flush of a value that is known to be finite, branch-free.
KORVALDA_METAL_INLINE float flushedFiniteValue (float v) noexcept
{
#if defined(__SSE2__)
    const __m128 x = _mm_set_ss (v);
    const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return _mm_cvtss_f32 (_mm_and_ps (_mm_cmpge_ss (magnitude, _mm_set_ss (1.0e-12f)), x));
#else
    return std::fabs (v) >= 1.0e-12f ? v : 0.0f;
#endif
}

inline float flushedValue (float v) noexcept
{
    const float a = std::fabs (v);
    return (a >= 1.0e-12f && a <= std::numeric_limits<float>::max()) ? v : 0.0f;
}

// Whether any of the count values (whole groups of four) is at or above t.
inline bool anyAtLeast (const float* v, int count, float t) noexcept
{
    Mask4 any {};
    for (int i = 0; i < count; i += 4)
        any |= load4 (v + i) >= splat (t);
#if defined(__SSE__)
    return _mm_movemask_ps (std::bit_cast<__m128> (any)) != 0;
#else
    return (any[0] | any[1] | any[2] | any[3]) != 0;
#endif
}

// Whether every lane is at or above t (NaN is not).
inline bool allAtLeast (Float4 v, float t) noexcept
{
    const Mask4 all = v >= splat (t);
#if defined(__SSE__)
    return _mm_movemask_ps (std::bit_cast<__m128> (all)) == 0xf;
#else
    return (all[0] & all[1] & all[2] & all[3]) != 0;
#endif
}

//==============================================================================
struct ModeBankOutput
{
    float sumAll = 0.0f;
    float sumHigh = 0.0f; // modes 4..7
    float energy = 0.0f;
};

// A bank of two-pole modal resonators kept as parallel arrays, so that their
// per-sample ticks run four at a time. Coefficients come from
// dsp::ModalResonatorT<Limits>::setup; excite and tick behave exactly like that
// resonator's. Lanes beyond the modes in use stay silent (no gain, no
// feedback, no input).
template <typename Limits, int Lanes>
struct ModalBank
{
    static_assert (Lanes % 4 == 0, "whole groups of four lanes");

    alignas (16) float frequency[Lanes] {};
    alignas (16) float r2[Lanes] {};
    alignas (16) float coefficient[Lanes] {};
    alignas (16) float gain[Lanes] {};
    alignas (16) float y1[Lanes] {};
    alignas (16) float y2[Lanes] {};
    alignas (16) float inputGain[Lanes] {};

    void setup (int i, float f, float T, float g) noexcept
    {
        dsp::ModalResonatorT<Limits> m;
        m.setup (f, T, g);
        frequency[i] = m.frequency;
        r2[i] = m.r2;
        coefficient[i] = m.coefficient;
        gain[i] = m.gain;
    }

    void excite (int i, float x) noexcept
    {
        constexpr float limit = Limits::exciteLimit;
        y1[i] = std::clamp (y1[i] + std::clamp (dsp::finiteOrZero (x), -limit, limit), -limit, limit);
    }

    void clear() noexcept
    {
        std::fill (std::begin (y1), std::end (y1), 0.0f);
        std::fill (std::begin (y2), std::end (y2), 0.0f);
    }

    // Ticks the four modes from h on, each driven by x times its input gain;
    // returns their outputs.
    KORVALDA_METAL_INLINE Float4 tickGroup (int h, float x) noexcept
    {
        Float4 state;
        return tickGroup (h, x, state);
    }

    // The same, also handing back the modes' new y1 states (read from a
    // register rather than reloaded piecewise from the wide store).
    KORVALDA_METAL_INLINE Float4 tickGroup (int h, float x, Float4& state) noexcept
    {
        return tickGroupFrom (h, x, load4 (y1 + h), load4 (y2 + h), state);
    }

    // The same for modes whose current states y1 and y2 the caller already
    // holds in registers (they replace the stored ones).
    KORVALDA_METAL_INLINE Float4 tickGroupFrom (int h, float x, Float4 previous, Float4 previous2, Float4& state) noexcept
    {
        constexpr float limit = Limits::stateLimit;
        const Float4 g = load4 (gain + h);
        const Float4 in = clamp4 (finite4 (splat (x) * load4 (inputGain + h)), -2.0f, 2.0f);
        const Float4 y = clamp4 (g * in + load4 (coefficient + h) * previous - load4 (r2 + h) * previous2, -limit, limit);
        state = flushed4 (y);
        store4 (y2 + h, flushed4 (previous));
        store4 (y1 + h, state);
        return g * y;
    }

    // |y1| + |y2| of the first count modes, summed mode by mode in order.
    KORVALDA_METAL_INLINE float energy (int count) const noexcept
    {
        float sum = 0.0f;
        for (int h = 0; h < Lanes; h += 4)
        {
            const Float4 lane = abs4 (load4 (y1 + h)) + abs4 (load4 (y2 + h));
            for (int k = 0; k < 4 && h + k < count; ++k)
                sum += lane[k];
        }
        return sum;
    }
};

// The eight modes of a cymbal.
struct ModeBank : ModalBank<dsp::StandardModalLimits, modeCount>
{
    // Each mode is driven by x times its input gain.
    KORVALDA_METAL_INLINE ModeBankOutput tick (float x) noexcept
    {
        Float4 stateLow, stateHigh;
        ModeBankOutput result = tickSums (x, stateLow, stateHigh);
        result.energy = energy (modeCount);
        return result;
    }

    // The same without the energy, handing back the modes' new y1 states.
    KORVALDA_METAL_INLINE ModeBankOutput tickSums (float x, Float4& stateLow, Float4& stateHigh) noexcept
    {
        const Float4 low = tickGroup (0, x, stateLow);
        const Float4 high = tickGroup (4, x, stateHigh);

        // The sums run mode by mode, in order.
        ModeBankOutput result;
        result.sumAll = (((((((result.sumAll + low[0]) + low[1]) + low[2]) + low[3]) + high[0]) + high[1]) + high[2]) + high[3];
        result.sumHigh = (((result.sumHigh + high[0]) + high[1]) + high[2]) + high[3];
        return result;
    }
};

//==============================================================================
// Mode bank tuning. The two cymbals share the structure and differ in these constants.
struct ModeLayout
{
    const float* ratios;
    float qTune, qOffset;                                     // q = qTune·s0 + qOffset
    float spreadShape, spreadOffset, spreadBright, spreadBell; // spread of the partials
    float bellFreqSlope, bellFreqOffset;                      // bell's upward push of high modes
    float bellAmpSlope, bellAmpOffset;                        // bell's boost of high modes
    float bellDecayCut;                                       // bell's shortening of high modes
};

inline void setupModeBank (const ModeLayout& layout, const Voicing& v, float p1, float baseFrequency,
                           float decayScale, const StrokeOffsets& r, ModeBank& modes) noexcept
{
    const float B = v.brightness;
    const float q = layout.qTune * v.s0 + layout.qOffset;
    const float spread = layout.spreadShape * p1 + layout.spreadOffset + layout.spreadBright * B + layout.spreadBell * v.bell;
    const float g0 = 1.0f - 0.34f * B + 0.18f * v.body;
    const float g1 = 0.78f * B + 0.56f + 0.48f * v.wash + 0.38f * v.bell;
    const float decayFactorBlend = dsp::clampUnit (0.2f * B + 0.72f);
    const float inputScale = 0.01f * v.metal + 0.018f;

    for (int i = 0; i < modeCount; ++i)
    {
        const float t = modeNormalisedIndex (i);
        const float fi = static_cast<float> (i);
        const float w = ss (t, 0.45f, 1.0f) * v.bell;
        const float frequency = ((layout.bellFreqSlope * t + layout.bellFreqOffset) * w * q + 1.0f)
                                * ((layout.ratios[i] - 1.0f) * spread + 1.0f) * baseFrequency
                                * ((0.11f * fi + 0.35f) * r.r1 + 1.0f);
        const float amplitude = (dsp::clampUnit (t) * (g1 - g0) + g0) * modeGainRow[i]
                                * ((layout.bellAmpSlope * t + layout.bellAmpOffset) * w + modeAmplitudePing (i) * v.ping + 1.0f)
                                * ((0.95f * t + 0.2f) * v.wash + 1.0f);
        const float decayTime = (1.0f - layout.bellDecayCut * dsp::clampUnit (w))
                                * (decayFactorBlend * (modeDecayRow[i] - 1.0f) + 1.0f) * decayScale
                                * ((0.7f - 0.06f * fi) * r.r2 + 1.0f);
        modes.setup (i, frequency, decayTime, amplitude);
        modes.inputGain[i] = std::clamp (inputScale * amplitude, 0.002f, 0.045f);
    }
}

// Oscillator bank tuning, likewise.
struct OscillatorLayout
{
    float ratios[oscillatorCount];
    float baseShape, baseOffset, baseBell; // base = (baseShape·p1 + baseOffset + baseBell·bell)·body frequency
    float levelBright, levelOffset, levelWash;
    float gainBell, gainSlope;
};

inline void setupOscillatorBank (const OscillatorLayout& layout, const Voicing& v, float p1, float baseFrequency,
                                 float r1, float* increments, float* gains) noexcept
{
    const float base = (layout.baseShape * p1 + layout.baseOffset + layout.baseBell * v.bell) * baseFrequency;
    const float d = layout.levelBright * v.brightness + layout.levelOffset + layout.levelWash * v.wash;
    for (int k = 0; k < oscillatorCount; ++k)
    {
        const float fk = static_cast<float> (k);
        increments[k] = std::clamp ((r1 * (0.18f + 0.08f * fk) + 1.0f) * base * layout.ratios[k], 120.0f, 19000.0f) / dsp::internalRate;
        gains[k] = (layout.gainBell * v.bell * (0.35f + 0.2f * fk) + d) * (0.18f - layout.gainSlope * fk);
    }
}

//==============================================================================
// Noise: a high-pass split, a band low-pass after it and a dark low-pass.
struct NoiseFilters
{
    float split = 0.0f, band = 0.0f, dark = 0.0f;
    float splitCoefficient = 0.0f, bandCoefficient = 0.0f, darkCoefficient = 0.0f;

    // Returns the high-passed noise; band and dark are read from the fields.
    float process (float v) noexcept
    {
        split += (v - split) * splitCoefficient;
        const float high = v - split;
        band += (high - band) * bandCoefficient;
        dark += (v - dark) * darkCoefficient;
        return high;
    }

    void flush() noexcept
    {
        split = flushedValue (split);
        band = flushedValue (band);
        dark = flushedValue (dark);
    }

    void clear() noexcept { split = band = dark = 0.0f; }
};

// dsp::DcBlocker::process, step for step, with its guards written as plain
// value selects: the input read as 0 when not finite, the new output clamped
// to -4..4, both states flushed, and the flushed output returned (which is the
// output, or 0 where the flush cleared it).
KORVALDA_METAL_INLINE float dcBlock (dsp::DcBlocker& blocker, float x) noexcept
{
    const float in = dsp::finiteOrZero (x);
    const float y = clampValue (in - blocker.x1 + 0.995f * blocker.y1, -4.0f, 4.0f);
    blocker.x1 = flushedValue (in);
    blocker.y1 = flushedValue (y);
    return blocker.y1;
}

// Rational saturation, two DC blockers in series, and the hard output bound.
KORVALDA_METAL_INLINE float finishSample (float y, float outputGain, dsp::DcBlocker& first, dsp::DcBlocker& second) noexcept
{
    const float z = dcBlock (second, dcBlock (first, dsp::padeTanh (y) * outputGain));
    return clampValue (dsp::finiteOrZero (z), -0.98f, 0.98f);
}


//==============================================================================
// Block rendering. An engine renders a block in pieces of at most blockPiece
// samples: first every step that does not depend on the resonators' output,
// sample by sample, then the resonators, then the output stage over the whole
// piece. Each sample's value is computed by exactly the same operations, in
// the same order, as the engine's one-sample render(); only the order in which
// independent samples' steps run changes.
inline constexpr int blockPiece = 64;

// The block renders are compiled twice: for the x86-64 baseline (SSE2) and
// for AVX2 (three-operand encodings, more shuffles). Both run the same
// operations in the same order, and neither uses fused multiply-adds, so they
// render the same samples; the AVX2 one runs where the processor and the
// operating system support it.
enum class VectorIsa
{
    portable,
    avx2,
};

// The AVX2 form where the processor, the operating system and the tests
// switch allow the wide forms (see cpu_features).
inline VectorIsa detectedVectorIsa() noexcept
{
    return cpu_features::wideLanes() ? VectorIsa::avx2 : VectorIsa::portable;
}

#if defined(__x86_64__) || defined(__i386__)
 #define KORVALDA_METAL_AVX2 __attribute__ ((target ("avx2")))
#else
 #define KORVALDA_METAL_AVX2
#endif

// An engine's block render entry points, from its renderPiece<V> (out, count)
// and render(): renderPiece compiled for the baseline (four lanes across the
// samples) and for AVX2 (eight), and the choice between them.
#define KORVALDA_METAL_BLOCK_RENDER(Engine)                                                                          \
    bool Engine::renderPiecePortable (float* out, int count) noexcept { return renderPiece<metal::Float4> (out, count); } \
    KORVALDA_METAL_AVX2 bool Engine::renderPieceAvx2 (float* out, int count) noexcept { return renderPiece<metal::Float8> (out, count); } \
    void Engine::renderBlock (float* out, int count) noexcept { renderBlock (metal::detectedVectorIsa(), out, count); } \
    void Engine::renderBlock (metal::VectorIsa isa, float* out, int count) noexcept                                  \
    {                                                                                                                \
        const bool avx2 = isa == metal::VectorIsa::avx2;                                                             \
        metal::renderInPieces (                                                                                      \
            out, count, active,                                                                                      \
            [this, avx2] (float* o, int n) { return avx2 ? renderPieceAvx2 (o, n) : renderPiecePortable (o, n); },   \
            [this] { return render(); });                                                                            \
    }

// Renders count samples in pieces of at most blockPiece samples while the
// engine is active, the rest as silence. piece (out, n) renders n samples and
// returns false when it could not (the engine might stop within them); single()
// then renders them one at a time.
template <typename Piece, typename Single>
KORVALDA_METAL_INLINE void renderInPieces (float* out, int count, const bool& active, Piece&& piece, Single&& single) noexcept
{
    block::renderWhileActive (out, count, blockPiece, active, [&] (float* o, int n) {
        if (! piece (o, n))
            for (int i = 0; i < n; ++i)
                o[i] = single();
        return n;
    });
}

// Whether stepping an envelope lane by e = e * decay alone, from start until it
// reaches end, gives the same levels as the steps with the 1e-12 flush after
// each: with the decay in 0..1 the magnitude never grows, so if the end is
// still a level the flush keeps (1e-12 .. FLT_MAX in magnitude) so was every
// level before it, and a lane at +0 stays +0 either way. Per lane.
KORVALDA_METAL_INLINE Mask4 flushNeverActs (Float4 start, Float4 decay, Float4 end) noexcept
{
    const Float4 a = abs4 (end);
    const Mask4 decaying = (decay >= splat (0.0f)) & (decay <= splat (1.0f));
    const Mask4 kept = (a >= splat (1.0e-12f)) & (a <= splat (std::numeric_limits<float>::max()));
    return decaying & (kept | (std::bit_cast<Mask4> (start) == 0));
}

inline bool allLanes (Mask4 m) noexcept
{
    return (m[0] & m[1] & m[2] & m[3]) != 0;
}

// Eight envelope lanes over count samples, each step as render() takes it
// (times the decay, flushed); levels[i], when given, gets those of sample i,
// after those after the piece. Envelopes and mode energies are never negative
// and the envelopes only fall within a block, so while one of them is at or
// above the stop threshold after the piece the sound cannot stop within it:
// returns whether one is.
KORVALDA_METAL_INLINE bool decayEnvelopes (const float* envelope, const float* decay, int count, float (*levels)[8], float* after) noexcept
{
    const Float4 startLow = load4 (envelope), startHigh = load4 (envelope + 4);
    const Float4 decayLow = load4 (decay), decayHigh = load4 (decay + 4);
    // Without the flushes while they provably do nothing (nearly always), so
    // that the steps' chain is a multiplication alone.
    const auto run = [&] (auto flush) __attribute__ ((always_inline)) {
        Float4 low = startLow, high = startHigh;
        for (int i = 0; i < count; ++i)
        {
            if (levels != nullptr)
            {
                store4 (levels[i], low);
                store4 (levels[i] + 4, high);
            }
            low *= decayLow;
            high *= decayHigh;
            if constexpr (decltype (flush)::value)
            {
                low = flushed4 (low);
                high = flushed4 (high);
            }
        }
        store4 (after, low);
        store4 (after + 4, high);
        return flushNeverActs (startLow, decayLow, low) & flushNeverActs (startHigh, decayHigh, high);
    };
    if (! allLanes (run (std::false_type {})))
        run (std::true_type {});
    return anyAtLeast (after, 8, 1.0e-7f);
}

// Lcg32::nextSigned without its clamp: the value (state >> 9) - 2^22 lies in
// -2^22 .. 2^22 - 1, so its float times 2^-22 is exact and already within
// -1..1.
KORVALDA_METAL_INLINE float signedNoise (dsp::Lcg32& noise) noexcept
{
    const auto s = static_cast<std::int32_t> (noise.next() >> 9) - 4194304;
    return static_cast<float> (s) * (1.0f / 4194304.0f);
}

//------------------------------------------------------------------------------
// The passes that run across the samples of a piece take four samples at a
// time in the baseline build and eight in the AVX2 one (V is Float4 or
// Float8). Each lane computes exactly what the scalar expression would, so the
// width changes nothing in the result.
// (GCC's note that an eight-lane vector passed by value without AVX enabled
// has another calling convention is switched off for the engines: these
// helpers are always inlined, so no such call is ever made.)
using Float8 = float __attribute__ ((vector_size (32)));

template <typename V>
inline constexpr int lanesOf = static_cast<int> (sizeof (V) / sizeof (float));

// count rounded up to whole vectors.
template <typename V>
constexpr int paddedCount (int count) noexcept
{
    return (count + lanesOf<V> - 1) / lanesOf<V> * lanesOf<V>;
}

template <typename V>
KORVALDA_METAL_INLINE V splatOf (float v) noexcept
{
    return V {} + v;
}

template <typename V>
KORVALDA_METAL_INLINE V loadOf (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
KORVALDA_METAL_INLINE void storeOf (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// std::clamp lane by lane (NaN passes), as clamp4.
template <typename V>
KORVALDA_METAL_INLINE V clampOf (V v, float lo, float hi) noexcept
{
    const V l = splatOf<V> (lo), h = splatOf<V> (hi);
    const V t = v < l ? l : v;
    return h < t ? h : t;
}

template <typename V>
KORVALDA_METAL_INLINE V absOf (V v) noexcept
{
    using Mask = decltype (v < v);
    return std::bit_cast<V> (std::bit_cast<Mask> (v) & 0x7fffffff);
}

// dsp::finiteOrZero lane by lane, as finite4.
template <typename V>
KORVALDA_METAL_INLINE V finiteOf (V v) noexcept
{
    const V largest = splatOf<V> (std::numeric_limits<float>::max());
    return ((v <= largest) & (v >= -largest)) ? v : V {};
}

// padeTanh (y) times the gain, a vector of samples at a time (count rounded
// up to whole vectors: the array must hold them).
template <typename V>
KORVALDA_METAL_INLINE void saturateBlock (float* y, int count, float outputGain) noexcept
{
    const V gain = splatOf<V> (outputGain);
    for (int i = 0; i < count; i += lanesOf<V>)
    {
        const V v = clampOf (finiteOf (loadOf<V> (y + i)), -8.0f, 8.0f);
        const V v2 = v * v;
        storeOf (y + i, v * (v2 + 27.0f) / (9.0f * v2 + 27.0f) * gain);
    }
}

// The output stage after the saturator: the two DC blockers in series, then
// the hard output bound (finishSample without the saturator). z holds the
// saturator's output, which is finite, with room for count rounded up to whole
// groups of four samples; it is used as scratch space.
//
// The blockers run side by side in two lanes, the second one sample behind
// the first: lane 0 takes sample i and lane 1 the first blocker's output for
// sample i - 1. Their inputs are finite (the saturator's output, the first
// blocker's flushed output), so the input guard has nothing to do.
//
// While a sound plays, the blockers' clamp to -4..4 and their flushes below
// 1e-12 practically never act, and they lengthen the recursion. So the piece
// is first run without them, noting whether any of them would have acted (a
// magnitude above 4, or below 1e-12, zeros included); only if one would have
// is it run again, from the same start, with them.
template <bool guarded>
KORVALDA_METAL_INLINE bool dcBlockPass (const float* z, float* result, int count, dsp::DcBlocker& first, dsp::DcBlocker& second) noexcept
{
    const Float4 pole = splat (0.995f);
    Float4 x1 { first.x1, second.x1, 0.0f, 0.0f };
    Float4 y1 { first.y1, second.y1, 0.0f, 0.0f };
    Mask4 acted {};
    const auto step = [&] (float input) __attribute__ ((always_inline)) {
        const Float4 in { input, y1[0], 0.0f, 0.0f };
        const Float4 y = (in - x1) + pole * y1;
        if constexpr (guarded)
        {
            x1 = flushed4 (in);
            y1 = flushed4 (clamp4 (y, -4.0f, 4.0f));
        }
        else
        {
            const Float4 a = abs4 (y);
            acted |= (a > splat (4.0f)) | (a < splat (1.0e-12f)) | (abs4 (in) < splat (1.0e-12f));
            x1 = in;
            y1 = y;
        }
    };

    // Sample 0 through the first blocker alone (lane 1's step is undone).
    {
        const float keepX = x1[1], keepY = y1[1];
        step (z[0]);
        x1[1] = keepX;
        y1[1] = keepY;
        acted[1] = 0;
    }
    for (int i = 1; i < count; ++i)
    {
        step (z[i]);
        result[i - 1] = y1[1];
    }
    // The last sample through the second blocker alone (lane 0's step is undone).
    {
        const float keepX = x1[0], keepY = y1[0];
        const int actedFirst = acted[0];
        step (0.0f);
        result[count - 1] = y1[1];
        x1[0] = keepX;
        y1[0] = keepY;
        acted[0] = actedFirst;
    }
    if ((acted[0] | acted[1]) != 0)
        return false;
    first.x1 = x1[0];
    first.y1 = y1[0];
    second.x1 = x1[1];
    second.y1 = y1[1];
    return true;
}

template <typename V>
KORVALDA_METAL_INLINE void dcBlockBlock (float* z, float* out, int count, dsp::DcBlocker& first, dsp::DcBlocker& second) noexcept
{
    alignas (16) float result[blockPiece];
    if (! dcBlockPass<false> (z, result, count, first, second))
        dcBlockPass<true> (z, result, count, first, second);
    int i = 0;
    for (; i + lanesOf<V> <= count; i += lanesOf<V>)
        storeOf (out + i, clampOf (finiteOf (loadOf<V> (result + i)), -0.98f, 0.98f));
    for (; i < count; ++i)
        out[i] = clampValue (dsp::finiteOrZero (result[i]), -0.98f, 0.98f);
}

} // namespace metal
