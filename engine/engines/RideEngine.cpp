#include "RideEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace
{
using dsp::clampUnit;
using metal::lowPassCoefficient;
using metal::smoothRamp;

constexpr metal::ModeLayout rideModes {
    metal::rideModeRatios,
    0.48f,
    0.52f,
    0.2f,
    0.91f,
    0.08f,
    0.14f,
    0.38f,
    0.22f,
    1.34f,
    0.46f,
    0.32f,
};

constexpr metal::OscillatorLayout rideOscillators {
    { 2.071f, 2.743f, 3.628f, 4.919f, 6.621f, 9.067f },
    0.26f,
    0.8f,
    0.18f,
    0.78f,
    0.54f,
    0.34f,
    0.46f,
    0.014f,
};

constexpr metal::BodyVoicing rideBody { 0.54f, 0.42f, 0.38f, 0.24f, 0.18f };

constexpr int pairCount = metal::modeCount - 1;

// Loss applied to both members of every coupled pair, each sample.
constexpr float couplingLoss = 0.9993f;

// Per-oscillator depth of the cross-modulation, and per-pair coupling weights of
// the two resonator states; all depend only on the index.
alignas (16) constexpr auto oscModScale = [] {
    std::array<float, 8> a {};
    for (int k = 0; k < metal::oscillatorCount; ++k)
        a[k] = 0.55f + 0.08f * static_cast<float> (k);
    return a;
}();

constexpr auto pairT = [] {
    std::array<float, pairCount> a {};
    for (int i = 0; i < pairCount; ++i)
        a[i] = static_cast<float> (i) / 7.0f;
    return a;
}();

constexpr auto couplingWeightY1 = [] {
    std::array<float, pairCount> a {};
    for (int i = 0; i < pairCount; ++i)
        a[i] = 0.09f * pairT[i] + 0.2f;
    return a;
}();

constexpr auto couplingWeightY2 = [] {
    std::array<float, pairCount> a {};
    for (int i = 0; i < pairCount; ++i)
        a[i] = 0.04f * pairT[i] + 0.08f;
    return a;
}();

// Both weights of a pair, laid out for the coupling's two lanes (y1, y2, -, -).
alignas (16) constexpr auto couplingWeightLanes = [] {
    std::array<std::array<float, 4>, pairCount> a {};
    for (int i = 0; i < pairCount; ++i)
        a[i] = { couplingWeightY1[i], couplingWeightY2[i], 0.0f, 0.0f };
    return a;
}();
} // namespace

void RideEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    dsp::storeUnitParametersInPlace (p, p0, p1, p2, p3, p4, p5);

    voice (p0, p1, p2, p3, p4, p5,
           std::clamp ((1.0f - 0.48f * smoothRamp (p1, 0.76f, 1.0f)) * smoothRamp (p1, 0.3f, 0.72f), 0.0f, 1.0f), rideBody);
    auto& v = macro;
    const float s0 = v.s0, B = v.brightness;
    const float bell = v.bell, wash = v.wash, ping = v.ping, body = v.body;

    bodyBaseFrequency = metal::tuneCurve (p0) * 660.0f + 250.0f
                        + (0.7f * B + 0.3f) * s0 * 520.0f * (0.52f * smoothRamp (p1, 0.6f, 1.0f) + 0.48f);
    envelopeDecay[5] = envelopeDecayPerSample ((2.85f * libm_float::pow (p3, 1.55f) + 0.34f) * (0.2f * body + 0.92f + 0.18f * p5));
    envelopeDecay[6] = envelopeDecayPerSample (1.35f * libm_float::pow (p3, 1.34f) + 0.135f + 0.16f * ping + 0.12f * wash);
    envelopeDecay[7] = envelopeDecayPerSample (0.82f * libm_float::pow (p3, 1.3f) + 0.052f + 0.26f * wash + 0.18f * p5);
    envelopeDecay[8] = envelopeDecayPerSample (0.36f * p3 + 0.03f + 0.15f * bell);
    envelopeDecay[9] = envelopeDecayPerSample (0.72f * p3 + 0.08f + 0.3f * wash);

    const float cB = clampUnit (B);
    noiseFilters.splitCoefficient = lowPassCoefficient (8200.0f - 4600.0f * cB - 700.0f * bell);
    noiseFilters.bandCoefficient = lowPassCoefficient (11200.0f - 5000.0f * cB - 500.0f * bell);
    noiseFilters.darkCoefficient = lowPassCoefficient (clampUnit (1.0f - B) * 1380.0f + 420.0f);
    bankCoefficient[0] = lowPassCoefficient ((1.0f - B) * 250.0f + metal::tuneCurve (p0) * 850.0f + 470.0f);
    bankCoefficient[1] = lowPassCoefficient (900.0f * s0 + 3900.0f * cB + 1700.0f);
    bankCoefficient[2] = lowPassCoefficient (7600.0f - 3800.0f * cB - 900.0f * bell);
    bankCoefficient[3] = lowPassCoefficient (12500.0f - 5300.0f * cB - 600.0f * bell);

    // How much the high partials stand out (in the modes' band excitation
    // and the shimmer), and the wash band's weight.
    const float highEmphasis = std::clamp (0.58f * B + 0.36f + 0.28f * bell + 0.18f * p4, 0.18f, 1.25f);
    const float washWeight = std::clamp (0.44f * wash + 0.12f + 0.18f * p5 + 0.14f * v.metal, 0.08f, 0.86f);
    level.lowBand = std::clamp ((1.0f - B) * 0.52f + 0.18f + 0.12f * body - 0.18f * bell, 0.05f, 0.88f);
    level.midBand = std::clamp ((1.0f - 1.55f * std::fabs (p2 - 0.54f)) * 0.3f + 0.36f + 0.18f * body + 0.12f * ping, 0.16f, 0.88f);
    level.upperBand = std::clamp (0.72f * B + 0.1f + 0.22f * wash + 0.34f * bell, 0.08f, 1.25f);
    level.pingBand = std::clamp (0.34f * ping + 0.16f + 0.36f * bell + 0.22f * s0, 0.1f, 0.92f);
    coupling = std::clamp ((0.0105f * wash + 0.0018f + 0.0075f * bell + 0.004f * B + 0.0024f * p4) * (1.0f + strokeCouplingOffset), 0.0f,
                           0.022f);
    pulseCentre = std::clamp (0.48f - 0.1f * B + 0.08f * p1 + 0.025f * offsets.position, 0.3f, 0.66f);
    v.outputGain = (1.0f - wash) * 0.11f + 0.2f + 0.055f * ping + 0.02f * bell;
    crossModDepth = std::clamp (0.085f * B + 0.02f + 0.05f * p4 + 0.035f * bell, 0.015f, 0.18f);

    for (int k = 0; k < metal::oscillatorCount; ++k)
        oscPulseWidth[k] = std::clamp (0.016f * (static_cast<float> (k) - 2.5f) + pulseCentre, 0.2f, 0.78f);
    for (int i = 0; i < pairCount; ++i)
    {
        couplingUpper[i][0] = 0.2f * B + 0.58f + 0.18f * pairT[i]; // y1
        couplingUpper[i][1] = 0.1f * B + 0.62f;                    // y2
    }

    level.airBand = 0.18f * v.air + 0.08f;
    level.bandExcite = 0.02f * v.metal + 0.013f + 0.012f * highEmphasis;
    level.washExcite = 0.011f * v.metal + 0.004f;
    level.modes = 0.34f * body + 0.4f;
    level.wash = washWeight + 0.08f + 0.12f * v.metal;
    level.air = 0.095f * v.air + 0.025f;
    level.shimmer = 0.36f * wash + 0.16f + 0.14f * highEmphasis;
    level.dark = 0.016f * level.lowBand + 0.01f;

    tune();
}

