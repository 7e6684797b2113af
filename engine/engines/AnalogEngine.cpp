/*
 * Three drum voices, a bass, a snare and a hat, share one state object: `model` picks the voice
 * and `expert` picks which constants and parameter mapping apply. setModel and setParameters store
 * six unit parameters and call mapModel, which turns them into the current voice's frequencies,
 * decay multipliers, filter coefficients and drives; the other voices' mapped values stay as they
 * were until the model changes. trigger loads the envelopes from the level, and each render call
 * advances the selected voice by one sample, multiplying every envelope by its decay and calling
 * stop once the voice is quiet. The noise generator keeps running at rest: sleep advances it in
 * one jump and counts the slept samples in staleSamples, and catchUp replays the last of them
 * through the noise filters before any render, trigger or control change reads or alters those
 * filters.
 */
#include "AnalogEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every oscillator frequency is capped at this value before it becomes a per-sample phase
// increment.
constexpr float maxOscillatorHz = 21600.0f;
constexpr float fourPi = 2.0f * dsp::twoPi;
// Threshold of quiet(), which only the stop tests use; flushBelow uses lanes::flushFloor instead.
constexpr float silenceLevel = 1e-8f;

// The first three seeds belong to the models and the last two to the mappings; seedFor XORs one of
// each.
constexpr uint32_t bassSeed = 0x1f123bb5u;
constexpr uint32_t snareSeed = 0x9b87c4d3u;
constexpr uint32_t hatSeed = 0x6a09e667u;
constexpr uint32_t expertSeed = 0xc899be07u;
constexpr uint32_t simpleSeed = 0x4b766c64u;

// Mode frequencies as multiples of snareFreq. Trigger restarts each mode at its phase here, with
// an envelope of level times its entry in the next table; for example, level 0.5 gives mode 4 an
// envelope of 0.34.
constexpr float snareRatio[5] = { 1.0f, 1.83f, 2.57f, 3.42f, 4.86f };
constexpr float snareTriggerPhase[5] = { 0.0f, 0.041f, 0.082f, 0.123f, 0.164f };
constexpr float snareTriggerEnv[5] = { 1.0f, 0.92f, 0.84f, 0.76f, 0.68f };

// Offsets of the six hat oscillators above the base frequency (multiplier - 1).
constexpr float hatMultiplier[6] = { 1.0f, 1.247f, 1.533f, 1.794f, 2.011f, 2.412f };

// The constants in which the two mappings of the same circuits differ beyond
// their parameter maps: [0] simple, [1] expert.
struct Voicing
{
    // Bass: the noise and click envelopes' start (times the level), the
    // click's and the second harmonic's levels, the share of the driven
    // signal ((drive - 1) * share, at most shareMax) and the output gain.
    float bassNoiseStart, bassClickStart;
    float bassClick, bassSecondHarmonic;
    float bassDriveShare, bassDriveShareMax;
    float bassOutputGain;
    // Snare: the snap's level in the noise, the click's level, the levels of
    // the upper three modes and the body's level (before the tone control).
    float snareSnap, snareClick;
    float snareUpperModes[3];
    float snareBody;
    // Hat: the high-shelf boost and the drive of positive and negative halves.
    float hatBrightness;
    float hatPositiveDrive, hatNegativeDrive;
};

// The values fill the fields in declaration order, and the inner braces hold the three
// snareUpperModes.
constexpr Voicing voicings[2] = {
    { 0.62f, 0.56f, 0.07f, 0.026f, 0.2f, 0.22f, 0.96f, 0.22f, 0.055f, { 0.42f, 0.27f, 0.18f }, 0.58f, 0.24f, 2.1f, 0.42f },
    { 0.88f, 0.82f, 0.11f, 0.05f, 0.28f, 0.62f, 0.92f, 0.36f, 0.075f, { 0.62f, 0.44f, 0.32f }, 0.72f, 0.38f, 2.7f, 0.32f },
};

inline const Voicing& voicingOf (bool expert) { return voicings[expert ? 1 : 0]; }

inline float decay (float seconds) { return dsp::analog::decayCoefficient (seconds); }
inline float onePole (float hz) { return dsp::analog::onePoleCoefficient (hz); }

// Envelopes are flushed to exactly 0 here, and restsAt relies on that because it compares them
// with 0.0f.
inline void flushBelow (float& v)
{
    if (std::fabs (v) < lanes::flushFloor)
        v = 0.0f;
}

