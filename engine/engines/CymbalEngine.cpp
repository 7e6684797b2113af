#include "CymbalEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
using dsp::clampUnit;
using metal::lowPassCoefficient;
using metal::smoothRamp;

constexpr metal::ModeLayout cymbalModes {
    metal::cymbalModeRatios,
    0.45f,
    0.55f,
    0.2f,
    0.93f,
    0.06f,
    0.1f,
    0.28f,
    0.18f,
    1.1f,
    0.35f,
    0.26f,
};

constexpr metal::OscillatorLayout cymbalOscillators {
    { 2.071f, 2.743f, 3.628f, 4.719f, 6.113f, 8.127f },
    0.28f,
    0.82f,
    0.12f,
    0.74f,
    0.6f,
    0.38f,
    0.3f,
    0.016f,
};

constexpr metal::BodyVoicing cymbalBody { 0.42f, 0.46f, 0.46f, 0.18f, 0.2f };

using lanes::Float4;

inline Float4 oscillatorShapes (Float4 phase, Float4 gain) noexcept
{
    const Float4 s = 2.0f * phase - 1.0f;
    return (2.0f * lanes::abs (s) - 1.0f - 0.35f * s) * gain;
}

// The six oscillators' sum, oscillator by oscillator in order, bounded.
inline float oscillatorSum (Float4 phaseLow, Float4 phaseHigh, Float4 gainLow, Float4 gainHigh) noexcept
{
    return metal::oscillatorOutput (oscillatorShapes (phaseLow, gainLow), oscillatorShapes (phaseHigh, gainHigh));
}

// The mode bank's input from the high-passed and band noise, the oscillators
// and envelopes 0..2.
[[gnu::always_inline]] inline float modeInput (const metal::Voicing& v, float hN, float bN, float osc, float e0, float e1, float e2) noexcept
{
    return (0.62f * hN + 0.38f * osc) * e0 * (0.052f * e1 + 0.04f) + (0.48f * osc + 0.52f * bN) * e2 * (0.011f * v.metal + 0.004f);
}

// The output before the saturator, from the sources, the mode bank just
// ticked (its sums and the ping's and bell's modes) and envelopes 1..4.
[[gnu::always_inline]] inline float voicedOutput (const metal::Voicing& v, float hN, float bN, float dark, float osc,
                                                  const metal::ModeBankOutput& bank, const metal::PingAndBellModes<float>& m,
                                                  float e1, float e2, float e3, float e4) noexcept
{
    return v.drive
           * (m.bell() * v.bell * (0.28f * e1 + 0.12f)
              + m.ping() * v.ping * (0.22f * e1 + 0.18f)
              + (0.34f * v.body + 0.4f) * bank.sumAll
              + (0.64f * bN + 0.36f * osc) * e2 * (0.34f * v.wash + 0.1f + 0.2f * v.metal)
              + (0.1f * v.air + 0.03f) * hN * e3
              + (0.24f * bN + 0.16f * bank.sumHigh + 0.18f * osc) * e4 * (0.42f * v.wash + 0.18f)
              + 0.018f * e2 * dark);
}
} // namespace

void CymbalEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    dsp::storeUnitParametersInPlace (p, p0, p1, p2, p3, p4, p5);

    voice (p0, p1, p2, p3, p4, p5, smoothRamp (p1, 0.56f, 1.0f), cymbalBody);
    auto& v = macro;
    const float s0 = v.s0, B = v.brightness;

    bodyBaseFrequency = metal::tuneCurve (p0) * 665.0f + 265.0f
                        + (0.65f * B + 0.35f) * s0 * 360.0f * (0.45f * smoothRamp (p1, 0.6f, 1.0f) + 0.55f);

    // Unlike the ride, the bell opens these noise filters upwards.
    const float cB = clampUnit (B);
    noiseFilters.splitCoefficient = lowPassCoefficient (1500.0f * v.bell + 8000.0f * cB + 2200.0f);
    noiseFilters.bandCoefficient = lowPassCoefficient (1000.0f * v.bell + 12800.0f * cB + 5200.0f);
    noiseFilters.darkCoefficient = lowPassCoefficient (clampUnit (1.0f - B) * 1380.0f + 420.0f);

    v.outputGain = (1.0f - v.wash) * 0.13f + 0.22f + 0.07f * v.ping + 0.035f * v.bell;

    tune();
}

