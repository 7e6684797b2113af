#include "DigitalPlusEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lanes/Lanes.h"
#include "lanes/FusedMath.h"
#include "lanes/LanePasses.h"
#include "lanes/PreciseMath.h"

namespace
{
inline float decay (float seconds) { return dsp::digitalplus::decayCoefficient (seconds); }

// 2*pi*phase formed in single precision exactly as the formulas write it; the
// sine itself is evaluated to within float rounding of the library sine.
inline float sine2Pi (float phase) { return precise::sin (dsp::twoPi * phase); }

inline float squareOf (float p) { return p * p; }

// One more bipolar draw when `take` is set, else 0 with the generator left
// where it was. Branch-free: the coin flip that decides it is unpredictable.
inline float conditionalBipolar (dsp::XorShift32& generator, bool take)
{
    dsp::XorShift32 probe = generator;
    const float value = probe.nextBipolar();
    const uint32_t mask = 0u - static_cast<uint32_t> (take);
    generator.state = (probe.state & mask) | (generator.state & ~mask);
    return take ? value : 0.0f;
}
} // namespace

//==============================================================================

void DigitalPlusEngine::reset() noexcept
{
    active = false;

    bassPhase = 0.0f;
    bassAmpEnv = bassPitchEnv = bassModEnv = bassClickEnv = 0.0f;
    bassLowPass = bassFeedback = 0.0f;

    noise.state = noiseSeed;

    for (auto& p : snarePhase)
        p = 0.0f;
    snareBodyEnv = snareNoiseEnv = snareClickEnv = snarePitchEnv = 0.0f;
    snareBand.reset();
    snareHigh.reset();
    snareBodyLowPass = 0.0f;

    for (auto& p : hatPhase)
        p = 0.0f;
    hatEnvA = hatEnvB = 0.0f;
    hatShPhase = hatHeld = 0.0f;
    hatBand.reset();
    hatHigh.reset();
}

void DigitalPlusEngine::setModel (int32_t newModel, bool newExpert) noexcept
{
    if (newModel == model && newExpert == expert)
        return;
    model = newModel;
    expert = newExpert;
    reset();
    setParameters (param[0], param[1], param[2], param[3], param[4], param[5]);
}

void DigitalPlusEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    dsp::storeUnitParameters (param, p0, p1, p2, p3, p4, p5);

    switch (model)
    {
        case modelBass: mapBass(); break;
        case modelSnare: mapSnare(); break;
        case modelHat: mapHat(); break;
        default: break;
    }
}

void DigitalPlusEngine::mapBass() noexcept
{
    const float p0 = param[0], p1 = param[1], p2 = param[2], p3 = param[3], p4 = param[4], p5 = param[5];

    bassFreq = 92.0f * squareOf (p0) + 34.0f;
    bassPitchDepth = (1.0f - 0.25f * p2) * (0.8f * p1 + 0.2f) * 2.55f + 0.85f;
    bassModIndex = libm_float::pow (p1, 1.35f) * 2.2f + 0.18f;
    bassTone = p2;
    if (expert)
    {
        bassClickLevel = 1.5f * p4 + 0.25f;
        bassFeedbackAmount = 1.5f * p5 + 0.25f;
    }
    else
    {
        bassClickLevel = 1.0f;
        bassFeedbackAmount = 1.0f;
    }

    const float k = expert ? p4 + 0.5f : 1.0f;
    bassAmpDecay = decay (0.54f * squareOf (p3) + 0.08f);
    bassPitchDecay = decay (0.06f * p3 + 0.01f);
    bassModDecay = decay (0.07f * p1 + 0.008f + 0.03f * p3);
    bassClickDecay = decay ((0.004f * p2 + 0.0016f) * k);

    bassSmoothCoef = dsp::digitalplus::onePoleCoefficient (4200.0f * p2 + 820.0f + 1800.0f * p1);
}

void DigitalPlusEngine::mapSnare() noexcept
{
    const float p0 = param[0], p2 = param[2], p3 = param[3], p4 = param[4], p5 = param[5];

    snareFreq = 390.0f * squareOf (p0) + 115.0f;
    snareNoiseFreq = 12000.0f * squareOf (p2) + 1400.0f;
    if (expert)
    {
        snareClickGain = 1.6f * p4 + 0.2f;
        snareResonance = p5 + 0.5f;
    }
    else
    {
        snareClickGain = 1.0f;
        snareResonance = 1.0f;
    }
    snareNoiseQ = (4.2f * p2 + 0.65f) * snareResonance;

    const float k = expert ? 0.9f * p4 + 0.55f : 1.0f;
    snareBodyDecay = decay (0.42f * squareOf (p3) + 0.05f);
    snareNoiseDecay = decay (libm_float::pow (p3, 1.35f) * 0.36f + 0.025f);
    snareClickDecay = decay ((0.01f * p2 + 0.0012f) * k);
    snarePitchDecay = decay (0.03f * p0 + 0.006f);

    refreshCache();
}

void DigitalPlusEngine::mapHat() noexcept
{
    const float p0 = param[0], p2 = param[2], p3 = param[3], p4 = param[4], p5 = param[5];

    hatFreq = 2200.0f * squareOf (p0) + 360.0f;
    hatFilterFreq = 13200.0f * squareOf (p2) + 2400.0f;
    hatFilterQ = 4.6f * p2 + 0.7f;
    if (expert)
    {
        hatSpread = 1.2f * p4 + 0.4f;
        hatDrive = 1.1f * p5 + 0.45f;
    }
    else
    {
        hatSpread = 1.0f;
        hatDrive = 1.0f;
    }
    hatDecayA = decay (0.28f * squareOf (p3) + 0.012f);
    hatDecayB = decay (0.22f * squareOf (p3) + 0.01f);

    refreshCache();
}

