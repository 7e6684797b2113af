/*
 * Tests the wood percussion engine in its five variants (three congas, rimshot, clave) with
 * GoogleTest. The checks cover tuning, audible body pitch, silence before a stroke, stopping by
 * itself, retriggers, the noise generator and its random walk, variant switching, and bounded
 * output under hostile settings. Helpers build engines the way a voice does and render audio, and
 * EngineTestAccess reads internal state. A step-by-step model, LiteralWood, is then driven through
 * the same script of strokes, parameter changes, variant changes and resets as the engine. Every
 * sample is compared, and after each block so are activity, noise state and accent.
 */
#include "AudioAnalysis.h"
#include "engines/WoodEngine.h"
#include "lanes/LibmFloat.h"
#include "EngineTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Fed to knobs and trigger levels to check that non-finite input never reaches the output.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The values are passed straight to setVariant and also index variantNames, so the order must stay
// the same in both places.
enum Variant
{
    lowConga = 0,
    midConga = 1,
    highConga = 2,
    rimshot = 3,
    clave = 4
};

// Six normalised parameters, handed to setParameters in order. The tests use p0 as tune, p1 as
// bend and p3 as decay, following the body-pitch test.
struct Knobs
{
    // At 0.5 the tune knob lands on the middle column of the tuning table, for example 185 Hz for
    // the low conga.
    float p0 = 0.5f, p1 = 0.5f, p2 = 0.5f, p3 = 0.5f, p4 = 0.5f, p5 = 0.5f;
};

// Readable parameter values in test names and failure messages.
const char* const variantNames[] { "low conga", "mid conga", "high conga", "rimshot", "clave" };

// Prints all six knobs so that failures in the ExtremeCase and WoodReferenceCase suites show the
// exact settings.
std::ostream& operator<< (std::ostream& out, const Knobs& k)
{
    return out << "knobs " << k.p0 << ' ' << k.p1 << ' ' << k.p2 << ' ' << k.p3 << ' ' << k.p4 << ' ' << k.p5;
}

// An engine set up the way a voice sets it up: variant, reset, parameters.
WoodEngine makeEngine (int variant, const Knobs& k = {})
{
    // The variant is set first because changing it clears and re-maps the engine. Reset then
    // clears runtime state even when the variant did not change, as in the model, where an
    // unchanged variant is a no-op.
    WoodEngine e;
    e.setVariant (variant);
    e.reset();
    // Parameters come last so that the mapping uses the requested knobs for the chosen variant.
    e.setParameters (k.p0, k.p1, k.p2, k.p3, k.p4, k.p5);
    return e;
}

// Renders one sample per render() call. count must not be negative, because it becomes the vector
// size.
std::vector<float> renderSamples (WoodEngine& e, int count)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& s : out)
        s = e.render();
    return out;
}

struct Peak
{
    // The grid frequency with the largest Goertzel magnitude. The grid starts at lo and steps by
    // 0.25 Hz.
    double frequency;
    double prominence; // peak magnitude over the larger of the two band edges
};

// Hann-windows the slice [start, start + length) and scans the band at 48 kHz. A 9600-sample
// window has 5 Hz bin spacing, but Goertzel can probe any frequency, so the 0.25 Hz grid refines
// the peak. If every magnitude is zero, the result stays at lo with prominence 0.
Peak findPeak (const std::vector<float>& x, int start, int length, double lo, double hi)
{
    // subspan needs start + length to be no more than x.size(). renderSamples (e, 480 + 9600) with
    // start 480 fits exactly.
    const auto windowed = audio_analysis::hannWindowed (audio_analysis::Samples (x).subspan (static_cast<size_t> (start), static_cast<size_t> (length)));
    const auto magnitudeAt = [&windowed] (double f) { return audio_analysis::goertzelMagnitude (windowed, f, 48000.0); };
    Peak best { lo, 0.0 };
    double bestMagnitude = 0.0;
    // Strict comparison keeps the lowest frequency among equal maxima. Because of float
    // accumulation, hi itself may be skipped.
    for (double f = lo; f <= hi; f += 0.25)
    {
        const double m = magnitudeAt (f);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best.frequency = f;
        }
    }
    // Prominence compares the peak with the band edges, so a flat or rising spectrum yields a
    // value near 1.
    const double edge = std::max (magnitudeAt (lo), magnitudeAt (hi));
    // The 1e-12 floor avoids dividing by zero when both edges are silent.
    best.prominence = bestMagnitude / std::max (edge, 1e-12);
    return best;
}

//==============================================================================
struct TuneCase
{
    int variant;
    float tune;
    float expectedHz;
};

// GoogleTest calls this to name each parameter. c.variant must be 0..4 to index variantNames.
void PrintTo (const TuneCase& c, std::ostream* out)
{
    *out << variantNames[c.variant] << " tune " << c.tune << " at " << c.expectedHz << " Hz";
}

class WoodTuning : public ::testing::TestWithParam<TuneCase>
{
};

// Only p0 changes and the rest stay at 0.5. In the model the body frequency depends only on the
// tune knob and the table row.
TEST_P (WoodTuning, FirstBodyFollowsTuneTable)
{
    const auto c = GetParam();
    Knobs k;
    k.p0 = c.tune;
    auto e = makeEngine (c.variant, k);
    // Tolerance is 1e-3 Hz, so interpolation must hit the table values almost exactly.
    EXPECT_NEAR (EngineTestAccess::baseFrequency (e, 0), c.expectedHz, 1e-3f);
}

// The last two cases probe each half of the two-segment interpolation. Low conga at 0.25 gives
// lerp3 u = 0.25, lerpC (165, 185, 0.5) = 175. Clave at 0.75 gives lerpC (2380, 5400, 0.5) = 3890.
INSTANTIATE_TEST_SUITE_P (AllVariants, WoodTuning,
                          ::testing::Values (TuneCase { lowConga, 0.0f, 165.0f }, TuneCase { lowConga, 0.5f, 185.0f }, TuneCase { lowConga, 1.0f, 220.0f },
                                             TuneCase { midConga, 0.0f, 250.0f }, TuneCase { midConga, 0.5f, 280.0f }, TuneCase { midConga, 1.0f, 310.0f },
                                             TuneCase { highConga, 0.0f, 370.0f }, TuneCase { highConga, 0.5f, 400.0f }, TuneCase { highConga, 1.0f, 455.0f },
                                             TuneCase { rimshot, 0.0f, 330.0f }, TuneCase { rimshot, 0.5f, 455.0f }, TuneCase { rimshot, 1.0f, 660.0f },
                                             TuneCase { clave, 0.0f, 1120.0f }, TuneCase { clave, 0.5f, 2380.0f }, TuneCase { clave, 1.0f, 5400.0f },
                                             TuneCase { lowConga, 0.25f, 175.0f }, TuneCase { clave, 0.75f, 3890.0f }));

// The drum's main body must actually ring at the tuned pitch. Bend is turned
// fully down and decay fully up so the body settles on its pitch; the window
// skips the strike and spans 200 ms for fine resolution.
class WoodBodyPitch : public ::testing::TestWithParam<TuneCase>
{
};

