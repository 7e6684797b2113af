/*
 * Synthesizes a cowbell one sample at a time. setParameters clamps six controls to 0..1 and
 * derives from them the tuning, the timbre macros (brightness, shell, clang, drive), the envelope
 * decay factors and the filter coefficients, then rebuilds the oscillators and resonators. trigger
 * draws per-stroke random offsets, retunes with them, raises the five envelopes and excites the
 * resonators. render mixes filtered noise, three oscillators and five resonators under those
 * envelopes, saturates the result and removes DC, then decays the envelopes and stops the voice
 * once they and the resonator energy have died away.
 */
#include "CowbellEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
using dsp::clampUnit;

// Takes x first and forwards it to dsp::smoothstep with the edges first.
inline float ss (float x, float a, float b) noexcept { return dsp::smoothstep (a, b, x); }
// P turns a cutoff into the coefficient c of the one-pole steps x += (in - x) * c below; D turns a
// ring time into the factor each envelope is multiplied by once per rendered sample.
inline float P (float f) noexcept { return dsp::cowbell::onePoleCoefficient (f); }
inline float D (float T) noexcept { return dsp::cowbell::envelopeDecayCoefficient (T); }

// Scales each resonator's decay time in setupResonators: resonator 0 rings 1.18 times the long
// time, while modes 3 and 4 die in well under half the short time.
constexpr float decayMultiplier[CowbellEngine::resonatorCount] = { 1.18f, 0.96f, 0.88f, 0.42f, 0.28f };
} // namespace

void CowbellEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    p[0] = clampUnit (p0);
    p[1] = clampUnit (p1);
    p[2] = clampUnit (p2);
    p[3] = clampUnit (p3);
    p[4] = clampUnit (p4);
    p[5] = clampUnit (p5);
    // Writes the clamped values back into the arguments so every formula below sees values in
    // 0..1.
    p0 = p[0]; p1 = p[1]; p2 = p[2]; p3 = p[3]; p4 = p[4]; p5 = p[5];

    // Tune maps onto 335..980 Hz; p0 = 0.5 gives 0.5^1.12 ≈ 0.460, so 0.460 * 645 + 335 ≈ 632 Hz.
    baseFrequency = clampUnit (std::pow (p0, 1.12f)) * 645.0f + 335.0f;
    // Runs from 1.315 at p1 = 0 to 1.72 at p1 = 1, with a sine wobble: p1 = 0.25 gives 0.101 +
    // 1.315 + 0.05 ≈ 1.466.
    secondPartialRatio = clampUnit (p1) * 0.405f + 1.315f + 0.05f * std::sin (dsp::twoPi * p1);
    const float B = std::pow (p2, 0.72f);
    brightness = B;
    // The tent term peaks at p1 = 0.42, so shell is strongest for a mid Shape setting.
    shell = std::clamp ((1.0f - 2.0f * std::fabs (p1 - 0.42f)) * 0.28f + 0.82f * p5 + 0.22f, 0.0f, 1.25f);
    clang = std::clamp (0.58f * ss (p1, 0.42f, 1.0f) + 0.1f + 0.36f * p4 + 0.28f * B, 0.0f, 1.35f);
    drive = 2.35f * p4 + 1.0f + 0.42f * clang;
    outputGain = (1.0f - B) * 0.12f + 0.3f + 0.06f * shell;
    blend = std::clamp (0.42f * B + 0.32f + 0.24f * p4 + 0.18f * p1, 0.12f, 0.92f);
    shortRingTime = (0.55f * std::pow (p3, 1.42f) + 0.055f) * (0.34f * p5 + 0.86f);
    longRingTime = (0.72f * std::pow (p3, 1.35f) + 0.07f) * (0.55f * p5 + 0.82f + 0.18f * (1.0f - B));

    // Order is stick, tone, ring, clang, body; a brighter tone shortens the stick, from 0.0155 at
    // B = 0 to 0.0025 at B = 1.
    envelopeDecay[0] = D ((1.0f - B) * 0.013f + 0.0025f);
    envelopeDecay[1] = D (0.33f * std::pow (p3, 1.18f) + 0.04f);
    envelopeDecay[2] = D (shortRingTime);
    envelopeDecay[3] = D (0.16f * p3 + 0.018f + 0.03f * B);
    envelopeDecay[4] = D (longRingTime);

    // The split, band and oscillator cutoffs rise with brightness, while the dark cutoff falls.
    splitCoefficient = P (6200.0f * clampUnit (B) + 1400.0f);
    bandCoefficient = P (10600.0f * clampUnit (B) + 2600.0f);
    darkCoefficient = P (940.0f * clampUnit (1.0f - B) + 260.0f);
    oscLowPassCoefficient = P (8000.0f * clampUnit (B) + 1800.0f);

    // Both setups read the current r1..r4, so a parameter change between strokes keeps the last
    // stroke's random offsets.
    setupOscillators();
    setupResonators();
}