void RideEngine::tune() noexcept
{
    CymbalState::tune (rideModes, rideOscillators);
}

void RideEngine::reset() noexcept
{
    clearCymbal();
    std::fill (std::begin (bank), std::end (bank), 0.0f);
    strokeCouplingOffset = 0.0f;
    setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
}

void RideEngine::trigger (float level) noexcept
{
    // Every stroke is tuned afresh; the coupling amount and pulse centre follow
    // the new offsets only when parameters are next applied.
    const float g = strike (level, rideModes, rideOscillators,
                            [] (float t, float bell) { return smoothRamp (t, 0.42f, 1.0f) * bell * (0.92f * t + 0.24f); });
    if (g == 0.0f)
        return;
    strokeCouplingOffset = 0.16f * nextNoise();

    const auto& v = macro;
    const float B = v.brightness;
    metal::raiseEnvelope (envelope[5], ((1.0f - B) * 0.18f + 0.48f * v.body + 0.3f) * g);
    metal::raiseEnvelope (envelope[6], (0.34f * v.body + 0.38f + 0.22f * v.ping) * g);
    metal::raiseEnvelope (envelope[7], (0.56f * B + 0.2f + 0.34f * v.wash + 0.3f * v.bell) * g);
    metal::raiseEnvelope (envelope[8], (0.52f * v.ping + 0.12f + 0.64f * v.bell) * g);
    metal::raiseEnvelope (envelope[9], (0.52f * v.wash + 0.2f + 0.44f * v.bell) * g);
}

namespace
{
using lanes::Float4;
using lanes::splat;

// Advances four oscillators: the neighbour's phase bends the step, then the
// phase wraps.
inline Float4 advancePhases (Float4 phase, Float4 neighbour, Float4 increment, Float4 modScale, float depth) noexcept
{
    const Float4 mod = (2.0f * lanes::abs (2.0f * neighbour - 1.0f) - 1.0f) * depth * modScale;
    return metal::stepPhases (phase, (mod + 1.0f) * increment);
}

// Pulse against its width, gated by the neighbour's square, plus a tilted triangle.
template <typename V>
[[gnu::always_inline]] inline V oscillatorTerms (const V& phase, const V& neighbour, const V& width, const V& gain) noexcept
{
    const V one = lanes::splat<V> (1.0f), minusOne = lanes::splat<V> (-1.0f);
    const V pulse = phase < width ? one : minusOne;
    const V nbSquare = neighbour < lanes::splat<V> (0.5f) ? one : minusOne;
    const V s = 2.0f * phase - 1.0f;
    return ((2.0f * lanes::abs (s) - 1.0f - 0.35f * s) * 0.18f + 0.24f * nbSquare * pulse + 0.58f * pulse) * gain;
}
} // namespace

//==============================================================================
// The ride's per-sample formulas, each written once for every lane type. The
// one-sample render takes them a sample at a time (floats, or four lanes
// across the oscillators, the pairs' states and the modes); the block render
// four or eight samples at a time. Only the order in which different
// samples' steps run differs between the two.
struct RideEngine::Formula
{
    // The filter bank's input from the oscillators and the noise, bounded to
    // -2..2. The block render knows that the bound has nothing to do (|osc|
    // <= 1.5 and the noise terms stay within 2, the split low-pass never
    // leaving -1..1, so the input stays within 1.64) and leaves it out.
    template <bool bounded>
    [[gnu::always_inline]] static float bankInput (float osc, float hN, float bN) noexcept
    {
        const float m = 0.72f * osc + 0.18f * hN + 0.1f * bN;
        if constexpr (bounded)
            return lanes::clamp (m, -2.0f, 2.0f);
        else
            return m;
    }

    // The filter bank's mix s.
    template <typename V>
    [[gnu::always_inline]] static V bankMix (const RideEngine& r, V a, V ab, V hC, V hD, V e3, V e5, V e6, V e7) noexcept
    {
        const auto& level = r.level;
        return lanes::clamp (ab * e6 * level.midBand + a * e5 * level.lowBand + hC * e7 * level.upperBand + level.airBand * hD * e3, -2.0f, 2.0f);
    }

    // The modes' input x.
    template <typename V>
    [[gnu::always_inline]] static V modeInput (const RideEngine& r, V osc, V hN, V bN, V ab, V hC, V s, V e0, V e1, V e2) noexcept
    {
        return (0.3f * osc + 0.46f * hN + 0.24f * hC) * e0 * (0.052f * e1 + 0.04f) + r.level.bandExcite * s
               + (0.36f * osc + 0.44f * bN + 0.2f * ab) * e2 * r.level.washExcite;
    }