namespace
{
constexpr float hatRatio[6] = { 1.0f, 1.291f, 1.618f, 2.097f, 2.731f, 3.413f };
}

void DigitalPlusEngine::refreshCache() noexcept
{
    if (model == modelSnare)
    {
        snareBodyCoef = dsp::digitalplus::onePoleCoefficient (3100.0f * param[0] + 1400.0f);
        snareBandCoefs = dsp::digitalplus::StateVariableFilter::coefficientsFor (snareNoiseFreq, snareNoiseQ);
        snareHighCoefs = dsp::digitalplus::StateVariableFilter::coefficientsFor (0.55f * snareNoiseFreq, 0.8f);
    }
    else if (model == modelHat)
    {
        for (int i = 0; i < 6; ++i)
        {
            const float fi = static_cast<float> (i);
            float f = ((0.018f * (fi * fi) + 0.03f * fi) * hatSpread * param[0] + 1.0f) * hatRatio[i] * hatFreq;
            f = std::clamp (f, 80.0f, 17800.0f);
            hatIncrement[i] = f / dsp::internalRate;
        }
        const float p1 = param[1], p2 = param[2];
        hatShIncrement = ((1.0f - 0.55f * p1) * 11800.0f * (0.65f * p2 + 0.35f) + 900.0f) / dsp::internalRate;
        hatBandCoefs = dsp::digitalplus::StateVariableFilter::coefficientsFor (hatFilterFreq, hatFilterQ);
        hatHighCoefs = dsp::digitalplus::StateVariableFilter::coefficientsFor (0.72f * hatFilterFreq, 0.75f);
    }
}

//==============================================================================

bool DigitalPlusEngine::trigger (float level) noexcept
{
    const float l = dsp::clampUnit (level);
    refreshCache();
    switch (model)
    {
        case modelBass: triggerBass (l); break;
        case modelSnare: triggerSnare (l); break;
        case modelHat: triggerHat (l); break;
        default: break;
    }
    active = l > 0.0f;
    return active;
}

void DigitalPlusEngine::triggerBass (float level) noexcept
{
    const float p1 = param[1], p2 = param[2];
    bassPhase = 0.0f;
    bassAmpEnv = level;
    bassPitchEnv = level;
    bassModEnv = (0.35f * p1 + 0.65f) * level;
    bassClickEnv = (0.45f * p2 + 0.55f) * level * bassClickLevel;
}

void DigitalPlusEngine::triggerSnare (float level) noexcept
{
    const float p0 = param[0], p1 = param[1];
    snarePhase[0] = 0.0f;
    snarePhase[1] = 0.125f;
    snarePhase[2] = 0.375f;
    snareBodyEnv = level;
    snareNoiseEnv = p1 * level;
    snareClickEnv = (0.65f * p1 + 0.2f) * (p1 * level) * snareClickGain;
    snarePitchEnv = (0.45f * p0 + 0.55f) * level;
}

void DigitalPlusEngine::triggerHat (float level) noexcept
{
    static constexpr float startPhase[6] = { 0.0f, 0.17f, 0.31f, 0.49f, 0.63f, 0.82f };
    for (int i = 0; i < 6; ++i)
        hatPhase[i] = startPhase[i];
    hatEnvA = (0.25f * param[0] + 1.05f) * level;
    hatEnvB = level * param[1];
    hatShPhase = 1.0f; // the first rendered sample draws a fresh held value
    hatHeld = 0.0f;
}

//==============================================================================
// Rendering. The sound of each model is written once, as a chunk of up to
// chunkLength samples rendered in passes; render() is a chunk of one sample.
// Each sample is worked out by the same operations on the same values in the
// same order whatever the chunk: the recursions that the sound does not feed
// back into (phases, envelopes) one sample after another; the partials' sines
// of eight consecutive samples side by side; the recursions through filters
// and noise one sample after another; the saturator, eight samples at a time.
// The bass feeds its output back into its phase, so its sines and saturator
// stay in its per-sample recursion.

namespace
{
using lanes::Float4;
using lanes::Float8;
using lane_passes::chunkLength;

inline void flush (float& v) { v = lanes::flushed (v, lanes::flushFloor); }

template <bool flushes>
[[gnu::always_inline]] inline void flushIf (float& v)
{
    if constexpr (flushes)
        flush (v);
}

// The envelopes of a pass run without their flushes held if each of them fell
// unflushed from its start.
[[gnu::always_inline]] inline bool fellUnflushed (float start, float factor, float end)
{
    return lane_passes::fellUnflushed (start, factor, end, lanes::flushFloor);
}

// The states of the per-sample recursions through filters and feedback are
// flushed on a branch, off their dependency chains (same values).
inline void flushState (float& v) { lanes::flushOnBranch (v, lanes::flushFloor); }

// A band-pass and a high-pass fed the same input, stepped side by side in the
// lanes of one vector (lane 0 the band-pass, lane 1 the high-pass): every lane
// does exactly what StateVariableFilter's step does, so the outputs and the
// states are those of the two filters stepped one after the other.
struct FilterPair
{
    Float4 s1, s2;
    Float4 g, k, denominator;

