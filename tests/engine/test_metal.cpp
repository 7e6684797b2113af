// Ride, crash cymbal and cowbell engines.

#include "AudioAnalysis.h"
#include "EdgeValues.h"
#include "engines/CowbellEngine.h"
#include "lanes/CpuFeatures.h"
#include "engines/CymbalEngine.h"
#include "LaneForms.h"
#include "engines/MetalStages.h"
#include "engines/RideEngine.h"
#include "ReferenceModels.h"
#include "EngineTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Exercises the ride, crash cymbal and cowbell engines at 48 kHz through their public calls
// (setParameters, reset, trigger, render, renderBlock, isActive) and through EngineTestAccess,
// which exposes envelope levels, mode frequencies, voicing values and the noise generator state.
// Typed tests hold all three engines to shared rules: bounded finite output, strikes of level zero
// or below that change nothing, a reset that clears the sound while the noise generator runs on,
// stopping by themselves, and block rendering that matches per-sample rendering bit for bit in
// both forms forBothForms runs. Later tests pin the tuning and voicing curves of single engines.
// The last tests check the metal stage helpers bit for bit against one-sample or reference forms,
// edge values included.
constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Knobs = std::array<float, 6>;

// Passes the six knobs to setParameters in array order; the tests below treat index 1 as shape,
// and the cowbell tests treat index 0 as tune.
template <class Engine>
void applyKnobs (Engine& e, const Knobs& k)
{
    e.setParameters (k[0], k[1], k[2], k[3], k[4], k[5]);
}

// The per-sample path: one render() call per sample. The engine's own renderBlock member is the
// block path that the tests compare against it. An n of zero gives an empty vector.
template <class Engine>
std::vector<float> renderBlock (Engine& e, int n)
{
    std::vector<float> out (static_cast<size_t> (n));
    for (auto& s : out)
        s = e.render();
    return out;
}

// Compares raw bytes rather than using ==, so a NaN sample matches a NaN with the same bits, and
// 0.0 and -0.0 count as different; vectors of unequal length never match.
bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Frequency of the strongest component between lo and hi Hz: on a 1 Hz grid,
// then on a 0.05 Hz grid around it.
double peakFrequency (const std::vector<float>& x, size_t start, size_t length, double lo, double hi)
{
    // subspan needs start + length to stay within x, so callers render at least that many samples.
    const auto part = audio_analysis::Samples (x).subspan (start, length);
    const double coarse = audio_analysis::dftPeakFrequency (part, kRate, lo, hi, 1.0);
    // Searches only 1 Hz either side of the coarse peak; e.g. a coarse 437 Hz is refined over
    // 436..438 Hz in 0.05 Hz steps.
    return audio_analysis::dftPeakFrequency (part, kRate, coarse - 1.0, coarse + 1.0, 0.05);
}

