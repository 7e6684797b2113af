#include "RideEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace
{
using metal::ss;
using dsp::clampUnit;

inline float P (float f) noexcept { return dsp::ride::onePoleCoefficient (f); }
inline float D (float T) noexcept { return dsp::ride::envelopeDecayCoefficient (T); }

constexpr metal::ModeLayout rideModes {
    metal::rideModeRatios,
    0.48f, 0.52f,
    0.2f, 0.91f, 0.08f, 0.14f,
    0.38f, 0.22f,
    1.34f, 0.46f,
    0.32f,
};

constexpr metal::OscillatorLayout rideOscillators {
    { 2.071f, 2.743f, 3.628f, 4.919f, 6.621f, 9.067f },
    0.26f, 0.8f, 0.18f,
    0.78f, 0.54f, 0.34f,
    0.46f, 0.014f,
};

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
    dsp::storeUnitParameters (p, p0, p1, p2, p3, p4, p5);
    p0 = p[0]; p1 = p[1]; p2 = p[2]; p3 = p[3]; p4 = p[4]; p5 = p[5];

    auto& v = macro;
    v.s0 = metal::upperTune (p0);
    v.brightness = metal::brightnessOf (p2);
    const float s0 = v.s0;
    const float B = v.brightness;
    v.bell = metal::bellAmount (p1, B, s0);
    v.wash = std::clamp ((1.0f - 0.48f * ss (p1, 0.76f, 1.0f)) * ss (p1, 0.3f, 0.72f), 0.0f, 1.0f);
    v.ping = metal::pingAmount (p1, v.bell, 0.54f);
    v.body = std::clamp (1.0f - 0.42f * v.ping - 0.38f * v.wash - 0.24f * v.bell, 0.18f, 1.0f);
    metal::applyDriveMacros (v, p4, p5);
    const float bell = v.bell, wash = v.wash, ping = v.ping, body = v.body;

    bodyBaseFrequency = metal::tuneCurve (p0) * 660.0f + 250.0f
                        + (0.7f * B + 0.3f) * s0 * 520.0f * (0.52f * ss (p1, 0.6f, 1.0f) + 0.48f);
    decayScale = metal::modeDecayScale (p3, p5, wash);
    washSeconds = metal::washTime (p3, p5, wash);

    metal::sharedEnvelopeDecays (envelopeDecay, v, p3, p5, washSeconds);
    envelopeDecay[5] = D ((2.85f * std::pow (p3, 1.55f) + 0.34f) * (0.2f * body + 0.92f + 0.18f * p5));
    envelopeDecay[6] = D (1.35f * std::pow (p3, 1.34f) + 0.135f + 0.16f * ping + 0.12f * wash);
    envelopeDecay[7] = D (0.82f * std::pow (p3, 1.3f) + 0.052f + 0.26f * wash + 0.18f * p5);
    envelopeDecay[8] = D (0.36f * p3 + 0.03f + 0.15f * bell);
    envelopeDecay[9] = D (0.72f * p3 + 0.08f + 0.3f * wash);

    const float cB = clampUnit (B);
    noiseFilters.splitCoefficient = P (8200.0f - 4600.0f * cB - 700.0f * bell);
    noiseFilters.bandCoefficient = P (11200.0f - 5000.0f * cB - 500.0f * bell);
    noiseFilters.darkCoefficient = P (clampUnit (1.0f - B) * 1380.0f + 420.0f);
    bankCoefficient[0] = P ((1.0f - B) * 250.0f + metal::tuneCurve (p0) * 850.0f + 470.0f);
    bankCoefficient[1] = P (900.0f * s0 + 3900.0f * cB + 1700.0f);
    bankCoefficient[2] = P (7600.0f - 3800.0f * cB - 900.0f * bell);
    bankCoefficient[3] = P (12500.0f - 5300.0f * cB - 600.0f * bell);

    wA = std::clamp ((1.0f - B) * 0.52f + 0.18f + 0.12f * body - 0.18f * bell, 0.05f, 0.88f);
    wB = std::clamp ((1.0f - 1.55f * std::fabs (p2 - 0.54f)) * 0.3f + 0.36f + 0.18f * body + 0.12f * ping, 0.16f, 0.88f);
    wC = std::clamp (0.72f * B + 0.1f + 0.22f * wash + 0.34f * bell, 0.08f, 1.25f);
    wX = std::clamp (0.58f * B + 0.36f + 0.28f * bell + 0.18f * p4, 0.18f, 1.25f);
    wY = std::clamp (0.34f * ping + 0.16f + 0.36f * bell + 0.22f * s0, 0.1f, 0.92f);
    wZ = std::clamp (0.44f * wash + 0.12f + 0.18f * p5 + 0.14f * v.metal, 0.08f, 0.86f);
    coupling = std::clamp ((0.0105f * wash + 0.0018f + 0.0075f * bell + 0.004f * B + 0.0024f * p4) * (1.0f + r5), 0.0f, 0.022f);
    pulseCentre = std::clamp (0.48f - 0.1f * B + 0.08f * p1 + 0.025f * offsets.r4, 0.3f, 0.66f);
    v.outputGain = (1.0f - wash) * 0.11f + 0.2f + 0.055f * ping + 0.02f * bell;
    crossModDepth = std::clamp (0.085f * B + 0.02f + 0.05f * p4 + 0.035f * bell, 0.015f, 0.18f);

    for (int k = 0; k < metal::oscillatorCount; ++k)
        oscPulseWidth[k] = std::clamp (0.016f * (static_cast<float> (k) - 2.5f) + pulseCentre, 0.2f, 0.78f);
    for (int i = 0; i < pairCount; ++i)
    {
        couplingUpper[i][0] = 0.2f * B + 0.58f + 0.18f * pairT[i]; // y1
        couplingUpper[i][1] = 0.1f * B + 0.62f;                     // y2
    }

    level.airBand = 0.18f * v.air + 0.08f;
    level.bandExcite = 0.02f * v.metal + 0.013f + 0.012f * wX;
    level.washExcite = 0.011f * v.metal + 0.004f;
    level.modes = 0.34f * body + 0.4f;
    level.wash = wZ + 0.08f + 0.12f * v.metal;
    level.air = 0.095f * v.air + 0.025f;
    level.shimmer = 0.36f * wash + 0.16f + 0.14f * wX;
    level.dark = 0.016f * wA + 0.01f;

    setupModes();
    setupOscillators();
}