    FilterPair (const dsp::digitalplus::StateVariableFilter& band, const dsp::digitalplus::StateVariableFilter& high,
                const dsp::digitalplus::StateVariableFilter::Coefficients& bandCoefs,
                const dsp::digitalplus::StateVariableFilter::Coefficients& highCoefs)
        : s1 { band.s1, high.s1, 0.0f, 0.0f },
          s2 { band.s2, high.s2, 0.0f, 0.0f },
          g { bandCoefs.g, highCoefs.g, 0.0f, 0.0f },
          k { bandCoefs.k, highCoefs.k, 0.0f, 0.0f },
          denominator { bandCoefs.denominator, highCoefs.denominator, 1.0f, 1.0f }
    {
    }

    // The band-pass and high-pass outputs for a finite input.
    [[gnu::always_inline]] void step (float in, float& bandOut, float& highOut)
    {
        using Filter = dsp::digitalplus::StateVariableFilter;
        Float4 band, low;
        Filter::stepStates (lanes::splat (in), g, denominator, s1, s2, band, low);
        bandOut = dsp::finiteOrZero (band[0]);
        highOut = dsp::finiteOrZero (Filter::highPassOf (in, k[1], band[1], low[1]));
    }

    // Flushes the four states as a flush per state would, with one test for the common case (every state a
    // finite value from the threshold up, or +0, which the flush leaves as is).
    [[gnu::always_inline]] void flush()
    {
        using Bits = lanes::MaskOf<Float4>;
        const auto settled = [](Float4 v) __attribute__ ((always_inline))
        {
            const Bits bits = std::bit_cast<Bits> (v);
            const Float4 a = std::bit_cast<Float4> (bits & 0x7fffffff);
            return ((a >= lanes::flushFloor) & (a <= std::numeric_limits<float>::max())) | (bits == 0);
        };
        if (__builtin_expect (! lanes::allLanes (settled (s1) & settled (s2)), 0))
        {
            s1 = lanes::flushed (s1, lanes::flushFloor);
            s2 = lanes::flushed (s2, lanes::flushFloor);
        }
    }

    bool quiet() const
    {
        return std::fabs (s1[0]) < engineStopLevel && std::fabs (s2[0]) < engineStopLevel && std::fabs (s1[1]) < engineStopLevel
               && std::fabs (s2[1]) < engineStopLevel;
    }

    void store (dsp::digitalplus::StateVariableFilter& band, dsp::digitalplus::StateVariableFilter& high) const
    {
        band.s1 = s1[0];
        band.s2 = s2[0];
        high.s1 = s1[1];
        high.s2 = s2[1];
    }
};

// The saturator's pass: y[i] becomes gain * tanhClamped(shape(y[i])) for the
// rendered samples, eight at a time, and goes to out through the last step of
// a sample, the clamp to -1..1 (the values are finite by construction: the
// test for a non-finite sample the bass needs cannot fire here).
template <typename Shape>
[[gnu::always_inline]] inline void saturate (float* out, float* y, int rendered, float gain, Shape&& shape)
{
    const int padded = lanes::paddedCount<Float8> (rendered);
    std::fill (y + rendered, y + padded, 0.0f);
    lane_passes::saturateBlocks (
        y, padded, shape, [gain](Float8 v) __attribute__ ((always_inline)) { return gain * v; });
    for (int i = 0; i < rendered; ++i)
        out[i] = std::clamp (y[i], -1.0f, 1.0f);
}

} // namespace

// The sound of each model, in chunks of samples. The hat and the snare run
// four passes each (their recursions, the partials, the noise through the
// filters, the saturator), the bass two (its recursions, its feedback chain).
struct DigitalPlusEngine::Chunk
{
    // A chunk that stopped on its last rendered sample: the partials' phases are
    // those of that sample (nothing after it ran), the rest is cleared by stop().
    template <size_t partials>
    static int stopAfter (DigitalPlusEngine& e, float (&phases)[partials], const float (&phase)[partials][chunkLength], int rendered)
    {
        for (size_t k = 0; k < partials; ++k)
            phases[k] = phase[k][rendered - 1];
        e.stop();
        return rendered;
    }

    //==========================================================================
    // The hat.

    // What the hat's passes hand on, per sample, padded to whole groups of eight.
    struct HatPasses
    {
        alignas (32) float phase[6][chunkLength];
        alignas (32) float envA[chunkLength], envB[chunkLength];
        alignas (32) float x[chunkLength]; // the partials, under envelope A
        alignas (32) float d[chunkLength]; // the filters' mix, before the saturator
        bool envelopesQuiet[chunkLength];
    };

    // The hat's phases and envelopes, one sample after another.
    struct HatRecursions
    {
        Float4 phaseA, phaseB; // partials 0..3 and 4..5
        float a, b;            // envelopes A and B

        // From the engine's state over n samples, into the passes' inputs;
        // afterwards the values after the last sample. Returns whether the
        // short wraps held (every phase lies in +0..1).
        [[gnu::always_inline]] bool run (const DigitalPlusEngine& e, int n, HatPasses& p)
        {
            const int padded = lanes::paddedCount<Float8> (n);
            const Float4 incrementA = { e.hatIncrement[0], e.hatIncrement[1], e.hatIncrement[2], e.hatIncrement[3] };
            const Float4 incrementB = { e.hatIncrement[4], e.hatIncrement[5], 0.0f, 0.0f };
            const bool shortWraps = lane_passes::runPhaseAndEnvelopePass ([&]<bool shortWrap, bool flushes>() __attribute__ ((always_inline)) {
                phaseA = Float4 { e.hatPhase[0], e.hatPhase[1], e.hatPhase[2], e.hatPhase[3] };
                phaseB = Float4 { e.hatPhase[4], e.hatPhase[5], 0.0f, 0.0f };
                a = e.hatEnvA;
                b = e.hatEnvB;
                for (int i = 0; i < n; ++i)
                {
                    phaseA = lane_passes::stepPhase<shortWrap> (phaseA + incrementA);
                    phaseB = lane_passes::stepPhase<shortWrap> (phaseB + incrementB);
                    for (int k = 0; k < 4; ++k)
                        p.phase[k][i] = phaseA[k];
                    p.phase[4][i] = phaseB[0];
                    p.phase[5][i] = phaseB[1];
                    p.envA[i] = a;
                    p.envB[i] = b;
                    a *= e.hatDecayA;
                    b *= e.hatDecayB;
                    p.envelopesQuiet[i] = a < engineStopLevel && b < engineStopLevel;
                    flushIf<flushes> (a);
                    flushIf<flushes> (b);
                }
                bool inUnit = true;
                for (auto& phases : p.phase)
                {
                    std::fill (phases + n, phases + padded, 0.0f);
                    inUnit = inUnit && lane_passes::allInUnit (phases, padded);
                }
                return inUnit && (flushes || (fellUnflushed (e.hatEnvA, e.hatDecayA, a) && fellUnflushed (e.hatEnvB, e.hatDecayB, b)));
            });
            std::fill (p.envA + n, p.envA + padded, 0.0f);
            return shortWraps;
        }