// In the model, bend 0 and decay 1 give the low conga body a ring time of (0.98 + 0.22) * 0.18 *
// 1.04 ≈ 0.225 s to fall to 1e-7. The bend term decays with a 16 ms time constant, and the first
// drift moves pitch by at most 0.58 * 0.004 ≈ 0.23%, inside the 1% tolerance.
TEST_P (WoodBodyPitch, AudioPeaksAtTunedFrequency)
{
    const auto c = GetParam();
    Knobs k;
    k.p0 = c.tune;
    k.p1 = 0.0f;
    k.p3 = 1.0f;
    auto e = makeEngine (c.variant, k);
    e.trigger (1.0f);
    const auto audio = renderSamples (e, 480 + 9600);

    // The band is lopsided so it holds only the main body. With p1 at 0 the second body sits at
    // most 0.12 + 0.54 + 0.08 = 0.74 times the tune, and the overtone at least 6.2 times it.
    const auto peak = findPeak (audio, 480, 9600, 0.85 * c.expectedHz, 1.25 * c.expectedHz);
    EXPECT_NEAR (peak.frequency, c.expectedHz, 0.01 * c.expectedHz);
    // A prominence above 1.5 shows a real resonance rather than broadband energy that happens to
    // peak inside the band.
    EXPECT_GT (peak.prominence, 1.5) << "no distinct resonance near " << c.expectedHz << " Hz";
}

// Only the conga variants are checked for audible pitch.
INSTANTIATE_TEST_SUITE_P (CongaVoices, WoodBodyPitch,
                          ::testing::Values (TuneCase { lowConga, 0.0f, 165.0f }, TuneCase { lowConga, 0.5f, 185.0f }, TuneCase { lowConga, 1.0f, 220.0f },
                                             TuneCase { midConga, 0.0f, 250.0f }, TuneCase { midConga, 0.5f, 280.0f }, TuneCase { midConga, 1.0f, 310.0f },
                                             TuneCase { highConga, 0.0f, 370.0f }, TuneCase { highConga, 0.5f, 400.0f }, TuneCase { highConga, 1.0f, 455.0f }));

//==============================================================================
class WoodEveryVariant : public ::testing::TestWithParam<int>
{
};