inline bool quiet (float v) { return std::fabs (v) <= silenceLevel; }

// A single subtraction wraps the phase, which keeps it in [0, 1) only while the increment stays
// below 1.
inline float advancePhase (float phase, float hz)
{
    phase += std::min (hz, maxOscillatorHz) / dsp::internalRate;
    if (phase >= 1.0f)
        phase -= 1.0f;
    return phase;
}
} // namespace

// Any model other than bass or snare takes the hat seed.
uint32_t AnalogEngine::seedFor (int32_t m, bool isExpert) noexcept
{
    const uint32_t s = m == modelBass ? bassSeed : (m == modelSnare ? snareSeed : hatSeed);
    return s ^ (isExpert ? expertSeed : simpleSeed);
}

// Clears the running state and reseeds the noise but keeps the parameters and mapped values.
// staleSamples is dropped without a replay because the filters it would rebuild are zeroed here.
// The staggered start phases put hat oscillator 5, for example, at 0.685.
void AnalogEngine::reset() noexcept
{
    active = false;
    staleSamples = 0;
    noise.state = seedFor (model, expert);

    bassPhase = bassAmpEnv = bassPitchEnv = bassNoiseEnv = bassClickEnv = bassOut = bassNoiseLp = 0.0f;

    snareNoiseEnv = snareSnapEnv = 0.0f;
    snareBand = snareLow = snareRect = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        modePhase[i] = 0.071f * static_cast<float> (i);
        modeEnv[i] = 0.0f;
    }

    hatEnv = shPhase = shValue = 0.0f;
    hatOutLp = hatInLp = hatSmooth = 0.0f;
    for (int i = 0; i < 6; ++i)
        hatPhase[i] = 0.137f * static_cast<float> (i);
}

// An unchanged pair returns early, so a sounding voice and its noise carry on. A change must remap
// because mapModel only fills the current voice's values, and the stored parameters are re-clamped
// first.
void AnalogEngine::setModel (int32_t newModel, bool newExpert) noexcept
{
    if (newModel == model && newExpert == expert)
        return;
    catchUp();
    model = newModel;
    expert = newExpert;
    reset();
    for (float& p : param)
        p = dsp::clampUnit (p);
    mapModel();
}

void AnalogEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    // Snare replay uses snareSnapDecay, snareLowCoef and snareBandCoef, so the slept samples are
    // rebuilt with the coefficients they ran under before mapModel replaces them.
    catchUp();
    dsp::storeUnitParameters (param, p0, p1, p2, p3, p4, p5);
    mapModel();
}

void AnalogEngine::mapModel() noexcept
{
    // An unknown model maps nothing and renders 0.
    switch (model)
    {
        case modelBass: mapBass(); break;
        case modelSnare: mapSnare(); break;
        case modelHat: mapHat(); break;
        default: break;
    }
}

void AnalogEngine::trigger (float level) noexcept
{
    catchUp();
    // The stop tests below all require active, and a level of 0 leaves it false.
    const float L = dsp::clampUnit (level);
    active = L > 0.0f;
    switch (model)
    {
        case modelBass:
            bassPhase = 0.0f;
            bassAmpEnv = L;
            // The pitch envelope starts between 0.85 and 1: level 1 gives 1.0 and level 0.5 gives
            // 0.925.
            bassPitchEnv = 0.15f * L + 0.85f;
            bassNoiseEnv = voicingOf (expert).bassNoiseStart * L;
            bassClickEnv = voicingOf (expert).bassClickStart * L;
            break;
        case modelSnare:
            for (int i = 0; i < 5; ++i)
            {
                modePhase[i] = snareTriggerPhase[i];
                modeEnv[i] = L * snareTriggerEnv[i];
            }
            if (expert)
            {
                // Expert mode scales the noise and the snap by param[2]^0.65, so param[2] = 0.5
                // gives about 0.637.
                const float a = libm_float::pow (param[2], 0.65f);
                snareNoiseEnv = a * L;
                snareSnapEnv = a * L;
            }
            else
            {
                // In simple mode the noise envelope starts at 0.7 to 1.15 times the level, and the
                // snap at the level itself.
                snareNoiseEnv = (0.45f * param[2] + 0.7f) * L;
                snareSnapEnv = L;
            }
            break;
        case modelHat:
        {
            // The control read here is the one that also sets hatDecay in mapHat; its start runs
            // from 1.25·L at 0 down to 1.0·L at 1.
            const float q = expert ? param[5] : param[3];
            hatEnv = (1.25f - 0.25f * q) * L;
            break;
        }
        default: break;
    }
}

