#include "CowbellEngine.h"

#include "lanes/PreciseMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
using dsp::clampUnit;
using metal::lowPassCoefficient;
using metal::smoothRamp;

constexpr float decayMultiplier[CowbellEngine::resonatorCount] = { 1.18f, 0.96f, 0.88f, 0.42f, 0.28f };
} // namespace

void CowbellEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    dsp::storeUnitParametersInPlace (p, p0, p1, p2, p3, p4, p5);

    baseFrequency = clampUnit (libm_float::pow (p0, 1.12f)) * 645.0f + 335.0f;
    secondPartialRatio = clampUnit (p1) * 0.405f + 1.315f + 0.05f * libm_float::sin (dsp::twoPi * p1);
    const float B = libm_float::pow (p2, 0.72f);
    brightness = B;
    shell = std::clamp ((1.0f - 2.0f * std::fabs (p1 - 0.42f)) * 0.28f + 0.82f * p5 + 0.22f, 0.0f, 1.25f);
    clang = std::clamp (0.58f * smoothRamp (p1, 0.42f, 1.0f) + 0.1f + 0.36f * p4 + 0.28f * B, 0.0f, 1.35f);
    drive = 2.35f * p4 + 1.0f + 0.42f * clang;
    outputGain = (1.0f - B) * 0.12f + 0.3f + 0.06f * shell;
    blend = std::clamp (0.42f * B + 0.32f + 0.24f * p4 + 0.18f * p1, 0.12f, 0.92f);
    shortRingTime = (0.55f * libm_float::pow (p3, 1.42f) + 0.055f) * (0.34f * p5 + 0.86f);
    longRingTime = (0.72f * libm_float::pow (p3, 1.35f) + 0.07f) * (0.55f * p5 + 0.82f + 0.18f * (1.0f - B));

    envelopeDecay[0] = envelopeDecayPerSample ((1.0f - B) * 0.013f + 0.0025f);
    envelopeDecay[1] = envelopeDecayPerSample (0.33f * libm_float::pow (p3, 1.18f) + 0.04f);
    envelopeDecay[2] = envelopeDecayPerSample (shortRingTime);
    envelopeDecay[3] = envelopeDecayPerSample (0.16f * p3 + 0.018f + 0.03f * B);
    envelopeDecay[4] = envelopeDecayPerSample (longRingTime);

    noiseFilters.splitCoefficient = lowPassCoefficient (6200.0f * clampUnit (B) + 1400.0f);
    noiseFilters.bandCoefficient = lowPassCoefficient (10600.0f * clampUnit (B) + 2600.0f);
    noiseFilters.darkCoefficient = lowPassCoefficient (940.0f * clampUnit (1.0f - B) + 260.0f);
    oscLowPassCoefficient = lowPassCoefficient (8000.0f * clampUnit (B) + 1800.0f);

    for (int k = 0; k < oscillatorCount; ++k)
        oscWidth[k] = std::clamp (0.09f * p0 + 0.44f - 0.035f * static_cast<float> (k), 0.32f, 0.62f);

    level.toneExcite = 0.012f * shell + 0.01f;
    level.stickExcite = 0.025f * B + 0.035f;
    level.clangExcite = 0.01f * clang + 0.006f;
    level.tone = (1.0f - clang) * 0.22f + 0.34f;
    level.ring = 0.22f * shell + 0.35f;
    level.clang = 0.3f * clang + 0.14f;
    level.body = 0.3f * shell + 0.18f;
    level.stick = 0.02f * B + 0.028f;
    level.cubic = 0.055f * drive;

    setupOscillators();
    setupResonators();
}

void CowbellEngine::setupOscillators() noexcept
{
    const float p1 = p[1];
    const float s = smoothRamp (p1, 0.78f, 1.0f);
    const float f = baseFrequency;
    oscIncrement[0] = std::clamp ((0.4f * tuningOffset + 1.0f) * f, 80.0f, 15000.0f) / dsp::internalRate;
    oscGain[0] = 0.58f;
    // Only the second partial carries the stroke's detune.
    oscIncrement[1] = std::clamp ((0.56f * tuningOffset + 1.0f) * f * (detuneOffset + 1.0f) * secondPartialRatio, 80.0f, 15000.0f) / dsp::internalRate;
    oscGain[1] = 0.12f * shell + 0.52f;
    oscIncrement[2] = std::clamp ((0.72f * tuningOffset + 1.0f) * f * (0.12f * s + 0.34f * p1 + 2.06f), 80.0f, 15000.0f) / dsp::internalRate;
    oscGain[2] = 0.26f * clang + 0.18f;
}