        void storeInto (DigitalPlusEngine& e) const
        {
            for (int k = 0; k < 4; ++k)
                e.hatPhase[k] = phaseA[k];
            e.hatPhase[4] = phaseB[0];
            e.hatPhase[5] = phaseB[1];
            e.hatEnvA = a;
            e.hatEnvB = b;
        }
    };

    // The six partials of eight samples at once, into x. With nearWraps every
    // phase lies in +0..1 and the modulation depth is at most 0.5.
    template <bool nearWraps>
    [[gnu::always_inline]] static void renderHatPartials (const DigitalPlusEngine& e, HatPasses& p, int padded, float pmDepth)
    {
        const float p0 = e.param[0], p1 = e.param[1];
        const float squareMix = 0.22f * p0 + 0.12f;
        const float level = (1.0f - p1) * 0.3f + 0.62f;
        const Float8 twoPi = lanes::splat<Float8> (dsp::twoPi);
        for (int i = 0; i < padded; i += 8)
        {
            // The six partials' sines are evaluated side by side (see
            // precise::sinesInPlace), the modulators first.
            Float8 ph[6], sine[6];
#pragma GCC unroll 6
            for (int k = 0; k < 6; ++k)
            {
                ph[k] = lanes::load<lanes::Float8> (p.phase[k] + i);
                // Twice a phase from the short wrap lies in +0..2.
                const Float8 doubled = nearWraps ? precise::wrapStepLanes (2.0f * ph[k]) : precise::wrapPhaseLanes (2.0f * ph[k]);
                sine[k] = twoPi * doubled;
            }
            precise::sinesInPlace (sine);
#pragma GCC unroll 6
            for (int k = 0; k < 6; ++k)
                sine[k] = twoPi * lane_passes::wrapModulated<nearWraps> (ph[k] + pmDepth * sine[k]);
            precise::sinesInPlace (sine);
            Float8 sum {};
#pragma GCC unroll 6
            for (int k = 0; k < 6; ++k)
            {
                const Float8 s = sine[k];
                // The square is the sign of the partial's own sine.
                const Float8 term = (s + squareMix * (precise::signOfLanes (s) - s)) * (0.2f - 0.01f * static_cast<float> (k));
                sum = k == 0 ? term : sum + term;
            }
            lanes::store (p.x + i, level * sum * lanes::load<lanes::Float8> (p.envA + i));
        }
    }

    // The crackle and the two filters over x, into d; the noise, the
    // sample-and-hold and the filters go back into the engine. Returns how
    // many samples it rendered: up to the one the hat stops on, if it stops
    // (then `stops` is set).
    [[gnu::always_inline]] static int filterHat (DigitalPlusEngine& e, HatPasses& p, int n, bool& stops)
    {
        const float p0 = e.param[0], p1 = e.param[1];
        const lane_passes::UnipolarBelow sparkle (0.2f * squareOf (p1) + 0.012f);
        const float gain = (0.72f * p0 + 1.12f);
        dsp::XorShift32 noise = e.noise;
        float shPhase = e.hatShPhase, held = e.hatHeld;
        FilterPair filters (e.hatBand, e.hatHigh, e.hatBandCoefs, e.hatHighCoefs);
        int rendered = n;
        for (int i = 0; i < n; ++i)
        {
            float crackle = 0.0f;
            if (p1 > 1.0e-5f && p.envB[i] > engineStopLevel)
            {
                shPhase += e.hatShIncrement;
                const bool wrapped = shPhase >= 1.0f;
                shPhase -= static_cast<float> (static_cast<int32_t> (shPhase));
                const float drawn = conditionalBipolar (noise, wrapped);
                held = wrapped ? drawn : held;
                const float crack = conditionalBipolar (noise, sparkle.draw (noise));
                crackle = (0.6f * crack + 0.7f * held) * p.envB[i] * p1;
            }
            const float in = p.x[i] + crackle;
            float bandOut, highOut;
            filters.step (in, bandOut, highOut);
            p.d[i] = (0.42f * highOut + 0.72f * bandOut) * gain * e.hatDrive;
            if (p.envelopesQuiet[i] && filters.quiet())
            {
                rendered = i + 1;
                stops = true;
                break;
            }
            flush (held);
            filters.flush();
        }
        filters.store (e.hatBand, e.hatHigh);
        e.noise = noise;
        e.hatShPhase = shPhase;
        e.hatHeld = held;
        return rendered;
    }