float AnalogEngine::render() noexcept
{
    // Skipping the call when nothing is stale keeps the per-sample path to one test.
    if (staleSamples != 0)
        catchUp();
    switch (model)
    {
        case modelBass: return renderBass();
        case modelSnare: return renderSnare();
        case modelHat: return renderHat();
        default: return 0.0f;
    }
}

void AnalogEngine::stop() noexcept
{
    // Envelopes and filter states are cleared, but phases, mapped values and the noise generator
    // are left alone.
    active = false;
    bassAmpEnv = bassPitchEnv = bassNoiseEnv = bassClickEnv = bassOut = bassNoiseLp = 0.0f;
    snareNoiseEnv = snareSnapEnv = 0.0f;
    snareBand = snareLow = snareRect = 0.0f;
    for (float& e : modeEnv)
        e = 0.0f;
    hatEnv = 0.0f;
    hatOutLp = hatInLp = hatSmooth = 0.0f;
}

void AnalogEngine::flushDenormals() noexcept
{
    // Only envelopes are flushed here; the noise filter states are left unflushed.
    flushBelow (bassAmpEnv);
    flushBelow (bassPitchEnv);
    flushBelow (bassNoiseEnv);
    flushBelow (bassClickEnv);
    flushBelow (snareNoiseEnv);
    flushBelow (snareSnapEnv);
    flushBelow (hatEnv);
    for (float& e : modeEnv)
        flushBelow (e);
}

float AnalogEngine::nextNoise() noexcept { return noise.nextCentred(); }

// The two mappings read the parameters differently: simple takes decay from p3, tone from p2 and
// noise from p1, while expert takes them from p5, p3 and p2 and adds drive from p4. For example,
// p0 = 0.5 gives 52.5 Hz in simple mode and 55 Hz in expert mode.
void AnalogEngine::mapBass() noexcept
{
    const float p0 = param[0], p1 = param[1], p2 = param[2], p3 = param[3], p4 = param[4], p5 = param[5];
    if (expert)
    {
        bassFreq = 96.0f * (p0 * p0) + 31.0f;
        bassPitchDepth = 2.45f * libm_float::pow (p1, 1.28f) + 0.2f;
        bassAmpDecay = decay (1.55f * (p5 * p5) + 0.08f);
        bassPitchDecay = decay (0.06f * (1.0f - p1) + 0.012f);
        bassNoiseDecay = decay (0.0065f * (1.0f - p2) + 0.00065f);
        bassClickDecay = decay (0.0038f * (1.0f - p2) + 0.001f);
        bassToneCoef = onePole (8200.0f * (p3 * p3) + 420.0f);
        bassNoiseLevel = 0.24f * p2 + 0.025f;
        bassDrive = 1.02f + 0.38f * p1 + 0.16f * p3 + 2.1f * p4;
    }
    else
    {
        bassFreq = 66.0f * (p0 * p0) + 36.0f;
        bassPitchDepth = 1.32f * libm_float::pow (p1, 1.2f) + 0.16f;
        bassAmpDecay = decay (0.95f * (p3 * p3) + 0.13f);
        bassPitchDecay = decay (0.05f * (1.0f - p1) + 0.017f);
        bassNoiseDecay = decay (0.0045f * (1.0f - p1) + 0.00065f);
        bassClickDecay = decay (0.003f * (1.0f - p1) + 0.001f);
        bassToneCoef = onePole (6200.0f * (p2 * p2) + 520.0f);
        bassNoiseLevel = 0.13f * p1 + 0.03f;
        // With p1 = p2 = 1 the simple drive reaches 1.01 + 0.22 + 0.1 + 0.2 = 1.53.
        bassDrive = 1.01f + 0.22f * p1 + 0.1f * p2 + 0.2f * (p1 + p2) / 2.0f;
    }
}

