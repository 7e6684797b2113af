/*
 * Tests DigitalPlusEngine against LiteralDigitalPlus, a sample-by-sample float transcription of
 * its bass, snare and hat formulas, and checks the parameter mappings, model switching, reset and
 * noise-draw rules the engine must keep. Each engine is built through makeEngine, which calls
 * setModel, reset and setParameters in that order, and is inspected through engineState, which
 * exposes its envelopes, filter states and noise generator. The reference starts from the same
 * noise seed and draws in the same order, so the tests require matching noise state as well as
 * matching output. Separate tests bound the sine, tanh and phase-wrap helpers in precise against
 * library and reference versions. The rest measure pitch, partials, bounds and self-stopping on
 * rendered audio.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "AudioAnalysis.h"
#include "engines/DigitalPlusEngine.h"
#include "EngineTestAccess.h"
#include "ReferenceModels.h"
#include "lanes/PreciseMath.h"

namespace
{
// Sample rate used by the phase increments and the filter and decay coefficients in the reference.
constexpr float rate = 48000.0f;

//==============================================================================
// A plain transcription of the synthesis formulas with the library sine and
// tanh, every coefficient recomputed per sample and the noise branches written
// as straight conditionals. The engine caches, batches and approximates; its
// output must stay within float rounding of this.
struct LiteralDigitalPlus
{
    int model = 0;
    bool expert = false;
    // Holds the six controls after clamping to [0, 1]. The 0.5 start matches the engine's
    // constructed param values.
    float p[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    // Uses the same seed the engine is constructed with (see ConstructionState), so the two
    // generators stay in step for as long as both draw equally often.
    dsp::XorShift32 noise { 0x4447502bu };
    bool active = false;

    // bass
    float bFreq = 0, bDepth = 0, bIndex = 0, bTone = 0, bClick = 1, bFbAmt = 1;
    float bAmpD = 0, bPitchD = 0, bModD = 0, bClickD = 0, bSmooth = 0;
    float bPhase = 0, bAmp = 0, bPitch = 0, bMod = 0, bClickEnv = 0, bLp = 0, bFb = 0;
    // snare
    float sFreq = 0, sP0 = 0, sP1 = 0, sNf = 0, sNq = 0, sClickGain = 1, sRes = 1;
    float sBodyD = 0, sNoiseD = 0, sClickD = 0, sPitchD = 0;
    float sPhase[3] = {}, sBody = 0, sNoise = 0, sClick = 0, sPitch = 0, sLp = 0;
    // The snare and hat filters persist across triggers and are cleared only by stop.
    reference::DigitalPlusFilter sBand, sHigh;
    // hat
    float hFreq = 0, hP0 = 0, hP1 = 0, hFf = 0, hFq = 0, hSpread = 1, hDrive = 1, hAD = 0, hBD = 0;
    float hPhase[6] = {}, hA = 0, hB = 0, hSh = 0, hHeld = 0;
    reference::DigitalPlusFilter hBand, hHigh;

    // Per-sample multiplier that falls to 1/e after t seconds, as DecayFactorsAreTimeConstantForm
    // checks by raising it to t * 48000.
    static float D (float t) { return dsp::digitalplus::decayCoefficient (t); }

    void setup (int m, bool e, const float (&q)[6])
    {
        model = m;
        expert = e;
        // NaN and out-of-range controls are clamped here, as the engine's stored param is required
        // to be in ExtremeInputsGiveBoundedFiniteOutput.
        for (int i = 0; i < 6; ++i)
            p[i] = dsp::clampUnit (q[i]);
        const float p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5];
        if (m == 0)
        {
            // Quadratic in p0: 0.5 gives 92 * 0.25 + 34 = 57 Hz, and 1 gives 126 Hz.
            bFreq = 92.0f * (p0 * p0) + 34.0f;
            // At p1 = p2 = 0.5 the depth is 0.875 * 0.6 * 2.55 + 0.85, about 2.19, so the swept
            // pitch starts well above the base frequency.
            bDepth = (1.0f - 0.25f * p2) * (0.8f * p1 + 0.2f) * 2.55f + 0.85f;
            bIndex = std::pow (p1, 1.35f) * 2.2f + 0.18f;
            bTone = p2;
            // Only expert mode reads p4 and p5. Otherwise each of these terms is fixed at 1, which
            // NonExpertIgnoresP4AndP5 relies on.
            bClick = e ? 1.5f * p4 + 0.25f : 1.0f;
            bFbAmt = e ? 1.5f * p5 + 0.25f : 1.0f;
            bAmpD = D (0.54f * (p3 * p3) + 0.08f);
            bPitchD = D (0.06f * p3 + 0.01f);
            bModD = D (0.07f * p1 + 0.008f + 0.03f * p3);
            // The click decay time scales with p2, and in expert mode also with p4 + 0.5. At p2 =
            // 0 in plain mode it is 0.0016 s.
            bClickD = D ((0.004f * p2 + 0.0016f) * (e ? p4 + 0.5f : 1.0f));
            bSmooth = dsp::digitalplus::onePoleCoefficient (4200.0f * p2 + 820.0f + 1800.0f * p1);
        }
        else if (m == 1)
        {
            // p0 = 0.5 gives 390 * 0.25 + 115 = 212.5 Hz.
            sFreq = 390.0f * (p0 * p0) + 115.0f;
            sP0 = p0;
            sP1 = p1;
            sNf = 12000.0f * (p2 * p2) + 1400.0f;
            sClickGain = e ? 1.6f * p4 + 0.2f : 1.0f;
            sRes = e ? p5 + 0.5f : 1.0f;
            // The noise band's Q is scaled by the expert resonance factor. At p2 = 0.5 and p5 = 0
            // it is 2.75 * 0.5 = 1.375.
            sNq = (4.2f * p2 + 0.65f) * sRes;
            sBodyD = D (0.42f * (p3 * p3) + 0.05f);
            sNoiseD = D (std::pow (p3, 1.35f) * 0.36f + 0.025f);
            sClickD = D ((0.01f * p2 + 0.0012f) * (e ? 0.9f * p4 + 0.55f : 1.0f));
            sPitchD = D (0.03f * p0 + 0.006f);
        }
        else
        {
            // p0 = 0.5 gives 2200 * 0.25 + 360 = 910 Hz, and p0 = 1 gives 2560 Hz.
            hFreq = 2200.0f * (p0 * p0) + 360.0f;
            hP0 = p0;
            hP1 = p1;
            hFf = 13200.0f * (p2 * p2) + 2400.0f;
            hFq = 4.6f * p2 + 0.7f;
            hSpread = e ? 1.2f * p4 + 0.4f : 1.0f;
            hDrive = e ? 1.1f * p5 + 0.45f : 1.0f;
            hAD = D (0.28f * (p3 * p3) + 0.012f);
            hBD = D (0.22f * (p3 * p3) + 0.01f);
        }
    }

    void trigger (float level)
    {
        // Every trigger level in the envelopes is the clamped level, so NaN or negative levels
        // cannot start the voice.
        const float L = dsp::clampUnit (level);
        if (model == 0)
        {
            bPhase = 0;
            bAmp = L;
            bPitch = L;
            bMod = (0.35f * p[1] + 0.65f) * L;
            // The click level grows with p2 and, in expert mode, with the click scaling: at p2 =
            // 0.5 and L = 1 it is 0.775 * bClick.
            bClickEnv = (0.45f * p[2] + 0.55f) * L * bClick;
        }
        else if (model == 1)
        {
            // The three partials restart at staggered phases rather than together.
            sPhase[0] = 0;
            sPhase[1] = 0.125f;
            sPhase[2] = 0.375f;
            sBody = L;
            sNoise = sP1 * L;
            sClick = (0.65f * sP1 + 0.2f) * (sP1 * L) * sClickGain;
            sPitch = (0.45f * sP0 + 0.55f) * L;
        }
        else
        {
            const float start[6] = { 0.0f, 0.17f, 0.31f, 0.49f, 0.63f, 0.82f };
            for (int i = 0; i < 6; ++i)
                hPhase[i] = start[i];
            hA = (0.25f * hP0 + 1.05f) * L;
            hB = L * hP1;
            // The sample-and-hold phase starts at 1, so the first hat sample always wraps it and
            // draws a fresh held value.
            hSh = 1.0f;
            hHeld = 0;
        }
        // Triggering at level 0 leaves the voice inactive, so render returns 0 straight away.
        active = L > 0;
    }

    // Clears the envelopes and filter states. The oscillator phases and the noise generator keep
    // their values.
    void stop()
    {
        active = false;
        bAmp = bPitch = bMod = bClickEnv = bLp = bFb = 0;
        sBody = sNoise = sClick = sPitch = sLp = 0;
        sBand.reset();
        sHigh.reset();
        hA = hB = hSh = hHeld = 0;
        hBand.reset();
        hHigh.reset();
    }

    float bass()
    {
        const float p1 = p[1];
        const float m = bMod * bIndex;
        const float fb = bTone * bFb * 0.055f * bFbAmt;
        // With neutral controls and L = 1, m is about 0.825 * 1.04 and f is about (2.19 + 1 +
        // 0.21) * 57, roughly 194 Hz. As the pitch and modulation envelopes fall, f settles on
        // bFreq. The clamp keeps f between 20 and 760 Hz.
        const float f = std::clamp ((bPitch * bDepth + 1.0f + 0.24f * m) * bFreq, 20.0f, 760.0f);
        bPhase = dsp::wrapPhase (bPhase + f / rate);
        // The modulator runs at 1 + 0.55 * p1 times the carrier phase, offset by the feedback
        // term.
        const float s1 = std::sin (dsp::twoPi * dsp::wrapPhase ((1.0f + 0.55f * p1) * bPhase + fb));
        const float q = dsp::wrapPhase (bPhase + fb + 0.055f * m * s1);
        const float c = std::sin (dsp::twoPi * q);
        const float t = reference::triangleFromPhase (q);
        const float drive = 0.85f * bTone + 1.08f + 0.38f * p1 + (expert ? 0.22f * (bFbAmt - 1.0f) : 0.0f);
        // The bass draws one noise value on every sample it renders, whether or not the click is
        // still audible.
        const float n = noise.nextBipolar();
        const float y = reference::tanhClamped (
            drive * (bAmp * (c + (0.2f * bTone + 0.08f) * (t - c)) + n * bClickEnv * (0.03f * bTone + 0.018f)));
        // The shaped signal passes through a one-pole low-pass. bFb then mixes 35 % of that output
        // into the feedback for the next sample.
        bLp += (y - bLp) * bSmooth;
        bFb = 0.35f * bLp + 0.65f * bFb;
        // Envelopes decay after they have been used, so the first sample uses the trigger-time
        // levels.
        bAmp *= bAmpD;
        bPitch *= bPitchD;
        bMod *= bModD;
        bClickEnv *= bClickD;
        // The voice stops only when the amplitude, the click and the low-pass output have all
        // fallen below 1e-7.
        if (bAmp < 1e-7f && bClickEnv < 1e-7f && std::fabs (bLp) < 1e-7f)
            stop();
        return 0.9f * bLp;
    }

    float snare()
    {
        const float p0 = sP0, p1 = sP1;
        // Partial 1 is the fundamental. The other two partials spread upward with p0, e.g. ratios
        // 1.48 and 2.22 at p0 = 0.5.
        const float ratio[3] = { 1.0f, 0.12f * p0 + 1.42f, 0.28f * p0 + 2.08f };
        const float gain[3] = { 0.62f, 0.28f, 0.16f };
        float sum = 0;
        for (int i = 0; i < 3; ++i)
        {
            // The pitch envelope raises every partial by up to (1.15 * p0 + 0.65) times its base
            // frequency at trigger. The result is clamped to 20 to 5000 Hz.
            const float f = std::clamp (((1.15f * p0 + 0.65f) * sPitch + 1.0f) * ratio[i] * sFreq, 20.0f, 5000.0f);
            sPhase[i] = dsp::wrapPhase (sPhase[i] + f / rate);
            const float sub = std::sin (dsp::twoPi * dsp::wrapPhase (0.5f * sPhase[i]));
            const float s = std::sin (dsp::twoPi * dsp::wrapPhase (sPhase[i] + 0.035f * sPitch * sub));
            sum += gain[i] * s;
        }
        // The low-pass follows the partial sum before any envelope, so sLp keeps moving after the
        // body envelope has died.
        sLp += dsp::digitalplus::onePoleCoefficient (3100.0f * p0 + 1400.0f) * (sum - sLp);
        float nz = 0;
        // The noise branch runs only while both snappy and its envelope are non-negligible. Each
        // pass draws two or three values: u, a burst value with probability 0.18 * p1² + 0.02, and
        // w.
        if (p1 > 1e-5f && sNoise > 1e-7f)
        {
            const float u = noise.nextBipolar();
            float burst = 0;
            if (0.5f * u + 0.5f < 0.18f * (p1 * p1) + 0.02f)
                burst = noise.nextBipolar();
            const float w = noise.nextBipolar();
            const float x = 0.72f * w + 0.52f * burst;
            const float band = sBand.bandPass (x, sNf, sNq);
            const float high = sHigh.highPass (x, 0.55f * sNf, 0.8f);
            nz = (0.35f * high + 0.65f * band) * sNoise * (0.45f * p1 + 0.85f) * (expert ? 0.3f * sRes + 0.7f : 1.0f);
        }
        // The click flips sign with the fundamental's half cycle.
        const float sign = sPhase[0] >= 0.5f ? -1.0f : 1.0f;
        // The body and click levels are captured before their decay, so the output uses the
        // trigger-time values on the first sample (see
        // SnareOutputUsesEnvelopesFromBeforeTheirDecay).
        const float body = sBody, click = sClick;
        sBody *= sBodyD;
        sNoise *= sNoiseD;
        sClick *= sClickD;
        sPitch *= sPitchD;
        const float h = expert ? 0.08f * sRes + 0.92f : 1.0f;
        const float x =
            (0.32f * p0 + 1.15f) * (((1.0f - p1) * 0.25f + 0.68f) * h * sLp * body + nz + (0.05f * p1 + 0.035f) * click * sign);
        // This test includes sLp, which follows un-enveloped partials, so in practice this stop
        // rarely fires.
        if (sBody < 1e-7f && sNoise < 1e-7f && sClick < 1e-7f && std::fabs (sLp) < 1e-7f)
            stop();
        return 0.76f * reference::tanhClamped (x);
    }

    float hat()
    {
        const float p0 = hP0, p1 = hP1, p2 = p[2];
        const float ratio[6] = { 1.0f, 1.291f, 1.618f, 2.097f, 2.731f, 3.413f };
        float sum = 0;
        for (int i = 0; i < 6; ++i)
        {
            const float fi = static_cast<float> (i);
            const float f =
                std::clamp (((0.018f * (fi * fi) + 0.03f * fi) * hSpread * p0 + 1.0f) * ratio[i] * hFreq, 80.0f, 17800.0f);
            hPhase[i] = dsp::wrapPhase (hPhase[i] + f / rate);
            const float m = std::sin (dsp::twoPi * dsp::wrapPhase (2.0f * hPhase[i]));
            const float s = std::sin (dsp::twoPi * dsp::wrapPhase (hPhase[i] + 0.025f * p0 * m));
            const float square = s >= 0.0f ? 1.0f : -1.0f;
            // Each partial blends toward its square by 0.22 * p0 + 0.12 and is weighted by 0.2 -
            // 0.01 i, so higher partials are slightly quieter.
            sum += (s + (0.22f * p0 + 0.12f) * (square - s)) * (0.2f - 0.01f * fi);
        }
        float crackle = 0;
        // Crackle only draws noise and moves the sample-and-hold phase while dust (p1) and
        // envelope B are non-negligible.
        if (p1 > 1e-5f && hB > 1e-7f)
        {
            // The sample-and-hold rate is (1 - 0.55 p1) * 11800 * (0.65 p2 + 0.35) + 900 Hz. At p1
            // = p2 = 0.5 that is about 6675 Hz, a step of about 0.139 per sample.
            hSh += ((1.0f - 0.55f * p1) * 11800.0f * (0.65f * p2 + 0.35f) + 900.0f) / rate;
            if (hSh >= 1.0f)
            {
                hSh -= std::floor (hSh);
                // The held value is drawn before u, and this order is what
                // HatFirstSampleDrawsAFreshHeldValue checks.
                hHeld = noise.nextBipolar();
            }
            const float u = noise.nextBipolar();
            float crack = 0;
            if (0.5f * u + 0.5f < 0.2f * (p1 * p1) + 0.012f)
                crack = noise.nextBipolar();
            crackle = (0.6f * crack + 0.7f * hHeld) * hB * p1;
        }
        const float x = ((1.0f - p1) * 0.3f + 0.62f) * sum * hA + crackle;
        const float band = hBand.bandPass (x, hFf, hFq);
        const float high = hHigh.highPass (x, 0.72f * hFf, 0.75f);
        float d = (0.42f * high + 0.72f * band) * (0.72f * p0 + 1.12f) * hDrive;
        // Expert mode adds a cubic term scaled by hDrive - 1. At the lowest expert drive (0.45)
        // the term is negative.
        if (expert)
            d += (hDrive - 1.0f) * 0.08f * (d * d * d);
        const float y = reference::tanhClamped (d);
        hA *= hAD;
        hB *= hBD;
        // Stopping waits for both envelopes and all four filter states, so the filters ring out
        // before the voice goes quiet.
        if (hA < 1e-7f && hB < 1e-7f && std::fabs (hBand.s1) < 1e-7f && std::fabs (hBand.s2) < 1e-7f
            && std::fabs (hHigh.s1) < 1e-7f && std::fabs (hHigh.s2) < 1e-7f)
            stop();
        return 0.72f * y;
    }

    float render()
    {
        // An inactive voice returns 0 without advancing any phase, envelope or noise state.
        if (! active)
            return 0.0f;
        const float y = model == 0 ? bass() : model == 1 ? snare()
                                                         : hat();
        // A non-finite result stops the voice and yields 0, so NaN cannot persist in the filters.
        if (! std::isfinite (y))
        {
            stop();
            return 0.0f;
        }
        // Every model's states are flushed on every sample, not only the running model's, with
        // 1e-10 as the threshold.
        for (float* v : { &bAmp, &bPitch, &bMod, &bClickEnv, &bLp, &bFb, &sBody, &sNoise, &sClick, &sPitch, &sLp, &sBand.s1,
                          &sBand.s2, &sHigh.s1, &sHigh.s2, &hA, &hB, &hHeld, &hBand.s1, &hBand.s2, &hHigh.s1, &hHigh.s2 })
            reference::flushDenormal (*v, 1.0e-10f);
        // The final clamp bounds the output to [-1, 1], whatever the model.
        return std::clamp (y, -1.0f, 1.0f);
    }
};

//==============================================================================

DigitalPlusEngine makeEngine (int model, bool expert, const float (&p)[6])
{
    // setModel comes before reset and setParameters, so the mapping targets the chosen model.
    DigitalPlusEngine e;
    e.setModel (model, expert);
    e.reset();
    e.setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
    return e;
}

std::vector<float> renderTriggered (DigitalPlusEngine& e, float level, int samples)
{
    // The buffer is sized first, and each element is overwritten by one render after a single
    // trigger.
    std::vector<float> out (static_cast<size_t> (samples));
    e.trigger (level);
    for (auto& s : out)
        s = e.render();
    return out;
}

// Frequency from the mean spacing of rising zero crossings between two sample
// indices.
double zeroCrossingFrequency (const std::vector<float>& x, size_t from, size_t to)
{
    // subspan takes a start and a length, so from must not exceed to, and to must not exceed
    // x.size().
    return audio_analysis::zeroCrossingFrequency (audio_analysis::Samples (x).subspan (from, to - from), rate);
}

// All six controls at mid scale.
constexpr float neutral[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
} // namespace

//==============================================================================

TEST (DigitalPlusEngine, ConstructionState)
{
    DigitalPlusEngine e;
    EXPECT_EQ (engineState (e).model, 0);
    EXPECT_FALSE (engineState (e).expert);
    EXPECT_FALSE (e.isActive());
    EXPECT_EQ (engineState (e).noise.state, 0x4447502bu);
    for (float p : engineState (e).param)
        EXPECT_EQ (p, 0.5f);
    // These are the constructed defaults, set before any setParameters. bassFreq is 55 here, while
    // mapping p0 = 0.5 would give 57.
    EXPECT_EQ (engineState (e).bassFreq, 55.0f);
    EXPECT_EQ (engineState (e).bassPitchDepth, 1.5f);
    EXPECT_EQ (engineState (e).bassSmoothCoef, 0.18f);
    EXPECT_EQ (engineState (e).snareFreq, 190.0f);
    EXPECT_EQ (engineState (e).snareNoiseFreq, 5200.0f);
    EXPECT_EQ (engineState (e).hatFreq, 760.0f);
    EXPECT_EQ (engineState (e).hatFilterFreq, 8000.0f);
    EXPECT_EQ (e.render(), 0.0f);
}

TEST (DigitalPlusEngine, BaseFrequencyMapping)
{
    struct Case
    {
        int model;
        float p0;
        float expected;
    };
    // Each model's quadratic base-frequency map at p0 = 0, 0.5 and 1. Expert mode must not change
    // any of them.
    const Case cases[] = {
        { 0, 0.0f, 34.0f },
        { 0, 0.5f, 57.0f },
        { 0, 1.0f, 126.0f },
        { 1, 0.0f, 115.0f },
        { 1, 0.5f, 212.5f },
        { 1, 1.0f, 505.0f },
        { 2, 0.0f, 360.0f },
        { 2, 0.5f, 910.0f },
        { 2, 1.0f, 2560.0f },
    };
    for (const auto& c : cases)
    {
        for (bool expert : { false, true })
        {
            // Only p0 varies; the other controls stay neutral.
            const float p[6] = { c.p0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
            const auto e = makeEngine (c.model, expert, p);
            const float f = c.model == 0 ? engineState (e).bassFreq : c.model == 1 ? engineState (e).snareFreq
                                                                                   : engineState (e).hatFreq;
            EXPECT_NEAR (f, c.expected, 1e-3f) << "model " << c.model << " p0 " << c.p0;
        }
    }
}

TEST (DigitalPlusEngine, ExpertMappingUsesClickFeedbackSnapResonanceSpreadGrit)
{
    const float p[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f };
    auto bass = makeEngine (0, true, p);
    // p4 = 1 gives 1.5 + 0.25 = 1.75, and p5 = 0 gives the feedback floor of 0.25.
    EXPECT_FLOAT_EQ (engineState (bass).bassClickLevel, 1.75f);
    EXPECT_FLOAT_EQ (engineState (bass).bassFeedbackAmount, 0.25f);
    auto snare = makeEngine (1, true, p);
    // Snare click gain 1.6 + 0.2 = 1.8, and resonance 0 + 0.5.
    EXPECT_FLOAT_EQ (engineState (snare).snareClickGain, 1.8f);
    EXPECT_FLOAT_EQ (engineState (snare).snareResonance, 0.5f);
    EXPECT_FLOAT_EQ (engineState (snare).snareNoiseQ, (4.2f * 0.5f + 0.65f) * 0.5f);
    auto hat = makeEngine (2, true, p);
    // Hat spread 1.2 + 0.4 = 1.6, and drive at its floor of 0.45.
    EXPECT_FLOAT_EQ (engineState (hat).hatSpread, 1.6f);
    EXPECT_FLOAT_EQ (engineState (hat).hatDrive, 0.45f);

    auto plain = makeEngine (0, false, p);
    // Outside expert mode both scalings are exactly 1, whatever p4 and p5 are.
    EXPECT_EQ (engineState (plain).bassClickLevel, 1.0f);
    EXPECT_EQ (engineState (plain).bassFeedbackAmount, 1.0f);
}

TEST (DigitalPlusEngine, ExpertMappingWithDistinctControls)
{
    // Six different control values, so a slot read in the wrong place shows.
    const float p[6] = { 0.3f, 0.7f, 0.6f, 0.2f, 0.8f, 0.1f };
    // The tolerance is relative (2e-6) plus a small absolute floor, which allows for float
    // evaluation of values computed in double.
    const auto near = [] (double expected) { return 2e-6 * std::fabs (expected) + 3e-7; };
    struct Field
    {
        int model;
        const char* name;
        float DigitalPlusState::*field;
        double expected;
    };
    // p0 = 0.3 gives, for example, 92 * 0.09 + 34 = 42.28, 390 * 0.09 + 115 = 150.1 and 2200 *
    // 0.09 + 360 = 558.
    const Field fields[] = {
        { 0, "bass frequency", &DigitalPlusState::bassFreq, 42.28 },
        { 0, "pitch depth", &DigitalPlusState::bassPitchDepth, 2.4973 },
        { 0, "modulation index", &DigitalPlusState::bassModIndex, 1.5392678185292392 },
        { 0, "click level", &DigitalPlusState::bassClickLevel, 1.45 },
        { 0, "feedback amount", &DigitalPlusState::bassFeedbackAmount, 0.4 },
        { 0, "amplitude decay", &DigitalPlusState::bassAmpDecay, 0.9997949685283873 },
        { 0, "pitch decay", &DigitalPlusState::bassPitchDecay, 0.9990534785373345 },
        { 0, "modulation decay", &DigitalPlusState::bassModDecay, 0.9996693668405063 },
        { 0, "click decay", &DigitalPlusState::bassClickDecay, 0.9960016046978567 },
        { 0, "smoothing", &DigitalPlusState::bassSmoothCoef, 0.45236079392488593 },
        { 1, "snare frequency", &DigitalPlusState::snareFreq, 150.1 },
        { 1, "noise filter frequency", &DigitalPlusState::snareNoiseFreq, 5720.0 },
        { 1, "click gain", &DigitalPlusState::snareClickGain, 1.48 },
        { 1, "resonance", &DigitalPlusState::snareResonance, 0.6 },
        { 1, "noise filter Q", &DigitalPlusState::snareNoiseQ, 1.902 },
        { 1, "body decay", &DigitalPlusState::snareBodyDecay, 0.9996881723808364 },
        { 1, "noise decay", &DigitalPlusState::snareNoiseDecay, 0.9996843522352409 },
        { 1, "click decay", &DigitalPlusState::snareClickDecay, 0.9977242324562938 },
        { 1, "pitch decay", &DigitalPlusState::snarePitchDecay, 0.9986120751709083 },
        { 2, "hat frequency", &DigitalPlusState::hatFreq, 558.0 },
        { 2, "filter frequency", &DigitalPlusState::hatFilterFreq, 7152.0 },
        { 2, "filter Q", &DigitalPlusState::hatFilterQ, 3.46 },
        { 2, "spread", &DigitalPlusState::hatSpread, 1.36 },
        { 2, "drive", &DigitalPlusState::hatDrive, 0.56 },
        { 2, "envelope A decay", &DigitalPlusState::hatDecayA, 0.999102414565271 },
        { 2, "envelope B decay", &DigitalPlusState::hatDecayB, 0.9988924577497812 },
    };
    for (const auto& f : fields)
    {
        const auto e = makeEngine (f.model, true, p);
        // A member pointer selects each field from the state struct, so one loop covers all three
        // models.
        EXPECT_NEAR (engineState (e).*(f.field), f.expected, near (f.expected)) << f.name;
    }
}

TEST (DigitalPlusEngine, DecayFactorsAreTimeConstantForm)
{
    // Bass amplitude decay at p3 = 1: T = 0.62 s, so factor^(T*48000) = 1/e.
    const float p[6] = { 0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f };
    const auto e = makeEngine (0, false, p);
    EXPECT_NEAR (std::pow (static_cast<double> (engineState (e).bassAmpDecay), 0.62 * 48000.0), std::exp (-1.0), 2e-3);
    // Click decay at p2 = 0: T = 0.0016 s.
    const float q[6] = { 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f };
    const auto c = makeEngine (0, false, q);
    EXPECT_NEAR (std::pow (static_cast<double> (engineState (c).bassClickDecay), 0.0016 * 48000.0), std::exp (-1.0), 1e-4);
}

TEST (DigitalPlusEngine, SetParametersRemapsOnlyTheCurrentModel)
{
    auto e = makeEngine (0, false, neutral);
    const float snareBefore = engineState (e).snareFreq, hatBefore = engineState (e).hatFreq;
    // The bass engine takes the new p0 = 1, giving 126 Hz. The snare and hat fields must keep
    // their old values.
    e.setParameters (1.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
    EXPECT_FLOAT_EQ (engineState (e).bassFreq, 126.0f);
    EXPECT_EQ (engineState (e).snareFreq, snareBefore);
    EXPECT_EQ (engineState (e).hatFreq, hatBefore);
}

TEST (DigitalPlusEngine, OutputMatchesLiteralFormulasWithinFloatRounding)
{
    // The sets include all-zero and all-one, plus mixed values that exercise every slot
    // differently.
    const float sets[][6] = {
        { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { 0.2f, 0.9f, 0.1f, 0.8f, 0.3f, 0.7f },
        { 0.9f, 0.3f, 0.7f, 0.2f, 0.9f, 0.1f },
    };
    for (int model = 0; model < 3; ++model)
        for (bool expert : { false, true })
            for (const auto& p : sets)
            {
                auto e = makeEngine (model, expert, p);
                LiteralDigitalPlus ref;
                ref.setup (model, expert, p);
                double maxDiff = 0.0;
                // Three hits without reset, the middle one at 0.6: every filter and phase carried
                // across retriggers must match as well.
                for (int hit = 0; hit < 3; ++hit)
                {
                    const float level = hit == 1 ? 0.6f : 1.0f;
                    e.trigger (level);
                    ref.trigger (level);
                    for (int i = 0; i < 12000; ++i)
                        maxDiff = std::max (maxDiff, static_cast<double> (std::fabs (e.render() - ref.render())));
                }
                EXPECT_LT (maxDiff, 2e-6) << "model " << model << " expert " << expert << " p0 " << p[0];
                // Equal generator state means both sides drew the same number of noise values,
                // whichever branches ran.
                EXPECT_EQ (engineState (e).noise.state, ref.noise.state) << "noise draws differ, model " << model;
            }
}

TEST (PreciseMath, SinesStayWithinOneUlpWithExactSigns)
{
    // 2*pi*phase over a dense phase grid, as the engines form it, including
    // both sides of the sine's zeros where the hat's square takes its sign.
    const auto oneUlp = [] (float v) { return std::nextafter (std::fabs (v), 2.0f) - std::fabs (v); };
    int scalarDiffering = 0;
    // Covers phases 0 to 1 in steps of 2^-20, four lanes at a time.
    for (int i = 0; i <= 1 << 20; i += 4)
    {
        float x[4], lane[4], pairA, pairB;
        for (int k = 0; k < 4; ++k)
            x[k] = dsp::twoPi * (static_cast<float> (i + k) / static_cast<float> (1 << 20));
        const lanes::Float4 v = precise::sinLanes (lanes::Float4 { x[0], x[1], x[2], x[3] });
        // Two different arguments side by side in the double pair that precise::sin evaluates.
        const auto pair = precise::detail::sinPair (lanes::Double2 { static_cast<double> (x[0]), static_cast<double> (x[1]) });
        // Narrowed to float, so the pair result can be compared with the scalar result bit for
        // bit.
        pairA = static_cast<float> (pair[0]);
        pairB = static_cast<float> (pair[1]);
        for (int k = 0; k < 4; ++k)
        {
            lane[k] = v[k];
            const float ref = std::sin (x[k]);
            const float scalar = precise::sin (x[k]);
            ASSERT_LE (std::fabs (scalar - ref), oneUlp (ref)) << x[k];
            ASSERT_LE (std::fabs (lane[k] - ref), oneUlp (ref)) << x[k];
            ASSERT_EQ (scalar >= 0.0f, ref >= 0.0f) << x[k];
            ASSERT_EQ (lane[k] >= 0.0f, ref >= 0.0f) << x[k];
            // Counts scalar results that differ from the library sine at all, which must stay
            // below 1 in 32 of the roughly one million points.
            scalarDiffering += scalar != ref;
        }
        ASSERT_EQ (pairA, precise::sin (x[0]));
        ASSERT_EQ (pairB, precise::sin (x[1]));
    }
    EXPECT_LT (scalarDiffering, 1 << 15); // the odd last-bit difference only

    // Next to the zeros: float pi lies above pi, so its sine is negative.
    for (float phase : { 0.5f, 0.49999997f, 0.50000006f, 1.0f, 0.99999994f, 0.0f, 1.1920929e-7f })
    {
        // The same phases the engines produce as 2 * pi * phase in float.
        const float x = dsp::twoPi * phase;
        const bool positive = std::sin (x) >= 0.0f;
        EXPECT_EQ (precise::sin (x) >= 0.0f, positive) << phase;
        EXPECT_EQ (precise::sinLanes (lanes::splat (x))[2] >= 0.0f, positive) << phase;
    }
}

TEST (PreciseMath, TanhAndWrapMatchTheBuildingBlocks)
{
    // About 24600 points across [-9, 9]. The tolerance is relative, plus the smallest denormal so
    // that 0 passes.
    for (float x = -9.0f; x <= 9.0f; x += 0.000731f)
    {
        const float a = precise::tanhClamped (x), b = reference::tanhClamped (x);
        ASSERT_LE (std::fabs (a - b), 2.5e-7f * std::fabs (b) + 1e-45f) << x;
    }
    // NaN and infinity both map to 0 rather than propagating.
    EXPECT_EQ (precise::tanhClamped (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (precise::tanhClamped (std::numeric_limits<float>::infinity()), 0.0f);
    // Arguments beyond the clamp give the same result as 8.
    EXPECT_EQ (precise::tanhClamped (100.0f), reference::tanhClamped (8.0f));
    // The small-argument branch, against the library's tanh at run time and
    // within the bound above: with a constant argument the compiler may fold
    // its own correctly rounded tanh in, which glibc's tanhf misses by a bit.
    volatile float small = -3e-5f;
    const float library = reference::tanhClamped (small);
    EXPECT_LE (std::fabs (precise::tanhClamped (small) - library), 2.5e-7f * std::fabs (library));

    // Includes negative values, both zeros, exactly 1 and a very large phase, each of which has to
    // wrap identically.
    const float phases[] = { -2.5f, -1.0f, -0.25f, -1e-9f, -0.0f, 0.0f, 0.3f, 0.99999994f, 1.0f, 1.5f, 2.75f, 1e7f };
    for (float p : phases)
    {
        EXPECT_EQ (precise::wrapPhase (p), dsp::wrapPhase (p)) << p;
        EXPECT_EQ (precise::wrapPhaseLanes (lanes::splat (p))[1], dsp::wrapPhase (p)) << p;
    }
}

TEST (DigitalPlusEngine, LevelZeroTriggerSilencesARingingEngine)
{
    for (int model = 0; model < 3; ++model)
    {
        auto e = makeEngine (model, false, neutral);
        e.trigger (1.0f);
        for (int i = 0; i < 200; ++i)
            e.render();
        // trigger reports whether it started the voice. Level 0 returns false and also silences a
        // voice that is already ringing.
        EXPECT_FALSE (e.trigger (0.0f));
        EXPECT_FALSE (e.isActive());
        EXPECT_EQ (e.render(), 0.0f) << "model " << model;
    }
}

TEST (DigitalPlusEngine, SameModelKeepsRunningAndChangeResetsAndRemaps)
{
    auto e = makeEngine (0, false, neutral);
    e.trigger (1.0f);
    for (int i = 0; i < 100; ++i)
        e.render();
    const uint32_t running = engineState (e).noise.state;
    // Repeating the same model and expert flag is a no-op: the voice keeps running and the noise
    // generator does not move.
    e.setModel (0, false);
    EXPECT_TRUE (e.isActive());
    EXPECT_EQ (engineState (e).noise.state, running);

    // Digital+ -> Digital+ Expert on the same voice.
    e.setParameters (0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ (engineState (e).bassClickLevel, 1.0f);
    // Flipping only the expert flag counts as a change: the voice resets (inactive, generator
    // reseeded, envelopes cleared) and is remapped.
    e.setModel (0, true);
    EXPECT_FALSE (e.isActive());
    EXPECT_EQ (engineState (e).noise.state, 0x4447502bu);
    EXPECT_EQ (engineState (e).bassAmpEnv, 0.0f);
    // The remap uses the stored p4 = p5 = 1 from the earlier setParameters call, giving 1.75 for
    // both.
    EXPECT_FLOAT_EQ (engineState (e).bassClickLevel, 1.75f);
    EXPECT_FLOAT_EQ (engineState (e).bassFeedbackAmount, 1.75f);

    // Changing the model maps the new model from the stored parameters.
    e.setModel (2, true);
    // The hat is mapped from the stored p0 = 0.5 without a new setParameters call.
    EXPECT_FLOAT_EQ (engineState (e).hatFreq, 2200.0f * 0.25f + 360.0f);
    EXPECT_FLOAT_EQ (engineState (e).hatSpread, 1.6f);
}

TEST (DigitalPlusEngine, ResetRestartsIdenticalOutput)
{
    for (int model = 0; model < 3; ++model)
        for (bool expert : { false, true })
        {
            const float p[6] = { 0.3f, 0.8f, 0.6f, 0.4f, 0.7f, 0.2f };
            auto e = makeEngine (model, expert, p);
            const auto first = renderTriggered (e, 0.9f, 6000);
            for (int i = 0; i < 777; ++i)
                e.render();
            // Calling reset twice must equal calling it once.
            e.reset();
            e.reset();
            e.setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
            const auto second = renderTriggered (e, 0.9f, 6000);
            // Bit-identical output after reset means reset restores every state the first run
            // changed, including the noise generator.
            EXPECT_EQ (first, second) << "model " << model << " expert " << expert;
        }
}

TEST (DigitalPlusEngine, NonExpertIgnoresP4AndP5)
{
    for (int model = 0; model < 3; ++model)
    {
        const float a[6] = { 0.4f, 0.6f, 0.5f, 0.5f, 0.0f, 0.0f };
        const float b[6] = { 0.4f, 0.6f, 0.5f, 0.5f, 1.0f, 1.0f };
        auto ea = makeEngine (model, false, a);
        auto eb = makeEngine (model, false, b);
        // Plain mode must render identically whether p4 and p5 are 0 or 1, while expert mode must
        // differ.
        EXPECT_EQ (renderTriggered (ea, 1.0f, 8000), renderTriggered (eb, 1.0f, 8000)) << "model " << model;

        auto xa = makeEngine (model, true, a);
        auto xb = makeEngine (model, true, b);
        EXPECT_NE (renderTriggered (xa, 1.0f, 8000), renderTriggered (xb, 1.0f, 8000)) << "expert model " << model;
    }
}

TEST (DigitalPlusEngine, NoiseBranchesAreSkippedWhileNegligible)
{
    // Snare with no snappy: no draws, the noise filters stay untouched.
    const float quiet[6] = { 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f };
    // p1 = 0 disables the snare's noise branch, so the generator keeps its seed and the band and
    // high filters stay at 0.
    auto snare = makeEngine (1, false, quiet);
    renderTriggered (snare, 1.0f, 2000);
    EXPECT_EQ (engineState (snare).noise.state, 0x4447502bu);
    EXPECT_EQ (engineState (snare).snareBand.s1, 0.0f);
    EXPECT_EQ (engineState (snare).snareHigh.s2, 0.0f);

    // Hat with no dust: no draws and the sample-and-hold phase does not move.
    auto hat = makeEngine (2, false, quiet);
    hat.trigger (1.0f);
    // The loop stops early if the hat finishes, so the check covers only active samples.
    for (int i = 0; i < 2000 && hat.isActive(); ++i)
    {
        hat.render();
        // With no dust the sample-and-hold phase stays at the 1.0 set by trigger.
        ASSERT_EQ (engineState (hat).hatShPhase, 1.0f);
    }
    EXPECT_EQ (engineState (hat).noise.state, 0x4447502bu);

    // Once the hat's envelope B has decayed the crackle stops drawing.
    const float dusty[6] = { 0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 0.5f };
    // p3 = 0 gives the shortest envelopes, so envelope B dies while the voice is still active.
    auto late = makeEngine (2, false, dusty);
    late.trigger (1.0f);
    while (late.isActive() && engineState (late).hatEnvB > 1e-7f)
        late.render();
    // The voice must still be active here, or the render below would skip the hat entirely.
    ASSERT_TRUE (late.isActive());
    const uint32_t frozen = engineState (late).noise.state;
    const float shPhase = engineState (late).hatShPhase;
    late.render();
    EXPECT_EQ (engineState (late).noise.state, frozen);
    EXPECT_EQ (engineState (late).hatShPhase, shPhase);
}

TEST (DigitalPlusEngine, HatFirstSampleDrawsAFreshHeldValue)
{
    const float p[6] = { 0.5f, 0.8f, 0.5f, 0.5f, 0.5f, 0.5f };
    auto e = makeEngine (2, false, p);
    e.trigger (1.0f);
    EXPECT_EQ (engineState (e).hatShPhase, 1.0f);
    EXPECT_EQ (engineState (e).hatHeld, 0.0f);
    // A fresh generator from the construction seed predicts the first draw, since reset reseeds
    // and nothing has drawn yet.
    dsp::XorShift32 expected { 0x4447502bu };
    const float firstDraw = expected.nextBipolar();
    e.render();
    EXPECT_EQ (engineState (e).hatHeld, firstDraw);
    EXPECT_LT (engineState (e).hatShPhase, 1.0f);

    // A retrigger draws afresh again, after the filters kept running.
    for (int i = 0; i < 50; ++i)
        e.render();
    e.trigger (1.0f);
    // A copy of the live generator predicts the next draw without advancing the engine's own.
    dsp::XorShift32 probe = engineState (e).noise;
    const float next = probe.nextBipolar();
    e.render();
    EXPECT_EQ (engineState (e).hatHeld, next);
}

TEST (DigitalPlusEngine, SnareOutputUsesEnvelopesFromBeforeTheirDecay)
{
    // p2 = 0 gives the click a very short decay (factor about 0.983), so the
    // first sample tells the trigger-time envelope from the decayed one.
    const float p[6] = { 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f };
    // With p0 = 0 and p1 = 1, the body weight is 0.68 and the outer gain is 1.15.
    auto e = makeEngine (1, false, p);
    e.trigger (1.0f);
    const float clickAtTrigger = engineState (e).snareClickEnv;
    // (0.65 * 1 + 0.2) * 1 * 1 * 1 = 0.85.
    EXPECT_FLOAT_EQ (clickAtTrigger, 0.85f);
    // Zeroing the noise envelope makes the snare skip its noise branch for this sample.
    engineState (e).snareNoiseEnv = 0.0f; // leave only body and click
    const float y = e.render();
    ASSERT_LT (engineState (e).snarePhase[0], 0.5f);
    // Rebuilds x from the trigger-time click: (0.05 + 0.035) * 0.85, with a positive sign because
    // the fundamental is in its first half cycle.
    const float x = 1.15f * (0.68f * 1.0f * engineState (e).snareBodyLowPass * 1.0f + 0.085f * clickAtTrigger);
    EXPECT_NEAR (y, 0.76f * std::tanh (x), 2e-7f);
    // The click has decayed by at least 1 % after one sample, which shows the output above used
    // the pre-decay value.
    EXPECT_LT (engineState (e).snareClickEnv, 0.99f * clickAtTrigger);
}

TEST (DigitalPlusEngine, BassSettlesOnItsBaseFrequency)
{
    for (float p0 : { 0.0f, 0.5f, 1.0f })
    {
        // p3 = 1 gives a 0.62 s amplitude decay, so the tone stays measurable beyond one second.
        const float p[6] = { p0, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f };
        auto e = makeEngine (0, false, p);
        const auto out = renderTriggered (e, 1.0f, 60000);
        const double expected = 92.0 * p0 * p0 + 34.0;
        // The window runs from 0.6 s to 1.2 s. The pitch decay (0.07 s) has shrunk by about e^-8.6
        // by then, so the base frequency dominates within 0.5 %.
        const double measured = zeroCrossingFrequency (out, 28800, 57600);
        EXPECT_NEAR (measured, expected, expected * 0.005) << "p0 " << p0;
    }
}

TEST (DigitalPlusEngine, BassPitchStartsHighAndFallsToBase)
{
    // p1 = 1 with p2 = 0 gives the deepest sweep for this p0.
    const float p[6] = { 0.5f, 1.0f, 0.0f, 1.0f, 0.5f, 0.5f };
    auto e = makeEngine (0, false, p);
    const auto out = renderTriggered (e, 1.0f, 48000);
    const double early = zeroCrossingFrequency (out, 0, 960);
    const double late = zeroCrossingFrequency (out, 28800, 48000);
    EXPECT_GT (early, 1.5 * late);
    // The first 20 ms still respect the 760 Hz ceiling on the bass frequency.
    EXPECT_LE (early, 760.0);
}

TEST (DigitalPlusEngine, HatSixPartialsAtLowestFrequency)
{
    // p0 = 0: no phase modulation and no spread, so the partials sit exactly
    // at the ratios times 360 Hz. p1 = 0 removes the crackle.
    const float p[6] = { 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f };
    for (bool expert : { false, true })
    {
        auto e = makeEngine (2, expert, p);
        const auto out = renderTriggered (e, 1.0f, 9000);
        // The analysis excerpt runs from sample 256 to sample 8447.
        const auto excerpt = audio_analysis::Samples (out).subspan (256, 8192);
        const auto windowed = audio_analysis::hannWindowed (excerpt);
        const double ratios[6] = { 1.0, 1.291, 1.618, 2.097, 2.731, 3.413 };
        for (double r : ratios)
        {
            const double f = 360.0 * r;
            // Each peak is searched within ±4 % of the expected partial and must land within 0.4
            // %.
            const double peak = audio_analysis::dftPeakFrequency (excerpt, rate, f * 0.96, f * 1.04, 0.5);
            EXPECT_NEAR (peak, f, f * 0.004) << "partial " << r;
            // A real peak: clearly above the spectrum a few percent away.
            EXPECT_GT (audio_analysis::goertzelMagnitude (windowed, f, rate), 5.0 * audio_analysis::goertzelMagnitude (windowed, f * 1.05, rate))
                << "partial " << r;
        }
    }
}

TEST (DigitalPlusEngine, ExtremeInputsGiveBoundedFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Includes NaN, infinities, huge values and denormal-sized values, all of which must be
    // clamped into [0, 1] on entry.
    const float paramSets[][6] = {
        { 0, 0, 0, 0, 0, 0 },
        { 1, 1, 1, 1, 1, 1 },
        { nan, nan, nan, nan, nan, nan },
        { inf, -inf, inf, -inf, inf, -inf },
        { 1e9f, -5, 2, 1e-30f, -1e9f, 7 },
        { 1, 0, 1, 0, 1, 0 },
        { 0, 1, 0, 1, 0, 1 },
    };
    const float levels[] = { 1.0f, 0.0f, 5.0f, -1.0f, nan, inf, 1e-30f, 0.37f };
    for (int model = 0; model < 3; ++model)
        for (bool expert : { false, true })
            for (const auto& p : paramSets)
            {
                auto e = makeEngine (model, expert, p);
                for (float p2 : engineState (e).param)
                    ASSERT_TRUE (p2 >= 0.0f && p2 <= 1.0f);
                for (float level : levels)
                {
                    const bool started = e.trigger (level);
                    // trigger starts the voice exactly when the clamped level is above 0. The
                    // engine is not reset between levels, so state carries over from one level to
                    // the next.
                    EXPECT_EQ (started, dsp::clampUnit (level) > 0.0f);
                    for (int i = 0; i < 4000; ++i)
                    {
                        const float y = e.render();
                        ASSERT_TRUE (std::isfinite (y));
                        ASSERT_LE (std::fabs (y), 1.0f);
                    }
                }
            }
}

TEST (DigitalPlusEngine, BassAndHatRingOutAndStopThemselves)
{
    for (int model : { 0, 2 })
    {
        // p3 = 0 gives the shortest decays, so both voices must stop themselves well within the 4
        // s cap.
        const float p[6] = { 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f };
        auto e = makeEngine (model, true, p);
        e.trigger (1.0f);
        int n = 0;
        while (e.isActive() && n < 48000 * 4)
        {
            e.render();
            ++n;
        }
        EXPECT_FALSE (e.isActive()) << "model " << model;
        EXPECT_EQ (e.render(), 0.0f);
    }
}

TEST (DigitalPlusEngine, SnareFallsSilentOnceItsEnvelopesHaveDecayed)
{
    // The body low-pass follows the un-enveloped partials, so the snare's own
    // stop test rarely fires; what must hold is that it is silent.
    const float p[6] = { 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f };
    auto e = makeEngine (1, false, p);
    e.trigger (1.0f);
    // Body decay 0.05 s: flushed to 0 well within 1.5 s.
    for (int i = 0; i < 72000 && e.isActive(); ++i)
        e.render();
    // After the first loop, a further 0.1 s must be exactly zero, whether or not the voice reports
    // itself active.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (e.render(), 0.0f);
}