    // Returns the number of samples rendered, fewer than n when the hat
    // stopped (on the last of them).
    [[gnu::always_inline]] static int renderHatChunk (DigitalPlusEngine& e, float* out, int n)
    {
        const int padded = lanes::paddedCount<Float8> (n);
        HatPasses p;
        HatRecursions r;
        const bool shortWraps = r.run (e, n, p);

        const float pmDepth = 0.025f * e.param[0];
        lane_passes::withFlag (
            shortWraps && std::fabs (pmDepth) <= 0.5f, [&]<bool nearWraps>() __attribute__ ((always_inline)) {
                renderHatPartials<nearWraps> (e, p, padded, pmDepth);
            });

        bool stops = false;
        const int rendered = filterHat (e, p, n, stops);

        // The saturator, in expert mode after a cubic shaping.
        const float shape = (e.hatDrive - 1.0f) * 0.08f;
        const bool expert = e.expert;
        saturate (out, p.d, rendered, 0.72f, [=] (Float8 v) { return expert ? v + shape * (v * v * v) : v; });

        if (stops)
            return stopAfter (e, e.hatPhase, p.phase, rendered);
        r.storeInto (e);
        return n;
    }

    //==========================================================================
    // The snare.

    // The snare's three partials: their tuning, swept by the pitch envelope, and
    // their mix. The resting snare (sleep) runs them too.
    struct SnarePartials
    {
        Float4 ratio; // lane 3 idle
        float sweepDepth, frequency;

        explicit SnarePartials (const DigitalPlusEngine& e)
            : ratio { 1.0f, 0.12f * e.param[0] + 1.42f, 0.28f * e.param[0] + 2.08f, 0.0f },
              sweepDepth (1.15f * e.param[0] + 0.65f),
              frequency (e.snareFreq)
        {
        }

        // The phase increments at a pitch envelope level.
        [[gnu::always_inline]] Float4 increments (float pitch) const
        {
            const float sweep = sweepDepth * pitch + 1.0f;
            return lanes::clamp (sweep * ratio * frequency, 20.0f, 5000.0f) / dsp::internalRate;
        }

        // The partials' sines mixed, for any lane type.
        template <typename V>
        [[gnu::always_inline]] static V mix (V s0, V s1, V s2)
        {
            return 0.62f * s0 + 0.28f * s1 + 0.16f * s2;
        }
    };

    // The body low-pass over the partials' mix.
    [[gnu::always_inline]] static void stepBodyLowPass (float& state, float coefficient, float sum)
    {
        state += coefficient * (sum - state);
    }

    // What the snare's passes hand on, per sample, padded to whole groups of
    // eight.
    struct SnarePasses
    {
        alignas (32) float phase[3][chunkLength];
        alignas (32) float modDepth[chunkLength], bodyEnv[chunkLength], noiseEnv[chunkLength], clickEnv[chunkLength];
        alignas (32) float sum[chunkLength]; // the partials' mix
        alignas (32) float x[chunkLength];   // the saturator's input
        bool envelopesQuiet[chunkLength];
    };

    // The snare's phases (swept by the pitch envelope) and envelopes, one
    // sample after another.
    struct SnareRecursions
    {
        Float4 ph; // lane 3 idle
        float pitch, body, noiseLevel, click;

        // From the engine's state over n samples, into the passes' inputs;
        // afterwards the values after the last sample. Returns whether the
        // short wraps held (every phase lies in +0..1).
        [[gnu::always_inline]] bool run (const DigitalPlusEngine& e, int n, SnarePasses& p)
        {
            const int padded = lanes::paddedCount<Float8> (n);
            const SnarePartials partials (e);
            const bool shortWraps = lane_passes::runPhaseAndEnvelopePass ([&]<bool shortWrap, bool flushes>() __attribute__ ((always_inline)) {
                ph = Float4 { e.snarePhase[0], e.snarePhase[1], e.snarePhase[2], 0.0f };
                pitch = e.snarePitchEnv;
                body = e.snareBodyEnv;
                noiseLevel = e.snareNoiseEnv;
                click = e.snareClickEnv;
                for (int i = 0; i < n; ++i)
                {
                    p.modDepth[i] = 0.035f * pitch;
                    ph = lane_passes::stepPhase<shortWrap> (ph + partials.increments (pitch));
                    for (int k = 0; k < 3; ++k)
                        p.phase[k][i] = ph[k];
                    p.bodyEnv[i] = body;
                    p.noiseEnv[i] = noiseLevel;
                    p.clickEnv[i] = click;
                    body *= e.snareBodyDecay;
                    noiseLevel *= e.snareNoiseDecay;
                    click *= e.snareClickDecay;
                    pitch *= e.snarePitchDecay;
                    p.envelopesQuiet[i] = body < engineStopLevel && noiseLevel < engineStopLevel && click < engineStopLevel;
                    flushIf<flushes> (body);
                    flushIf<flushes> (noiseLevel);
                    flushIf<flushes> (click);
                    flushIf<flushes> (pitch);
                }
                bool inUnit = true;
                for (auto& phases : p.phase)
                {
                    std::fill (phases + n, phases + padded, 0.0f);
                    inUnit = inUnit && lane_passes::allInUnit (phases, padded);
                }
                return inUnit
                       && (flushes
                           || (fellUnflushed (e.snareBodyEnv, e.snareBodyDecay, body)
                               && fellUnflushed (e.snareNoiseEnv, e.snareNoiseDecay, noiseLevel)
                               && fellUnflushed (e.snareClickEnv, e.snareClickDecay, click)
                               && fellUnflushed (e.snarePitchEnv, e.snarePitchDecay, pitch)));
            });
            std::fill (p.modDepth + n, p.modDepth + padded, 0.0f);
            return shortWraps;
        }