void AnalogEngine::mapSnare() noexcept
{
    const float p0 = param[0], p1 = param[1], p2 = param[2], p3 = param[3], p4 = param[4], p5 = param[5];
    // g is the lowest mode's decay time; mode i uses g/(1 + 0.11·i), so the higher modes die away
    // sooner.
    float g;
    if (expert)
    {
        const float a = libm_float::pow (p2, 0.65f);
        snareFreq = 410.0f * (p0 * p0) + 105.0f;
        g = 0.64f * (p5 * p5) + 0.028f;
        snareNoiseDecay = decay (0.6f * libm_float::pow (p5, 1.4f) + 0.022f + 0.055f * (1.0f - p4));
        snareSnapDecay = decay (0.0105f * (1.0f - p4) + 0.0007f);
        snareLowCoef = onePole (4200.0f * (p3 * p3) + 380.0f);
        snareBandCoef = onePole (9800.0f * (p3 * p3) + 2100.0f);
        snareDrive = 1.45f * a * p4 + 1.18f + 0.65f * p3 + 0.75f * a;
        snareNoiseLevel = (0.34f * p2 + 1.42f) * a;
        snareBodyLevel = voicingOf (expert).snareBody * (1.0f - 0.42f * p2);
    }
    else
    {
        snareFreq = 250.0f * (p0 * p0) + 135.0f;
        g = 0.68f * (p3 * p3) + 0.038f;
        snareNoiseDecay = decay (0.48f * libm_float::pow (p3, 1.25f) + 0.028f + 0.024f * (1.0f - p2));
        snareSnapDecay = decay (0.0105f * (1.0f - p2) + 0.0007f);
        snareLowCoef = onePole (2800.0f * (p1 * p1) + 520.0f);
        snareBandCoef = onePole (6600.0f * (p1 * p1) + 1700.0f);
        snareDrive = 1.2f * p2 + 1.12f + 0.55f * p1;
        snareNoiseLevel = 1.08f * p2 + 0.24f;
        snareBodyLevel = voicingOf (expert).snareBody * (1.0f - 0.42f * p2);
    }

    // v gates the upper three modes. At p1 ≤ 0.28 they are silent; at p1 = 0.64, v = 0.5 and mode
    // 3 gets upper[1]·0.25. Mode 1's amplitude peaks at 1.12 when p1 = 0.42.
    const float v = std::clamp ((p1 - 0.28f) / 0.72f, 0.0f, 1.0f);
    modeAmp[0] = 0.98f - 0.34f * p1;
    modeAmp[1] = 0.62f * (1.0f - std::fabs (p1 - 0.42f)) + 0.5f;
    const float* upper = voicingOf (expert).snareUpperModes;
    modeAmp[2] = upper[0] * v;
    modeAmp[3] = upper[1] * (v * v);
    modeAmp[4] = upper[2] * (v * v * v);
    for (int i = 0; i < 5; ++i)
        modeDecay[i] = decay (g / (1.0f + 0.11f * static_cast<float> (i)));
}

void AnalogEngine::mapHat() noexcept
{
    const float p0 = param[0], p1 = param[1], p2 = param[2], p3 = param[3], p4 = param[4], p5 = param[5];
    if (expert)
    {
        hatSpread = 1.1f * p1 + 0.5f;
        hatFreq = 5200.0f * (p0 * p0) + 270.0f;
        // For example, p2 = 0 gives a sample-and-hold rate of 23200 Hz, and p2 = 1 gives 15100 Hz.
        hatShRate = 18000.0f * (1.0f - 0.45f * p2) + 5200.0f;
        hatDecay = decay (0.92f * (p5 * p5) + 0.016f);
        hatFilterCoef = onePole (15000.0f * (p3 * p3) + 900.0f);
        hatNoiseMix = 0.96f * p2 + 0.1f;
        hatSquareMix = 1.08f - 0.58f * p2 + 0.18f * p3;
        hatDrive = 0.78f * p3 + 0.92f + 0.38f * p2 + 2.15f * p4;
    }
    else
    {
        // A spread of 1 puts the simple hat's oscillators at exactly hatFreq times each
        // multiplier.
        hatSpread = 1.0f;
        hatFreq = 3100.0f * (p0 * p0) + 380.0f;
        hatShRate = 12500.0f * (1.0f - 0.4f * p2) + 4400.0f;
        hatDecay = decay (0.52f * (p3 * p3) + 0.026f);
        hatFilterCoef = onePole (10500.0f * (p1 * p1) + 1500.0f);
        hatNoiseMix = 0.74f * p2 + 0.1f;
        hatSquareMix = 0.92f - 0.58f * p2 + 0.18f * p1;
        hatDrive = 0.75f * p1 + 1.02f + 0.45f * p2;
    }
}