    // The coupling amount at the coupling envelope's level.
    template <typename V>
    [[gnu::always_inline]] static V couplingAt (const RideEngine& r, V e9) noexcept
    {
        return lanes::clamp (r.coupling * e9, 0.0f, 0.02f);
    }

    // One pair of neighbouring modes coupled: the lower member's new state and
    // the upper member's, which the next pair takes as its lower member. The
    // loss scales the whole state of both members, not only the exchanged
    // part.
    template <typename V>
    [[gnu::always_inline]] static void couplePair (V lower, V upper, V c, V weight, V upperWeight, V& coupled, V& carried) noexcept
    {
        const V d = (lower - upper) * c * weight;
        coupled = lanes::clamp (couplingLoss * (lower - d), -4.0f, 4.0f);
        carried = lanes::clamp (couplingLoss * (upper + d * upperWeight), -4.0f, 4.0f);
    }

    // What the output mix reads of a sample.
    template <typename V>
    struct MixInputs
    {
        metal::PingAndBellModes<V> modes; // their raw states
        V sumAll, sumHigh;                // the modes' outputs, all and 4..7, summed in order
        V osc, hN, bN, dark, hC, hD, s;
        V e1, e2, e3, e4, e5, e8;
    };

    // The output before the saturator.
    template <typename V>
    [[gnu::always_inline]] static V output (const RideEngine& r, const MixInputs<V>& m) noexcept
    {
        const auto& v = r.macro;
        const auto& level = r.level;
        return v.drive
               * (m.modes.bell() * v.bell * (0.26f * m.e1 + 0.12f + 0.36f * m.e8)
                  + m.modes.ping() * v.ping * (0.22f * m.e1 + 0.16f + 0.16f * m.e8)
                  + m.e8 * m.hC * level.pingBand
                  + level.modes * m.sumAll
                  + (0.26f * m.osc + 0.44f * m.bN + 0.3f * m.s) * m.e2 * level.wash
                  + (0.54f * m.hD + 0.46f * m.hN) * m.e3 * level.air
                  + (0.14f * m.sumHigh + 0.18f * m.bN + 0.3f * m.hC + 0.12f * m.osc) * m.e4 * level.shimmer
                  + level.dark * m.e5 * m.dark);
    }
};

// The ride's sources: the oscillator ring, the noise filters and the filter
// bank, with their states held in locals while they run (loaded from the
// engine, stored back after its samples; what the parameters set is read
// from the engine where it is used); the ride's per-sample step up to the
// modes' input, for the one-sample render and the block render alike.
//
// The ring's two groups step one after the other: oscillators 0..4 read their
// neighbour's phase of the previous sample, the last one reads oscillator 0's
// phase already advanced this sample. The block render places the two halves
// apart.
struct RideEngine::SourceStage
{
    RideEngine& engine;
    Float4 phaseLow, phaseHigh, lowPass;
    metal::NoiseFilters noise;

    explicit SourceStage (RideEngine& r) noexcept
        : engine (r), phaseLow (lanes::load (r.oscPhase)), phaseHigh (lanes::load (r.oscPhase + 4)), lowPass (lanes::load (r.bank)), noise (r.noiseFilters)
    {
    }

    void store (RideEngine& r) const noexcept
    {
        lanes::store (r.oscPhase, phaseLow);
        lanes::store (r.oscPhase + 4, phaseHigh);
        lanes::store (r.bank, lowPass);
        r.noiseFilters = noise;
    }

    // Oscillators 0..3 one sample on; returns the neighbours' phases that
    // bent them.
    [[gnu::always_inline]] Float4 stepRingLow() noexcept
    {
        const Float4 neighbour = lanes::nextInRingOfSixLow (phaseLow, phaseHigh);
        phaseLow = advancePhases (phaseLow, neighbour, lanes::load (engine.oscIncrement), lanes::load (oscModScale.data()), engine.crossModDepth);
        return neighbour;
    }

    // Oscillators 4 and 5 (and the idle lanes) likewise, after 0..3.
    [[gnu::always_inline]] Float4 stepRingHigh() noexcept
    {
        const Float4 neighbour = lanes::nextInRingOfSixHigh (phaseHigh, phaseLow);
        phaseHigh = advancePhases (phaseHigh, neighbour, lanes::load (engine.oscIncrement + 4), lanes::load (oscModScale.data() + 4),
                                   engine.crossModDepth);
        return neighbour;
    }

    // One sample of the oscillators: the ring one sample on, its terms summed.
    [[gnu::always_inline]] float oscillators() noexcept
    {
        const Float4 neighbourLow = stepRingLow();
        const Float4 neighbourHigh = stepRingHigh();
        return metal::oscillatorOutput (oscillatorTerms (phaseLow, neighbourLow, widthLow(), gainLow()),
                                        oscillatorTerms (phaseHigh, neighbourHigh, widthHigh(), gainHigh()));
    }

    // The noise filters one sample on: the high-passed, band and dark noise.
    // Guarded, the filters' states are flushed as states that might not be
    // finite; the block render knows they are (noise within -1..1 through
    // low-passes).
    struct Noise
    {
        float high, band, dark;
    };

    template <bool guarded>
    [[gnu::always_inline]] Noise filterNoise() noexcept
    {
        const Noise n { noise.process (engine.nextNoise()), noise.band, noise.dark };
        if constexpr (guarded)
            noise.flush();
        else
            noise.flushFinite();
        return n;
    }

    // The filter bank's four low-passes (a..d, one lane each) one sample on,
    // on its input m (flushed for the next sample): its low band a, mid band
    // ab and high parts hC and hD.
    struct Bank
    {
        float a, ab, hC, hD;
    };

    [[gnu::always_inline]] Bank stepBank (float m) noexcept
    {
        const Float4 lp = metal::stepLowPasses (lowPass, splat (m), lanes::load (engine.bankCoefficient));
        return { lp[0], lp[1] - lp[0], m - lp[2], m - lp[3] };
    }

