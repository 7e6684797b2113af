// The cowbell engine is written for speed (oscillator and resonator banks in
// parallel lanes, folded mix constants, an inline sine). This file keeps a
// deliberately plain, step-by-step model of the same instrument, built only
// from the shared DSP blocks and the library sine, and checks that the fast
// engine renders the same sound: identical noise draws and stop times, samples
// within float rounding of the library sine.

#include "engines/CowbellEngine.h"
#include "engines/DspBlocks.h"
#include "EngineComparison.h"
#include "ReferenceModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
float ss (float x, float a, float b) { return dsp::smoothstep (a, b, x); }
float cu (float x) { return dsp::clampUnit (x); }
float P (float f) { return dsp::ride::onePoleCoefficient (f); } // every metal engine's one-pole
float D (float T) { return dsp::cowbell::envelopeDecayCoefficient (T); }

// Per-mode scale on ring time, used in setupResonators: mode 0 rings for 1.18 times longRingTime,
// and modes 1 to 4 for 0.96, 0.88, 0.42 and 0.28 times shortRingTime.
constexpr float decayMultiplier[5] = { 1.18f, 0.96f, 0.88f, 0.42f, 0.28f };

// Plain model of the cowbell: one scalar step per sample, with no lanes and no folded constants.
struct PlainCowbell
{
    // These are the stored knobs. reset calls setParameters with them again, so these defaults,
    // which match the "default" test case, decide the sound until the first setParameters.
    float p[6] = { 0.5f, 0.5f, 0.5f, 0.45f, 0.5f, 0.5f };
    reference::CowbellModalResonator mode[5];
    float inputGain[5] {};
    float phase[3] {}, increment[3] {}, oscGain[3] {}, lowPass[3] {};
    reference::DcBlocker dc1, dc2;
    // The seed and the order of every n() call must match the engine, because the comparison
    // checks that both draw identical noise.
    dsp::Lcg32 noise { 0x434f5742u };
    bool active = false;
    float baseFrequency = 0, secondPartialRatio = 0, shortRingTime = 0, longRingTime = 0;
    // e holds five envelopes: stick, oscillators, resonator sum, high band and low mode. ed holds
    // the per-sample multiplier that decays each one.
    float e[5] {}, ed[5] {};
    float split = 0, band = 0, splitC = 0, bandC = 0, dark = 0, darkC = 0, oscLowPassCoefficient = 0;
    float blend = 0, B = 0, shell = 0, clang = 0, drive = 0, outputGain = 0;
    // Per-stroke random offsets. They stay zero until trigger, and setParameters leaves them
    // alone, so a knob change mid-ring keeps the current stroke's detuning.
    float tuningOffset = 0, detuneOffset = 0, stickOffset = 0, ringLengthOffset = 0;

    float n() { return noise.nextSigned(); }

    // Knobs pass through cu and are then turned into derived values. The oscillators and
    // resonators are rebuilt at the end with the current offsets.
    void setParameters (float q0, float q1, float q2, float q3, float q4, float q5)
    {
        const float in[6] = { q0, q1, q2, q3, q4, q5 };
        for (int i = 0; i < 6; ++i)
            p[i] = cu (in[i]);
        const float p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5];

        // With p0 = 0.5: 0.5^1.12 is about 0.460, times 645 gives 296.8, plus 335 gives a base of
        // about 632.
        baseFrequency = cu (std::pow (p0, 1.12f)) * 645.0f + 335.0f;
        // At p1 = 0.5: 0.2025 + 1.315 + 0.05·sin(π) gives a ratio of about 1.5175.
        secondPartialRatio = cu (p1) * 0.405f + 1.315f + 0.05f * std::sin (dsp::twoPi * p1);
        B = std::pow (p2, 0.72f);
        // The first term peaks at p1 = 0.42, where 1 − 2|p1 − 0.42| is 1. That is why the "shell
        // peak" case uses 0.42.
        shell = std::clamp ((1.0f - 2.0f * std::fabs (p1 - 0.42f)) * 0.28f + 0.82f * p5 + 0.22f, 0.0f, 1.25f);
        clang = std::clamp (0.58f * ss (p1, 0.42f, 1.0f) + 0.1f + 0.36f * p4 + 0.28f * B, 0.0f, 1.35f);
        drive = 2.35f * p4 + 1.0f + 0.42f * clang;
        outputGain = (1.0f - B) * 0.12f + 0.3f + 0.06f * shell;
        blend = std::clamp (0.42f * B + 0.32f + 0.24f * p4 + 0.18f * p1, 0.12f, 0.92f);
        // With p3 = 0.45 and p5 = 0.5: 0.55·0.45^1.42 + 0.055 is about 0.232. Times 1.03 this
        // gives about 0.239.
        shortRingTime = (0.55f * std::pow (p3, 1.42f) + 0.055f) * (0.34f * p5 + 0.86f);
        longRingTime = (0.72f * std::pow (p3, 1.35f) + 0.07f) * (0.55f * p5 + 0.82f + 0.18f * (1.0f - B));