float AnalogEngine::renderBass() noexcept
{
    const float e = bassPitchEnv;
    // The squared pitch envelope raises the frequency. For example, simple mode at p0 = p1 = 0.5
    // gives bassFreq 52.5 and a depth of about 0.734, so a full stroke starts near 91 Hz.
    const float f = std::min (bassFreq * (1.0f + bassPitchDepth * (e * e)), maxOscillatorHz);
    bassPhase += f / dsp::internalRate;
    if (bassPhase >= 1.0f)
        bassPhase -= 1.0f;

    const Voicing& voicing = voicingOf (expert);
    const float s1 = libm_float::sin (dsp::twoPi * bassPhase) * bassAmpEnv;

    const float noiseSample = bassNoiseStep (nextNoise()) * bassNoiseEnv * bassNoiseLevel;

    // The click is the squared click envelope, which makes it fall off faster than the envelope
    // itself.
    const float click = bassClickEnv * bassClickEnv * voicing.bassClick;
    // The second harmonic is also scaled by the pitch envelope, so it fades as the sweep ends.
    const float s2 = libm_float::sin (fourPi * bassPhase) * bassAmpEnv * e * voicing.bassSecondHarmonic;

    // A one-pole low-pass of the summed sources; bassToneCoef sets its corner.
    bassOut += (s2 + s1 + click + noiseSample - bassOut) * bassToneCoef;

    // A is the share of the soft-clipped signal in the output. For example, drive 1.2 in simple
    // mode gives 0.04, and drive 3.0 in expert mode gives 0.56, which is under the 0.62 cap.
    const float A = std::clamp ((bassDrive - 1.0f) * voicing.bassDriveShare, 0.0f, voicing.bassDriveShareMax);
    const float y = dsp::softClip (bassDrive * bassOut);

    // The decays come after the sample is formed, so the first sample uses the envelopes exactly
    // as trigger set them.
    bassAmpEnv *= bassAmpDecay;
    bassPitchEnv *= bassPitchDecay;
    bassNoiseEnv *= bassNoiseDecay;
    bassClickEnv *= bassClickDecay;

    const float h = y * A + (1.0f - A) * bassOut;
    flushDenormals();

    // The stop test also waits for the tone filter and the noise high-pass, so stop's clearing of
    // them causes no jump.
    if (active && quiet (bassAmpEnv) && quiet (bassPitchEnv) && quiet (bassNoiseEnv) && quiet (bassClickEnv)
        && quiet (bassOut) && quiet (bassNoiseLp))
        stop();

    // The filtered noise is added once more, outside the tone filter, at a tenth of its level.
    return dsp::clampBipolar ((0.1f * noiseSample + h) * voicing.bassOutputGain);
}

// The bass's noise high-pass, which runs on at rest: the noise minus its
// one-pole low-pass.
inline float AnalogEngine::bassNoiseStep (float n) noexcept
{
    bassNoiseLp += (n - bassNoiseLp) * 0.32f;
    return n - bassNoiseLp;
}

// The snare's noise filters, which run on at rest: the rectified noise's slow
// follower, the low-pass and the band-pass. Returns the snap before its
// envelope, the rectified noise minus its follower.
inline float AnalogEngine::snareNoiseStep (float n) noexcept
{
    // The snap is the half-wave rectified noise minus a follower, and the follower uses
    // snareSnapDecay as its smoothing coefficient.
    const float r = std::max (n, 0.0f);
    snareRect += (r - snareRect) * snareSnapDecay;
    snareLow += (n - snareLow) * snareLowCoef;
    // The band-pass works on the noise minus its low-pass, that is, on the low-pass's residual.
    snareBand += (n - snareLow - snareBand) * snareBandCoef;
    return r - snareRect;
}