void CowbellEngine::setupOscillators() noexcept
{
    const float p1 = p[1];
    // s stays 0 until p1 passes 0.78; the third oscillator's ratio runs from 2.06 at p1 = 0 to
    // 2.52 at p1 = 1.
    const float s = ss (p1, 0.78f, 1.0f);
    const float f = baseFrequency;
    // Each increment is cycles per internal sample, and the frequency is clamped to 80..15000 Hz
    // before the division; r1 detunes the three oscillators by growing multiples of 0.4, 0.56 and
    // 0.72.
    oscIncrement[0] = std::clamp ((0.4f * r1 + 1.0f) * f, 80.0f, 15000.0f) / dsp::internalRate;
    oscGain[0] = 0.58f;
    // Only the second partial carries the per-stroke detune r2.
    oscIncrement[1] = std::clamp ((0.56f * r1 + 1.0f) * f * (r2 + 1.0f) * secondPartialRatio, 80.0f, 15000.0f) / dsp::internalRate;
    oscGain[1] = 0.12f * shell + 0.52f;
    oscIncrement[2] = std::clamp ((0.72f * r1 + 1.0f) * f * (0.12f * s + 0.34f * p1 + 2.06f), 80.0f, 15000.0f) / dsp::internalRate;
    oscGain[2] = 0.26f * clang + 0.18f;
}

void CowbellEngine::setupResonators() noexcept
{
    const float p1 = p[1];
    const float B = brightness;
    // Ratios are multiples of baseFrequency, and resonator 2 follows the second oscillator
    // partial.
    const float ratio[resonatorCount] = { 0.64f, 1.0f, secondPartialRatio, 0.32f * p1 + 2.18f, 0.55f * p1 + 3.08f };
    const float weight[resonatorCount] = { 0.36f * shell + 0.28f, 0.56f, 0.52f, 0.36f * clang + 0.25f, 0.28f * B + 0.16f };
    const float h = 1.0f - 0.26f * B;

    for (int i = 0; i < resonatorCount; ++i)
    {
        const float fi = static_cast<float> (i);
        const float decayTime = i == 0 ? longRingTime : shortRingTime;
        const float frequency = ((0.07f * fi + 0.26f) * r1 + 1.0f) * ratio[i] * baseFrequency;
        // r4 stretches or shortens the ring more for low modes: weight 0.48 at i = 0, down to 0.16
        // at i = 4.
        const float T = ((0.48f - 0.08f * fi) * r4 + 1.0f) * decayTime * decayMultiplier[i];
        // Amplitude scales from h at i = 0 to 0.9B + 0.58 at i = 4; with B = 0.5 that is 0.87 up
        // to 1.03, so i = 2 gets 0.95 times its weight.
        const float amplitude = (clampUnit (0.25f * fi) * ((0.9f * B + 0.58f) - h) + h) * weight[i];
        resonators[i].setup (frequency, T, amplitude);
        resonatorInputGain[i] = std::clamp (0.016f * weight[i] + 0.014f, 0.006f, 0.04f);
    }
}