        // The stick envelope e[0] gets the shortest time, and it shrinks further as B rises.
        ed[0] = D ((1.0f - B) * 0.013f + 0.0025f);
        ed[1] = D (0.33f * std::pow (p3, 1.18f) + 0.04f);
        ed[2] = D (shortRingTime);
        ed[3] = D (0.16f * p3 + 0.018f + 0.03f * B);
        ed[4] = D (longRingTime);

        // Each cutoff passes through P to become a one-pole coefficient. The noise-split, band and
        // oscillator cutoffs rise with B, and the dark cutoff falls with it.
        splitC = P (6200.0f * cu (B) + 1400.0f);
        bandC = P (10600.0f * cu (B) + 2600.0f);
        darkC = P (940.0f * cu (1.0f - B) + 260.0f);
        oscLowPassCoefficient = P (8000.0f * cu (B) + 1800.0f);

        setupOscillators();
        setupResonators();
    }

    // Sets three partials with increments in cycles per sample at a fixed 48000 rate. Each
    // frequency is clamped to 80–15000 first. For example, a base of 632 with no offset gives
    // increment[0] of about 0.0132.
    void setupOscillators()
    {
        const float s = ss (p[1], 0.78f, 1.0f);
        increment[0] = std::clamp ((0.4f * tuningOffset + 1.0f) * baseFrequency, 80.0f, 15000.0f) / 48000.0f;
        oscGain[0] = 0.58f;
        increment[1] = std::clamp ((0.56f * tuningOffset + 1.0f) * baseFrequency * (detuneOffset + 1.0f) * secondPartialRatio, 80.0f, 15000.0f) / 48000.0f;
        oscGain[1] = 0.12f * shell + 0.52f;
        increment[2] = std::clamp ((0.72f * tuningOffset + 1.0f) * baseFrequency * (0.12f * s + 0.34f * p[1] + 2.06f), 80.0f, 15000.0f) / 48000.0f;
        oscGain[2] = 0.26f * clang + 0.18f;
    }

    // Sets five modes at ratios 0.64, 1, secondPartialRatio and two higher ratios that follow p1.
    // Only mode 0 uses longRingTime. The sensitivity to ringLengthOffset falls from 0.48 at mode 0
    // to 0.16 at mode 4.
    void setupResonators()
    {
        const float ratio[5] = { 0.64f, 1.0f, secondPartialRatio, 0.32f * p[1] + 2.18f, 0.55f * p[1] + 3.08f };
        const float weight[5] = { 0.36f * shell + 0.28f, 0.56f, 0.52f, 0.36f * clang + 0.25f, 0.28f * B + 0.16f };
        const float h = 1.0f - 0.26f * B;
        for (int i = 0; i < 5; ++i)
        {
            const float fi = static_cast<float> (i);
            const float f = ((0.07f * fi + 0.26f) * tuningOffset + 1.0f) * ratio[i] * baseFrequency;
            const float T = ((0.48f - 0.08f * fi) * ringLengthOffset + 1.0f) * (i == 0 ? longRingTime : shortRingTime) * decayMultiplier[i];
            // Amplitude moves from h toward 0.9B + 0.58 as the index rises. For p2 = 0.5, B is
            // about 0.607 and h about 0.842, so mode 2 gets (0.842 + 0.5·0.284)·0.52, which is
            // about 0.512.
            const float amp = (cu (0.25f * fi) * ((0.9f * B + 0.58f) - h) + h) * weight[i];
            mode[i].setup (f, T, amp);
            inputGain[i] = std::clamp (0.016f * weight[i] + 0.014f, 0.006f, 0.04f);
        }
    }

    // Clears all state and offsets, then rebuilds from the stored knobs. The noise generator is
    // not reseeded, so its stream continues.
    void reset()
    {
        for (auto& m : mode)
            m.reset();
        std::fill (std::begin (phase), std::end (phase), 0.0f);
        std::fill (std::begin (lowPass), std::end (lowPass), 0.0f);
        dc1.reset();
        dc2.reset();
        active = false;
        std::fill (std::begin (e), std::end (e), 0.0f);
        split = band = dark = 0.0f;
        tuningOffset = detuneOffset = stickOffset = ringLengthOffset = 0.0f;
        setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
    }

    // A level that is not positive after cu returns before any noise is drawn. Otherwise exactly
    // four draws happen, in a fixed order. Phases and filter states are kept, so each stroke lands
    // on the running oscillators.
    void trigger (float level)
    {
        const float L = cu (level);
        if (L <= 0.0f)
            return;
        tuningOffset = (0.55f * std::sqrt (L) + 0.45f) * 0.0075f * n();
        detuneOffset = 0.012f * (0.7f * p[1] + 0.3f) * n();
        stickOffset = (0.07f * p[2] + 0.055f) * n();
        ringLengthOffset = 0.07f * n();
        setupOscillators();
        setupResonators();
        active = true;
        // For L = 1, g is 1.0. For L = 0.25, g is 0.76·0.5 + 0.24 = 0.62.
        const float g = 0.76f * std::sqrt (L) + 0.24f;
        const float strike[5] = {
            g * std::clamp (1.0f + stickOffset, 0.7f, 1.32f) * (0.38f * B + 0.9f),
            (0.28f * shell + 0.76f) * g,
            (0.36f * shell + 0.44f) * g,
            (0.68f * clang + 0.18f) * g,
            (0.62f * shell + 0.2f) * g,
        };
        // Taking the maximum means a quiet stroke during a loud ring, like 0.25 at sample 9000,
        // never lowers an envelope.
        for (int i = 0; i < 5; ++i)
            e[i] = std::max (e[i], strike[i]);
        for (int i = 0; i < 5; ++i)
        {
            const float fi = static_cast<float> (i);
            // Strike-position factor per mode, clamped to 0.35–1.15. For i = 0 with no stick
            // offset, 0.24·cos(−0.3π) + 0.82 is about 0.961.
            const float position = std::clamp (0.24f * std::cos (dsp::pi * (0.25f * fi - 0.3f - 0.15f * stickOffset)) + 0.82f, 0.35f, 1.15f);
            // Only the two highest modes get the extra clang excitation.
            const float c = i >= 3 ? 0.22f * clang : 0.0f;
            mode[i].excite ((0.036f * shell + 0.026f + c) * g * position);
        }
    }

    // Wrapping with floor keeps each phase in [0, 1). Each voice mixes its sine toward a pulse by
    // blend, adds a triangle, and is one-pole filtered. render reads lowPass afterwards for the
    // ring modulation, so this must run first.
    float renderOscillators()
    {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const float fk = static_cast<float> (k);
            const float next = phase[k] + increment[k];
            phase[k] = next - std::floor (next);
            const float ph = phase[k];
            const float s = std::sin (dsp::twoPi * ph);
            // With p0 = 0.5, the pulse width is 0.485 for k = 0, 0.45 for k = 1 and 0.415 for k =
            // 2.
            const float width = std::clamp (0.09f * p[0] + 0.44f - 0.035f * fk, 0.32f, 0.62f);
            const float pulse = ph < width ? 1.0f : -1.0f;
            const float tri = 2.0f * std::fabs (2.0f * ph - 1.0f) - 1.0f;
            const float v = tri * (0.12f + 0.06f * fk) + s + (pulse - s) * blend;
            lowPass[k] += (v - lowPass[k]) * oscLowPassCoefficient;
            sum += lowPass[k] * oscGain[k];
        }
        return std::clamp (sum, -1.8f, 1.8f);
    }

    float render()
    {
        // An inactive bell draws no noise. Silence between strokes therefore does not move the
        // noise stream.
        if (! active)
            return 0.0f;
        const float v = n();
        split += (v - split) * splitC;
        // Subtracting the low-passed noise leaves its high part. band then low-passes that high
        // part, and dark low-passes the raw noise.
        const float hN = v - split;
        band += (hN - band) * bandC;
        dark += (v - dark) * darkC;

        const float oscillators = renderOscillators();
        const float ringModulation = std::clamp (lowPass[0] * lowPass[1], -1.0f, 1.0f);
        const float stick = (0.68f * hN + 0.32f * oscillators) * e[0];
        // Excitation fed to every mode, scaled per mode by inputGain: oscillators under e[1], the
        // stick under e[0], and band noise under e[3].
        const float x = oscillators * e[1] * (0.012f * shell + 0.01f) + (0.025f * B + 0.035f) * stick + band * e[3] * (0.01f * clang + 0.006f);
        float sumAll = 0.0f, sumHigh = 0.0f, energy = 0.0f;
        for (int i = 0; i < 5; ++i)
        {
            const float yi = mode[i].tick (x * inputGain[i]);
            sumAll += yi;
            if (i >= 3)
                sumHigh += yi;
        }
        // Energy is summed after the tick, so it reflects this sample, and it feeds the stop test
        // below.
        for (const auto& m : mode)
            energy += m.energy();

        const float y = ((1.0f - clang) * 0.22f + 0.34f) * oscillators * e[1] + (0.22f * shell + 0.35f) * sumAll * e[2]
                        + (0.42f * ringModulation + 0.38f * band + 0.2f * sumHigh) * e[3] * (0.3f * clang + 0.14f)
                        + (0.48f * mode[0].y1 + 0.055f * dark) * e[4] * (0.3f * shell + 0.18f) + (0.02f * B + 0.028f) * stick;
        // A cubic drive into padeTanh, then two DC blockers in series. Non-finite results become
        // zero before the ±0.98 clamp.
        const float d = drive * y + 0.055f * drive * (y * y * y);
        const float z = dc2.process (dc1.process (dsp::padeTanh (d) * outputGain));
        const float out = std::clamp (dsp::finiteOrZero (z), -0.98f, 0.98f);

        // Envelopes decay after the output is formed, so the first sample after a stroke uses the
        // full strike level.
        for (int i = 0; i < 5; ++i)
            e[i] *= ed[i];
        for (float* st : { &e[0], &e[1], &e[2], &e[3], &e[4], &split, &band, &dark, &lowPass[0], &lowPass[1], &lowPass[2] })
            reference::flushDenormal (*st, 1.0e-12f);
        float envelopeSum = 0.0f;
        for (const float ei : e)
            envelopeSum += ei;
        // The bell stops once envelopes plus resonator energy fall below 1e-7. Only the envelopes
        // and modes are cleared. Oscillator phases, filters and DC blockers keep their state for
        // the next stroke.
        if (envelopeSum + energy < 1.0e-7f)
        {
            active = false;
            std::fill (std::begin (e), std::end (e), 0.0f);
            for (auto& m : mode)
                m.reset();
        }
        return out;
    }
};