    // The oscillators' pulse widths and gains, in their two groups.
    Float4 widthLow() const noexcept { return lanes::load (engine.oscPulseWidth); }
    Float4 widthHigh() const noexcept { return lanes::load (engine.oscPulseWidth + 4); }
    Float4 gainLow() const noexcept { return lanes::load (engine.oscGain); }
    Float4 gainHigh() const noexcept { return lanes::load (engine.oscGain + 4); }

    // The block render's steps over the rows of a piece (below).
    [[gnu::always_inline]] void ringLow (PieceData& d, int t) noexcept;
    [[gnu::always_inline]] void ringHigh (PieceData& d, int t) noexcept;
    template <typename V>
    [[gnu::always_inline]] void oscillators (PieceData& d, int i) const noexcept;
    [[gnu::always_inline]] void sources (PieceData& d, int i) noexcept;
    [[gnu::always_inline]] void excite (PieceData& d, int i) const noexcept;
};

// Couples each pair of neighbouring modes, in place and in order: a mode
// updated as the upper member of one pair is the lower member of the next. The
// loss scales the whole state of both members, not only the exchanged part.
// The y1 and y2 chains are the same steps with their own weights, so they run
// side by side in lanes 0 and 1 (lanes 2 and 3 ride along with zero weights and
// are dropped). The upper member's new state is carried to the next pair in a
// register, and the results go back in groups of four, the way the resonator
// tick reads them.
//
// Every pair waits for the one before it, so the chain is long while the work
// per pair is small; the render spreads the pairs out between its other steps
// so that they run alongside them instead of stalling the pipeline.
struct RideEngine::ModeCoupling
{
    Float4 mode[metal::modeCount];
    Float4 out[metal::modeCount];
    Float4 lower;
    Float4 c;

    void begin (const metal::ModeBank& modes, float amount) noexcept
    {
        c = splat (amount);
        const Float4 y1Low = lanes::load (modes.y1), y1High = lanes::load (modes.y1 + 4);
        const Float4 y2Low = lanes::load (modes.y2), y2High = lanes::load (modes.y2 + 4);
        const Float4 m01 = lanes::interleaveLow (y1Low, y2Low); // y1[0] y2[0] y1[1] y2[1]
        const Float4 m23 = lanes::interleaveHigh (y1Low, y2Low);
        const Float4 m45 = lanes::interleaveLow (y1High, y2High);
        const Float4 m67 = lanes::interleaveHigh (y1High, y2High);
        mode[0] = m01;
        mode[1] = lanes::highHalfTwice (m01);
        mode[2] = m23;
        mode[3] = lanes::highHalfTwice (m23);
        mode[4] = m45;
        mode[5] = lanes::highHalfTwice (m45);
        mode[6] = m67;
        mode[7] = lanes::highHalfTwice (m67);
        lower = mode[0];
    }

    // Pair i: modes i and i + 1.
    void pair (int i, const float* upperWeights) noexcept
    {
        Formula::couplePair (lower, mode[i + 1], c, lanes::load (couplingWeightLanes[static_cast<size_t> (i)].data()),
                             lanes::load (upperWeights), out[i], lower);
    }

    // The coupled y1 and y2 states of modes h..h + 3 (h = 0 after pair 3,
    // h = 4 after pair 6).
    void states (int h, Float4& y1, Float4& y2) noexcept
    {
        if (h + 3 == pairCount)
            out[pairCount] = lower;
        const Float4 a = lanes::interleaveLow (out[h], out[h + 1]); // y1 y1' y2 y2'
        const Float4 b = lanes::interleaveLow (out[h + 2], out[h + 3]);
        y1 = lanes::lowHalves (a, b);
        y2 = lanes::highHalves (a, b);
    }
};

void RideEngine::stop() noexcept
{
    CymbalState::stop();
    std::fill (std::begin (bank), std::end (bank), 0.0f);
}

float RideEngine::render() noexcept
{
    if (! active)
        return 0.0f;

    // The modes are coupled only while the coupling envelope is audible.
    const float e9 = envelope[9];
    if (e9 >= engineStopLevel && coupling > 0.0f)
        return renderSample<true>();
    return renderSample<false>();
}

template <bool coupled>
float RideEngine::renderSample() noexcept
{
    // The coupling reads only the mode states and the envelopes of the last
    // sample. Its pairs are interleaved with the independent work below, and
    // each group of four modes is ticked as soon as its coupling is complete,
    // straight from the registers.
    ModeCoupling chain;
    auto couple = [&] (int i) {
        if constexpr (coupled)
            chain.pair (i, couplingUpper[i]);
    };
    auto tick = [&] (int h, float x, Float4& state) {
        if constexpr (coupled)
        {
            Float4 y1, y2;
            chain.states (h, y1, y2);
            return modes.tickGroupFrom (h, x, y1, y2, state);
        }
        return modes.tickGroup (h, x, state);
    };
    if constexpr (coupled)
        chain.begin (modes, Formula::couplingAt (*this, envelope[9]));
    couple (0);

    // This sample uses the envelope levels as they are; their decayed and
    // flushed levels for the next sample depend on nothing rendered here, so
    // they are stored now, which keeps the work after the resonator tick short.
    float e[envelopeCount];
    std::copy_n (envelope, envelopeCount, e);
    stepEnvelopes();
    SourceStage src (*this);
    couple (1);

    // Likewise every filter state is flushed as soon as this sample's value
    // has been taken from it.
    const auto noise = src.filterNoise<true>();
    couple (2);

    const float osc = src.oscillators();
    const float m = Formula::bankInput<true> (osc, noise.high, noise.band);
    couple (3);

    const auto bankOut = src.stepBank (m);
    src.store (*this);
    const float s = Formula::bankMix (*this, bankOut.a, bankOut.ab, bankOut.hC, bankOut.hD, e[3], e[5], e[6], e[7]);
    const float x = Formula::modeInput (*this, osc, noise.high, noise.band, bankOut.ab, bankOut.hC, s, e[0], e[1], e[2]);
    couple (4);

    // Modes 0..3 are final once pair 3 is done.
    Float4 stateLow, stateHigh;
    const Float4 low = tick (0, x, stateLow);
    couple (5);
    couple (6);
    const Float4 high = tick (4, x, stateHigh);
    const auto sums = metal::ModeBankOutput::of (low, high);
    // The modes' raw states, straight from the tick.
    const float y = Formula::output<float> (*this, { metal::PingAndBellModes<float>::of (stateLow, stateHigh), sums.sumAll, sums.sumHigh,
                                                     osc, noise.high, noise.band, noise.dark, bankOut.hC, bankOut.hD, s, e[1], e[2], e[3],
                                                     e[4], e[5], e[8] });

    const float out = finishSample (y, macro.outputGain);
    if (diedAway())
        stop();
    return out;
}