float AnalogEngine::renderSnare() noexcept
{
    float body = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        // advancePhase caps each mode's frequency on its own, so a high snareFreq clamps the upper
        // modes first.
        modePhase[i] = advancePhase (modePhase[i], snareFreq * snareRatio[i]);
        body += libm_float::sin (dsp::twoPi * modePhase[i]) * modeAmp[i] * modeEnv[i];
        modeEnv[i] *= modeDecay[i];
    }

    const Voicing& voicing = voicingOf (expert);

    // The snap is shaped by its envelope as it stands before this sample's decay.
    const float snap = snareNoiseStep (nextNoise()) * snareSnapEnv;

    float noiseSample = snap * voicing.snareSnap + snareBand;

    snareSnapEnv *= snareSnapDecay;
    // The noise envelope scales the snap and the band together; it decays after use, like the snap
    // envelope.
    noiseSample *= snareNoiseEnv;
    snareNoiseEnv *= snareNoiseDecay;
    flushDenormals();

    // The click rides on the snap envelope after it has decayed.
    const float x = (noiseSample * snareNoiseLevel + body * snareBodyLevel
                     + snareSnapEnv * voicing.snareClick)
                    * snareDrive;

    float y = 0.72f * dsp::softClip (x);
    // A non-finite sample becomes 0, which keeps the output within [-1, 1].
    if (! std::isfinite (y))
        y = 0.0f;
    y = std::clamp (y, -1.0f, 1.0f);

    // The stop test checks only the envelopes, because the noise filters keep running at rest
    // anyway.
    if (active && quiet (snareNoiseEnv) && quiet (snareSnapEnv) && quiet (modeEnv[0]) && quiet (modeEnv[1])
        && quiet (modeEnv[2]) && quiet (modeEnv[3]) && quiet (modeEnv[4]))
        stop();
    return y;
}

void AnalogEngine::hatIncrements (HatIncrements& inc) const noexcept
{
    for (int k = 0; k < 6; ++k)
    {
        const float r = hatMultiplier[k] - 1.0f;
        // The spread scales each oscillator's offset above hatFreq. For example, spread 0.5 moves
        // multiplier 1.247 to 1.1235.
        inc.oscillator[k] = std::min (hatFreq * (1.0f + hatSpread * r), maxOscillatorHz) / dsp::internalRate;
    }
    inc.sampleAndHold = hatShRate / dsp::internalRate;
}

inline float AnalogEngine::hatStep (const HatIncrements& inc) noexcept
{
    float squares = 0.0f;
    for (int k = 0; k < 6; ++k)
    {
        float phase = hatPhase[k] + inc.oscillator[k];
        if (phase >= 1.0f)
            phase -= 1.0f;
        hatPhase[k] = phase;
        // Six square waves averaged give sq in [-1, 1], in steps of 1/3.
        squares += phase < 0.5f ? 1.0f : -1.0f;
    }
    const float sq = squares / 6.0f;

    shPhase += inc.sampleAndHold;
    if (shPhase >= 1.0f)
    {
        // Each wrap draws one noise value, but only the state after the last draw sets the held
        // value.
        while (shPhase >= 1.0f)
        {
            shPhase -= 1.0f;
            noise.next();
        }
        shValue = dsp::centredFromTopBits (noise.state);
    }

    const float mix = hatNoiseMix * shValue + hatSquareMix * sq;
    // The input low-pass's coefficient follows the filter control: 0.18 plus 0.22 times
    // hatFilterCoef.
    hatInLp += (mix - hatInLp) * (0.22f * hatFilterCoef + 0.18f);
    // Adding the scaled high part, mix minus its low-pass, lifts the top end by hatBrightness.
    const float bright = mix + (mix - hatInLp) * voicingOf (expert).hatBrightness;
    hatOutLp += (bright - hatOutLp) * hatFilterCoef;
    // The output is a high-pass: the brightened signal minus its own low-pass.
    return bright - hatOutLp;
}

float AnalogEngine::hatFilterStep() noexcept
{
    HatIncrements inc;
    hatIncrements (inc);
    return hatStep (inc);
}

float AnalogEngine::renderHat() noexcept
{
    // The envelope's decay does not depend on the filters, nor they on it.
    const float band = hatFilterStep();
    hatEnv *= hatDecay;
    flushDenormals();

    const float x = band * hatEnv;
    const Voicing& voicing = voicingOf (expert);
    // Positive and negative halves get different drives, which makes the clipping asymmetric.
    const float d = x > 0.0f ? voicing.hatPositiveDrive : voicing.hatNegativeDrive;
    const float e = dsp::softClip (x * d * hatDrive);
    hatSmooth += (e - hatSmooth) * 0.12f;

    float y = (0.86f * e + 0.14f * hatSmooth) * 0.62f;
    if (! std::isfinite (y))
        y = 0.0f;
    y = std::clamp (y, -1.0f, 1.0f);

    // Because hatSmooth is part of the test, the smoother's tail finishes before stop clears it.
    if (active && quiet (hatEnv) && quiet (hatSmooth))
        stop();
    return y;
}