void CowbellEngine::setupResonators() noexcept
{
    const float p1 = p[1];
    const float B = brightness;
    const float ratio[resonatorCount] = { 0.64f, 1.0f, secondPartialRatio, 0.32f * p1 + 2.18f, 0.55f * p1 + 3.08f };
    const float weight[resonatorCount] = { 0.36f * shell + 0.28f, 0.56f, 0.52f, 0.36f * clang + 0.25f, 0.28f * B + 0.16f };
    const float h = 1.0f - 0.26f * B;

    for (int i = 0; i < resonatorCount; ++i)
    {
        const float fi = static_cast<float> (i);
        const float decayTime = i == 0 ? longRingTime : shortRingTime;
        const float frequency = ((0.07f * fi + 0.26f) * tuningOffset + 1.0f) * ratio[i] * baseFrequency;
        const float T = ((0.48f - 0.08f * fi) * ringLengthOffset + 1.0f) * decayTime * decayMultiplier[i];
        const float amplitude = (clampUnit (0.25f * fi) * ((0.9f * B + 0.58f) - h) + h) * weight[i];
        resonators.setup (i, frequency, T, amplitude);
        resonators.inputGain[i] = std::clamp (0.016f * weight[i] + 0.014f, 0.006f, 0.04f);
    }
}

void CowbellEngine::randomiseOnTrigger (float L) noexcept
{
    tuningOffset = (0.55f * std::sqrt (L) + 0.45f) * 0.0075f * nextNoise();
    detuneOffset = 0.012f * (0.7f * p[1] + 0.3f) * nextNoise();
    stickOffset = (0.07f * p[2] + 0.055f) * nextNoise();
    ringLengthOffset = 0.07f * nextNoise();
}

void CowbellEngine::reset() noexcept
{
    resonators.clear();
    clearStates();
    std::fill (std::begin (oscLowPass), std::end (oscLowPass), 0.0f);
    tuningOffset = detuneOffset = stickOffset = ringLengthOffset = 0.0f;
    setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
}

void CowbellEngine::trigger (float level) noexcept
{
    const float L = clampUnit (level);
    if (L <= 0.0f)
        return;

    randomiseOnTrigger (L);
    setupOscillators();
    setupResonators();
    active = true;

    const float g = 0.76f * std::sqrt (L) + 0.24f;
    const float B = brightness;
    metal::raiseEnvelope (envelope[0], g * std::clamp (1.0f + stickOffset, 0.7f, 1.32f) * (0.38f * B + 0.9f));
    metal::raiseEnvelope (envelope[1], (0.28f * shell + 0.76f) * g);
    metal::raiseEnvelope (envelope[2], (0.36f * shell + 0.44f) * g);
    metal::raiseEnvelope (envelope[3], (0.68f * clang + 0.18f) * g);
    metal::raiseEnvelope (envelope[4], (0.62f * shell + 0.2f) * g);

    for (int i = 0; i < resonatorCount; ++i)
    {
        const float fi = static_cast<float> (i);
        const float position = std::clamp (0.24f * libm_float::cos (dsp::pi * (0.25f * fi - 0.3f - 0.15f * stickOffset)) + 0.82f, 0.35f, 1.15f);
        const float c = i >= 3 ? 0.22f * clang : 0.0f;
        resonators.excite (i, (0.036f * shell + 0.026f + c) * g * position);
    }
}

namespace
{
using lanes::Float4;
using lanes::splat;

// Triangle level of each oscillator (lane 3 idle).
alignas (16) constexpr float triangleLevel[4] = { 0.12f + 0.06f * 0.0f, 0.12f + 0.06f * 1.0f, 0.12f + 0.06f * 2.0f, 0.0f };

// sin(2*pi*phase) per lane, within one float ulp of the library sine (almost
// always equal to it): the argument is formed in float, the sine evaluated in
// double and rounded once. V is the width of the render's vectors.
template <typename V = Float4>
[[gnu::always_inline]] inline Float4 sineOfPhase (Float4 phase) noexcept
{
    return precise::sin4InDouble<V> (dsp::twoPi * phase);
}

// The oscillators' waveforms at their phases, given their sines.
inline Float4 oscillatorShapes (Float4 phase, Float4 sine, Float4 width, float blend) noexcept
{
    const Float4 pulse = phase < width ? splat (1.0f) : splat (-1.0f);
    const Float4 tri = 2.0f * lanes::abs (2.0f * phase - 1.0f) - 1.0f;
    return tri * lanes::load (triangleLevel) + sine + (pulse - sine) * blend;
}

// The three low-passed oscillators' sum, oscillator by oscillator in order, bounded.
inline float oscillatorSum (Float4 state, Float4 gain) noexcept
{
    const Float4 term = state * gain;
    float sum = 0.0f;
    sum += term[0];
    sum += term[1];
    sum += term[2];
    return lanes::clampMinMax (sum, -1.8f, 1.8f);
}
} // namespace