//==============================================================================
// Block rendering: render() with its steps regrouped over a piece of the block.
// Every value is computed by the same operations in the same order as in
// render(), so a block renders the same samples to the bit; only the order in
// which the steps of different samples run changes.
//
// Two recursions set the pace of the one-sample render: the oscillator ring
// (each oscillator is bent by its neighbour's last phase) and the coupled
// modes (within a sample the coupling walks the pairs from the lowest mode up,
// and the next sample's pair i needs mode i + 1 ticked). Rendered sample after
// sample, each waits for the other and for all the work in between. Here:
// - the envelopes of the whole piece are worked out first;
// - one loop runs the oscillator ring a few samples ahead of everything that
//   uses the oscillators (noise, filter bank, the modes' input, the output
//   terms that do not involve the modes), and sums the oscillators' terms
//   four samples at a time;
// - the coupled modes run as a wavefront: pair i of sample t depends on pair
//   i - 1 of sample t and on mode i + 1 of sample t - 1, so pairs 0, 2, 4, 6
//   of samples t, t - 1, t - 2, t - 3 are independent of each other, and so
//   are pairs 1, 3, 5 (and mode 7) of the same samples: four lanes, two steps
//   per sample. Uncoupled modes are ticked side by side;
// - the output sum and the saturator run four samples at a time, then the DC
//   blockers.

namespace
{
constexpr int margin = 4; // room around the per-sample arrays that the wavefront reads and writes

// Four samples of four envelopes (first..first + 3) into their rows at sample
// i; envelopes past the last row (the padding of the last group) are dropped.
template <size_t Rows, size_t Length>
[[gnu::always_inline]] inline void transposeInto (const Float4* in, float (&rows)[Rows][Length], int first, int i) noexcept
{
    Float4 r[4];
    lanes::transpose4 (in, r);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
        if (first + j < int (Rows))
            lanes::store (rows[first + j] + i, r[j]);
}

// Lane s of the result is v[t - s]: the value of the sample that wavefront
// lane s is working on.
inline Float4 skewed (const float* v, int t) noexcept
{
    return lanes::reversed (lanes::load (v + t - 3));
}
} // namespace

// Per-sample values handed from one pass to the next. Arrays with a margin are
// indexed from -margin on (the wavefront reads and writes a few samples beyond
// the piece in lanes that are masked).
struct RideEngine::PieceData
{
    static constexpr int pieceLength = metal::blockPiece;
    // Every envelope's level at every sample of the piece.
    alignas (16) float envelopes[envelopeCount][pieceLength];
    // Oscillator phases after each sample; row 0 holds those before the piece.
    alignas (16) float phases[(pieceLength + 1) * 8];
    // Sources: oscillators, noise (high-passed, band, dark), the filter bank's
    // low band a, band ab and high parts hC, hD, and its mix s.
    alignas (16) float osc[pieceLength], hN[pieceLength], bN[pieceLength], dark[pieceLength], a[pieceLength], ab[pieceLength], hC[pieceLength], hD[pieceLength], s[pieceLength];
    // The modes' input and the coupling amount.
    alignas (16) float xStore[pieceLength + 2 * margin], cStore[pieceLength + 2 * margin];
    // From the modes: each mode's output and the raw states that the output reads.
    alignas (16) float modeOutStore[metal::modeCount][pieceLength + 2 * margin];
    alignas (16) float modeStateStore[5][pieceLength + 2 * margin]; // modes 1, 3, 5, 6, 7
    alignas (16) float y[pieceLength];

    float* x() noexcept { return xStore + margin; }
    float* c() noexcept { return cStore + margin; }
    float* modeOut (int k) noexcept { return modeOutStore[k] + margin; }
    float* modeState (int j) noexcept { return modeStateStore[j] + margin; }

    [[gnu::always_inline]] void storeModeStates (int i, const metal::PingAndBellModes<float>& m) noexcept
    {
        modeState (0)[i] = m.mode1;
        modeState (1)[i] = m.mode3;
        modeState (2)[i] = m.mode5;
        modeState (3)[i] = m.mode6;
        modeState (4)[i] = m.mode7;
    }

    // Those of samples i.. (a vector of them).
    template <typename V>
    [[gnu::always_inline]] metal::PingAndBellModes<V> modeStatesAt (int i) noexcept
    {
        return { lanes::load<V> (modeState (0) + i), lanes::load<V> (modeState (1) + i), lanes::load<V> (modeState (2) + i),
                 lanes::load<V> (modeState (3) + i), lanes::load<V> (modeState (4) + i) };
    }
};

//------------------------------------------------------------------------------
// The sources over a piece: ringLow and ringHigh (t) advance the phases to
// sample t and keep them in the piece's rows; oscillators (i) then works out
// samples i..i + 3 of the oscillators' output from those rows, sources (i)
// sample i's noise and filter bank, excite (i) samples i..i + 3 of the filter
// bank's mix, the modes' input and the coupling amount.

[[gnu::always_inline]] inline void RideEngine::SourceStage::ringLow (PieceData& d, int t) noexcept
{
    stepRingLow();
    lanes::store (d.phases + (t + 1) * 8, phaseLow);
}

[[gnu::always_inline]] inline void RideEngine::SourceStage::ringHigh (PieceData& d, int t) noexcept
{
    stepRingHigh();
    lanes::store (d.phases + (t + 1) * 8 + 4, phaseHigh);
}