// Every knob at mid-travel; the baseline for tests whose subject doesn't depend on voicing.
constexpr Knobs kMiddle { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

//==============================================================================
// Behaviour common to the three metal engines.

template <class Engine>
class MetalEngineTest : public ::testing::Test
{
};

using MetalEngines = ::testing::Types<RideEngine, CymbalEngine, CowbellEngine>;

// Gives each typed test instance a readable name instead of a type index; any type other than the
// first two is labelled Cowbell.
class MetalEngineNames
{
public:
    template <class T>
    static std::string GetName (int)
    {
        if constexpr (std::is_same_v<T, RideEngine>)
            return "Ride";
        else if constexpr (std::is_same_v<T, CymbalEngine>)
            return "Cymbal";
        else
            return "Cowbell";
    }
};

TYPED_TEST_SUITE (MetalEngineTest, MetalEngines, MetalEngineNames);

// The 0.98 bound is the clamp the output stage applies, as the last test of this file rebuilds it.
// The last case feeds NaN, both infinities and values far outside 0..1, which must yield the same
// bounded, finite output.
TYPED_TEST (MetalEngineTest, OutputStaysWithinBoundAndFiniteUnderExtremeKnobs)
{
    const Knobs cases[] = {
        { 0, 0, 0, 0, 0, 0 },
        { 1, 1, 1, 1, 1, 1 },
        { 1, 0, 1, 0, 1, 0 },
        { 0, 1, 0, 1, 0, 1 },
        { 1, 0.52f, 1, 1, 1, 1 }, // peak ping with full drive
        { 0, 0.85f, 1, 1, 1, 1 }, // bell and wash
        { kNaN, kInf, -kInf, 7.0f, -3.0f, 1.0e30f },
    };

    for (const auto& knobs : cases)
    {
        TypeParam e;
        applyKnobs (e, knobs);
        e.reset();

        float peak = 0.0f;
        // Two seconds of output: one strike every 1200 samples (25 ms) during the first second,
        // level 1 on multiples of 2400 and 25 in between, then a second of free ringing.
        for (int i = 0; i < 96000; ++i)
        {
            // Hammer the engine at first so that strikes pile up, then let it ring.
            if (i < 48000 && i % 1200 == 0)
                e.trigger (i % 2400 == 0 ? 1.0f : 25.0f);
            const float y = e.render();
            ASSERT_TRUE (std::isfinite (y)) << "sample " << i;
            ASSERT_LE (std::fabs (y), 0.98f) << "sample " << i;
            peak = std::max (peak, std::fabs (y));
        }
        // A peak above 0.01 rules out an engine that meets the bound by staying silent for some
        // knob setting.
        EXPECT_GT (peak, 0.01f) << "knobs " << knobs[0] << " " << knobs[1] << " " << knobs[2];
    }
}

// Levels of zero, below zero, NaN or -inf must be ignored entirely: they leave an engine at rest
// inactive, and a ringing engine keeps its envelopes and draws no noise.
TYPED_TEST (MetalEngineTest, TriggerWithLevelZeroChangesNothing)
{
    TypeParam silent;
    applyKnobs (silent, kMiddle);
    silent.reset();
    silent.trigger (0.0f);
    EXPECT_FALSE (silent.isActive());
    EXPECT_EQ (silent.render(), 0.0f);

    TypeParam ringing;
    applyKnobs (ringing, kMiddle);
    ringing.reset();
    ringing.trigger (1.0f);
    renderBlock (ringing, 2000);

    // A copy taken before the ignored strikes is the reference, so the copy must carry the full
    // state, noise generator included.
    TypeParam untouched = ringing;
    for (const float level : { 0.0f, -0.5f, kNaN, -kInf })
        ringing.trigger (level);

    // Equal noise states show that the ignored triggers drew no random numbers; a single extra
    // draw would shift every later sample.
    EXPECT_EQ (EngineTestAccess::noiseState (ringing), EngineTestAccess::noiseState (untouched));
    EXPECT_TRUE (bitIdentical (renderBlock (ringing, 8000), renderBlock (untouched, 8000)));
}

// After 1500 samples (about 31 ms) a strike at 0.05 must raise envelope 0 again, but it may only
// raise envelopes, never cut one that still rings above what the weak strike would set.
TYPED_TEST (MetalEngineTest, WeakStrikeNeverLowersARingingEnvelope)
{
    TypeParam e;
    applyKnobs (e, { 0.5f, 0.8f, 0.5f, 0.9f, 0.5f, 0.5f });
    e.reset();
    e.trigger (1.0f);
    renderBlock (e, 1500); // the stick attack has died away, the long envelopes have not

    // envelopeCount is a static member of each engine, so the array fits every engine type.
    std::array<float, TypeParam::envelopeCount> before {};
    for (int i = 0; i < TypeParam::envelopeCount; ++i)
        before[i] = EngineTestAccess::envelopeLevel (e, i);

    e.trigger (0.05f);

    int kept = 0;
    for (int i = 0; i < TypeParam::envelopeCount; ++i)
    {
        EXPECT_GE (EngineTestAccess::envelopeLevel (e, i), before[i]) << "envelope " << i;
        // Counts the envelopes left exactly as they were; a count above zero fits a strike that
        // keeps the larger of the ringing level and the struck level.
        kept += EngineTestAccess::envelopeLevel (e, i) == before[i] ? 1 : 0;
    }
    EXPECT_GT (EngineTestAccess::envelopeLevel (e, 0), before[0]) << "the stick attack should be struck again";
    EXPECT_GT (kept, 0) << "some envelope should have been left ringing above its strike value";
}

// After a reset the output depends only on the parameters and the noise
// generator, whatever was played before.
TYPED_TEST (MetalEngineTest, ResetClearsEveryTraceOfThePreviousSound)
{
    // Opposite knobs and strike levels leave the two engines with unlike internal state before the
    // shared reset.
    TypeParam a, b;
    applyKnobs (a, { 0.9f, 0.2f, 0.1f, 0.6f, 1.0f, 0.0f });
    applyKnobs (b, { 0.1f, 0.9f, 0.8f, 0.7f, 0.0f, 1.0f });
    a.reset();
    b.reset();
    a.trigger (1.0f);
    b.trigger (0.3f);
    // Both stay active throughout, so both draw the same amount of noise.
    renderBlock (a, 3000);
    renderBlock (b, 3000);
    // If either engine had stopped, it would have drawn less noise, and the noise states compared
    // below would differ for a reason other than the reset.
    ASSERT_TRUE (a.isActive() && b.isActive());

    const Knobs common { 0.4f, 0.6f, 0.7f, 0.5f, 0.3f, 0.6f };
    applyKnobs (a, common);
    applyKnobs (b, common);
    a.reset();
    b.reset();
    // The states match only because both engines drew noise for the same number of samples since
    // construction; reset doesn't reseed the generator, as the next test shows.
    ASSERT_EQ (EngineTestAccess::noiseState (a), EngineTestAccess::noiseState (b));
    EXPECT_FALSE (a.isActive());
    EXPECT_EQ (a.render(), 0.0f);
    for (int i = 0; i < TypeParam::envelopeCount; ++i)
        EXPECT_EQ (EngineTestAccess::envelopeLevel (a, i), 0.0f);

    a.trigger (1.0f);
    b.trigger (1.0f);
    // Half a second of identical bits shows that nothing of the earlier sound survived the reset.
    EXPECT_TRUE (bitIdentical (renderBlock (a, 24000), renderBlock (b, 24000)));
}

// Reset leaves the noise generator where it was, so the same strike after a reset renders
// different samples; identical blocks would mean the generator had been rewound.
TYPED_TEST (MetalEngineTest, GeneratorKeepsRunningAcrossResets)
{
    TypeParam e;
    applyKnobs (e, kMiddle);
    e.reset();
    e.trigger (1.0f);
    const auto first = renderBlock (e, 4800);
    e.reset();
    e.trigger (1.0f);
    const auto second = renderBlock (e, 4800);
    EXPECT_FALSE (bitIdentical (first, second));
}

// With the fourth and sixth knobs at zero the engine must stop within ten seconds, the loop's cap,
// so a stuck engine fails instead of hanging; once it is inactive, render must return exact zeros.
TYPED_TEST (MetalEngineTest, StopsByItselfAndThenStaysSilent)
{
    TypeParam e;
    applyKnobs (e, { 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f });
    e.reset();
    e.trigger (1.0f);
    int n = 0;
    while (e.isActive() && n < 10 * 48000)
    {
        e.render();
        ++n;
    }
    EXPECT_FALSE (e.isActive());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (e.render(), 0.0f);
}

TYPED_TEST (MetalEngineTest, BlocksRenderWhatSampleBySampleRenders)
{
    // One engine renders sample by sample, the other in blocks of uneven
    // sizes, with each instruction set the block render has. Both get the same
    // strikes (piled up, with wild levels) and knob moves while ringing, and
    // ring out until they stop: every sample and the stop must agree to the bit.
    struct Case
    {
        const char* name;
        // later replaces the knobs at sample 4000 while the sound rings; level is the strike level
        // at samples 0, 1500 and 9000.
        Knobs knobs, later;
        float level;
    };
    // Levels of 25 and 4 lie above the usual 0..1 range, and the last case has non-finite and far
    // out-of-range knobs; both paths must treat them the same way.
    const Case cases[] = {
        { "middle", kMiddle, { 0.2f, 0.8f, 0.3f, 0.6f, 0.9f, 0.1f }, 1.0f },
        { "all zero, short", { 0, 0, 0, 0, 0, 0 }, { 1, 1, 1, 0, 1, 1 }, 1.0f },
        { "all one, loud", { 1, 1, 1, 1, 1, 1 }, { 0, 0.52f, 1, 1, 1, 0 }, 25.0f },
        { "peak ping, full drive", { 1, 0.52f, 1, 1, 1, 1 }, { 0.5f, 0.85f, 0, 1, 0, 1 }, 4.0f },
        { "soft", { 0.3f, 0.1f, 0.7f, 0.2f, 0.4f, 0.6f }, kMiddle, 0.01f },
        { "non-finite knobs", { kNaN, kInf, -kInf, 7.0f, -3.0f, 1.0e30f }, kMiddle, 1.0f },
    };
    // Cycled sizes such as 1, 3, 7, 33, 65 and 200 are not multiples of four, so blocks start and
    // end at every offset within the four-sample steps the envelope run takes.
    const int blockSizes[] = { 1, 7, 64, 65, 200, 3, 128, 33 };

    // The body runs once per form; wide selects the AVX2 block render and the failure message
    // names the form.
    forBothForms ([&] (bool wide) {
        for (const auto& c : cases)
        {
            TypeParam single, blocks;
            for (TypeParam* e : { &single, &blocks })
            {
                applyKnobs (*e, c.knobs);
                e->reset();
            }
            // Applies one action to both engines, so their events happen in the same order.
            const auto both = [&] (auto&& action) {
                action (single);
                action (blocks);
            };

            std::vector<float> expected, actual;
            int block = 0, n = 0;
            const int limit = 20 * 48000;
            // Runs at least 30000 samples, then on until both engines stop, with a 20-second cap;
            // isActive is compared after every block, so a stop that comes one block early fails
            // at once.
            while (n < limit && (n < 30000 || single.isActive() || blocks.isActive()))
            {
                // Strikes at 0 and 9000, plus two in a row at 1500 and 1501 with the second at
                // 0.3, so a weak strike lands on a loud one that has just been struck.
                if (n == 0 || n == 1500 || n == 1501 || n == 9000)
                    both ([&] (TypeParam& e) { e.trigger (n == 1501 ? 0.3f : c.level); });
                if (n == 4000)
                    both ([&] (TypeParam& e) { applyKnobs (e, c.later); });
                // Up to the next event, so that both see it at the same sample.
                int size = blockSizes[block++ % std::size (blockSizes)];
                // Shortens the block so it ends at the next event; e.g. at n = 1490 with a block
                // of 64 the size becomes 10, and both engines are struck at sample 1500.
                for (const int event : { 1500, 1501, 4000, 9000 })
                    if (n < event)
                        size = std::min (size, event - n);

                for (int i = 0; i < size; ++i)
                    expected.push_back (single.render());
                const auto start = actual.size();
                actual.resize (start + static_cast<size_t> (size));
                // The block path writes straight into the tail of actual; the resize above makes
                // room for it.
                blocks.renderBlock (actual.data() + start, size);
                n += size;
                ASSERT_EQ (single.isActive(), blocks.isActive()) << c.name << " at " << n;
            }
            // Compares bit patterns as bitIdentical does, but finds the index of the first
            // mismatch for the message; NaN samples with equal bits count as equal.
            const auto firstDifference = std::mismatch (expected.begin(), expected.end(), actual.begin(),
                                                        [] (float a, float b) { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); });
            EXPECT_TRUE (firstDifference.first == expected.end())
                << c.name << (wide ? " (AVX2)" : " (baseline)") << ": first difference at sample "
                << (firstDifference.first - expected.begin()) << " of " << expected.size();
            // Equal noise states show that the block path drew exactly as many random values as
            // the per-sample path.
            EXPECT_EQ (EngineTestAccess::noiseState (single), EngineTestAccess::noiseState (blocks)) << c.name;
        }
    });
}