using engine_comparison::Comparison;
using engine_comparison::Knobs;

// Plays the same strokes and parameter changes on both models.
Comparison compare (const Knobs& k, const engine_comparison::Strokes& strokes, int samples, int retuneAt = -1,
                    const Knobs& retune = {})
{
    return engine_comparison::compare<CowbellEngine, PlainCowbell> (k, strokes, samples, retuneAt, retune);
}

// The inline sine may differ from the library's by one ulp now and then; a
// wrong term, order or constant shows up orders of magnitude above this.
constexpr double tolerance = 2.0e-6;

// Five knob settings, each rendered for 440000 samples with the four strokes below.
TEST (CowbellAgainstPlainModel, StruckCowbellRendersTheSameSound)
{
    struct Case
    {
        const char* name;
        Knobs knobs;
    };
    const Case cases[] = {
        { "default", { 0.5f, 0.5f, 0.5f, 0.45f, 0.5f, 0.5f } },
        { "low, dark, short", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "high, bright, long", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { "shell peak, driven", { 0.3f, 0.42f, 0.7f, 0.8f, 0.9f, 0.9f } },
        { "clangy, dry", { 0.8f, 0.9f, 0.2f, 0.3f, 0.1f, 0.0f } },
    };
    // A full stroke, a quiet one while it rings, a hard one on top, and one
    // long after the bell has stopped by itself.
    const std::vector<std::pair<int, float>> strokes { { 0, 1.0f }, { 9000, 0.25f }, { 30000, 1.0f }, { 400000, 0.7f } };
    for (const auto& c : cases)
    {
        const auto r = compare (c.knobs, strokes, 440000);
        EXPECT_GT (r.peak, 0.02) << c.name;
        EXPECT_LE (r.maxDifference, tolerance) << c.name;
        EXPECT_TRUE (r.sameStop) << c.name;
        EXPECT_TRUE (r.sameNoise) << c.name;
        // The bell may be active for at most 339999 samples, so at least 100000 of the 440000 must
        // be silent.
        EXPECT_LT (r.activeSamples, 440000 - 100000) << c.name << ": the bell should fall silent between strokes";
    }
}

// Knobs change at sample 10000 while the first stroke rings, and a second stroke follows at 20000.
// The run covers 288000 samples, six seconds at 48000.
TEST (CowbellAgainstPlainModel, ParameterChangeWhileRingingAndSilenceAfterwards)
{
    const std::vector<std::pair<int, float>> strokes { { 0, 1.0f }, { 20000, 0.6f } };
    const auto r = compare ({ 0.5f, 0.6f, 0.5f, 0.3f, 0.5f, 0.5f }, strokes, 6 * 48000, 10000, { 0.8f, 0.85f, 0.9f, 1.0f, 0.9f, 0.6f });
    EXPECT_GT (r.peak, 0.02);
    EXPECT_LE (r.maxDifference, tolerance);
    EXPECT_TRUE (r.sameStop);
    EXPECT_TRUE (r.sameNoise);
}
} // namespace