// As oscillators() forms them from the new phases and the neighbours' phases
// that bent them: their terms sample by sample (all eight lanes in one vector
// where it has them), then summed oscillator by oscillator for the four
// samples at once.
template <typename V>
[[gnu::always_inline]] inline void RideEngine::SourceStage::oscillators (PieceData& d, int i) const noexcept
{
    using lanes::load;
    Float4 low[4], high[4];
    for (int j = 0; j < 4; ++j)
    {
        const float* before = d.phases + (i + j) * 8;
        const float* after = before + 8;
        if constexpr (lanes::lanesOf<V> == 8)
        {
            const V before8 = lanes::load<V> (before), after8 = lanes::load<V> (after);
            const V neighbour8 = lanes::nextInRingOfSix (before8, after8);
            const V width8 = lanes::joined (widthLow(), widthHigh());
            const V gain8 = lanes::joined (gainLow(), gainHigh());
            const V terms = oscillatorTerms (after8, neighbour8, width8, gain8);
            low[j] = lanes::lowGroup (terms);
            high[j] = lanes::highGroup (terms);
        }
        else
        {
            const Float4 beforeLow = load (before), beforeHigh = load (before + 4), afterLow = load (after);
            const Float4 neighbourLow = lanes::nextInRingOfSixLow (beforeLow, beforeHigh);
            const Float4 neighbourHigh = lanes::nextInRingOfSixHigh (beforeHigh, afterLow);
            low[j] = oscillatorTerms (afterLow, neighbourLow, widthLow(), gainLow());
            high[j] = oscillatorTerms (load (after + 4), neighbourHigh, widthHigh(), gainHigh());
        }
    }
    Float4 lowRows[4], highRows[4];
    lanes::transpose4 (low, lowRows);
    lanes::transpose4 (high, highRows);
    lanes::store (d.osc + i, metal::oscillatorOutput (lowRows[0], lowRows[1], lowRows[2], lowRows[3], highRows[0], highRows[1]));
}

[[gnu::always_inline]] inline void RideEngine::SourceStage::sources (PieceData& d, int i) noexcept
{
    const Noise n = filterNoise<false>();
    d.hN[i] = n.high;
    d.bN[i] = n.band;
    d.dark[i] = n.dark;
    const Bank b = stepBank (Formula::bankInput<false> (d.osc[i], n.high, n.band));
    d.a[i] = b.a;
    d.ab[i] = b.ab;
    d.hC[i] = b.hC;
    d.hD[i] = b.hD;
}

[[gnu::always_inline]] inline void RideEngine::SourceStage::excite (PieceData& d, int i) const noexcept
{
    using lanes::load;
    const auto e = [&d, i] (int k) { return load (d.envelopes[k] + i); };
    const Float4 osc = load (d.osc + i), hN = load (d.hN + i), bN = load (d.bN + i);
    const Float4 ab = load (d.ab + i), hC = load (d.hC + i), hD = load (d.hD + i);
    const Float4 s = Formula::bankMix (engine, load (d.a + i), ab, hC, hD, e (3), e (5), e (6), e (7));
    lanes::store (d.s + i, s);
    lanes::store (d.x() + i, Formula::modeInput (engine, osc, hN, bN, ab, hC, s, e (0), e (1), e (2)));
    lanes::store (d.c() + i, Formula::couplingAt (engine, e (9)));
}

//------------------------------------------------------------------------------
// The coupled modes of a piece as a wavefront. Lane s works on sample w - s:
// in the even step on pair 2s and then mode 2s, in the odd step on pair
// 2s + 1 and then mode 2s + 1 (lane 3: mode 7, which has no pair of its own
// and takes the state left by pair 6). The y1 and y2 states run in separate
// registers. Loaded from the modes, stored back after the piece.
struct RideEngine::Wavefront
{
    using Int4 = lanes::Int4;

    PieceData& d;
    const int coupledCount;
    // Mode constants by lane: even modes 0, 2, 4, 6 and odd modes 1, 3, 5, 7.
    const Float4 coefficientEven, coefficientOdd, r2Even, r2Odd, gainEven, gainOdd, inputEven, inputOdd;
    // Pair constants by lane: even pairs 0, 2, 4, 6 and odd pairs 1, 3, 5.
    Float4 weight1Even, weight2Even, upper1Even, upper2Even, weight1Odd {}, weight2Odd {}, upper1Odd {}, upper2Odd {};
    // Each mode's latest state; the odd lanes' pair outputs (the lower
    // member's state carried to the next pair).
    Float4 even1, even2, odd1, odd2;
    Float4 carried1 {}, carried2 {};
    // Shared between the two steps of one wavefront position.
    Float4 xs {}, cs {};
    Int4 valid {};
    Float4 next1 {}, next2 {};

    // The values of modes first, first + 2, first + 4 and first + 6 (0 past
    // the last mode), one a lane.
    static Float4 everyOtherMode (const float* v, int first) noexcept
    {
        return Float4 { v[first], v[first + 2], v[first + 4], first + 6 < metal::modeCount ? v[first + 6] : 0.0f };
    }

    Wavefront (const RideEngine& r, PieceData& piece, int coupled) noexcept
        : d (piece),
          coupledCount (coupled),
          coefficientEven (everyOtherMode (r.modes.coefficient, 0)),
          coefficientOdd (everyOtherMode (r.modes.coefficient, 1)),
          r2Even (everyOtherMode (r.modes.r2, 0)),
          r2Odd (everyOtherMode (r.modes.r2, 1)),
          gainEven (everyOtherMode (r.modes.gain, 0)),
          gainOdd (everyOtherMode (r.modes.gain, 1)),
          inputEven (everyOtherMode (r.modes.inputGain, 0)),
          inputOdd (everyOtherMode (r.modes.inputGain, 1)),
          even1 (everyOtherMode (r.modes.y1, 0)),
          even2 (everyOtherMode (r.modes.y2, 0)),
          odd1 (everyOtherMode (r.modes.y1, 1)),
          odd2 (everyOtherMode (r.modes.y2, 1))
    {
        for (int k = 0; k < 4; ++k)
        {
            weight1Even[k] = couplingWeightY1[static_cast<size_t> (2 * k)];
            weight2Even[k] = couplingWeightY2[static_cast<size_t> (2 * k)];
            upper1Even[k] = r.couplingUpper[2 * k][0];
            upper2Even[k] = r.couplingUpper[2 * k][1];
            if (k < 3)
            {
                weight1Odd[k] = couplingWeightY1[static_cast<size_t> (2 * k + 1)];
                weight2Odd[k] = couplingWeightY2[static_cast<size_t> (2 * k + 1)];
                upper1Odd[k] = r.couplingUpper[2 * k + 1][0];
                upper2Odd[k] = r.couplingUpper[2 * k + 1][1];
            }
        }
    }