//==============================================================================
// Ride and crash cymbal: tuning of the modal bank.

struct ModeTuningCase
{
    const char* name;
    float bodyHz;
    // Expected frequencies of the eight modes in Hz, lowest first.
    std::array<double, 8> modeHz;
};

// Sets the first three knobs to zero, resets, and compares the body frequency to float precision
// and each mode within 0.001 Hz; no strike is made, so no stroke offsets are involved.
template <class Engine>
void expectModeTuning (const ModeTuningCase& c)
{
    Engine e;
    applyKnobs (e, { 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f });
    e.reset();
    EXPECT_FLOAT_EQ (EngineTestAccess::bodyFrequency (e), c.bodyHz) << c.name;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (EngineTestAccess::modeFrequency (e, i), c.modeHz[static_cast<size_t> (i)], 1.0e-3) << c.name << " mode " << i;
}

TEST (MetalModeTuning, ModeFrequenciesAtTuneShapeToneZero)
{
    // Body frequency times ((ratio - 1) * spread + 1), spread 0.91 (ride) and 0.93 (crash).
    expectModeTuning<RideEngine> ({ "ride", 250.0f, { 250.0, 328.9425, 437.2325, 586.0175, 759.8275, 1019.405, 1383.86, 1868.2075 } });
    // Worked example for the ride: mode 1 is 328.9425 / 250 = 1.31577 times the body, so its ratio
    // is 1 + 0.31577 / 0.91 = 1.347.
    expectModeTuning<CymbalEngine> ({ "crash", 265.0f, { 265.0, 350.5181, 465.6103, 608.0584, 800.5358, 1026.777, 1341.2472, 1748.8755 } });
}