void CowbellEngine::randomiseOnTrigger (float L) noexcept
{
    // Each offset is a scaled signed noise draw, so strokes differ slightly; harder strokes widen
    // the tuning spread, with scale 0.0075 at L = 1 and about 0.0034 as L nears 0.
    r1 = (0.55f * std::sqrt (L) + 0.45f) * 0.0075f * nextNoise();
    r2 = 0.012f * (0.7f * p[1] + 0.3f) * nextNoise();
    r3 = (0.07f * p[2] + 0.055f) * nextNoise();
    r4 = 0.07f * nextNoise();
}

void CowbellEngine::reset() noexcept
{
    for (auto& r : resonators)
        r.reset();
    std::fill (std::begin (oscPhase), std::end (oscPhase), 0.0f);
    std::fill (std::begin (oscLowPass), std::end (oscLowPass), 0.0f);
    dcFirst.reset();
    dcSecond.reset();
    active = false;
    std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    noiseSplit = noiseBand = noiseDark = 0.0f;
    // With the offsets cleared, the parameter pass below rebuilds the oscillators and resonators
    // at nominal tuning.
    r1 = r2 = r3 = r4 = 0.0f;
    // The generator keeps running across resets.
    setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
}

void CowbellEngine::trigger (float level) noexcept
{
    const float L = clampUnit (level);
    // A zero level changes nothing, not even the noise state.
    if (L <= 0.0f)
        return;

    randomiseOnTrigger (L);
    // Retunes before exciting, so this strike already uses its own offsets.
    setupOscillators();
    setupResonators();
    active = true;

    // g = 1 at L = 1 and 0.62 at L = 0.25.
    const float g = 0.76f * std::sqrt (L) + 0.24f;
    const float B = brightness;
    // A strike never lowers an envelope that is still ringing above it.
    envelope[0] = std::max (envelope[0], g * std::clamp (1.0f + r3, 0.7f, 1.32f) * (0.38f * B + 0.9f));
    envelope[1] = std::max (envelope[1], (0.28f * shell + 0.76f) * g);
    envelope[2] = std::max (envelope[2], (0.36f * shell + 0.44f) * g);
    envelope[3] = std::max (envelope[3], (0.68f * clang + 0.18f) * g);
    envelope[4] = std::max (envelope[4], (0.62f * shell + 0.2f) * g);

    for (int i = 0; i < resonatorCount; ++i)
    {
        const float fi = static_cast<float> (i);
        // Strike-position weight from a cosine across the modes, shifted by r3; with r3 = 0 it is
        // about 0.96 for i = 0 and 0.68 for i = 4.
        const float position = std::clamp (0.24f * std::cos (dsp::pi * (0.25f * fi - 0.3f - 0.15f * r3)) + 0.82f, 0.35f, 1.15f);
        const float c = i >= 3 ? 0.22f * clang : 0.0f;
        resonators[i].excite ((0.036f * shell + 0.026f + c) * g * position);
    }
}

float CowbellEngine::renderOscillators() noexcept
{
    float sum = 0.0f;
    for (int k = 0; k < oscillatorCount; ++k)
    {
        const float fk = static_cast<float> (k);
        const float phase = oscPhase[k] + oscIncrement[k];
        // Keeps the phase in [0, 1).
        oscPhase[k] = phase - std::floor (phase);
        const float ph = oscPhase[k];
        const float s = std::sin (dsp::twoPi * ph);
        const float width = std::clamp (0.09f * p[0] + 0.44f - 0.035f * fk, 0.32f, 0.62f);
        const float pulse = ph < width ? 1.0f : -1.0f;
        const float tri = 2.0f * std::fabs (2.0f * ph - 1.0f) - 1.0f;
        // Crossfades the sine towards the pulse by blend and adds a small triangle that grows with
        // the oscillator index.
        const float v = tri * (0.12f + 0.06f * fk) + s + (pulse - s) * blend;
        oscLowPass[k] += (v - oscLowPass[k]) * oscLowPassCoefficient;
        sum += oscLowPass[k] * oscGain[k];
    }
    return std::clamp (sum, -1.8f, 1.8f);
}