    void store (metal::ModeBank& modes) const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            modes.y1[2 * k] = even1[k];
            modes.y2[2 * k] = even2[k];
            modes.y1[2 * k + 1] = odd1[k];
            modes.y2[2 * k + 1] = odd2[k];
        }
    }

    // Even step: pairs 0, 2, 4, 6; lane 0 starts from mode 0's own state.
    [[gnu::always_inline]] void even (int w, bool masked) noexcept
    {
        xs = skewed (d.x(), w);
        cs = skewed (d.c(), w);
        if (masked)
        {
            const Int4 sample = Int4 { w, w, w, w } - Int4 { 0, 1, 2, 3 };
            valid = (sample >= 0) & (sample < coupledCount);
        }
        Float4 coupled1, coupled2;
        pair (lanes::shiftUp (carried1, even1), lanes::shiftUp (carried2, even2), odd1, odd2, weight1Even, weight2Even, upper1Even,
              upper2Even, coupled1, coupled2, next1, next2);
        const Float4 out = tick (coupled1, coupled2, coefficientEven, r2Even, gainEven, inputEven, even1, even2, masked);
        d.modeOut (0)[w] = out[0];
        d.modeOut (2)[w - 1] = out[1];
        d.modeOut (4)[w - 2] = out[2];
        d.modeOut (6)[w - 3] = out[3];
        d.modeState (3)[w - 3] = even1[3]; // mode 6
    }

    // Odd step: pairs 1, 3, 5 on the lower states just carried; mode 7 takes
    // pair 6's carried state as it is.
    [[gnu::always_inline]] void odd (int w, bool masked) noexcept
    {
        Float4 coupled1, coupled2;
        pair (next1, next2, lanes::shiftDown (even1), lanes::shiftDown (even2), weight1Odd, weight2Odd, upper1Odd, upper2Odd, coupled1,
              coupled2, carried1, carried2);
        coupled1 = lanes::withLastLaneOf (coupled1, next1);
        coupled2 = lanes::withLastLaneOf (coupled2, next2);
        const Float4 out = tick (coupled1, coupled2, coefficientOdd, r2Odd, gainOdd, inputOdd, odd1, odd2, masked);
        d.modeOut (1)[w] = out[0];
        d.modeOut (3)[w - 1] = out[1];
        d.modeOut (5)[w - 2] = out[2];
        d.modeOut (7)[w - 3] = out[3];
        d.modeState (0)[w] = odd1[0];     // mode 1
        d.modeState (1)[w - 1] = odd1[1]; // mode 3
        d.modeState (2)[w - 2] = odd1[2]; // mode 5
        d.modeState (4)[w - 3] = odd1[3]; // mode 7
    }

private:
    // The pairs of one step coupled, the y1 and y2 chains side by side.
    [[gnu::always_inline]] void pair (Float4 lower1, Float4 lower2, Float4 up1, Float4 up2, Float4 w1, Float4 w2, Float4 u1, Float4 u2,
                                      Float4& coupled1, Float4& coupled2, Float4& carry1, Float4& carry2) const noexcept
    {
        Formula::couplePair (lower1, up1, cs, w1, u1, coupled1, carry1);
        Formula::couplePair (lower2, up2, cs, w2, u2, coupled2, carry2);
    }

    // y = g·in + coefficient·y1 - r2·y2 on the coupled states; returns g·y.
    [[gnu::always_inline]] Float4 tick (Float4 y1, Float4 y2, Float4 coefficient, Float4 r2, Float4 gain, Float4 input, Float4& state1,
                                        Float4& state2, bool masked) const noexcept
    {
        // The mode bank's input guard (tickGroupFrom) has nothing to do here: x is
        // finite and within 0.65 (its oscillator, noise and filter terms are
        // bounded, the envelopes never exceed their strike values: e0 <= 2.02,
        // e1 <= 1.48, e2 <= 1.18), and the input gains are at most 0.045.
        const Float4 y = metal::ModeBank::boundedResponse (gain * (xs * input), coefficient, y1, r2, y2);
        const Float4 new1 = lanes::flushedFinite (y, metal::flushThreshold), new2 = lanes::flushedFinite (y1, metal::flushThreshold);
        state1 = masked ? lanes::select (valid, new1, state1) : new1;
        state2 = masked ? lanes::select (valid, new2, state2) : new2;
        return gain * y;
    }
};