// The first three crash modes must show as spectral peaks within 0.4% of their tuning, analysed
// from 100 ms to 600 ms after the strike, past the attack. modeFrequency is read after the strike,
// so it includes that stroke's offset. The ±5% band keeps neighbouring modes out.
TEST (MetalModeTuning, CrashModesAppearInTheRenderedSound)
{
    CymbalEngine e;
    applyKnobs (e, { 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f });
    e.reset();
    e.trigger (1.0f);
    const auto x = renderBlock (e, 36000);
    for (int mode = 0; mode < 3; ++mode)
    {
        const double f = EngineTestAccess::modeFrequency (e, mode);
        EXPECT_NEAR (peakFrequency (x, 4800, 24000, f * 0.95, f * 1.05), f, f * 0.004) << "mode " << mode;
    }
}

// Uses only the first 100 ms and a wide 150..600 Hz band: the lowest mode must be the strongest
// component there, within 3% for the reason given below.
TEST (MetalModeTuning, RideLowestModeDominatesTheAttack)
{
    RideEngine e;
    applyKnobs (e, { 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f });
    e.reset();
    e.trigger (1.0f);
    const auto x = renderBlock (e, 4800);
    const double f = EngineTestAccess::modeFrequency (e, 0);
    // Oscillator intermodulation lies a few percent above the lowest mode and
    // pulls the short-window peak slightly.
    EXPECT_NEAR (peakFrequency (x, 0, 4800, 150.0, 600.0), f, f * 0.03);
}