void RideEngine::setupModes() noexcept
{
    metal::setupModeBank (rideModes, macro, p[1], bodyBaseFrequency, decayScale, offsets, modes);
}

void RideEngine::setupOscillators() noexcept
{
    metal::setupOscillatorBank (rideOscillators, macro, p[1], bodyBaseFrequency, offsets.r1, oscIncrement, oscGain);
}

void RideEngine::randomiseOnTrigger (float L) noexcept
{
    metal::drawStrokeOffsets (offsets, noise, L, p[1]);
    r5 = 0.16f * nextNoise();
}

void RideEngine::reset() noexcept
{
    modes.clear();
    std::fill (std::begin (oscPhase), std::end (oscPhase), 0.0f);
    dcFirst.reset();
    dcSecond.reset();
    active = false;
    std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    noiseFilters.clear();
    std::fill (std::begin (bank), std::end (bank), 0.0f);
    offsets = {};
    r5 = 0.0f;
    // The generator keeps running across resets.
    setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
}

void RideEngine::trigger (float level) noexcept
{
    const float L = clampUnit (level);
    if (L <= 0.0f)
        return;

    // Every stroke is tuned afresh; the coupling amount and pulse centre follow
    // the new offsets only when parameters are next applied.
    randomiseOnTrigger (L);
    setupModes();
    setupOscillators();
    active = true;

    const auto& v = macro;
    const float g = metal::strikeGain (L);
    const float B = v.brightness;
    metal::strikeSharedEnvelopes (envelope, v, offsets.r3, g);
    metal::raiseEnvelope (envelope[5], ((1.0f - B) * 0.18f + 0.48f * v.body + 0.3f) * g);
    metal::raiseEnvelope (envelope[6], (0.34f * v.body + 0.38f + 0.22f * v.ping) * g);
    metal::raiseEnvelope (envelope[7], (0.56f * B + 0.2f + 0.34f * v.wash + 0.3f * v.bell) * g);
    metal::raiseEnvelope (envelope[8], (0.52f * v.ping + 0.12f + 0.64f * v.bell) * g);
    metal::raiseEnvelope (envelope[9], (0.52f * v.wash + 0.2f + 0.44f * v.bell) * g);

    for (int i = 0; i < metal::modeCount; ++i)
    {
        const float t = metal::modeNormalisedIndex (i);
        const float position = metal::strikePosition (t, offsets.r4);
        const float bellTerm = ss (t, 0.42f, 1.0f) * v.bell * (0.92f * t + 0.24f);
        modes.excite (i, metal::strikeExcitation (bellTerm, i, t, v, g, position));
    }
}

