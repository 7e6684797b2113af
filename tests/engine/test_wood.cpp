#include "WoodEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

enum Variant
{
    lowConga = 0,
    midConga = 1,
    highConga = 2,
    rimshot = 3,
    clave = 4
};

struct Knobs
{
    float p0 = 0.5f, p1 = 0.5f, p2 = 0.5f, p3 = 0.5f, p4 = 0.5f, p5 = 0.5f;
};

// An engine set up the way a voice sets it up: variant, reset, parameters.
WoodEngine makeEngine (int variant, const Knobs& k = {})
{
    WoodEngine e;
    e.setVariant (variant);
    e.reset();
    e.setParameters (k.p0, k.p1, k.p2, k.p3, k.p4, k.p5);
    return e;
}

std::vector<float> renderSamples (WoodEngine& e, int count)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& s : out)
        s = e.render();
    return out;
}

// Magnitude of one Hann-windowed DFT bin at an arbitrary frequency.
double magnitudeAt (const std::vector<float>& x, int start, int length, double frequency)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1));
        const double phase = 2.0 * M_PI * frequency * i / 48000.0;
        re += w * x[static_cast<size_t> (start + i)] * std::cos (phase);
        im -= w * x[static_cast<size_t> (start + i)] * std::sin (phase);
    }
    return std::sqrt (re * re + im * im);
}

struct Peak
{
    double frequency;
    double prominence; // peak magnitude over the larger of the two band edges
};

Peak findPeak (const std::vector<float>& x, int start, int length, double lo, double hi)
{
    Peak best { lo, 0.0 };
    double bestMagnitude = 0.0;
    for (double f = lo; f <= hi; f += 0.25)
    {
        const double m = magnitudeAt (x, start, length, f);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best.frequency = f;
        }
    }
    const double edge = std::max (magnitudeAt (x, start, length, lo), magnitudeAt (x, start, length, hi));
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

class WoodTuning : public ::testing::TestWithParam<TuneCase>
{
};

TEST_P (WoodTuning, FirstBodyFollowsTuneTable)
{
    const auto c = GetParam();
    Knobs k;
    k.p0 = c.tune;
    auto e = makeEngine (c.variant, k);
    EXPECT_NEAR (e.getBaseFrequency (0), c.expectedHz, 1e-3f);
}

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

    const auto peak = findPeak (audio, 480, 9600, 0.85 * c.expectedHz, 1.25 * c.expectedHz);
    EXPECT_NEAR (peak.frequency, c.expectedHz, 0.01 * c.expectedHz);
    EXPECT_GT (peak.prominence, 1.5) << "no distinct resonance near " << c.expectedHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (CongaVoices, WoodBodyPitch,
    ::testing::Values (TuneCase { lowConga, 0.0f, 165.0f }, TuneCase { lowConga, 0.5f, 185.0f }, TuneCase { lowConga, 1.0f, 220.0f },
                       TuneCase { midConga, 0.0f, 250.0f }, TuneCase { midConga, 0.5f, 280.0f }, TuneCase { midConga, 1.0f, 310.0f },
                       TuneCase { highConga, 0.0f, 370.0f }, TuneCase { highConga, 0.5f, 400.0f }, TuneCase { highConga, 1.0f, 455.0f }));

//==============================================================================
class WoodEveryVariant : public ::testing::TestWithParam<int>
{
};