// The resonators ticked and the output before the saturator, from the
// oscillators' sum, the ring modulation of the first two, the stick, the band
// and dark noise and the envelope levels (e[0] stick, e[1] tone, e[2] ring,
// e[3] clang, e[4] body).
[[gnu::always_inline]] inline float CowbellEngine::resonate (float oscillators, float ringModulation, float stick, float band, float dark,
                                                             const float* e) noexcept
{
    const float resonatorInput = oscillators * e[1] * level.toneExcite + level.stickExcite * stick + band * e[3] * level.clangExcite;
    Float4 stateLow;
    const Float4 low = resonators.tickGroup (0, resonatorInput, stateLow);
    const Float4 high = resonators.tickGroup (4, resonatorInput);
    // The sums run resonator by resonator, in order.
    const float sumAll = metal::sumInOrder<resonatorCount> (low, high);
    const float sumHigh = (0.0f + low[3]) + high[0];

    // The body term reads resonator 0's raw state, not its gain-scaled output.
    const float firstState = stateLow[0];
    const float y = level.tone * oscillators * e[1]
                    + level.ring * sumAll * e[2]
                    + (0.42f * ringModulation + 0.38f * band + 0.2f * sumHigh) * e[3] * level.clang
                    + (0.48f * firstState + 0.055f * dark) * e[4] * level.body
                    + level.stick * stick;
    return drive * y + level.cubic * (y * y * y);
}

void CowbellEngine::stop() noexcept
{
    silenceEnvelopes();
    resonators.clear();
}

// Whether the sound has died away (see EngineState::diedAway).
[[gnu::always_inline]] inline bool CowbellEngine::diedAway() const noexcept
{
    return EngineState::diedAway (resonators, resonatorCount);
}

//==============================================================================
// The bell's per-sample step up to the output stage, written once for render()
// and the block render: the noise filters, the oscillators' shapes and their
// low-pass from the oscillators' phases and sines, and the resonators. What
// changes from sample to sample is held here, in locals: a step is loaded from
// the engine and stored back after its samples.
struct CowbellEngine::Step
{
    metal::NoiseFilters noise;
    Float4 lowPass;
    const Float4 width, gain;
    const float oscLowPassCoefficient, blend;

    explicit Step (const CowbellEngine& e) noexcept
        : noise (e.noiseFilters),
          lowPass (lanes::load (e.oscLowPass)),
          width (lanes::load (e.oscWidth)),
          gain (lanes::load (e.oscGain)),
          oscLowPassCoefficient (e.oscLowPassCoefficient),
          blend (e.blend)
    {
    }

    void store (CowbellEngine& e) const noexcept
    {
        e.noiseFilters = noise;
        lanes::store (e.oscLowPass, lowPass);
    }

    // One sample from the oscillators' phases and sines and the envelopes'
    // levels: the output before the saturator.
    [[gnu::always_inline]] float operator() (CowbellEngine& e, Float4 phase, Float4 sine, const float* env) noexcept
    {
        const float hN = noise.process (e.nextNoise());
        const float band = noise.band, dark = noise.dark;
        noise.flushFinite();

        const Float4 shape = oscillatorShapes (phase, sine, width, blend);
        const Float4 state = metal::stepLowPasses (lowPass, shape, lanes::splat (oscLowPassCoefficient));
        const float oscillators = oscillatorSum (state, gain);
        // The ring modulation multiplies the first two low-passed oscillators.
        const float ringModulation = lanes::clampMinMax (state[0] * state[1], -1.0f, 1.0f);
        const float stick = (0.68f * hN + 0.32f * oscillators) * env[0];
        return e.resonate (oscillators, ringModulation, stick, band, dark, env);
    }
};

float CowbellEngine::render() noexcept
{
    if (! active)
        return 0.0f;

    const Float4 phase = metal::stepPhases (lanes::load (oscPhase), lanes::load (oscIncrement));
    lanes::store (oscPhase, phase);
    Step step (*this);
    const float y = step (*this, phase, sineOfPhase (phase), envelope);
    step.store (*this);
    stepEnvelopes();
    const float out = finishSample (y, outputGain);

    if (diedAway())
        stop();
    return out;
}

// Block rendering: the envelope levels and the oscillators' phases of a
// piece, their sines, the steps of its samples, then the output stage over the
// piece. Renders a piece in which the bell cannot stop; returns false, with
// nothing changed, when it might (the caller then renders it sample by
// sample).
template <typename V>
[[gnu::always_inline]] inline bool CowbellEngine::renderPiece (float* out, int count) noexcept
{
    using lanes::load;
    using lanes::store;
    constexpr int pieceLength = metal::blockPiece;

    alignas (16) float env[pieceLength][envelopeLanes];
    if (! takeEnvelopeLevels (env, count))
        return false;

    // The oscillators' phases, sample by sample, then their sines.
    alignas (16) float phases[pieceLength][4];
    alignas (16) float sines[pieceLength][4];
    {
        Float4 phase = load (oscPhase);
        const Float4 increment = load (oscIncrement);
        for (int i = 0; i < count; ++i)
        {
            phase = metal::stepPhases (phase, increment);
            store (phases[i], phase);
        }
        store (oscPhase, phase);
        for (int i = 0; i < count; ++i)
            store (sines[i], sineOfPhase<V> (load (phases[i])));
    }

    alignas (16) float y[pieceLength];
    Step step (*this);
    for (int i = 0; i < count; ++i)
        y[i] = step (*this, load (phases[i]), load (sines[i]), env[i]);
    step.store (*this);

    finishPiece<V> (y, out, count, outputGain);
    return true;
}

void CowbellEngine::renderBlock (float* out, int count) noexcept
{
    metal::renderInPieces (*this, active, out, count);
}