namespace
{
using metal::Float4;
using metal::splat;

// Advances four oscillators: the neighbour's phase bends the step, then the
// phase wraps. The step stays below one cycle, so one conditional wrap equals
// x - floor(x).
inline Float4 advancePhases (Float4 phase, Float4 neighbour, Float4 increment, Float4 modScale, float depth) noexcept
{
    const Float4 mod = (2.0f * metal::abs4 (2.0f * neighbour - 1.0f) - 1.0f) * depth * modScale;
    const Float4 next = phase + (mod + 1.0f) * increment;
    return next >= splat (1.0f) ? next - 1.0f : next;
}

// Pulse against its width, gated by the neighbour's square, plus a tilted triangle.
inline Float4 oscillatorTerms (Float4 phase, Float4 neighbour, Float4 width, Float4 gain) noexcept
{
    const Float4 pulse = phase < width ? splat (1.0f) : splat (-1.0f);
    const Float4 nbSquare = neighbour < splat (0.5f) ? splat (1.0f) : splat (-1.0f);
    const Float4 s = 2.0f * phase - 1.0f;
    return ((2.0f * metal::abs4 (s) - 1.0f - 0.35f * s) * 0.18f + 0.24f * nbSquare * pulse + 0.58f * pulse) * gain;
}
} // namespace

KORVALDA_METAL_INLINE float RideEngine::renderOscillators() noexcept
{
    // Oscillators 0..4 read their neighbour's phase of the previous sample; the
    // last one reads oscillator 0's phase already advanced this sample, so the
    // first group of four runs before the second.
    const Float4 neighbourLow { oscPhase[1], oscPhase[2], oscPhase[3], oscPhase[4] };
    const Float4 low = advancePhases (metal::load4 (oscPhase), neighbourLow, metal::load4 (oscIncrement),
                                      metal::load4 (oscModScale.data()), crossModDepth);
    const Float4 neighbourHigh { oscPhase[5], low[0], 0.0f, 0.0f };
    const Float4 high = advancePhases (metal::load4 (oscPhase + 4), neighbourHigh, metal::load4 (oscIncrement + 4),
                                       metal::load4 (oscModScale.data() + 4), crossModDepth);
    metal::store4 (oscPhase, low);
    metal::store4 (oscPhase + 4, high);

    const Float4 termLow = oscillatorTerms (low, neighbourLow, metal::load4 (oscPulseWidth), metal::load4 (oscGain));
    const Float4 termHigh = oscillatorTerms (high, neighbourHigh, metal::load4 (oscPulseWidth + 4), metal::load4 (oscGain + 4));

    const float sum = metal::sumOfSixLanes (termLow, termHigh);
    return metal::clampValue (sum, -1.5f, 1.5f);
}

namespace
{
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
struct ModeCoupling
{
    Float4 mode[metal::modeCount];
    Float4 out[metal::modeCount];
    Float4 lower;
    Float4 c;