// Samples 0..count - 1: the sources and the modes' input, with the modes of
// samples 0..coupledCount - 1 coupled. The oscillator ring runs ahead of the
// work that uses it, and the coupled modes' wavefront behind, so that the
// ring's recursion, the wavefront's and the work in between overlap.
//
// Step t: the ring for sample t; every fourth step the oscillators' output
// for the four samples before; the sources for sample t - 4; every fourth
// step the modes' input for samples t - 8 .. t - 5; and the wavefront at
// w = t - waveLag (its lanes on samples w .. w - 3). In the middle stretch
// every stage is busy and no wavefront lane is masked.
template <typename V>
[[gnu::always_inline]] inline void RideEngine::renderSourcesAndCoupledModes (PieceData& d, int count, int coupledCount) noexcept
{
    SourceStage src (*this);
    lanes::store (d.phases, src.phaseLow);
    lanes::store (d.phases + 4, src.phaseHigh);
    // The oscillators' output is formed four samples at a time: the rows
    // after the piece's last one up to the next whole group hold zeros.
    std::fill (d.phases + (count + 1) * 8, d.phases + (((count + 3) & ~3) + 1) * 8, 0.0f);
    Wavefront wave (*this, d, coupledCount);

    constexpr int waveLag = 9;
    const int waveEnd = coupledCount > 0 ? coupledCount + 3 : 0; // wavefront steps 0 .. waveEnd - 1
    const int steps = std::max (((count + 3) & ~3) + 5, waveEnd + waveLag);
    const auto general = [&](int t) __attribute__ ((always_inline))
    {
        if (t < count)
        {
            src.ringLow (d, t);
            src.ringHigh (d, t);
        }
        if ((t & 3) == 0 && t >= 4 && t - 4 < count)
            src.oscillators<V> (d, t - 4);
        if (t >= 4 && t - 4 < count)
            src.sources (d, t - 4);
        if ((t & 3) == 0 && t >= 8 && t - 8 < count)
            src.excite (d, t - 8);
        if (t >= waveLag && t - waveLag < waveEnd)
        {
            wave.even (t - waveLag, true);
            wave.odd (t - waveLag, true);
        }
    };
    // Steps 12.. in groups of four while all stages are busy and unmasked: the
    // wavefront's lanes reach back three samples, so it is unmasked from
    // step waveLag + 3 on, and up to the last coupled sample.
    const int steadyEnd = std::min (count, coupledCount + waveLag);
    int t = 0;
    for (; t < std::min (12, steps); ++t)
        general (t);
    for (; t + 4 <= steadyEnd; t += 4)
    {
        // The two recursions' halves alternate with the independent work, so
        // that each half is issued about when its inputs are ready.
        for (int j = 0; j < 4; ++j)
        {
            wave.even (t + j - waveLag, false);
            src.ringLow (d, t + j);
            if (j == 0)
                src.oscillators<V> (d, t - 4);
            src.sources (d, t + j - 4);
            if (j == 0)
                src.excite (d, t - 8);
            wave.odd (t + j - waveLag, false);
            src.ringHigh (d, t + j);
        }
    }
    for (; t < steps; ++t)
        general (t);

    src.store (*this);
    wave.store (modes);
}

// Samples from..to - 1 with uncoupled modes: each ticks on its own states.
[[gnu::always_inline]] inline void RideEngine::renderFreeModes (PieceData& d, int from, int to) noexcept
{
    if (from >= to)
        return;
    const float* const x = d.x();
    for (int i = from; i < to; ++i)
    {
        Float4 stateLow, stateHigh;
        const Float4 low = modes.tickGroup (0, x[i], stateLow);
        const Float4 high = modes.tickGroup (4, x[i], stateHigh);
        for (int k = 0; k < 4; ++k)
        {
            d.modeOut (k)[i] = low[k];
            d.modeOut (k + 4)[i] = high[k];
        }
        d.storeModeStates (i, metal::PingAndBellModes<float>::of (stateLow, stateHigh));
    }
}

// The output before the saturator, a vector of samples at a time.
template <typename V>
[[gnu::always_inline]] inline void RideEngine::mixPiece (PieceData& d, int count) noexcept
{
    using lanes::load;
    const int padded = lanes::paddedCount<V> (count);
    for (int k = 0; k < metal::modeCount; ++k)
        std::fill (d.modeOut (k) + count, d.modeOut (k) + padded, 0.0f);
    for (int j = 0; j < 5; ++j)
        std::fill (d.modeState (j) + count, d.modeState (j) + padded, 0.0f);

    for (int i = 0; i < padded; i += lanes::lanesOf<V>)
    {
        const auto at = [i](const float* row) __attribute__ ((always_inline)) { return load<V> (row + i); };
        // The sums run mode by mode, in order.
        V sumAll {};
        for (int k = 0; k < metal::modeCount; ++k)
            sumAll += at (d.modeOut (k));
        V sumHigh {};
        for (int k = 4; k < metal::modeCount; ++k)
            sumHigh += at (d.modeOut (k));
        lanes::store (d.y + i, Formula::output<V> (*this, { d.template modeStatesAt<V> (i), sumAll, sumHigh,
                                                            at (d.osc), at (d.hN), at (d.bN), at (d.dark), at (d.hC), at (d.hD), at (d.s),
                                                            at (d.envelopes[1]), at (d.envelopes[2]), at (d.envelopes[3]),
                                                            at (d.envelopes[4]), at (d.envelopes[5]), at (d.envelopes[8]) }));
    }
}

template <typename V>
[[gnu::always_inline]] inline bool RideEngine::renderPiece (float* out, int count) noexcept
{
    using lanes::load;
    using lanes::store;
    PieceData d;

    // The envelope levels of every sample of the piece (four samples at a
    // time, turned into one row per envelope, on to the padded count), and
    // the levels after it.
    const int padded = lanes::paddedCount<V> (count);
    {
        constexpr int groups = envelopeLanes / 4;
        const auto intoRows = [&d](int i, const Float4 (&levels)[groups][4]) __attribute__ ((always_inline))
        {
#pragma GCC unroll 4
            for (int g = 0; g < groups; ++g)
                transposeInto (levels[g], d.envelopes, 4 * g, i);
        };
        if (! advanceEnvelopes (count, padded, intoRows))
            return false;
    }

    // The modes are coupled while the coupling envelope is audible.
    // (Four samples at a time; the rows hold whole groups of four.)
    int coupledCount = 0;
    if (coupling > 0.0f)
    {
        const float* const level = d.envelopes[9];
        while (coupledCount < count && lanes::allAtLeast (load (level + coupledCount), engineStopLevel))
            coupledCount += 4;
        coupledCount = std::min (coupledCount, count);
        while (coupledCount < count && level[coupledCount] >= engineStopLevel)
            ++coupledCount;
    }

    std::fill (std::begin (d.xStore), std::end (d.xStore), 0.0f);
    std::fill (std::begin (d.cStore), std::end (d.cStore), 0.0f);
    for (float* a : { d.osc, d.hN, d.bN, d.dark, d.a, d.ab, d.hC, d.hD, d.s })
        std::fill (a + count, a + padded, 0.0f);
    renderSourcesAndCoupledModes<V> (d, count, coupledCount);
    renderFreeModes (d, coupledCount, count);
    mixPiece<V> (d, count);
    finishPiece<V> (d.y, out, count, macro.outputGain);
    return true;
}

void RideEngine::renderBlock (float* out, int count) noexcept
{
    metal::renderInPieces (*this, active, out, count);
}