template <class Engine>
class StrokeVariationTest : public ::testing::Test
{
};
using CymbalEngines = ::testing::Types<RideEngine, CymbalEngine>;
// Runs over the ride and the crash only.
TYPED_TEST_SUITE (StrokeVariationTest, CymbalEngines);

// Each trigger moves mode 3 by a random offset within 1% of its untuned value, and the two strikes
// here must differ; a reset must give back the untuned value exactly.
TYPED_TEST (StrokeVariationTest, EachStrokeIsRetunedSlightly)
{
    TypeParam e;
    applyKnobs (e, kMiddle);
    e.reset();
    const float untuned = EngineTestAccess::modeFrequency (e, 3);
    e.trigger (1.0f);
    const float first = EngineTestAccess::modeFrequency (e, 3);
    e.trigger (1.0f);
    const float second = EngineTestAccess::modeFrequency (e, 3);
    EXPECT_NE (first, second);
    EXPECT_NEAR (first, untuned, untuned * 0.01f);
    EXPECT_NEAR (second, untuned, untuned * 0.01f);

    e.reset();
    EXPECT_EQ (EngineTestAccess::modeFrequency (e, 3), untuned) << "a reset tunes without random offsets";
}

//==============================================================================
// Ride macros.

TEST (RideEngine, ShapeCurvesAtTheirLandmarks)
{
    struct Case
    {
        float shape;
        float ping, wash, bell, body;
    };
    // Up to a shape of 0.18 the ride is pure body: ping, wash and bell exactly 0 and body exactly
    // 1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
        { 0.1f, 0.0f, 0.0f, 0.0f, 1.0f },
        { 0.18f, 0.0f, 0.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        RideEngine e;
        applyKnobs (e, { 0.7f, c.shape, 0.6f, 0.5f, 0.5f, 0.5f });
        e.reset();
        const auto& v = EngineTestAccess::voicing (e);
        EXPECT_EQ (v.ping, c.ping) << c.shape;
        EXPECT_EQ (v.wash, c.wash) << c.shape;
        EXPECT_EQ (v.bell, c.bell) << c.shape;
        EXPECT_EQ (v.body, c.body) << c.shape;
    }

    // At shape 0.52 the ping is about 0.8187 and it is lower at both 0.45 and 0.6; the shared
    // tests use 0.52 for their peak-ping cases. The loop below has no reset, because setParameters
    // alone updates the voicing.
    RideEngine e;
    applyKnobs (e, { 0.5f, 0.52f, 0.5f, 0.5f, 0.5f, 0.5f });
    e.reset();
    EXPECT_NEAR (EngineTestAccess::voicing (e).ping, 0.8187f, 1.0e-3f);
    for (const float shape : { 0.45f, 0.6f })
    {
        applyKnobs (e, { 0.5f, shape, 0.5f, 0.5f, 0.5f, 0.5f });
        EXPECT_LT (EngineTestAccess::voicing (e).ping, 0.8187f) << shape;
    }
}