//==============================================================================
bool AnalogEngine::restsAt (float& sample) const noexcept
{
    sample = 0.0f;
    switch (model)
    {
        case modelBass:
        {
            // The phase restarts with every stroke; the noise filter runs on.
            if (bassAmpEnv != 0.0f || bassPitchEnv != 0.0f || bassNoiseEnv != 0.0f || bassClickEnv != 0.0f)
                return false;
            // The bass renders one sample on a copy to see whether the tone filter still moves;
            // with every envelope at 0 that sample is the resting output, and the engine's own
            // state is not changed.
            AnalogEngine next = *this;
            sample = next.renderBass();
            return next.bassOut == bassOut;
        }
        case modelSnare:
            // The mode phases restart with every stroke; the noise filters run on.
            for (float e : modeEnv)
                if (e != 0.0f)
                    return false;
            // The snare's output rests once all of its envelopes are 0, whatever its filters do.
            return snareNoiseEnv == 0.0f && snareSnapEnv == 0.0f;
        case modelHat:
            return hatEnv == 0.0f && hatSmooth == 0.0f;
        default:
            return true;
    }
}

void AnalogEngine::sleep (int samples) noexcept
{
    if (samples <= 0)
        return;
    switch (model)
    {
        case modelBass:
        case modelSnare:
        {
            // Bass and snare only jump the noise forward and count the samples; catchUp rebuilds
            // the filters later.
            noise.skip (static_cast<uint32_t> (samples));
            const uint32_t limit = model == modelBass ? bassRebuildSamples : snareRebuildSamples;
            // The 64-bit sum cannot wrap. Any count above the limit is stored as limit + 1, which
            // catchUp reads as too long to replay in full.
            const uint64_t stale = static_cast<uint64_t> (staleSamples) + static_cast<uint64_t> (samples);
            staleSamples = static_cast<uint32_t> (stale > limit ? limit + 1 : stale);
            break;
        }
        case modelHat:
        {
            // The increments only change with the controls, which stay put
            // while the hat sleeps: form them once, not once per sample.
            HatIncrements inc;
            hatIncrements (inc);
            int i = 0;
            // If the hat is still sounding, one step is run and then stop clears its filters,
            // matching what render would do on the first silent sample.
            if (active)
            {
                // The envelope and the smoother stay at 0; the first silent
                // sample of a sounding hat stops it, which clears its filters.
                hatStep (inc);
                stop();
                ++i;
            }
            for (; i < samples; ++i)
                hatStep (inc);
            break;
        }
        default:
            break;
    }
}

void AnalogEngine::catchUp() noexcept
{
    if (staleSamples == 0)
        return;
    // The hat never accumulates stale samples, so only the bass and snare limits matter here.
    const uint32_t limit = model == modelBass ? bassRebuildSamples : snareRebuildSamples;
    uint32_t replay = staleSamples;
    staleSamples = 0;

    // The noise of the replayed samples, from where it stood before them.
    dsp::Lcg32 source = noise;
    // After a longer sleep the filters start from 0 and only the last limit samples are replayed;
    // all three noise filter states are zeroed, whichever model is current.
    if (replay > limit)
    {
        replay = limit;
        bassNoiseLp = snareRect = snareLow = snareBand = 0.0f;
    }
    // 0u - replay wraps to 2^32 − replay; the engine's own generator is never changed, only this
    // copy.
    source.skip (0u - replay);

    if (model == modelBass)
    {
        for (uint32_t i = 0; i < replay; ++i)
        {
            bassNoiseStep (source.nextCentred());
            // With everything else at 0 the stop test rests on the filter alone.
            if (active && quiet (bassNoiseLp))
                stop();
        }
    }
    else if (model == modelSnare)
    {
        for (uint32_t i = 0; i < replay; ++i)
        {
            // The snare replay has no stop test, because its stop test depends only on the
            // envelopes.
            snareNoiseStep (source.nextCentred());
        }
    }
}
