/*
 * Tests the tom engine three ways: its parameter mapping against fixed values and per-model
 * formulas, its rendered output against LiteralToms, which rereads the engine's own mapped fields
 * each sample, and its heard pitch and downward glide through a DFT peak search. Further tests
 * cover level-zero triggers, model changes, reset, self-stopping and bounded output for extreme
 * inputs. makeTom builds every voice in the order setModel, reset, setParameters, and engineState
 * gives the tests direct access to internal fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "AudioAnalysis.h"
#include "EngineTestAccess.h"
#include "engines/TomsEngine.h"
#include "lanes/Lanes.h"

namespace
{
// Sample rate for every conversion between phase steps, sample counts and hertz here.
constexpr float rate = 48000.0f;

// Mapping exponents and base-frequency lines per model: baseFreq = k * p0^e + c.
struct BaseLine
{
    // Example: model 1 at p0 = 1 gives 225 + 92 = 317 Hz, model 2 gives 520 + 185 = 705 Hz, and
    // any model at p0 = 0 gives c.
    float k, e, c;
};
constexpr BaseLine baseLine[3] = { { 118.0f, 1.3f, 55.0f }, { 225.0f, 1.22f, 92.0f }, { 520.0f, 1.23f, 185.0f } };

// A plain transcription of the per-sample formulas with the library sine and
// tanh and per-sample divisions. The engine caches and batches; its output must
// stay within float rounding of this.
struct LiteralToms
{
    // Assigned from the engine under test after makeTom; only its mapped fields are read, and this
    // copy is never rendered.
    TomsEngine mapped; // mapping is shared: only the sample loop is re-derived here
    float partialPhase[4] = {}, partialEnv[4] = {};
    float pitchEnv = 0, bodyEnv = 0, bodyPhase = 0, pmEnv = 0, modPhase = 0, outState = 0;
    bool active = false;

    // Zeroes non-finite values and magnitudes below lanes::flushFloor.
    static void flush (float& v)
    {
        if (! std::isfinite (v) || std::fabs (v) < lanes::flushFloor)
            v = 0.0f;
    }

    // A level that clamps to zero or below stops the voice and clears every envelope and the
    // output filter, keeping the phases. Otherwise every phase restarts: partials at fixed
    // offsets, body at 0, modulator at a quarter cycle, and the pitch, body and modulation
    // envelopes start at L.
    void trigger (float level)
    {
        const float L = dsp::clampUnit (level);
        if (L <= 0.0f)
        {
            active = false;
            for (auto& e : partialEnv)
                e = 0;
            pitchEnv = bodyEnv = pmEnv = outState = 0;
            return;
        }
        active = true;
        const float start[4] = { 0.0f, 0.147f, 0.318f, 0.533f };
        for (int i = 0; i < 4; ++i)
        {
            partialPhase[i] = start[i];
            partialEnv[i] = engineState (mapped).partialAmp[i] * L;
        }
        pitchEnv = bodyEnv = pmEnv = L;
        bodyPhase = 0;
        modPhase = 0.25f;
        outState = 0;
    }

    // Per sample: advance the modulator, sweep and phase-modulate the four partials, add the body
    // sine, decay each envelope after use, split the sum with a one-pole filter, blend, then
    // drive, saturate and scale. The voice stops once the output filter and all envelopes are at
    // or below engineStopLevel.
    float render()
    {
        if (! active)
            return 0.0f;
        const TomsEngine& m = mapped;
        // Phases advance before they are read, so the first sample after a trigger is already one
        // step past the start phase.
        modPhase = dsp::wrapPhase (modPhase + engineState (m).modFreq / rate);
        const float pm = std::sin (dsp::twoPi * modPhase) * (engineState (m).pmDepth * pmEnv);
        float sum = 0;
        for (int i = 0; i < 4; ++i)
        {
            // pitchEnv starts at L and decays each sample, so a partial starts at (1 + sweepWeight
            // * sweepAmount * L) times its base and glides down; the result is held to 20..16000
            // Hz.
            const float f = std::clamp ((engineState (m).sweepWeight[i] * engineState (m).sweepAmount * pitchEnv + 1.0f) * (engineState (m).baseFreq * engineState (m).partialRatio[i]),
                                        20.0f, 16000.0f);
            partialPhase[i] = dsp::wrapPhase (partialPhase[i] + f / rate);
            // Modulation depth grows with the partial index: 0.12, 0.16, 0.20 and 0.24 times pm.
            const float h = dsp::wrapPhase (partialPhase[i] + (0.12f + 0.04f * static_cast<float> (i)) * pm);
            sum += std::sin (dsp::twoPi * h) * partialEnv[i];
            partialEnv[i] *= engineState (m).partialDecay[i];
            flush (partialEnv[i]);
        }
        bodyPhase = dsp::wrapPhase (bodyPhase + engineState (m).bodyFreq / rate);
        const float body = std::sin (dsp::twoPi * bodyPhase) * (bodyEnv * engineState (m).bodyLevel);
        bodyEnv *= engineState (m).bodyDecay;
        pitchEnv *= engineState (m).pitchDecay;
        pmEnv *= engineState (m).pmDecay;
        flush (bodyEnv);
        flush (pitchEnv);
        flush (pmEnv);
        const float x = body + sum;
        // One-pole low-pass of the raw sum; x - outState is its high-pass remainder.
        outState += (x - outState) * engineState (m).outCoef;
        flush (outState);
        // outMix blends the two parts; a non-finite product is zeroed before the clamp to ±8 and
        // tanh.
        float y = ((x - outState) * engineState (m).outMix + outState) * engineState (m).drive;
        if (! std::isfinite (y))
            y = 0;
        y = std::tanh (std::clamp (y, -8.0f, 8.0f)) * engineState (m).outGain;
        // Checked after y is built, so the sample on which the voice stops is still returned.
        bool quiet = std::fabs (outState) <= engineStopLevel && pitchEnv <= engineStopLevel && bodyEnv <= engineStopLevel && pmEnv <= engineStopLevel;
        for (float e : partialEnv)
            quiet = quiet && e <= engineStopLevel;
        if (quiet)
        {
            active = false;
            for (auto& e : partialEnv)
                e = 0;
            pitchEnv = bodyEnv = pmEnv = outState = 0;
        }
        return std::clamp (std::isfinite (y) ? y : 0.0f, -1.0f, 1.0f);
    }
};

// Builds a voice: model first, then reset, then parameters; returned by value so callers can copy
// it.
TomsEngine makeTom (int model, float p0, float p1, float p2, float p3)
{
    TomsEngine e;
    e.setModel (model);
    e.reset();
    e.setParameters (p0, p1, p2, p3);
    return e;
}

// Triggers once at level and renders samples values straight after.
std::vector<float> renderTriggered (TomsEngine& e, float level, int samples)
{
    std::vector<float> out (static_cast<size_t> (samples));
    e.trigger (level);
    for (auto& s : out)
        s = e.render();
    return out;
}

// Frequency of the strongest component of x[from, from + length) between lo
// and hi, on a grid of step.
double peakFrequencyNear (const std::vector<float>& x, size_t from, size_t length, double lo, double hi, double step)
{
    // Searches the DFT of that window from lo to hi Hz in increments of step.
    return audio_analysis::dftPeakFrequency (audio_analysis::Samples (x).subspan (from, length), rate, lo, hi, step);
}
} // namespace

//==============================================================================

TEST (TomsEngine, BaseFrequencyEdgeValues)
{
    // Model 0 at p0 = 0 sits at its constant, 55 Hz; the next two are each model's line at p0 = 1.
    EXPECT_FLOAT_EQ (engineState (makeTom (0, 0.0f, 0.5f, 0.5f, 0.5f)).baseFreq, 55.0f);
    EXPECT_FLOAT_EQ (engineState (makeTom (2, 1.0f, 0.5f, 0.5f, 0.5f)).baseFreq, 705.0f);
    EXPECT_FLOAT_EQ (engineState (makeTom (1, 1.0f, 0.5f, 0.5f, 0.5f)).baseFreq, 317.0f);
    // Each model has its own exponent on p0.
    for (int model = 0; model < 3; ++model)
    {
        const auto& b = baseLine[model];
        // p0 = 0.3 exposes a wrong exponent: 0.3^1.3 is about 0.209, so model 0 gives 118 * 0.209
        // + 55, about 79.67 Hz, the table value below.
        EXPECT_FLOAT_EQ (engineState (makeTom (model, 0.3f, 0.5f, 0.5f, 0.5f)).baseFreq, b.k * std::pow (0.3f, b.e) + b.c) << model;
    }
}

TEST (TomsEngine, MappingTableSpotChecks)
{
    const auto low = makeTom (0, 0.5f, 1.0f, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ (engineState (low).sweepAmount, 1.32f);
    EXPECT_FLOAT_EQ (engineState (low).bodyFreq, 620.0f);
    EXPECT_FLOAT_EQ (engineState (low).drive, 1.75f);
    EXPECT_FLOAT_EQ (engineState (low).outGain, 0.46f);
    EXPECT_FLOAT_EQ (engineState (low).partialRatio[3], 2.74f);
    // At these settings model 0's modulator runs at 1.54 times baseFreq.
    EXPECT_FLOAT_EQ (engineState (low).modFreq, 1.54f * engineState (low).baseFreq);

    const auto mid = makeTom (1, 0.5f, 1.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ (engineState (mid).bodyFreq, 5100.0f);
    EXPECT_FLOAT_EQ (engineState (mid).partialRatio[3], 2.68f);
    EXPECT_FLOAT_EQ (engineState (mid).pmDepth, 0.057f);
    EXPECT_FLOAT_EQ (engineState (mid).outGain, 0.43f);

    const auto high = makeTom (2, 0.5f, 0.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ (engineState (high).sweepAmount, 0.06f);
    EXPECT_FLOAT_EQ (engineState (high).bodyFreq, 7800.0f);
    EXPECT_FLOAT_EQ (engineState (high).partialRatio[2], 2.58f);
    EXPECT_FLOAT_EQ (engineState (high).sweepWeight[3], 0.4f);
    EXPECT_FLOAT_EQ (engineState (high).outGain, 0.39f);
}

TEST (TomsEngine, MappingTableWithDistinctControls)
{
    // p0 0.3, u 0.7, a 0.6, p3 0.2: every table entry that reads tone or
    // punch/snappy gets a different value when the two are swapped.
    struct Expected
    {
        int model;
        double baseFreq, bodyDecay, bodyFreq, bodyLevel, modFreq, pmDepth, outCoef;
        double ratio[3], amp[3];
        double lastPartialDecay;
    };
    const Expected table[] = {
        { 0, 79.66832368853258, 0.9480949904442372, 1880.0, 0.192, 128.42533778591454, 0.0134, 0.259198150047971, { 1.41, 2.028, 2.8 }, { 0.344, 0.192, 0.098 }, 0.9960128843086551 },
        { 1, 143.79292624309406, 0.9567784909468153, 3750.0, 0.338, 283.2720646988953, 0.0309, 0.34221623118015443, { 1.464, 1.928, 2.614 }, { 0.48, 0.25, 0.14 }, 0.9953628864021545 },
        { 2, 303.26670220429827, 0.924879751131998, 5720.0, 0.178, 714.1930836911224, 0.1385, 0.4665119089088967, { 1.664, 2.484, 3.46 }, { 0.4, 0.264, 0.152 }, 0.9911389137384606 },
    };
    // 2e-6 relative plus 3e-7 absolute: about 1.6e-4 Hz for the 79.67 Hz base, about 2.2e-6 for
    // decay multipliers near 0.95.
    const auto near = [] (double expected) { return 2e-6 * std::fabs (expected) + 3e-7; };
    for (const auto& x : table)
    {
        const auto e = makeTom (x.model, 0.3f, 0.7f, 0.6f, 0.2f);
        EXPECT_NEAR (engineState (e).baseFreq, x.baseFreq, near (x.baseFreq)) << x.model;
        EXPECT_NEAR (engineState (e).bodyDecay, x.bodyDecay, near (x.bodyDecay)) << x.model;
        EXPECT_NEAR (engineState (e).bodyFreq, x.bodyFreq, near (x.bodyFreq)) << x.model;
        EXPECT_NEAR (engineState (e).bodyLevel, x.bodyLevel, near (x.bodyLevel)) << x.model;
        EXPECT_NEAR (engineState (e).modFreq, x.modFreq, near (x.modFreq)) << x.model;
        EXPECT_NEAR (engineState (e).pmDepth, x.pmDepth, near (x.pmDepth)) << x.model;
        EXPECT_NEAR (engineState (e).outCoef, x.outCoef, near (x.outCoef)) << x.model;
        // Only partials 1 to 3 are listed; partial 0's ratio and amplitude are not checked here.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (engineState (e).partialRatio[i + 1], x.ratio[i], near (x.ratio[i])) << x.model << " partial " << i + 1;
            EXPECT_NEAR (engineState (e).partialAmp[i + 1], x.amp[i], near (x.amp[i])) << x.model << " partial " << i + 1;
        }
        EXPECT_NEAR (engineState (e).partialDecay[3], x.lastPartialDecay, near (x.lastPartialDecay)) << x.model;
    }
}

TEST (TomsEngine, DecayTimesAreLevelFormToMinus140dB)
{
    // dec(T)^(T*48000) = 1e-7, with T per model from p3 via its own exponent.
    struct Case
    {
        int model;
        float p3;
        double t;
    };
    const Case cases[] = {
        { 0, 0.0f, 0.135 },
        { 0, 1.0f, 0.665 },
        { 1, 1.0f, 0.475 },
        { 2, 0.5f, 0.27 * std::pow (0.5, 1.35) + 0.055 },
        { 1, 0.5f, 0.38 * std::pow (0.5, 1.45) + 0.095 },
    };
    for (const auto& c : cases)
    {
        const auto e = makeTom (c.model, 0.5f, 0.5f, 0.5f, c.p3);
        // Level after T seconds of per-sample decay of partial 0 must be within 0.05 decades of
        // 1e-7; for model 2 at p3 = 0.5, T = 0.27 * 0.5^1.35 + 0.055, about 0.161 s.
        const double level = std::pow (static_cast<double> (engineState (e).partialDecay[0]), c.t * 48000.0);
        EXPECT_NEAR (std::log10 (level), -7.0, 0.05) << "model " << c.model << " p3 " << c.p3;
    }
    // The pitch sweep of the low tom at u = 0 lasts 0.026 s.
    const auto low = makeTom (0, 0.5f, 0.0f, 0.5f, 0.5f);
    // 0.026 s is 1248 samples, with a tighter 0.01-decade tolerance.
    EXPECT_NEAR (std::log10 (std::pow (static_cast<double> (engineState (low).pitchDecay), 0.026 * 48000.0)), -7.0, 0.01);
}

// Per model and knob set, three strokes of 16000 samples without reset, the middle one at 0.55, so
// each retrigger lands on what the last stroke left; the largest sample difference must stay under
// 2e-6.
TEST (TomsEngine, OutputMatchesLiteralFormulasWithinFloatRounding)
{
    const float sets[][4] = { { 0.5f, 0.5f, 0.5f, 0.5f }, { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 0.1f, 0.9f, 0.3f, 0.7f }, { 0.8f, 0.2f, 0.9f, 0.1f } };
    for (int model = 0; model < 3; ++model)
        for (const auto& p : sets)
        {
            auto e = makeTom (model, p[0], p[1], p[2], p[3]);
            LiteralToms ref;
            // Copied after makeTom, so the literal model reads exactly the coefficients of the
            // engine it is compared with.
            ref.mapped = e;
            double maxDiff = 0.0;
            for (int hit = 0; hit < 3; ++hit)
            {
                const float level = hit == 1 ? 0.55f : 1.0f;
                e.trigger (level);
                ref.trigger (level);
                for (int i = 0; i < 16000; ++i)
                    maxDiff = std::max (maxDiff, static_cast<double> (std::fabs (e.render() - ref.render())));
            }
            EXPECT_LT (maxDiff, 2e-6) << "model " << model << " p0 " << p[0];
        }
}

TEST (TomsEngine, BaseFrequencyHeardForEachVoice)
{
    for (int model = 0; model < 3; ++model)
        for (float p0 : { 0.0f, 0.5f, 1.0f })
        {
            // No sweep left after 60 ms at u = 0 (the longest sweep is 26 ms).
            auto e = makeTom (model, p0, 0.0f, 0.5f, 1.0f);
            // 12288 samples cover the skipped 2880 (60 ms) plus the 8192-sample window.
            const auto out = renderTriggered (e, 1.0f, 8192 + 4096);
            const auto& b = baseLine[model];
            const double expected = b.k * std::pow (static_cast<double> (p0), static_cast<double> (b.e)) + b.c;
            // Search spans ±15% of the expected pitch on a 0.05% grid, and the peak must land
            // within 0.5%.
            const double step = expected / 2000.0;
            const double peak = peakFrequencyNear (out, 2880, 8192, expected * 0.85, expected * 1.15, step);
            EXPECT_NEAR (peak, expected, expected * 0.005) << "model " << model << " p0 " << p0;
        }
}

TEST (TomsEngine, FirstPartialStartsAboveBaseAndGlidesDown)
{
    // Low tom, u = 1: sweepAmount 1.32, so the first partial starts at
    // 2.32 x baseFreq.
    auto low = makeTom (0, 0.5f, 1.0f, 0.5f, 0.5f);
    low.trigger (1.0f);
    low.render();
    // Partial 0 starts at phase 0, so after one sample its phase is one step, and times 48000 that
    // is the starting frequency.
    EXPECT_NEAR (engineState (low).partialPhase[0] * 48000.0f, 2.32f * engineState (low).baseFreq, 0.01f);

    // High tom: the per-sample phase step of the first partial falls
    // monotonically from (1 + sweepAmount) x baseFreq towards baseFreq.
    auto high = makeTom (2, 0.5f, 1.0f, 0.5f, 1.0f);
    high.trigger (1.0f);
    float previousPhase = engineState (high).partialPhase[0];
    float previousStep = 1.0f;
    float firstStep = 0.0f, lastStep = 0.0f;
    for (int i = 0; i < 9600; ++i)
    {
        high.render();
        float step = engineState (high).partialPhase[0] - previousPhase;
        // A wrapped phase makes the difference negative; adding 1 restores the step.
        if (step < 0.0f)
            step += 1.0f;
        previousPhase = engineState (high).partialPhase[0];
        if (i == 0)
            firstStep = step;
        // Over 9600 samples (0.2 s) the step may never grow by more than 1e-6, so the glide only
        // falls.
        ASSERT_LE (step, previousStep + 1e-6f) << i;
        previousStep = step;
        lastStep = step;
    }
    EXPECT_NEAR (firstStep * 48000.0f, (1.0f + engineState (high).sweepAmount) * engineState (high).baseFreq, 0.05f);
    // By the last sample the step must match baseFreq within 0.05 Hz.
    EXPECT_NEAR (lastStep * 48000.0f, engineState (high).baseFreq, 0.05f);

    // Heard: the dominant frequency of the attack lies well above the tail's.
    const auto out = renderTriggered (high, 1.0f, 12000);
    const double f0 = engineState (high).baseFreq;
    const double attack = peakFrequencyNear (out, 0, 480, f0 * 0.9, f0 * 1.7, 1.0);
    const double tail = peakFrequencyNear (out, 4800, 4096, f0 * 0.9, f0 * 1.3, 0.5);
    EXPECT_GT (attack, 1.1 * tail);
    EXPECT_NEAR (tail, f0, f0 * 0.01);
}

TEST (TomsEngine, LevelZeroTriggerSilences)
{
    // Level zero on an idle voice and 300 samples into a ringing one: it must stop at once, clear
    // the output filter and render silence.
    for (int model = 0; model < 3; ++model)
    {
        auto e = makeTom (model, 0.5f, 0.5f, 0.5f, 0.5f);
        e.trigger (0.0f);
        EXPECT_FALSE (e.isActive());
        EXPECT_EQ (e.render(), 0.0f);

        e.trigger (1.0f);
        for (int i = 0; i < 300; ++i)
            e.render();
        e.trigger (0.0f);
        EXPECT_FALSE (e.isActive());
        EXPECT_EQ (engineState (e).outState, 0.0f);
        EXPECT_EQ (e.render(), 0.0f);
    }
}

TEST (TomsEngine, SetModelWithTheCurrentModelNeitherResetsNorRemaps)
{
    auto e = makeTom (1, 0.5f, 0.5f, 0.5f, 0.5f);
    e.trigger (1.0f);
    for (int i = 0; i < 100; ++i)
        e.render();
    // Written straight into the stored knob so that any remap would move baseFreq.
    engineState (e).param[0] = 1.0f; // a stored value that a re-map would pick up
    const float base = engineState (e).baseFreq, phase = engineState (e).partialPhase[0];
    e.setModel (1);
    EXPECT_TRUE (e.isActive());
    EXPECT_EQ (engineState (e).baseFreq, base);
    EXPECT_EQ (engineState (e).partialPhase[0], phase);

    // A different model resets the voice, clamps the stored 1.5 to 1 and remaps, giving model 2's
    // 705 Hz.
    engineState (e).param[0] = 1.5f; // out of range: clamped by the model change
    e.setModel (2);
    EXPECT_FALSE (e.isActive());
    EXPECT_EQ (engineState (e).partialPhase[0], 0.0f);
    EXPECT_EQ (engineState (e).param[0], 1.0f);
    EXPECT_FLOAT_EQ (engineState (e).baseFreq, 705.0f);
}

TEST (TomsEngine, ResetGivesIdenticalOutput)
{
    for (int model = 0; model < 3; ++model)
    {
        auto e = makeTom (model, 0.3f, 0.7f, 0.6f, 0.2f);
        const auto first = renderTriggered (e, 0.8f, 6000);
        e.reset();
        const auto second = renderTriggered (e, 0.8f, 6000);
        // Exact equality, so reset must restore every piece of state that shapes the sound.
        EXPECT_EQ (first, second) << "model " << model;
    }
}

TEST (TomsEngine, RingsOutAndStopsItself)
{
    for (int model = 0; model < 3; ++model)
    {
        auto e = makeTom (model, 0.5f, 1.0f, 1.0f, 1.0f);
        e.trigger (1.0f);
        int n = 0;
        // The five-second cap only keeps a voice that never stops from hanging the test.
        while (e.isActive() && n < 48000 * 5)
        {
            e.render();
            ++n;
        }
        EXPECT_FALSE (e.isActive()) << model;
        EXPECT_LT (n, 48000) << model; // longest partial decay is 0.665 s
        EXPECT_EQ (e.render(), 0.0f);
    }
}

TEST (TomsEngine, ExtremeInputsGiveBoundedFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Knob sets include NaN, infinities, huge and tiny values; levels run in sequence without
    // reset, so each trigger lands on the previous one's state.
    const float sets[][4] = { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { nan, nan, nan, nan }, { inf, -inf, inf, -inf }, { 1e9f, -3, 2, 1e-30f }, { 1, 0, 1, 0 }, { 0, 1, 0, 1 } };
    const float levels[] = { 1.0f, 0.0f, 3.0f, -1.0f, nan, inf, -inf, 1e-30f };
    for (int model = 0; model < 3; ++model)
        for (const auto& p : sets)
        {
            auto e = makeTom (model, p[0], p[1], p[2], p[3]);
            // Stored knobs must come out inside [0, 1] whatever was passed in.
            for (float q : engineState (e).param)
                ASSERT_TRUE (q >= 0.0f && q <= 1.0f);
            for (float level : levels)
            {
                e.trigger (level);
                // The voice is active exactly when the clamped level is positive.
                EXPECT_EQ (e.isActive(), dsp::clampUnit (level) > 0.0f);
                for (int i = 0; i < 4000; ++i)
                {
                    const float y = e.render();
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_LE (std::fabs (y), 1.0f);
                }
            }
        }
}