// For every variant the engine must output exact zeros before a stroke, stay active while any
// output exceeds 1e-7, stop within ten seconds, and return exact zeros afterwards.
TEST_P (WoodEveryVariant, SilentUntilTriggeredAndStopsItselfWithoutCuttingTheDcTail)
{
    // A faint stroke leaves the bodies below the stop level almost at once
    // while the output high-pass still rings: the engine must wait for it.
    struct Case
    {
        float level, p1, p3;
    };
    // The 1e-7 strokes start at the stop threshold itself, so only the DC blocker tail keeps the
    // engine running.
    for (const auto c : { Case { 1.0f, 0.5f, 1.0f }, Case { 1.0f, 1.0f, 0.0f }, Case { 1.0e-7f, 0.0f, 0.0f },
                          Case { 1.0e-7f, 1.0f, 0.0f }, Case { 1.0e-7f, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (::testing::Message() << "level " << c.level << " p1 " << c.p1 << " p3 " << c.p3);
        Knobs k;
        k.p1 = c.p1;
        k.p3 = c.p3;
        // In every branch of the model, p4 raises drive, which pushes the saturator hardest.
        k.p4 = 1.0f;
        auto e = makeEngine (GetParam(), k);

        // An engine that was never triggered must return exact zeros, not merely tiny values.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (e.render(), 0.0f);

        e.trigger (c.level);
        // Even a 1e-7 level counts as a stroke, because unit() leaves it above zero.
        ASSERT_TRUE (e.isActive());

        float loudest = 0.0f;
        int samples = 0;
        float last = 0.0f;
        // The ten-second cap turns an engine that never stops into a failure instead of a hang.
        while (e.isActive() && samples < 10 * 48000)
        {
            last = e.render();
            loudest = std::max (loudest, std::abs (last));
            // The output is the output DC blocker's state: while it carries
            // more than the stop threshold the engine must keep running.
            if (std::abs (last) > 1e-7f)
            {
                // In the model the stop test requires the output DC blocker state to be at or
                // under 1e-7, so any louder output sample must come from an active engine.
                ASSERT_TRUE (e.isActive()) << "stopped at sample " << samples << " with output " << last;
            }
            ++samples;
        }
        // Loudness is checked only for full strokes, since a faint stroke may never rise above
        // 1e-2.
        if (c.level == 1.0f)
        {
            EXPECT_GT (loudest, 1e-2f);
        }
        EXPECT_FALSE (e.isActive()) << "never stopped";
        EXPECT_LE (std::abs (last), 1e-7f);

        // After stopping, no leftover state may leak into the output.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (e.render(), 0.0f);
    }
}

// A zero or NaN level must stop a ringing engine at once. In the model, unit() maps both to 0, and
// trigger then calls stop().
TEST_P (WoodEveryVariant, ZeroLevelTriggerStopsRingingEngineAtOnce)
{
    auto e = makeEngine (GetParam());
    e.trigger (1.0f);
    renderSamples (e, 200);
    ASSERT_TRUE (e.isActive());

    e.trigger (0.0f);
    EXPECT_FALSE (e.isActive());
    // Inactive renders return zero without ticking the cleared bodies.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (e.render(), 0.0f);

    // A NaN level counts as 0 as well.
    e.trigger (1.0f);
    renderSamples (e, 10);
    e.trigger (notANumber);
    EXPECT_FALSE (e.isActive());
}

// Both engines start from the same noise seed, so identical calls must give bit-identical audio.
TEST_P (WoodEveryVariant, IdenticalStrokesDifferButEqualHistoriesMatch)
{
    auto a = makeEngine (GetParam());
    auto b = makeEngine (GetParam());

    a.trigger (1.0f);
    b.trigger (1.0f);
    const auto firstA = renderSamples (a, 2000);
    const auto firstB = renderSamples (b, 2000);
    EXPECT_EQ (firstA, firstB); // same seed, same history: same sound

    // Let the first stroke die away fully, then strike again: the random
    // offsets and the noise generator have moved on, so the second stroke
    // is not a copy of the first.
    for (int i = 0; i < 20 * 48000 && a.isActive(); ++i)
        a.render();
    // The loop is capped at twenty seconds, so this assertion catches an engine that keeps
    // ringing.
    ASSERT_FALSE (a.isActive());
    a.trigger (1.0f);
    const auto second = renderSamples (a, 2000);
    // In the model the second stroke draws four new numbers and starts the drift walk from the old
    // offsets, so its sound differs.
    EXPECT_NE (second, firstA);
}

// Reset clears offsets, accent and bodies but leaves the noise state where it was. A used engine
// therefore keeps drawing new numbers after a reset.
TEST_P (WoodEveryVariant, ResetKeepsTheNoiseGeneratorRunning)
{
    auto fresh = makeEngine (GetParam());
    auto used = makeEngine (GetParam());
    used.trigger (1.0f);
    renderSamples (used, 500);

    used.reset();
    EXPECT_FALSE (used.isActive());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (EngineTestAccess::randomOffset (used, i), 0.0f);
    EXPECT_EQ (EngineTestAccess::accent (used), 0.0f);
    // The used engine has advanced its noise four times for the stroke and once for each of 500
    // active samples.
    EXPECT_NE (EngineTestAccess::noiseState (used), EngineTestAccess::noiseState (fresh));

    fresh.trigger (1.0f);
    used.trigger (1.0f);
    // The first draws after the strokes differ, so the random offsets and noise bursts differ too.
    EXPECT_NE (renderSamples (used, 500), renderSamples (fresh, 500));

    // Two engines with the same history, both reset, stay in lockstep.
    auto twinA = makeEngine (GetParam());
    auto twinB = makeEngine (GetParam());
    // Both twins go through the identical sequence, so the reset leaves equal noise states and
    // lockstep output.
    for (auto* e : { &twinA, &twinB })
    {
        e->trigger (1.0f);
        renderSamples (*e, 300);
        e->reset();
        e->trigger (1.0f);
    }
    EXPECT_EQ (renderSamples (twinA, 1000), renderSamples (twinB, 1000));
}

// The expected counts mirror the model: four draws at every non-zero stroke, one per active
// rendered sample. The seed matches LiteralWood::noise.
TEST_P (WoodEveryVariant, NoiseGeneratorStepsFourTimesPerStrokeAndOncePerSample)
{
    auto e = makeEngine (GetParam());
    dsp::Lcg32 reference { 0x574f4f44u };
    ASSERT_EQ (EngineTestAccess::noiseState (e), reference.state);

    e.trigger (1.0f);
    for (int i = 0; i < 4; ++i)
        reference.next();
    EXPECT_EQ (EngineTestAccess::noiseState (e), reference.state);

    // All ten samples are rendered while active. An inactive render returns early and does not
    // step the generator.
    renderSamples (e, 10);
    for (int i = 0; i < 10; ++i)
        reference.next();
    EXPECT_EQ (EngineTestAccess::noiseState (e), reference.state);
}

// The offsets are clamped leaky walks. From a zero start the first stroke reduces each walk to its
// weight times the draw. The click walk also adds 0.2 * (level − 0.5), here 0.2 * 0.25 = 0.05.
// These expectations assume nextMantissa yields the engine's draws.
TEST_P (WoodEveryVariant, RandomOffsetsFollowTheirWalkFromTheFirstDraws)
{
    auto e = makeEngine (GetParam());
    dsp::Lcg32 reference { 0x574f4f44u };
    const float w1 = reference.nextMantissa();
    const float w2 = reference.nextMantissa();
    const float w3 = reference.nextMantissa();
    const float w4 = reference.nextMantissa();

    e.trigger (0.75f);
    EXPECT_FLOAT_EQ (EngineTestAccess::randomOffset (e, 0), 0.58f * w1);
    EXPECT_FLOAT_EQ (EngineTestAccess::randomOffset (e, 1), 0.46f * w2);
    EXPECT_FLOAT_EQ (EngineTestAccess::randomOffset (e, 2), std::clamp (0.56f * w3 + 0.2f * 0.25f, -1.0f, 1.0f));
    EXPECT_FLOAT_EQ (EngineTestAccess::randomOffset (e, 3), 0.52f * w4);

    // The walk stays inside -1..1 however often it is struck.
    for (int i = 0; i < 500; ++i)
    {
        e.trigger (1.0f);
        for (int r = 0; r < 4; ++r)
            ASSERT_LE (std::abs (EngineTestAccess::randomOffset (e, r)), 1.0f);
        ASSERT_LE (EngineTestAccess::accent (e), 1.0f);
    }
}

// GoogleTest names may not contain spaces, so "low conga" becomes "lowconga".
INSTANTIATE_TEST_SUITE_P (AllVariants, WoodEveryVariant, ::testing::Values (0, 1, 2, 3, 4),
                          [] (const auto& info) {
                              std::string name (variantNames[info.param]);
                              std::erase (name, ' ');
                              return name;
                          });

//==============================================================================
TEST (WoodVariantChange, SwitchingVariantClearsTheBodiesButReselectingChangesNothing)
{
    // Two engines with identical histories let the same-variant call be compared against an
    // untouched twin.
    auto ringing = makeEngine (rimshot);
    auto twin = makeEngine (rimshot);
    for (auto* e : { &ringing, &twin })
    {
        e->trigger (1.0f);
        renderSamples (*e, 100);
    }

    // Same variant again: no effect at all.
    ringing.setVariant (rimshot);
    EXPECT_EQ (renderSamples (ringing, 500), renderSamples (twin, 500));

    // Switching variant clears the runtime state and stops the engine.
    ringing.setVariant (clave);
    EXPECT_FALSE (ringing.isActive());
    EXPECT_EQ (EngineTestAccess::variant (ringing), clave);
    EXPECT_EQ (EngineTestAccess::accent (ringing), 0.0f);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (ringing.render(), 0.0f);

    // The stored parameters are re-mapped for the new variant.
    EXPECT_FLOAT_EQ (EngineTestAccess::baseFrequency (ringing, 0), 2380.0f);
}

// The clamp happens in the engine. The model indexes its table directly and is only ever given
// 0..4.
TEST (WoodVariantChange, OutOfRangeVariantIsClamped)
{
    WoodEngine e;
    e.setVariant (99);
    EXPECT_EQ (EngineTestAccess::variant (e), clave);
    e.setVariant (-3);
    EXPECT_EQ (EngineTestAccess::variant (e), lowConga);
}

// In the model, excite adds to a resonator's current state instead of replacing it. stop() leaves
// accent, drifts and noise as they were, so both strokes draw the same numbers, and the only
// difference is the body state they start from.
TEST (WoodRetrigger, SecondStrokeAddsToTheRingingBody)
{
    // A retrigger does not clear the body first: striking a ringing drum
    // differs from striking one that was stopped just before.
    auto ringing = makeEngine (lowConga);
    auto stopped = makeEngine (lowConga);
    for (auto* e : { &ringing, &stopped })
    {
        e->trigger (1.0f);
        renderSamples (*e, 300);
    }
    stopped.stop();
    ringing.trigger (1.0f);
    stopped.trigger (1.0f);
    EXPECT_NE (renderSamples (ringing, 200), renderSamples (stopped, 200));
}

//==============================================================================
// Hostile settings: every sample must stay finite and inside -1..1.
struct ExtremeCase
{
    Knobs knobs;
    float level;
};

void PrintTo (const ExtremeCase& c, std::ostream* out)
{
    *out << c.knobs << " level " << c.level;
}

class WoodExtremes : public ::testing::TestWithParam<ExtremeCase>
{
};

// Each variant gets five strokes 37 samples apart, then a one-second tail, and every sample must
// be finite and within -1..1. Offsets and accent must stay finite too, since the next stroke
// reuses them.
TEST_P (WoodExtremes, OutputStaysFiniteAndBounded)
{
    const auto c = GetParam();
    for (int variant = 0; variant < WoodEngine::variantCount; ++variant)
    {
        auto e = makeEngine (variant, c.knobs);
        for (int stroke = 0; stroke < 6; ++stroke)
        {
            e.trigger (c.level);
            // Rapid retriggers pile energy onto the bodies.
            const int length = stroke < 5 ? 37 : 48000;
            for (int i = 0; i < length; ++i)
            {
                const float s = e.render();
                ASSERT_TRUE (std::isfinite (s)) << "variant " << variant;
                ASSERT_LE (std::abs (s), 1.0f) << "variant " << variant;
            }
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (std::isfinite (EngineTestAccess::randomOffset (e, i)));
        EXPECT_TRUE (std::isfinite (EngineTestAccess::accent (e)));
    }
}

// A stroke on every sample adds energy faster than any decay removes it. The clamps on the
// resonator state must keep the output bounded.
TEST (WoodExtremes, StrikingEverySampleStaysFiniteAndBounded)
{
    for (int variant = 0; variant < WoodEngine::variantCount; ++variant)
    {
        // All knobs at their maximum give the highest drive and the brightest, strongest
        // excitation.
        Knobs k { 1, 1, 1, 1, 1, 1 };
        auto e = makeEngine (variant, k);
        for (int i = 0; i < 48000; ++i)
        {
            e.trigger (1.0f);
            const float s = e.render();
            ASSERT_TRUE (std::isfinite (s)) << "variant " << variant;
            ASSERT_LE (std::abs (s), 1.0f) << "variant " << variant;
        }
    }
}

// In the model, unit() sends non-finite values to 0. So +infinity knobs act as 0, and the infinite
// level is just a zero-level stop. Values of 1e30, 7 and 2 clamp to 1, while negative ones clamp
// to 0.
INSTANTIATE_TEST_SUITE_P (HostileSettings, WoodExtremes,
                          ::testing::Values (ExtremeCase { { 0, 0, 0, 0, 0, 0 }, 1.0f },
                                             ExtremeCase { { 1, 1, 1, 1, 1, 1 }, 1.0f },
                                             ExtremeCase { { 1, 0, 1, 1, 1, 0 }, 1.0f },
                                             ExtremeCase { { 0, 1, 0, 1, 1, 1 }, 1.0f },
                                             ExtremeCase { { notANumber, notANumber, notANumber, notANumber, notANumber, notANumber }, 1.0f },
                                             ExtremeCase { { infinity, -infinity, infinity, -infinity, infinity, -infinity }, 1.0f },
                                             ExtremeCase { { 1e30f, -1e30f, 7.0f, -7.0f, 1e30f, 2.0f }, 1.0f },
                                             ExtremeCase { { 1, 1, 1, 1, 1, 1 }, 1e30f },
                                             ExtremeCase { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, infinity },
                                             ExtremeCase { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, 1e-30f },
                                             ExtremeCase { { 0, 0, 1, 0, 1, 1 }, 0.001f }));
} // namespace

//==============================================================================
// A literal, unoptimised restatement of the wood engine, written step by step
// in the order the engine documents it, with its own copies of the building
// blocks: a second opinion on every constant and every operation order. Its
// float exponentials, cosines and powers are the engine's (LibmFloat.h: the
// Linux C library's, on every platform).
namespace
{
// Has the same calls as the engine, so one generic lambda can drive both. map() turns the stored
// knobs into frequencies, decay multipliers and weights. trigger() loads the envelopes and excites
// four two-pole resonators. render() ticks them, mixes and saturates, runs the DC blockers, decays
// the envelopes and applies the stop test.
struct LiteralWood
{
    // Every input passes through guard, so NaN and infinity become 0 before reaching any state.
    static float guard (float x) { return std::isfinite (x) ? x : 0.0f; }
    // Because guard runs first, +infinity maps to 0, not to 1.
    static float unit (float x) { return std::clamp (guard (x), 0.0f, 1.0f); }
    // Also clears values under 1e-10, so decaying states reach exact zero and the stop test can
    // pass.
    static void flush (float& v)
    {
        if (! std::isfinite (v) || std::fabs (v) < 1.0e-10f)
            v = 0.0f;
    }
    // Per-sample multiplier for a time constant of T seconds at 48 kHz, with T clamped to 0.5
    // ms..4 s. For T = 0.01 the result is exp (-1/480) ≈ 0.99792, so a level falls to 1/e after
    // 480 samples.
    static float D (float T) { return libm_float::exp (-1.0f / (std::clamp (guard (T), 5.0e-4f, 4.0f) * 48000.0f)); }
    // One-pole low-pass coefficient for a cutoff clamped to 20..18000 Hz. At 380 Hz it is 1 − exp
    // (−2π·380/48000) ≈ 0.0485.
    static float onePole (float f) { return 1.0f - libm_float::exp (-6.2831855f * std::clamp (guard (f), 20.0f, 18000.0f) * (1.0f / 48000.0f)); }
    // The saturator read either way: tanh evaluated in double and rounded once
    // (as the engine does), or the float library's tanh.
    bool floatTanh = false;
    // Input is clamped to ±8 before tanh, where the result is already within rounding of ±1.
    float tanhC (float x) const
    {
        const float v = std::clamp (guard (x), -8.0f, 8.0f);
        return floatTanh ? std::tanh (v) : static_cast<float> (std::tanh (static_cast<double> (v)));
    }
    // Input is clamped to ±3.5, then v − 0.22v³ is passed through tanhC. At v = 1 that is tanh
    // (0.78) ≈ 0.653.
    float cubicT (float x) const
    {
        const float v = std::clamp (guard (x), -3.5f, 3.5f);
        return tanhC (v - 0.22f * (v * v * v));
    }
    static float lerpC (float a, float b, float t) { return a + (b - a) * unit (t); }
    // Two straight segments through a at 0, b at 0.5 and c at 1. The knob is clamped first, so
    // out-of-range values pin to a or c.
    static float lerp3 (float t, float a, float b, float c)
    {
        const float u = unit (t);
        return u < 0.5f ? lerpC (a, b, 2.0f * u) : lerpC (b, c, 2.0f * (u - 0.5f));
    }

    // Two-pole resonator y = 2r·cos(w)·y1 − r²·y2. The radius r is chosen so the amplitude falls
    // to 1e-7 after T seconds.
    struct Res
    {
        float frequency = 440.0f, r = 0.998f, r2 = 0.996f, coefficient = 0.0f, y1 = 0.0f, y2 = 0.0f;
        // The radius comes from r^(T·48000) = 1e-7. For T = 0.1 that gives exp (−16.118 / 4800) ≈
        // 0.99665. T is clamped to 1 ms..4 s and f to 20..18000 Hz.
        void setup (float f, float T)
        {
            frequency = std::clamp (guard (f), 20.0f, 18000.0f);
            r = libm_float::exp (std::log (1.0e-7f) / (std::clamp (guard (T), 0.001f, 4.0f) * 48000.0f));
            r2 = r * r;
            coefficient = 2.0f * r * libm_float::cos (6.2831855f * frequency * (1.0f / 48000.0f));
        }
        // Adds the impulse to y1 and pulls y2 the opposite way by 0.18 of it. Both states are
        // clamped to ±4, so repeated strokes cannot grow without bound.
        void excite (float x)
        {
            const float a = std::clamp (guard (x), -4.0f, 4.0f);
            y1 = std::clamp (y1 + a, -4.0f, 4.0f);
            y2 = std::clamp (y2 - 0.18f * a, -4.0f, 4.0f);
        }
        float tick (float f)
        {
            const float fc = std::clamp (guard (f), 20.0f, 18000.0f);
            // The cosine is recomputed only when the modulated frequency moves by more than 0.01
            // Hz. Smaller drifts keep the old coefficient, and an exact match needs the same rule.
            if (std::fabs (fc - frequency) > 0.01f)
            {
                frequency = fc;
                coefficient = 2.0f * r * libm_float::cos (6.2831855f * fc * (1.0f / 48000.0f));
            }
            // The ±4 clamp bounds the body however much energy strokes pile on.
            const float y = std::clamp (guard (coefficient * y1 - r2 * y2), -4.0f, 4.0f);
            y2 = y1;
            y1 = y;
            flush (y1);
            flush (y2);
            return y1;
        }
        // Summed across all four bodies, this feeds the stop test.
        float energy() const { return std::fabs (y1) + std::fabs (y2); }
    };

    // DC blocker y = p·y1 + x − x1, with the pole clamped to 0..0.9999 so it can never become
    // unstable.
    struct Dc
    {
        float x1 = 0.0f, y1 = 0.0f;
        float process (float x, float pole)
        {
            const float in = guard (x);
            const float p = std::clamp (guard (pole), 0.0f, 0.9999f);
            const float y = std::clamp (guard (p * y1 + (in - x1)), -4.0f, 4.0f);
            x1 = in;
            y1 = y;
            flush (x1);
            flush (y1);
            // Returns the flushed value, so an output under 1e-10 comes out as exact zero.
            return y1 == 0.0f ? 0.0f : y;
        }
    };

    // Starts at 0, so setVariant (0) on a new object returns early without clearing or mapping.
    // reset and setParameters cover that case.
    int variant = 0;
    // The stored knobs, always clamped to 0..1. A variant change maps them again.
    float p[6] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    // As map() sets them up: 0 is the main body, 1 the overtone, 2 the second body, 3 the click.
    Res res[4];
    // The output blocker runs in every variant. The second one runs only in the rimshot and clave
    // branches.
    Dc outputDc, secondDc;
    // Same seed as the reference Lcg32 used by the noise-stepping tests above.
    uint32_t noise = 0x574f4f44u;
    bool active = false;
    // These defaults are overwritten by map(). Fields a variant's branch never sets keep their
    // last value but are only read by branches that set them.
    float bodyFrequency = 185, overtoneFrequency = 1800, secondBodyFrequency = 520, clickFrequency = 4200, bendDepth = 0.06f;
    float bendEnv = 0, bendDecay = 0.998f, secondBodyEnv = 0, secondBodyDecay = 0.992f, clickEnv = 0, clickDecay = 0.86f;
    float edgeEnv = 0, edgeDecay = 0.94f, clickRingEnv = 0, clickRingDecay = 0.85f, noiseEnv = 0, noiseDecay = 0.8f;
    float lowPassCoefficient = 0.2f, lowPassState = 0, brightness = 0.25f, secondBodyWeight = 0.25f, clickWeight = 0.25f;
    float productWeight = 0.12f, drive = 1.3f, outputGain = 0.42f;
    float accent = 0, accentDecay = 0.9992f, snapEnv = 0, snapDecay = 0.992f, secondDcPole = 0.94f;
    // The four drift walks that EngineTestAccess::randomOffset reads as indices 0..3, in this
    // order.
    float bodyDrift = 0, secondBodyDrift = 0, clickDrift = 0, overtoneDrift = 0;

    // Steps the LCG, then places the top 23 state bits in the mantissa of a float in [1, 2).
    // Shifting and scaling maps that to [-1, 1).
    float n()
    {
        noise = noise * 1664525u + 1013904223u;
        return (std::bit_cast<float> ((noise >> 9) | 0x3f800000u) - 1.5f) * 2.0f;
    }

    // Clears bodies, DC blockers, envelopes, accent, drifts and activity. The noise state, knobs
    // and resonator coefficients stay, which is why reset keeps the generator running.
    void clearRuntime()
    {
        for (auto& x : res)
            x.y1 = x.y2 = 0.0f;
        outputDc = secondDc = Dc {};
        bendEnv = secondBodyEnv = clickEnv = edgeEnv = clickRingEnv = noiseEnv = lowPassState = snapEnv = accent = 0.0f;
        bodyDrift = secondBodyDrift = clickDrift = overtoneDrift = 0.0f;
        active = false;
    }

    void reset() { clearRuntime(); }

    // Reselecting the current variant changes nothing. Any other value is used directly as a table
    // row, so it must be 0..4.
    void setVariant (int v)
    {
        if (v == variant)
            return;
        variant = v;
        clearRuntime();
        for (auto& x : p)
            x = unit (x);
        map();
    }

    // Runtime state is not cleared, so a ringing drum carries on with the new coefficients. The
    // script exercises this while the drum is ringing.
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5)
    {
        p[0] = unit (p0), p[1] = unit (p1), p[2] = unit (p2), p[3] = unit (p3), p[4] = unit (p4), p[5] = unit (p5);
        map();
    }

    // Each table row holds the three tuning points for lerp3. The congas add a second-body
    // frequency ratio h and a decay scale g. Those two entries are zero and unused for the rimshot
    // and clave.
    void map()
    {
        const float P0 = p[0], P1 = p[1], P2 = p[2], P3 = p[3], P4 = p[4], P5 = p[5];
        static const float table[5][5] = { { 165, 185, 220, 0.54f, 0.18f }, { 250, 280, 310, 0.50f, 0.10f }, { 370, 400, 455, 0.46f, 0.08f }, { 330, 455, 660, 0, 0 }, { 1120, 2380, 5400, 0, 0 } };
        const auto* t = table[variant];
        bodyFrequency = lerp3 (P0, t[0], t[1], t[2]);
        if (variant <= 2)
        {
            const float h = t[3], g = t[4];
            // For the mid conga at 0.5: (0.06 + 0.50 + 0.04) · 280 = 168 Hz.
            secondBodyFrequency = ((1 - P0) * 0.12f + h + (1 - P1) * 0.08f) * bodyFrequency;
            // For the mid conga with all knobs at 0.5: (1.725 + 3.95 + 0.55 + 0.325) · 280 ≈ 1834
            // Hz.
            overtoneFrequency = (3.45f * P2 + 3.95f + 1.1f * P5 + 0.65f * P1) * bodyFrequency;
            clickFrequency = 5200 * P2 + 2600;
            bendDepth = 0.105f * (P1 * P1) + 0.026f;
            bendDecay = D (0.062f * P1 + 0.016f);
            secondBodyDecay = D (0.085f * P3 + 0.03f);
            clickDecay = D (0.007f * P2 + 0.0022f);
            clickRingDecay = D (0.0058f * P2 + 0.0012f);
            noiseDecay = D ((1 - P2) * 0.01f + 0.002f);
            accentDecay = D (0.12f * P3 + 0.055f);
            lowPassCoefficient = onePole (7600 * (P2 * P2) + 380);
            brightness = 0.44f * P2 + 0.08f;
            secondBodyWeight = (1 - P0) * 0.34f + 0.18f + (1 - P1) * 0.2f;
            clickWeight = 0.26f * P2 + 0.1f + 0.13f * P1;
            productWeight = (1 - P1) * 0.18f + 0.08f + 0.08f * P5;
            drive = 1.7f * P4 + 1 + 0.34f * P1;
            outputGain = (1 - P2) * 0.075f + 0.3f;
            // For the low conga with p3 at 1 and p1 at 0: 1.2 · 0.18 · 1.04 ≈ 0.225 s to fall to
            // 1e-7.
            res[0].setup (bodyFrequency, (0.98f * P3 + 0.22f) * g * ((1 - P1) * 0.22f + 0.82f));
            res[2].setup (secondBodyFrequency, (1.58f * P3 + 0.42f) * g * ((1 - P0) * 0.25f + 1));
            res[1].setup (overtoneFrequency, (1 - P2) * 0.036f + 0.0065f + 0.018f * P3);
            res[3].setup (clickFrequency, 0.01f * P2 + 0.006f);
        }
        else if (variant == 3)
        {
            const float l = 0.034f * (P3 * P3) + 0.006f;
            secondBodyFrequency = ((1 - P0) * 0.08f + (1 - P1) * 0.24f + 0.38f) * bodyFrequency;
            overtoneFrequency = (1.92f * P1 + 2.72f + 0.28f * P5) * bodyFrequency;
            clickFrequency = 3800 * P2 + 3200 + 1800 * P5;
            snapDecay = D (0.03f * P3 + 0.0068f);
            secondBodyDecay = D (0.06f * P3 + 0.018f);
            edgeDecay = D ((P3 + P2) * 0.012f + 0.0025f);
            clickDecay = D (0.0048f * P2 + 0.0012f);
            clickRingDecay = D (0.0045f * P2 + 0.0009f);
            noiseDecay = D ((1 - P2) * 0.004f + 0.001f);
            accentDecay = D (0.055f * P3 + 0.022f);
            secondBodyWeight = (1 - P1) * 0.36f + 0.16f + 0.1f * P3;
            clickWeight = 0.44f * P2 + 0.26f + 0.12f * P5;
            productWeight = 0.2f * P1 + 0.1f + 0.1f * P4;
            drive = 3.05f * P4 + 1.28f;
            outputGain = 0.285f;
            // High-pass pole for a cutoff between 700 Hz (p1 at 0) and 280 Hz (p1 at 1).
            secondDcPole = libm_float::exp (-6.2831855f * ((1 - P1) * 420 + 280) * (1.0f / 48000.0f));
            res[0].setup (bodyFrequency, l);
            res[2].setup (secondBodyFrequency, ((1 - P1) * 0.28f + 0.72f) * 0.07f * P3 + 0.014f);
            res[1].setup (overtoneFrequency, (0.46f * P2 + 0.4f) * l);
            res[3].setup (clickFrequency, 0.006f * P2 + 0.0035f);
        }
        else
        {
            // For the clave, p3 shapes the body ring time along a slightly curved power law, from
            // 6 ms up to 61 ms.
            const float t0 = libm_float::pow (P3, 1.22f) * 0.055f + 0.006f;
            secondBodyFrequency = ((1 - P1) * 0.24f + 0.43f + 0.08f * P5) * bodyFrequency;
            overtoneFrequency = (0.92f * P1 + 1.46f) * bodyFrequency;
            clickFrequency = 7000 * P2 + 4800 + 1100 * P1;
            bendDepth = 0.03f * P5 + 0.004f;
            bendDecay = D (0.016f * P2 + 0.0035f);
            secondBodyDecay = D (0.026f * P3 + 0.005f);
            clickDecay = D (0.0032f * P2 + 0.0008f);
            clickRingDecay = D (0.0034f * P2 + 0.00045f);
            noiseDecay = D ((1 - P1) * 0.0034f + 0.0007f);
            accentDecay = D (0.038f * P3 + 0.012f);
            lowPassCoefficient = onePole (11800 * P1 + 2300);
            brightness = 0.6f * P1 + 0.22f;
            secondBodyWeight = (1 - P1) * 0.36f + 0.12f + 0.18f * P5;
            clickWeight = 0.48f * P2 + 0.3f;
            productWeight = (1 - P1) * 0.18f + 0.06f;
            drive = 2.25f * P4 + 0.92f;
            outputGain = 0.235f;
            // For the clave the cutoff runs from 570 Hz to 790 Hz.
            secondDcPole = libm_float::exp (-6.2831855f * (220 * P1 + 570) * (1.0f / 48000.0f));
            res[0].setup (bodyFrequency, t0);
            res[2].setup (secondBodyFrequency, (1 - 0.28f * P1) * 0.035f * P3 + 0.0045f);
            res[1].setup (overtoneFrequency, (0.4f * P1 + 0.28f) * t0);
            res[3].setup (clickFrequency, 0.0045f * P2 + 0.0025f);
        }
    }

    // Unlike clearRuntime, stop leaves the accent, drifts, DC blockers and noise state untouched.
    // A stroke after a stop therefore continues the same walk.
    void stop()
    {
        active = false;
        for (auto& x : res)
            x.y1 = x.y2 = 0.0f;
        bendEnv = secondBodyEnv = clickEnv = edgeEnv = clickRingEnv = noiseEnv = snapEnv = lowPassState = 0.0f;
    }

    // A level that is zero, negative or non-finite after unit() stops the engine instead of
    // striking it.
    void trigger (float level)
    {
        const float L = unit (level);
        if (L <= 0.0f)
            return stop();
        // A leaky sum of recent strokes. From 0, a full stroke gives 0.38 and a second one gives
        // 0.38 + 0.58 · 0.38 ≈ 0.60, clamped to at most 1.
        accent = std::clamp (0.38f * L + 0.58f * accent, 0.0f, 1.0f);
        active = true;
        // Four draws are made on every non-zero stroke, before any variant branch. The stepping
        // test counts on this.
        const float w1 = n(), w2 = n(), w3 = n(), w4 = n();
        bodyDrift = std::clamp (0.58f * w1 + 0.42f * bodyDrift, -1.0f, 1.0f);
        secondBodyDrift = std::clamp (0.46f * w2 + 0.54f * secondBodyDrift, -1.0f, 1.0f);
        // Only the click walk depends on level: a full stroke leans it up by 0.1, a faint one down
        // by as much.
        clickDrift = std::clamp (0.56f * w3 + 0.36f * clickDrift + 0.2f * (L - 0.5f), -1.0f, 1.0f);
        overtoneDrift = std::clamp (0.52f * w4 + 0.48f * overtoneDrift, -1.0f, 1.0f);
        const float P0 = p[0], P1 = p[1], P2 = p[2], P4 = p[4], P5 = p[5];
        if (variant <= 2)
        {
            const float k = std::clamp (1 + 0.055f * clickDrift, 0.88f, 1.12f), A = (0.18f * accent + 1) * L;
            const float secondBodyLevel = (1 - P0) * 0.3f + 0.72f + 0.08f * overtoneDrift;
            bendEnv = (0.06f * bodyDrift + 0.92f) * L;
            secondBodyEnv = secondBodyLevel * L;
            clickEnv = (0.42f * P2 + 0.42f + 0.1f * P1) * L;
            clickRingEnv = (0.38f * P2 + 0.42f) * L * k;
            noiseEnv = (0.17f * P2 + 0.08f) * L;
            // Excitation adds to whatever the body still holds, which is why a retrigger differs
            // from a strike after a stop.
            res[0].excite (((1 - P1) * 0.1f + 0.22f * P4 + 0.86f) * A);
            res[2].excite (((1 - P2) * 0.28f + 0.34f) * A * secondBodyLevel);
            res[1].excite ((0.38f * P2 + 0.15f + 0.1f * P1) * A);
            res[3].excite ((0.26f * P2 + 0.12f) * L * clickEnv);
        }
        else if (variant == 3)
        {
            const float k = std::clamp (1 + 0.075f * clickDrift, 0.84f, 1.16f), A = (0.25f * accent + 1) * L;
            secondBodyEnv = ((1 - P1) * 0.34f + 0.3f + 0.08f * secondBodyDrift) * L;
            clickEnv = (0.4f * P2 + 0.52f) * L;
            edgeEnv = (0.34f * P1 + 0.6f) * L;
            clickRingEnv = (0.44f * P2 + 0.54f) * L * k;
            noiseEnv = (0.2f * P4 + 0.08f) * L;
            snapEnv = (0.18f * P1 + 0.82f) * L;
            res[0].excite (((1 - P2) * 0.24f + 0.54f + 0.12f * P1) * A);
            res[2].excite (((1 - P1) * 0.3f + 0.24f) * A);
            res[1].excite ((0.48f * P2 + 0.48f + 0.12f * P1) * A);
            res[3].excite (L * clickEnv * (0.48f * P2 + 0.18f));
        }
        else
        {
            const float k = std::clamp (1 + 0.085f * clickDrift, 0.82f, 1.18f), A = (0.12f * accent + 1) * L;
            bendEnv = (0.07f * bodyDrift + 0.8f) * L;
            secondBodyEnv = (0.1f * P5 + 0.36f * (1 - P1) + 0.24f) * L;
            clickEnv = (0.42f * P2 + 0.56f) * L * k;
            clickRingEnv = (0.66f * P2 + 0.3f) * L * k;
            noiseEnv = (0.105f * P2 + 0.025f) * L;
            res[0].excite ((0.26f * P2 + 0.72f + 0.08f * (1 - P1)) * A);
            res[2].excite (A * secondBodyEnv * (0.36f * (1 - P1) + 0.26f));
            res[1].excite ((0.46f * P1 + 0.22f + 0.08f * overtoneDrift) * A);
            res[3].excite (L * clickEnv * (0.28f * P2 + 0.1f));
        }
    }

    static void decay (float& level, float k)
    {
        level *= k;
        flush (level);
    }

    // Returns at once when inactive, without drawing noise or decaying anything. Noise steps only
    // on active samples.
    float render()
    {
        if (! active)
            return 0.0f;
        const float P1 = p[1], P2 = p[2], P4 = p[4];
        float s;
        if (variant <= 2)
        {
            // The bend envelope raises body pitch at the stroke and then decays back to the tuned
            // frequency.
            const float y0 = res[0].tick ((bendDepth * bendEnv + 1 + 0.004f * bodyDrift) * bodyFrequency);
            const float y2 = res[2].tick ((1 + 0.014f * secondBodyEnv - 0.006f * secondBodyDrift) * secondBodyFrequency);
            const float y1 = res[1].tick ((1 + 0.004f * overtoneDrift) * overtoneFrequency);
            const float y3 = res[3].tick (clickFrequency);
            // The product of the main and second bodies adds ring-modulation tones that fade with
            // the second-body envelope.
            const float ring = y2 * y0 * productWeight * secondBodyEnv;
            const float mix = ((1 - secondBodyWeight) * 0.12f + 0.78f) * y0 + secondBodyWeight * y2 + (0.2f * P2 + 0.18f) * y1
                              + y3 * clickRingEnv * clickWeight * clickEnv + ring + n() * noiseEnv * (0.06f * P2 + 0.03f);
            lowPassState += (mix - lowPassState) * lowPassCoefficient;
            flush (lowPassState);
            // The output is the low-passed mix plus a brightness share of the high part that the
            // filter removed, scaled by drive and saturated.
            const float y = tanhC ((lowPassState + (mix - lowPassState) * brightness + 0.35f * ring) * drive);
            decay (bendEnv, bendDecay), decay (secondBodyEnv, secondBodyDecay), decay (clickEnv, clickDecay);
            decay (clickRingEnv, clickRingDecay), decay (noiseEnv, noiseDecay);
            s = outputDc.process (y * outputGain, 0.995f);
        }
        else if (variant == 3)
        {
            const float y0 = res[0].tick ((1 + 0.003f * bodyDrift) * bodyFrequency);
            const float y2 = res[2].tick ((1 - 0.006f * secondBodyEnv) * secondBodyFrequency);
            const float y1 = res[1].tick ((1 + 0.016f * overtoneDrift) * overtoneFrequency);
            const float y3 = res[3].tick ((1 + 0.02f * clickDrift) * clickFrequency);
            // Rimshot: the bodies are gated by the snap envelope, the overtone-minus-second-body
            // difference by the edge envelope, and noise and click by the click envelope. Then
            // cubicT, the second DC blocker and tanh follow in that order.
            const float x = ((((1 - P2) * 0.18f + 0.46f) * y0 + (0.34f * P1 + 0.42f) * y1 + secondBodyWeight * y2) * snapEnv
                             + (y1 - y2) * edgeEnv * productWeight
                             + (0.075f * n() * noiseEnv + (0.32f * P2 + 0.12f) * clickWeight * y3) * clickEnv)
                            * drive;
            const float h = secondDc.process (cubicT (x), secondDcPole);
            const float u = tanhC ((0.35f * P4 + 1) * h);
            decay (snapEnv, snapDecay), decay (secondBodyEnv, secondBodyDecay), decay (edgeEnv, edgeDecay);
            decay (clickEnv, clickDecay), decay (clickRingEnv, clickRingDecay), decay (noiseEnv, noiseDecay);
            s = outputDc.process (u * outputGain, 0.995f);
        }
        else
        {
            const float y0 = res[0].tick ((bendDepth * bendEnv + 1 + 0.006f * bodyDrift) * bodyFrequency);
            const float y2 = res[2].tick ((1 + 0.01f * secondBodyEnv + 0.004f * overtoneDrift) * secondBodyFrequency);
            const float y1 = res[1].tick ((1 + 0.012f * overtoneDrift) * overtoneFrequency);
            const float y3 = res[3].tick ((1 + 0.018f * clickDrift) * clickFrequency);
            const float mix = y2 * secondBodyWeight * secondBodyEnv + (0.18f * P2 + 0.7f) * y0 + (0.42f * P1 + 0.16f) * y1
                              + y3 * clickRingEnv * clickWeight * clickEnv + 0.18f * y1 * y0 * productWeight
                              + n() * noiseEnv * (0.02f * P2 + 0.03f);
            lowPassState += (mix - lowPassState) * lowPassCoefficient;
            flush (lowPassState);
            const float y = tanhC ((lowPassState + (mix - lowPassState) * brightness) * drive);
            // The clave adds a second high-pass after the saturator, ahead of the output blocker.
            const float h = secondDc.process (y, secondDcPole);
            decay (bendEnv, bendDecay), decay (secondBodyEnv, secondBodyDecay), decay (clickEnv, clickDecay);
            decay (clickRingEnv, clickRingDecay), decay (noiseEnv, noiseDecay);
            s = outputDc.process (h * outputGain, 0.995f);
        }
        // Decays on every active sample, so the accent a new stroke sees depends on the gap since
        // the last one.
        accent *= accentDecay;
        flush (accent);
        float energy = 0.0f;
        for (const auto& x : res)
            energy += x.energy();
        const float q = 1.0e-7f;
        // The engine stops only once the bodies, every envelope, the low-pass and both DC blocker
        // outputs are at or under 1e-7. Including the blockers keeps the ringing high-pass tail
        // from being cut off.
        if (energy <= q && bendEnv <= q && secondBodyEnv <= q && clickEnv <= q && edgeEnv <= q && clickRingEnv <= q && noiseEnv <= q
            && snapEnv <= q && std::fabs (lowPassState) <= q && std::fabs (outputDc.y1) <= q && std::fabs (secondDc.y1) <= q)
            stop();
        // The final guard and clamp keep every returned sample finite and within -1..1.
        return std::clamp (guard (s), -1.0f, 1.0f);
    }
};

struct WoodReferenceCase
{
    int variant;
    Knobs knobs;
};

void PrintTo (const WoodReferenceCase& c, std::ostream* out)
{
    *out << variantNames[c.variant] << ' ' << c.knobs;
}

class WoodAgainstLiteral : public ::testing::TestWithParam<WoodReferenceCase>
{
};

// With no block lengths the engine is rendered one sample at a time through render().
void compareWithLiteral (const WoodReferenceCase& c, bool floatTanh, const std::vector<int>& blockLengths = {});

// Strokes, a parameter change while ringing, a variant change and back, a
// reset, a zero-level stop, and long enough runs for the engine to stop itself.
// Two readings of the saturators: tanh evaluated in double and rounded once
// must reproduce the engine exactly; with the float library's tanh (up to 2 ulp
// off) every sample stays within 1e-6: the saturators feed only the output
// stage and its DC blockers, never the bodies, so the difference cannot grow.
TEST_P (WoodAgainstLiteral, EverySampleMatchesTheStepByStepEngine)
{
    for (const bool floatTanh : { false, true })
    {
        SCOPED_TRACE (floatTanh ? "float library tanh" : "tanh rounded from double");
        compareWithLiteral (GetParam(), floatTanh);
    }
}

// The same, rendered in blocks of the given lengths in turn: a stop may fall
// anywhere within a block.
TEST_P (WoodAgainstLiteral, BlocksMatchTheStepByStepEngineExactly)
{
    // Block lengths repeat in turn. Both short and long blocks let a stop land at the start,
    // middle or end of one.
    for (const auto& lengths : std::vector<std::vector<int>> { { 1, 2, 3 }, { 64 }, { 333, 17 }, { 4096 } })
    {
        SCOPED_TRACE ("first block length " + std::to_string (lengths[0]));
        compareWithLiteral (GetParam(), false, lengths);
    }
}

// Runs the engine and the model through one script with the same calls. Sample values are compared
// exactly, or within 1e-6 when the float tanh is used. Activity, noise state and accent must match
// exactly at the end of every block.
void compareWithLiteral (const WoodReferenceCase& c, bool floatTanh, const std::vector<int>& blockLengths)
{
    const auto& k = c.knobs;
    WoodEngine engine;
    LiteralWood literal;
    literal.floatTanh = floatTanh;
    const float tolerance = floatTanh ? 1.0e-6f : 0.0f;
    int mismatches = 0;
    int sample = 0;
    size_t nextLength = 0;
    std::vector<float> block;
    auto run = [&] (int count) {
        while (count > 0)
        {
            // Lengths cycle through the list and the last block is cut to what is left. For {333,
            // 17}, run (700) renders 333, 17, 333, 17.
            const int n = blockLengths.empty() ? 1 : std::min (count, blockLengths[nextLength++ % blockLengths.size()]);
            // Pre-filling with 0.5 makes any sample renderBlock leaves unwritten stand out against
            // the model's value.
            block.assign ((size_t) n, 0.5f);
            if (blockLengths.empty())
                block[0] = engine.render();
            else
                engine.renderBlock (block.data(), n);
            for (int i = 0; i < n; ++i, ++sample)
            {
                // The model always renders one sample at a time, so block handling is checked
                // against the per-sample path.
                const float expected = literal.render();
                // Every mismatch is counted, but only the first five are printed to keep the log
                // readable.
                if (std::fabs (block[(size_t) i] - expected) > tolerance && ++mismatches <= 5)
                    ADD_FAILURE() << "sample " << sample << ": engine " << block[(size_t) i] << ", step-by-step " << expected;
            }
            // These are checked once per block, so a stop inside a block is caught at its end.
            ASSERT_EQ (engine.isActive(), literal.active) << "sample " << sample;
            ASSERT_EQ (EngineTestAccess::noiseState (engine), literal.noise) << "sample " << sample;
            ASSERT_EQ (EngineTestAccess::accent (engine), literal.accent) << "sample " << sample;
            count -= n;
        }
    };
    // Applies the same generic action to the engine first and then to the model.
    auto both = [&] (auto&& action) {
        action (engine);
        action (literal);
    };

    both ([&] (auto& e) { e.setVariant (c.variant); e.reset(); e.setParameters (k.p0, k.p1, k.p2, k.p3, k.p4, k.p5); });
    // The strokes at 1.0 and then 0.6 exercise the accent build-up and retriggering while ringing.
    both ([] (auto& e) { e.trigger (1.0f); });
    run (700);
    both ([] (auto& e) { e.trigger (0.6f); });
    run (300);
    // Reversing the knobs changes the mapping while the bodies ring.
    both ([&] (auto& e) { e.setParameters (k.p5, k.p4, k.p3, k.p2, k.p1, k.p0); });
    run (2000);
    both ([] (auto& e) { e.trigger (1.0f); });
    run (200);
    // Zero-level stop. The following ten samples must be exact zeros in both.
    both ([] (auto& e) { e.trigger (0.0f); });
    run (10);
    // Taking the index modulo 5 keeps the next variant inside the model's table.
    both ([&] (auto& e) { e.setVariant ((c.variant + 1) % 5); e.trigger (1.0f); });
    run (400);
    both ([&] (auto& e) { e.setVariant (c.variant); e.setParameters (k.p0, k.p1, k.p2, k.p3, k.p4, k.p5); e.trigger (1.0f); });
    run (20);
    both ([] (auto& e) { e.reset(); e.trigger (0.8f); });
    // Six seconds is long enough for each case to stop by itself, which the checks below require.
    run (6 * 48000);
    EXPECT_EQ (mismatches, 0);
    EXPECT_FALSE (literal.active) << "the case should run until the engine stops by itself";
    // The noise states must still agree after the final self-stop.
    EXPECT_EQ (EngineTestAccess::noiseState (engine), literal.noise);
}

// The same two knob sets appear across several variants so that each branch is compared under
// identical settings.
INSTANTIATE_TEST_SUITE_P (AllVariants, WoodAgainstLiteral,
                          ::testing::Values (WoodReferenceCase { lowConga, { 0.3f, 0.7f, 0.61f, 0.45f, 0.8f, 0.27f } },
                                             WoodReferenceCase { midConga, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
                                             WoodReferenceCase { highConga, { 0.9f, 0.13f, 0.37f, 0.83f, 0.05f, 0.71f } },
                                             WoodReferenceCase { rimshot, { 0.3f, 0.7f, 0.61f, 0.45f, 0.8f, 0.27f } },
                                             WoodReferenceCase { rimshot, { 0.9f, 0.13f, 0.37f, 0.83f, 0.05f, 0.71f } },
                                             WoodReferenceCase { clave, { 0.3f, 0.7f, 0.61f, 0.45f, 0.8f, 0.27f } },
                                             WoodReferenceCase { clave, { 0.9f, 0.13f, 0.37f, 0.83f, 0.05f, 0.71f } }));
} // namespace