TEST_P (WoodEveryVariant, SilentUntilTriggeredAndStopsItselfWithoutCuttingTheDcTail)
{
    // A faint stroke leaves the bodies below the stop level almost at once
    // while the output high-pass still rings: the engine must wait for it.
    struct Case
    {
        float level, p1, p3;
    };
    for (const auto c : { Case { 1.0f, 0.5f, 1.0f }, Case { 1.0f, 1.0f, 0.0f }, Case { 1.0e-7f, 0.0f, 0.0f },
                          Case { 1.0e-7f, 1.0f, 0.0f }, Case { 1.0e-7f, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (::testing::Message() << "level " << c.level << " p1 " << c.p1 << " p3 " << c.p3);
        Knobs k;
        k.p1 = c.p1;
        k.p3 = c.p3;
        k.p4 = 1.0f;
        auto e = makeEngine (GetParam(), k);

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (e.render(), 0.0f);

        e.trigger (c.level);
        ASSERT_TRUE (e.isActive());

        float loudest = 0.0f;
        int samples = 0;
        float last = 0.0f;
        while (e.isActive() && samples < 10 * 48000)
        {
            last = e.render();
            loudest = std::max (loudest, std::abs (last));
            // The output is the output DC blocker's state: while it carries
            // more than the stop threshold the engine must keep running.
            if (std::abs (last) > 1e-7f)
            {
                ASSERT_TRUE (e.isActive()) << "stopped at sample " << samples << " with output " << last;
            }
            ++samples;
        }
        if (c.level == 1.0f)
        {
            EXPECT_GT (loudest, 1e-2f);
        }
        EXPECT_FALSE (e.isActive()) << "never stopped";
        EXPECT_LE (std::abs (last), 1e-7f);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (e.render(), 0.0f);
    }
}

TEST_P (WoodEveryVariant, ZeroLevelTriggerStopsRingingEngineAtOnce)
{
    auto e = makeEngine (GetParam());
    e.trigger (1.0f);
    renderSamples (e, 200);
    ASSERT_TRUE (e.isActive());

    e.trigger (0.0f);
    EXPECT_FALSE (e.isActive());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (e.render(), 0.0f);

    // A NaN level counts as 0 as well.
    e.trigger (1.0f);
    renderSamples (e, 10);
    e.trigger (notANumber);
    EXPECT_FALSE (e.isActive());
}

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
    ASSERT_FALSE (a.isActive());
    a.trigger (1.0f);
    const auto second = renderSamples (a, 2000);
    EXPECT_NE (second, firstA);
}

TEST_P (WoodEveryVariant, ResetKeepsTheNoiseGeneratorRunning)
{
    auto fresh = makeEngine (GetParam());
    auto used = makeEngine (GetParam());
    used.trigger (1.0f);
    renderSamples (used, 500);

    used.reset();
    EXPECT_FALSE (used.isActive());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (used.getRandomOffset (i), 0.0f);
    EXPECT_EQ (used.getAccent(), 0.0f);
    EXPECT_NE (used.getNoiseState(), fresh.getNoiseState());

    fresh.trigger (1.0f);
    used.trigger (1.0f);
    EXPECT_NE (renderSamples (used, 500), renderSamples (fresh, 500));

    // Two engines with the same history, both reset, stay in lockstep.
    auto twinA = makeEngine (GetParam());
    auto twinB = makeEngine (GetParam());
    for (auto* e : { &twinA, &twinB })
    {
        e->trigger (1.0f);
        renderSamples (*e, 300);
        e->reset();
        e->trigger (1.0f);
    }
    EXPECT_EQ (renderSamples (twinA, 1000), renderSamples (twinB, 1000));
}

TEST_P (WoodEveryVariant, NoiseGeneratorStepsFourTimesPerStrokeAndOncePerSample)
{
    auto e = makeEngine (GetParam());
    dsp::Lcg32 reference { 0x574f4f44u };
    ASSERT_EQ (e.getNoiseState(), reference.state);

    e.trigger (1.0f);
    for (int i = 0; i < 4; ++i)
        reference.next();
    EXPECT_EQ (e.getNoiseState(), reference.state);

    renderSamples (e, 10);
    for (int i = 0; i < 10; ++i)
        reference.next();
    EXPECT_EQ (e.getNoiseState(), reference.state);
}

TEST_P (WoodEveryVariant, RandomOffsetsFollowTheirWalkFromTheFirstDraws)
{
    auto e = makeEngine (GetParam());
    dsp::Lcg32 reference { 0x574f4f44u };
    const float w1 = reference.nextMantissa();
    const float w2 = reference.nextMantissa();
    const float w3 = reference.nextMantissa();
    const float w4 = reference.nextMantissa();

    e.trigger (0.75f);
    EXPECT_FLOAT_EQ (e.getRandomOffset (0), 0.58f * w1);
    EXPECT_FLOAT_EQ (e.getRandomOffset (1), 0.46f * w2);
    EXPECT_FLOAT_EQ (e.getRandomOffset (2), std::clamp (0.56f * w3 + 0.2f * 0.25f, -1.0f, 1.0f));
    EXPECT_FLOAT_EQ (e.getRandomOffset (3), 0.52f * w4);

    // The walk stays inside -1..1 however often it is struck.
    for (int i = 0; i < 500; ++i)
    {
        e.trigger (1.0f);
        for (int r = 0; r < 4; ++r)
            ASSERT_LE (std::abs (e.getRandomOffset (r)), 1.0f);
        ASSERT_LE (e.getAccent(), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (AllVariants, WoodEveryVariant, ::testing::Values (0, 1, 2, 3, 4));

//==============================================================================
TEST (WoodVariantChange, SwitchingVariantClearsTheBodiesButReselectingChangesNothing)
{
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

    ringing.setVariant (clave);
    EXPECT_FALSE (ringing.isActive());
    EXPECT_EQ (ringing.getVariant(), clave);
    EXPECT_EQ (ringing.getAccent(), 0.0f);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (ringing.render(), 0.0f);

    // The stored parameters are re-mapped for the new variant.
    EXPECT_FLOAT_EQ (ringing.getBaseFrequency (0), 2380.0f);
}

TEST (WoodVariantChange, OutOfRangeVariantIsClamped)
{
    WoodEngine e;
    e.setVariant (99);
    EXPECT_EQ (e.getVariant(), clave);
    e.setVariant (-3);
    EXPECT_EQ (e.getVariant(), lowConga);
}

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

class WoodExtremes : public ::testing::TestWithParam<ExtremeCase>
{
};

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
            EXPECT_TRUE (std::isfinite (e.getRandomOffset (i)));
        EXPECT_TRUE (std::isfinite (e.getAccent()));
    }
}

TEST (WoodExtremes, StrikingEverySampleStaysFiniteAndBounded)
{
    for (int variant = 0; variant < WoodEngine::variantCount; ++variant)
    {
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