void CowbellEngine::flushDenormals() noexcept
{
    for (auto& e : envelope)
        dsp::cowbell::flushDenormal (e);
    dsp::cowbell::flushDenormal (noiseSplit);
    dsp::cowbell::flushDenormal (noiseBand);
    dsp::cowbell::flushDenormal (noiseDark);
    for (auto& s : oscLowPass)
        dsp::cowbell::flushDenormal (s);
}

// Clears the envelopes and resonators only; oscillator phases, filters and DC blockers keep their
// state.
void CowbellEngine::stop() noexcept
{
    active = false;
    std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    for (auto& r : resonators)
        r.reset();
}

float CowbellEngine::render() noexcept
{
    // An inactive voice returns silence without drawing noise.
    if (! active)
        return 0.0f;

    const float* e = envelope;
    const float B = brightness;

    const float v = nextNoise();
    noiseSplit += (v - noiseSplit) * splitCoefficient;
    // hN is the noise minus its low-passed part; low-passing hN again gives noiseBand, while
    // noiseDark low-passes the raw noise.
    const float hN = v - noiseSplit;
    noiseBand += (hN - noiseBand) * bandCoefficient;
    noiseDark += (v - noiseDark) * darkCoefficient;

    const float O = renderOscillators();
    // Ring-modulation product of the first two smoothed oscillators.
    const float R = std::clamp (oscLowPass[0] * oscLowPass[1], -1.0f, 1.0f);
    const float A = (0.68f * hN + 0.32f * O) * e[0];

    const float resonatorInput = O * e[1] * (0.012f * shell + 0.01f) + (0.025f * B + 0.035f) * A + noiseBand * e[3] * (0.01f * clang + 0.006f);
    float sumAll = 0.0f;
    float sumHigh = 0.0f;
    for (int i = 0; i < resonatorCount; ++i)
    {
        const float y = resonators[i].tick (resonatorInput * resonatorInputGain[i]);
        sumAll += y;
        if (i >= 3)
            sumHigh += y;
    }
    float energy = 0.0f;
    for (const auto& r : resonators)
        energy += r.energy();

    // The body term reads resonator 0's raw state, not its gain-scaled output.
    const float Y0 = resonators[0].y1;
    const float y = ((1.0f - clang) * 0.22f + 0.34f) * O * e[1]
                    + (0.22f * shell + 0.35f) * sumAll * e[2]
                    + (0.42f * R + 0.38f * noiseBand + 0.2f * sumHigh) * e[3] * (0.3f * clang + 0.14f)
                    + (0.48f * Y0 + 0.055f * noiseDark) * e[4] * (0.3f * shell + 0.18f)
                    + (0.02f * B + 0.028f) * A;

    // The cubic term pushes the signal harder before padeTanh.
    const float d = drive * y + 0.055f * drive * (y * y * y);
    const float z = dcSecond.process (dcFirst.process (dsp::padeTanh (d) * outputGain));
    const float out = std::clamp (dsp::finiteOrZero (z), -0.98f, 0.98f);

    // Decay happens after the output is computed, so the first sample after a trigger uses the
    // full strike levels.
    for (int i = 0; i < envelopeCount; ++i)
        envelope[i] *= envelopeDecay[i];
    flushDenormals();
    float envelopeSum = 0.0f;
    for (int i = 0; i < envelopeCount; ++i)
        envelopeSum += envelope[i];

    // Ends the voice by itself once envelopes and resonator energy together fall below 1e-7.
    if (envelopeSum + energy < 1.0e-7f)
        stop();

    return out;
}