        void storeInto (DigitalPlusEngine& e) const
        {
            for (int k = 0; k < 3; ++k)
                e.snarePhase[k] = ph[k];
            e.snarePitchEnv = pitch;
            e.snareBodyEnv = body;
            e.snareNoiseEnv = noiseLevel;
            e.snareClickEnv = click;
        }
    };

    // The three partials of eight samples at once, mixed into sum. With
    // nearWraps every phase lies in +0..1 and every modulation depth is at
    // most 0.5.
    template <bool nearWraps>
    [[gnu::always_inline]] static void renderSnarePartials (SnarePasses& p, int padded)
    {
        const Float8 twoPi = lanes::splat<Float8> (dsp::twoPi);
        // The three partials' sines of `groups` blocks of eight side by side
        // (see precise::sinesInPlace), the sub-octaves first.
        const auto partials = [&]<int groups> (int i) __attribute__ ((always_inline))
        {
            Float8 phases[3 * groups], sine[3 * groups];
#pragma GCC unroll 6
            for (int j = 0; j < 3 * groups; ++j)
            {
                phases[j] = lanes::load<lanes::Float8> (p.phase[j % 3] + i + 8 * (j / 3));
                // 0.5 * phase lies in 0..0.5, where the wrap changes nothing.
                sine[j] = twoPi * (0.5f * phases[j]);
            }
            precise::sinesInPlace (sine);
#pragma GCC unroll 6
            for (int j = 0; j < 3 * groups; ++j)
            {
                const Float8 depth = lanes::load<lanes::Float8> (p.modDepth + i + 8 * (j / 3));
                sine[j] = twoPi * lane_passes::wrapModulated<nearWraps> (phases[j] + depth * sine[j]);
            }
            precise::sinesInPlace (sine);
#pragma GCC unroll 2
            for (int g = 0; g < groups; ++g)
                lanes::store (p.sum + i + 8 * g, SnarePartials::mix (sine[3 * g], sine[3 * g + 1], sine[3 * g + 2]));
        };
        int i = 0;
        for (; i + 16 <= padded; i += 16)
            partials.template operator()<2> (i);
        if (i < padded)
            partials.template operator()<1> (i);
    }

    // The body low-pass, the noise bursts through their filters and the mix,
    // into x; the noise, the low-pass and the filters go back into the engine.
    // Returns how many samples it rendered: up to the one the snare stops on,
    // if it stops (then `stops` is set).
    [[gnu::always_inline]] static int mixSnare (DigitalPlusEngine& e, SnarePasses& p, int n, bool& stops)
    {
        const float p0 = e.param[0], p1 = e.param[1];
        const lane_passes::UnipolarBelow burstChance (0.18f * squareOf (p1) + 0.02f);
        const float noiseGain = 0.45f * p1 + 0.85f;
        const float resonanceGain = e.expert ? 0.3f * e.snareResonance + 0.7f : 1.0f;
        const float h = e.expert ? 0.08f * e.snareResonance + 0.92f : 1.0f;
        const float bodyLevel = ((1.0f - p1) * 0.25f + 0.68f) * h;
        const float clickLevel = 0.05f * p1 + 0.035f;
        const float outLevel = 0.32f * p0 + 1.15f;
        dsp::XorShift32 noise = e.noise;
        float lowPass = e.snareBodyLowPass;
        FilterPair filters (e.snareBand, e.snareHigh, e.snareBandCoefs, e.snareHighCoefs);
        int rendered = n;
        for (int i = 0; i < n; ++i)
        {
            stepBodyLowPass (lowPass, e.snareBodyCoef, p.sum[i]);

            float noiseOut = 0.0f;
            if (p1 > 1.0e-5f && p.noiseEnv[i] > engineStopLevel)
            {
                const float burst = conditionalBipolar (noise, burstChance.draw (noise));
                const float w = noise.nextBipolar();
                const float in = 0.72f * w + 0.52f * burst;
                float bandOut, highOut;
                filters.step (in, bandOut, highOut);
                noiseOut = (0.35f * highOut + 0.65f * bandOut) * p.noiseEnv[i] * noiseGain * resonanceGain;
            }

            const float clickSign = p.phase[0][i] >= 0.5f ? -1.0f : 1.0f;
            p.x[i] = outLevel * (bodyLevel * lowPass * p.bodyEnv[i] + noiseOut + clickLevel * p.clickEnv[i] * clickSign);
            if (p.envelopesQuiet[i] && std::fabs (lowPass) < engineStopLevel)
            {
                rendered = i + 1;
                stops = true;
                break;
            }
            filters.flush();
            flushState (lowPass);
        }
        filters.store (e.snareBand, e.snareHigh);
        e.noise = noise;
        e.snareBodyLowPass = lowPass;
        return rendered;
    }

    // The snare, as the hat above.
    [[gnu::always_inline]] static int renderSnareChunk (DigitalPlusEngine& e, float* out, int n)
    {
        const int padded = lanes::paddedCount<Float8> (n);
        SnarePasses p;
        SnareRecursions r;
        const bool shortWraps = r.run (e, n, p);

        lane_passes::withFlag (
            shortWraps && lane_passes::allWithin (p.modDepth, n, 0.5f),
            [&]<bool nearWraps>() __attribute__ ((always_inline)) { renderSnarePartials<nearWraps> (p, padded); });

        bool stops = false;
        const int rendered = mixSnare (e, p, n, stops);

        saturate (out, p.x, rendered, 0.76f, [] (Float8 v) { return v; });

        if (stops)
            return stopAfter (e, e.snarePhase, p.phase, rendered);
        r.storeInto (e);
        return n;
    }