    void begin (const metal::ModeBank& modes, float amount) noexcept
    {
        c = splat (amount);
        const Float4 y1Low = metal::load4 (modes.y1), y1High = metal::load4 (modes.y1 + 4);
        const Float4 y2Low = metal::load4 (modes.y2), y2High = metal::load4 (modes.y2 + 4);
        const Float4 m01 = __builtin_shufflevector (y1Low, y2Low, 0, 4, 1, 5); // y1[0] y2[0] y1[1] y2[1]
        const Float4 m23 = __builtin_shufflevector (y1Low, y2Low, 2, 6, 3, 7);
        const Float4 m45 = __builtin_shufflevector (y1High, y2High, 0, 4, 1, 5);
        const Float4 m67 = __builtin_shufflevector (y1High, y2High, 2, 6, 3, 7);
        mode[0] = m01;
        mode[1] = __builtin_shufflevector (m01, m01, 2, 3, 2, 3);
        mode[2] = m23;
        mode[3] = __builtin_shufflevector (m23, m23, 2, 3, 2, 3);
        mode[4] = m45;
        mode[5] = __builtin_shufflevector (m45, m45, 2, 3, 2, 3);
        mode[6] = m67;
        mode[7] = __builtin_shufflevector (m67, m67, 2, 3, 2, 3);
        lower = mode[0];
    }

    // Pair i: modes i and i + 1.
    void pair (int i, const float* upperWeights) noexcept
    {
        const Float4 loss = splat (couplingLoss);
        const Float4 upper = mode[i + 1];
        const Float4 d = (lower - upper) * c * metal::load4 (couplingWeightLanes[static_cast<size_t> (i)].data());
        out[i] = metal::clamp4 (loss * (lower - d), -4.0f, 4.0f);
        lower = metal::clamp4 (loss * (upper + d * metal::load4 (upperWeights)), -4.0f, 4.0f);
    }

    // The coupled y1 and y2 states of modes h..h + 3 (h = 0 after pair 3,
    // h = 4 after pair 6).
    void states (int h, Float4& y1, Float4& y2) noexcept
    {
        if (h + 3 == pairCount)
            out[pairCount] = lower;
        const Float4 a = __builtin_shufflevector (out[h], out[h + 1], 0, 4, 1, 5); // y1 y1' y2 y2'
        const Float4 b = __builtin_shufflevector (out[h + 2], out[h + 3], 0, 4, 1, 5);
        y1 = __builtin_shufflevector (a, b, 0, 1, 4, 5);
        y2 = __builtin_shufflevector (a, b, 2, 3, 6, 7);
    }
};
} // namespace

void RideEngine::stop() noexcept
{
    active = false;
    std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    std::fill (std::begin (bank), std::end (bank), 0.0f);
    modes.clear();
}

float RideEngine::render() noexcept
{
    if (! active)
        return 0.0f;

    // The modes are coupled only while the coupling envelope is audible.
    const float e9 = envelope[9];
    if (e9 >= 1.0e-7f && coupling > 0.0f)
        return renderSample<true>();
    return renderSample<false>();
}