// Stroke offsets that a trigger draws must not reach the pulse centre and the coupling at the
// strike itself, only on the next setParameters call.
TEST (RideEngine, StrokeOffsetsReachPulseCentreAndCouplingOnlyWithTheNextParameters)
{
    RideEngine e;
    applyKnobs (e, kMiddle);
    e.reset();
    const float centre = EngineTestAccess::pulseCentre (e);
    const float coupling = EngineTestAccess::coupling (e);

    e.trigger (1.0f);
    EXPECT_EQ (EngineTestAccess::pulseCentre (e), centre);
    EXPECT_EQ (EngineTestAccess::coupling (e), coupling);

    // Applying the same knobs again still changes both values, so the change comes from the stored
    // stroke offsets and not from the knobs.
    applyKnobs (e, kMiddle);
    EXPECT_NE (EngineTestAccess::pulseCentre (e), centre);
    EXPECT_NE (EngineTestAccess::coupling (e), coupling);
}

//==============================================================================
// Crash cymbal.

TEST (CymbalEngine, NoWashBelowShapeThreshold)
{
    // For shapes up to 0.55 the crash's wash voicing must be exactly 0, yet the wash envelope
    // (index 2) is still struck. At shape 0.7 the wash is on.
    for (const float shape : { 0.0f, 0.3f, 0.55f })
    {
        CymbalEngine e;
        applyKnobs (e, { 0.5f, shape, 0.5f, 0.5f, 0.8f, 0.5f });
        e.reset();
        ASSERT_EQ (EngineTestAccess::voicing (e).wash, 0.0f) << shape;
        e.trigger (1.0f);
        // Full level: strike gain 1, so the wash envelope starts at 0.24 + 0.32 * metal.
        EXPECT_FLOAT_EQ (EngineTestAccess::envelopeLevel (e, 2), 0.32f * EngineTestAccess::voicing (e).metal + 0.24f) << shape;
    }
    CymbalEngine e;
    // No reset here: setParameters alone updates the voicing.
    applyKnobs (e, { 0.5f, 0.7f, 0.5f, 0.5f, 0.8f, 0.5f });
    EXPECT_GT (EngineTestAccess::voicing (e).wash, 0.0f);
}

//==============================================================================
// Cowbell: the two main partials.

TEST (CowbellEngine, SecondPartialRatioFollowsShape)
{
    struct Case
    {
        float shape;
        double ratio;
    };
    // Symmetric about 1.5175 at shape 0.5: steps of 0.15125 in the outer quarters and 0.05125 in
    // the inner ones, so the ratio moves slowly around the centre.
    const Case cases[] = {
        { 0.0f, 1.315 },
        { 0.25f, 1.46625 },
        { 0.5f, 1.5175 },
        { 0.75f, 1.56875 },
        { 1.0f, 1.72 },
    };
    for (const auto& c : cases)
    {
        CowbellEngine e;
        applyKnobs (e, { 0.3f, c.shape, 0.5f, 0.45f, 0.5f, 0.5f });
        e.reset();
        EXPECT_NEAR (EngineTestAccess::secondPartialRatio (e), c.ratio, 2.0e-6) << c.shape;
        // Without stroke offsets the second oscillator sits exactly on the ratio.
        EXPECT_NEAR (EngineTestAccess::oscillatorIncrement (e, 1) / EngineTestAccess::oscillatorIncrement (e, 0), c.ratio, 1.0e-5) << c.shape;
    }
}

// Tune at 0 and 1 gives the ends of the range, 335 Hz and 980 Hz; no reset is needed to update the
// base frequency.
TEST (CowbellEngine, TuneSpansItsRange)
{
    CowbellEngine e;
    applyKnobs (e, { 0.0f, 0.5f, 0.5f, 0.45f, 0.5f, 0.5f });
    EXPECT_FLOAT_EQ (EngineTestAccess::baseFrequencyHz (e), 335.0f);
    applyKnobs (e, { 1.0f, 0.5f, 0.5f, 0.45f, 0.5f, 0.5f });
    EXPECT_FLOAT_EQ (EngineTestAccess::baseFrequencyHz (e), 980.0f);
}

TEST (CowbellEngine, RenderedPartialsKeepTheirRatioOverShape)
{
    for (const float shape : { 0.0f, 0.5f, 1.0f })
    {
        CowbellEngine e;
        applyKnobs (e, { 0.2f, shape, 0.5f, 0.6f, 0.5f, 0.5f });
        e.reset();
        const double base = EngineTestAccess::baseFrequencyHz (e);
        const double ratio = EngineTestAccess::secondPartialRatio (e);
        e.trigger (1.0f);
        const auto x = renderBlock (e, 12000);

        // Analysed from 20 ms to 220 ms after the strike. The ±7% and ±5% bands can't overlap,
        // because the ratio is at least 1.315 for every shape.
        const double first = peakFrequency (x, 960, 9600, base * 0.93, base * 1.07);
        const double second = peakFrequency (x, 960, 9600, base * ratio * 0.95, base * ratio * 1.05);
        EXPECT_NEAR (first, base, base * 0.01) << shape;
        // The measured partials are compared as a ratio within 2%, so an offset shared by both
        // partials doesn't fail the test.
        EXPECT_NEAR (second / first, ratio, ratio * 0.02) << shape;
    }
}