    //==========================================================================
    // The bass. It feeds its output back into its phase: it runs sample by
    // sample, with its per-sample values formed from fields read once per
    // chunk. Only the phase modulation by the feedback state, both sines, the
    // saturator and the low-pass lie on the chain from one sample to the next;
    // the phase, envelopes and click noise of later samples run alongside.

    // What the bass's recursions hand its feedback chain, per sample.
    struct BassPasses
    {
        alignas (32) float phase[chunkLength], stretched[chunkLength], modDepth[chunkLength];
        alignas (32) float amplitude[chunkLength], click[chunkLength];
        uint32_t noiseAfter[chunkLength]; // the generator after the sample's click noise
        bool envelopesQuiet[chunkLength];
    };

    // The bass's phase, envelopes and click noise, one sample after another.
    struct BassRecursions
    {
        float ph, amp, pitch, mod, clickEnv;
        dsp::XorShift32 noise;

        // From the engine's state over n samples, into the feedback chain's
        // inputs; afterwards the values after the last sample.
        [[gnu::always_inline]] void run (const DigitalPlusEngine& e, int n, BassPasses& p)
        {
            const float stretch = 1.0f + 0.55f * e.param[1];
            const float clickGain = 0.03f * e.bassTone + 0.018f;
            lane_passes::runPhaseAndEnvelopePass ([&]<bool shortWrap, bool flushes>() __attribute__ ((always_inline)) {
                ph = e.bassPhase;
                amp = e.bassAmpEnv;
                pitch = e.bassPitchEnv;
                mod = e.bassModEnv;
                clickEnv = e.bassClickEnv;
                noise = e.noise;
                for (int i = 0; i < n; ++i)
                {
                    const float m = mod * e.bassModIndex;
                    float f = (pitch * e.bassPitchDepth + 1.0f + 0.24f * m) * e.bassFreq;
                    f = std::clamp (f, 20.0f, 760.0f);
                    ph = lane_passes::stepPhase<shortWrap> (ph + f / dsp::internalRate);
                    p.phase[i] = ph;
                    p.stretched[i] = stretch * ph;
                    p.modDepth[i] = 0.055f * m;
                    p.amplitude[i] = amp;
                    p.click[i] = noise.nextBipolar() * clickEnv * clickGain;
                    p.noiseAfter[i] = noise.state;
                    amp *= e.bassAmpDecay;
                    pitch *= e.bassPitchDecay;
                    mod *= e.bassModDecay;
                    clickEnv *= e.bassClickDecay;
                    p.envelopesQuiet[i] = amp < engineStopLevel && clickEnv < engineStopLevel;
                    flushIf<flushes> (amp);
                    flushIf<flushes> (pitch);
                    flushIf<flushes> (mod);
                    flushIf<flushes> (clickEnv);
                }
                std::fill (p.phase + n, p.phase + lanes::paddedCount<Float8> (n), 0.0f);
                return lane_passes::allInUnit (p.phase, n)
                       && (flushes
                           || (fellUnflushed (e.bassAmpEnv, e.bassAmpDecay, amp) && fellUnflushed (e.bassPitchEnv, e.bassPitchDecay, pitch)
                               && fellUnflushed (e.bassModEnv, e.bassModDecay, mod)
                               && fellUnflushed (e.bassClickEnv, e.bassClickDecay, clickEnv)));
            });
        }

        void storeInto (DigitalPlusEngine& e) const
        {
            e.bassPhase = ph;
            e.noise = noise;
            e.bassAmpEnv = amp;
            e.bassPitchEnv = pitch;
            e.bassModEnv = mod;
            e.bassClickEnv = clickEnv;
        }
    };

    // The feedback chain, sample by sample, into out; the low-pass and the
    // feedback state go back into the engine. Returns how many samples it
    // rendered: up to the one the bass stops on (0 from there), or the first
    // non-finite one, if either comes (then `stops` is set).
    //
    // The wide form (compiled for AVX2 and FMA) evaluates the sines, saturator
    // and wraps with the fused forms, which return the same floats with a
    // shorter chain.
    template <bool wide>
    [[gnu::always_inline]] static int runBassFeedback (DigitalPlusEngine& e, const BassPasses& p, float* out, int n, bool& stops)
    {
        const auto wrap = [](float phase) __attribute__ ((always_inline))
        {
            return wide ? precise::fused::wrapPhase (phase) : precise::wrapNear (phase);
        };
        const auto sine = [](float phase) __attribute__ ((always_inline))
        {
            return wide ? precise::fused::sin (dsp::twoPi * phase) : sine2Pi (phase);
        };
        const auto saturator = [](float x) __attribute__ ((always_inline))
        {
            return wide ? precise::fused::tanhClamped (x) : precise::tanhClamped (x);
        };

        const float p1 = e.param[1];
        const float tone = e.bassTone;
        const float e0 = e.expert ? 0.22f * (e.bassFeedbackAmount - 1.0f) : 0.0f;
        const float drive = 0.85f * tone + 1.08f + 0.38f * p1 + e0;
        const float triangleMix = 0.2f * tone + 0.08f;
        const float smooth = e.bassSmoothCoef, amount = e.bassFeedbackAmount;
        float lowPass = e.bassLowPass, feedback = e.bassFeedback;
        int rendered = n;
        // Outside expert mode the feedback amount is 1, and times 1 is exact.
        lane_passes::withFlag (
            amount == 1.0f, [&]<bool unitAmount>() __attribute__ ((always_inline)) {
                for (int i = 0; i < n; ++i)
                {
                    const float scaled = tone * feedback * 0.055f;
                    const float fb = unitAmount ? scaled : scaled * amount;
                    const float s1 = sine (wrap (p.stretched[i] + fb));
                    const float q = wrap (p.phase[i] + fb + p.modDepth[i] * s1);
                    const float c = sine (q);
                    // q is already wrapped, so the triangle needs no second wrap.
                    const float t = dsp::triangleOfWrapped (q);
                    const float y = saturator (drive * (p.amplitude[i] * (c + triangleMix * (t - c)) + p.click[i]));
                    lowPass += (y - lowPass) * smooth;
                    feedback = 0.35f * lowPass + 0.65f * feedback;
                    const float result = 0.9f * lowPass;
                    if ((p.envelopesQuiet[i] && std::fabs (lowPass) < engineStopLevel) || dsp::finiteOrZero (result) != result)
                    {
                        // Stopped (0 from the sample that stops on), or a non-finite sample.
                        out[i] = 0.0f;
                        rendered = i + 1;
                        stops = true;
                        return;
                    }
                    out[i] = std::clamp (result, -1.0f, 1.0f);
                    flushState (lowPass);
                    flushState (feedback);
                }
            });
        e.bassLowPass = lowPass;
        e.bassFeedback = feedback;
        return rendered;
    }