template <bool coupled>
float RideEngine::renderSample() noexcept
{
    const auto& v = macro;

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
        chain.begin (modes, metal::clampValue (coupling * envelope[9], 0.0f, 0.02f));
    couple (0);

    // This sample uses the envelope levels as they are; their decayed and
    // flushed levels for the next sample depend on nothing rendered here, so
    // they are stored now, which keeps the work after the resonator tick short.
    const Float4 eLow = metal::load4 (envelope), eMid = metal::load4 (envelope + 4), eHigh = metal::load4 (envelope + 8);
    const float e[envelopeCount] = { eLow[0], eLow[1], eLow[2], eLow[3], eMid[0], eMid[1], eMid[2], eMid[3], eHigh[0], eHigh[1] };
    metal::store4 (envelope, metal::flushed4 (eLow * metal::load4 (envelopeDecay)));
    metal::store4 (envelope + 4, metal::flushed4 (eMid * metal::load4 (envelopeDecay + 4)));
    metal::store4 (envelope + 8, metal::flushed4 (eHigh * metal::load4 (envelopeDecay + 8)));
    // Envelopes and mode energies are never negative, so while any envelope is
    // at or above the stop threshold their sum is too, and the ride keeps
    // ringing; only near silence is the full sum needed (at the end).
    const bool nearSilence = ! metal::anyAtLeast (envelope, envelopeLanes, 1.0e-7f);
    couple (1);

    // Likewise every filter state is flushed as soon as this sample's value
    // has been taken from it.
    const float hN = noiseFilters.process (nextNoise());
    const float bN = noiseFilters.band;
    const float dark = noiseFilters.dark;
    noiseFilters.split = metal::flushedValue (noiseFilters.split);
    noiseFilters.band = metal::flushedValue (bN);
    noiseFilters.dark = metal::flushedValue (dark);
    couple (2);

    const float osc = renderOscillators();
    const float m = metal::clampValue (0.72f * osc + 0.18f * hN + 0.1f * bN, -2.0f, 2.0f);
    couple (3);

    Float4 lowPass = metal::load4 (bank);
    lowPass += (splat (m) - lowPass) * metal::load4 (bankCoefficient);
    metal::store4 (bank, metal::flushed4 (lowPass));
    const float ab = lowPass[1] - lowPass[0];
    const float hC = m - lowPass[2];
    const float hD = m - lowPass[3];

    const float s = metal::clampValue (ab * e[6] * wB + lowPass[0] * e[5] * wA + hC * e[7] * wC + level.airBand * hD * e[3], -2.0f, 2.0f);
    const float x = (0.3f * osc + 0.46f * hN + 0.24f * hC) * e[0] * (0.052f * e[1] + 0.04f)
                    + level.bandExcite * s
                    + (0.36f * osc + 0.44f * bN + 0.2f * ab) * e[2] * level.washExcite;
    couple (4);

    // Modes 0..3 are final once pair 3 is done. The sums run mode by mode, in order.
    Float4 stateLow, stateHigh;
    const Float4 low = tick (0, x, stateLow);
    float sumAll = 0.0f;
    sumAll += low[0];
    sumAll += low[1];
    sumAll += low[2];
    sumAll += low[3];
    couple (5);
    couple (6);

    const Float4 high = tick (4, x, stateHigh);
    sumAll += high[0];
    sumAll += high[1];
    sumAll += high[2];
    sumAll += high[3];
    float sumHigh = 0.0f;
    sumHigh += high[0];
    sumHigh += high[1];
    sumHigh += high[2];
    sumHigh += high[3];
    // The modes' raw states, straight from the tick.
    const float M1 = stateLow[1], M3 = stateLow[3], M5 = stateHigh[1], M6 = stateHigh[2], M7 = stateHigh[3];
    const float y = v.drive
                    * ((0.24f * M6 + 0.34f * M5 + 0.16f * M7) * v.bell * (0.26f * e[1] + 0.12f + 0.36f * e[8])
                       + (0.62f * M3 + M1 + 0.32f * M5) * v.ping * (0.22f * e[1] + 0.16f + 0.16f * e[8])
                       + e[8] * hC * wY
                       + level.modes * sumAll
                       + (0.26f * osc + 0.44f * bN + 0.3f * s) * e[2] * level.wash
                       + (0.54f * hD + 0.46f * hN) * e[3] * level.air
                       + (0.14f * sumHigh + 0.18f * bN + 0.3f * hC + 0.12f * osc) * e[4] * level.shimmer
                       + level.dark * e[5] * dark);

    const float out = metal::finishSample (y, v.outputGain, dcFirst, dcSecond);

    if (nearSilence)
    {
        float envelopeSum = 0.0f;
        for (int i = 0; i < envelopeCount; ++i)
            envelopeSum += envelope[i];
        if (envelopeSum + modes.energy (metal::modeCount) < 1.0e-7f)
            stop();
    }

    return out;
}