//==============================================================================
// The output stage's one-sample form stands in for the shared DSP blocks; it
// must give the very same bits for every value, including the ones a render
// never reaches.

std::uint32_t bits (float v) { return std::bit_cast<std::uint32_t> (v); }

// The oscillator bank's output has a one-sample form of its own (two groups of
// lanes) beside the form for any lane type: both must give the same bits.
TEST (MetalStages, OscillatorOutputIsTheSameInBothForms)
{
    // Edge values go to the first and fifth inputs, ordinary values to the others. The two-group
    // form pads the last two lanes with zeros, and the six-Float4 form gets each input splatted
    // across its lanes.
    for (const float v : kEdgeValues)
        for (const float w : { 0.0f, 0.3f, -1.2f, 0.75f, 1.4f, -0.05f })
        {
            const float t[6] = { v, w, -0.7f * w, 0.4f, v, -w };
            const float lanesOfOne = metal::oscillatorOutput (lanes::Float4 { t[0], t[1], t[2], t[3] }, lanes::Float4 { t[4], t[5], 0.0f, 0.0f });
            const float generic = metal::oscillatorOutput (t[0], t[1], t[2], t[3], t[4], t[5]);
            const lanes::Float4 rows = metal::oscillatorOutput (lanes::splat (t[0]), lanes::splat (t[1]), lanes::splat (t[2]),
                                                                lanes::splat (t[3]), lanes::splat (t[4]), lanes::splat (t[5]));
            EXPECT_EQ (bits (lanesOfOne), bits (generic)) << v << ", " << w;
            // Every lane of the splatted form holds the same computation; lane 2 stands for all of
            // them.
            EXPECT_EQ (bits (rows[2]), bits (generic)) << v << ", " << w;
        }
}

// The envelopes' run over a piece (with its flush left out while it cannot
// act, four samples at a time, on past the piece for padded rows) must give
// every level of the piece and the levels after it exactly as the one-sample
// step does, sample after sample: times the decay, flushed.
template <int Groups>
void checkEnvelopeRun (const float* start, const float* decay)
{
    // Four lanes per group: 8 lanes for two groups, 12 for three; start and decay must hold at
    // least that many values.
    constexpr int laneCount = 4 * Groups;
    // count samples belong to the piece, and length, a multiple of four, is what the run covers;
    // e.g. {5, 8} takes two four-sample steps, and the last three recorded levels lie past the
    // piece.
    const struct
    {
        int count, length;
    } pieces[] = { { 1, 4 }, { 3, 4 }, { 4, 4 }, { 4, 8 }, { 5, 8 }, { 9, 16 }, { 61, 64 }, { 64, 64 } };
    for (const auto piece : pieces)
    {
        std::vector<std::array<float, laneCount>> recorded (static_cast<size_t> (piece.length));
        // Gets four samples at a time: levels[g][j] holds sample i + j of group g, and its lane k
        // lands in column 4 * g + k; recorded spans length, so padded samples have room.
        const auto record = [&] (int i, const lanes::Float4 (&levels)[Groups][4]) {
            for (int j = 0; j < 4; ++j)
                for (int g = 0; g < Groups; ++g)
                    for (int k = 0; k < 4; ++k)
                        recorded[static_cast<size_t> (i + j)][static_cast<size_t> (4 * g + k)] = levels[g][j][k];
        };
        alignas (16) float after[laneCount];
        // after holds each lane's level after the last counted sample; the return value says
        // whether any lane is still sounding.
        const bool sounding = metal::decayEnvelopes<Groups> (start, decay, piece.count, piece.length, after, record);

        bool expectedSounding = false;
        for (int k = 0; k < laneCount; ++k)
        {
            float level = start[k];
            // The one-sample step is the reference: the level times the decay, flushed at
            // metal::flushThreshold. Only the counted samples are compared, not the padded ones.
            for (int i = 0; i < piece.count; ++i)
            {
                EXPECT_EQ (bits (recorded[static_cast<size_t> (i)][static_cast<size_t> (k)]), bits (level))
                    << "lane " << k << " sample " << i << " of " << piece.count;
                level = lanes::flushed (level * decay[k], metal::flushThreshold);
            }
            EXPECT_EQ (bits (after[k]), bits (level)) << "lane " << k << " after " << piece.count;
            // A lane counts as sounding when its final level is at or above engineStopLevel; a NaN
            // level never does.
            expectedSounding = expectedSounding || level >= engineStopLevel;
        }
        EXPECT_EQ (sounding, expectedSounding) << piece.count;
    }
}