    template <bool wide>
    [[gnu::always_inline]] static int renderBassChunk (DigitalPlusEngine& e, float* out, int n)
    {
        BassPasses p;
        BassRecursions r;
        r.run (e, n, p);

        bool stops = false;
        const int rendered = runBassFeedback<wide> (e, p, out, n, stops);
        if (stops)
        {
            // Nothing after the stopping sample ran.
            e.bassPhase = p.phase[rendered - 1];
            e.noise.state = p.noiseAfter[rendered - 1];
            e.stop();
            return rendered;
        }
        r.storeInto (e);
        return rendered;
    }

    template <bool wide>
    [[gnu::always_inline]] static int renderChunk (DigitalPlusEngine& e, float* out, int n)
    {
        switch (e.model)
        {
            case DigitalPlusEngine::modelBass: return renderBassChunk<wide> (e, out, n);
            case DigitalPlusEngine::modelSnare: return renderSnareChunk (e, out, n);
            case DigitalPlusEngine::modelHat: return renderHatChunk (e, out, n);
            default: std::fill (out, out + n, 0.0f); return n;
        }
    }

    // The chunk in the two forms of a lane kernel (see lanes::run): the AVX2
    // one uses the fused forms on the bass's feedback chain.
    template <lanes::Isa isa>
    [[gnu::always_inline]] static int run (DigitalPlusEngine& e, float* out, int n)
    {
        return renderChunk<isa == lanes::Isa::avx2> (e, out, n);
    }
};

float DigitalPlusEngine::render() noexcept { return lane_passes::renderOneSample<Chunk> (*this, active); }

void DigitalPlusEngine::renderBlock (float* out, int count) noexcept { lane_passes::renderChunks<Chunk> (*this, active, out, count); }

//==============================================================================

void DigitalPlusEngine::stop() noexcept
{
    active = false;

    bassAmpEnv = bassPitchEnv = bassModEnv = bassClickEnv = 0.0f;
    bassLowPass = bassFeedback = 0.0f;

    snareBodyEnv = snareNoiseEnv = snareClickEnv = snarePitchEnv = 0.0f;
    snareBand.reset();
    snareHigh.reset();
    snareBodyLowPass = 0.0f;

    hatEnvA = hatEnvB = 0.0f;
    hatShPhase = hatHeld = 0.0f;
    hatBand.reset();
    hatHigh.reset();
}

//==============================================================================

bool DigitalPlusEngine::restsAt (float& sample) const noexcept
{
    sample = 0.0f;
    if (! active)
        return true;
    // Below the stop level the snare's noise is no longer drawn; the pitch envelope at 0
    // leaves the partials at their resting pitch with no phase modulation.
    return model == modelSnare && snareBodyEnv == 0.0f && snareClickEnv == 0.0f && snarePitchEnv == 0.0f
           && snareNoiseEnv <= engineStopLevel;
}

void DigitalPlusEngine::sleep (int samples) noexcept
{
    // The pitch envelope is 0 at rest: no sweep, no phase modulation, so each
    // partial's sine is that of its phase itself.
    const Chunk::SnarePartials partials (*this);
    const Float4 increments = partials.increments (snarePitchEnv);
    Float4 phase = { snarePhase[0], snarePhase[1], snarePhase[2], 0.0f };
    // The two moving states run in locals; a stop ends the loop.
    float lowPass = snareBodyLowPass, noiseEnv = snareNoiseEnv;
    bool stops = false;

    for (int i = 0; i < samples && active; ++i)
    {
        phase = lane_passes::stepPhase<false> (phase + increments);
        const Float4 sine = precise::sinLanes (dsp::twoPi * phase);
        Chunk::stepBodyLowPass (lowPass, snareBodyCoef, Chunk::SnarePartials::mix (sine[0], sine[1], sine[2]));
        noiseEnv *= snareNoiseDecay;
        if (noiseEnv < engineStopLevel && std::fabs (lowPass) < engineStopLevel)
        {
            stops = true;
            break;
        }
        // Of the snare's states only these two move at rest (the others were
        // flushed when the sound ended and stay put).
        flush (noiseEnv);
        flush (lowPass);
    }
    snareBodyLowPass = lowPass;
    snareNoiseEnv = noiseEnv;
    if (stops)
        stop();
    for (int k = 0; k < 3; ++k)
        snarePhase[k] = phase[k];
}