void CymbalEngine::tune() noexcept
{
    CymbalState::tune (cymbalModes, cymbalOscillators);
}

void CymbalEngine::reset() noexcept
{
    clearCymbal();
    setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
}

void CymbalEngine::trigger (float level) noexcept
{
    strike (level, cymbalModes, cymbalOscillators,
            [] (float t, float bell) { return (0.72f * t + 0.18f) * smoothRamp (t, 0.42f, 1.0f) * bell; });
}

//==============================================================================
// The cymbal's per-sample step up to the output stage, written once for
// render() and the block render: the noise filters, the oscillators and the
// modes, from the sample's envelope levels. What changes from sample to
// sample is held here, in locals: a step is loaded from the engine and stored
// back after its samples.
struct CymbalEngine::Step
{
    metal::NoiseFilters noise;
    Float4 phaseLow, phaseHigh;
    const Float4 incLow, incHigh, gainLow, gainHigh;

    explicit Step (const CymbalEngine& e) noexcept
        : noise (e.noiseFilters),
          phaseLow (lanes::load (e.oscPhase)),
          phaseHigh (lanes::load (e.oscPhase + 4)),
          incLow (lanes::load (e.oscIncrement)),
          incHigh (lanes::load (e.oscIncrement + 4)),
          gainLow (lanes::load (e.oscGain)),
          gainHigh (lanes::load (e.oscGain + 4))
    {
    }

    void store (CymbalEngine& e) const noexcept
    {
        e.noiseFilters = noise;
        lanes::store (e.oscPhase, phaseLow);
        lanes::store (e.oscPhase + 4, phaseHigh);
    }

    // One sample: the voiced output before the saturator.
    [[gnu::always_inline]] float operator() (CymbalEngine& e, const metal::Voicing& v, const float* env) noexcept
    {
        const float hN = noise.process (e.nextNoise());
        const float bN = noise.band, dark = noise.dark;
        noise.flush();

        phaseLow = metal::stepPhases (phaseLow, incLow);
        phaseHigh = metal::stepPhases (phaseHigh, incHigh);
        const float osc = oscillatorSum (phaseLow, phaseHigh, gainLow, gainHigh);

        Float4 stateLow, stateHigh;
        const auto bank = e.modes.tickSums (modeInput (v, hN, bN, osc, env[0], env[1], env[2]), stateLow, stateHigh);
        return voicedOutput (v, hN, bN, dark, osc, bank, metal::PingAndBellModes<float>::of (stateLow, stateHigh), env[1], env[2],
                             env[3], env[4]);
    }
};

float CymbalEngine::render() noexcept
{
    if (! active)
        return 0.0f;

    Step step (*this);
    const float y = step (*this, macro, envelope);
    step.store (*this);
    stepEnvelopes();
    const float out = finishSample (y, macro.outputGain);

    if (diedAway())
        stop();
    return out;
}

// Block rendering: the envelope levels of a piece, the steps of its samples,
// then the output stage over the piece. Renders a piece in which the cymbal
// cannot stop; returns false, with nothing changed, when it might (the caller
// then renders it sample by sample).
template <typename V>
[[gnu::always_inline]] inline bool CymbalEngine::renderPiece (float* out, int count) noexcept
{
    alignas (16) float env[metal::blockPiece][envelopeLanes];
    if (! takeEnvelopeLevels (env, count))
        return false;

    const metal::Voicing v = macro;
    alignas (16) float y[metal::blockPiece];
    Step step (*this);
    for (int i = 0; i < count; ++i)
        y[i] = step (*this, v, env[i]);
    step.store (*this);

    finishPiece<V> (y, out, count, v.outputGain);
    return true;
}

void CymbalEngine::renderBlock (float* out, int count) noexcept
{
    metal::renderInPieces (*this, active, out, count);
}