TEST (MetalStages, EnvelopeRunMatchesTheOneSampleStep)
{
    // Twelve lanes (the ride's three groups; the cymbal and the cowbell take
    // the first two): levels as a strike leaves them with decays that keep the
    // flush idle, levels that reach the flush threshold within the piece, and
    // the edge values with decays outside 0..1.
    const struct
    {
        const char* name;
        float start[12], decay[12];
    } cases[] = {
        { "sounding",
          { 2.02f, 1.48f, 1.18f, 0.4f, 0.3f, 0.25f, 0.0f, 0.6f, 0.52f, 0.2f, 0.0f, 0.0f },
          { 0.9990f, 0.9999f, 0.99999f, 0.9f, 0.5f, 0.99f, 0.999f, 1.0f, 0.0f, 0.995f, 0.0f, 0.0f } },
        { "fading",
          { 3.0e-12f, 1.5e-12f, 1.2e-7f, 1.0e-7f, 4.0e-12f, 1.0e-30f, 2.0e-12f, 0.0f, 1.0e-11f, 1.1e-12f, 0.0f, 0.0f },
          { 0.5f, 0.9f, 0.99f, 0.9999f, 0.7f, 0.5f, 0.999f, 0.5f, 0.6f, 0.95f, 0.0f, 0.0f } },
        { "edges",
          { kEdgeValues[0], kEdgeValues[1], kEdgeValues[2], kEdgeValues[3], kEdgeValues[4], kEdgeValues[6], kEdgeValues[9], kEdgeValues[11],
            kEdgeValues[14], kEdgeValues[16], kEdgeValues[17], kEdgeValues[18] },
          { 0.5f, -0.5f, 1.0f, 0.99f, 1.5f, 0.5f, 2.0f, -1.0f, 0.5f, 0.9f, kNaN, 0.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Two groups read only the first eight of the twelve lanes; three groups read all of them.
        checkEnvelopeRun<2> (c.start, c.decay);
        checkEnvelopeRun<3> (c.start, c.decay);
    }
}

TEST (MetalStages, OutputStageMatchesTheDcBlockersStepForStep)
{
    // Each edge value in turn drives a pair of blockers, first from rest and
    // then after a loud sample, so that the states take every guarded path.
    for (const float v : kEdgeValues)
        for (const float before : { 0.0f, 2.5f, -1.0e-13f })
        {
            // The plain reference blockers and the dsp blockers updated by finishSample must hold
            // the same x1 and y1 bits after every sample.
            reference::DcBlocker plainFirst, plainSecond;
            dsp::DcBlocker fastFirst, fastSecond;
            // The warm-up value comes first, then the edge value, an ordinary 0.3, and the edge
            // value again on the changed state.
            for (const float x : { before, v, 0.3f, v })
            {
                // The output stage rebuilt step by step: padeTanh saturation, gain 0.9, two
                // blockers in series, a non-finite result replaced by zero, then a clamp to ±0.98.
                const float expected = std::clamp (dsp::finiteOrZero (plainSecond.process (plainFirst.process (dsp::padeTanh (x) * 0.9f))),
                                                   -0.98f, 0.98f);
                const float actual = metal::finishSample (x, 0.9f, fastFirst, fastSecond);
                EXPECT_EQ (bits (actual), bits (expected)) << v << " after " << before;
                EXPECT_EQ (bits (fastFirst.x1), bits (plainFirst.x1)) << v;
                EXPECT_EQ (bits (fastFirst.y1), bits (plainFirst.y1)) << v;
                EXPECT_EQ (bits (fastSecond.x1), bits (plainSecond.x1)) << v;
                EXPECT_EQ (bits (fastSecond.y1), bits (plainSecond.y1)) << v;
            }
            // The raw blocker too, fed the edge value unshaped.
            reference::DcBlocker plain;
            dsp::DcBlocker fast;
            for (const float x : { before, v, v })
                EXPECT_EQ (bits (metal::dcBlock (fast, x)), bits (plain.process (x))) << v << " after " << before;
        }
}

} // namespace
