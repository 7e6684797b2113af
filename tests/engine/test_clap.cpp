#include "ClapEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct ClapKnobs
{
    float p0 = 0.5f, p1 = 0.5f, p2 = 0.5f, p3 = 0.5f, p4 = 0.5f, p5 = 0.5f;
};

ClapEngine makeClap (const ClapKnobs& k = {})
{
    ClapEngine e;
    e.reset();
    e.setParameters (k.p0, k.p1, k.p2, k.p3, k.p4, k.p5);
    return e;
}

std::vector<float> renderSamples (ClapEngine& e, int count)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& s : out)
        s = e.render();
    return out;
}

double rms (const std::vector<float>& x, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += double (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return std::sqrt (sum / length);
}

//==============================================================================
struct SnappyCase
{
    float snappy;
    int bursts;
};

class ClapBurstCount : public ::testing::TestWithParam<SnappyCase>
{
};

TEST_P (ClapBurstCount, SnappySelectsHowManyBurstsPlay)
{
    const auto c = GetParam();
    ClapKnobs k;
    k.p1 = c.snappy;
    auto e = makeClap (k);
    e.trigger (1.0f);
    EXPECT_EQ (e.getBurstCount(), c.bursts);

    // Exactly that many bursts start, each on its planned sample.
    std::vector<int> onsets;
    for (int i = 0; i < 8000; ++i)
    {
        const int before = e.getNextBurst();
        e.render();
        for (int b = before; b < e.getNextBurst(); ++b)
            onsets.push_back (i);
    }
    ASSERT_EQ (static_cast<int> (onsets.size()), c.bursts);
    for (int b = 0; b < c.bursts; ++b)
        EXPECT_EQ (onsets[static_cast<size_t> (b)], e.getBurstTime (b)) << "burst " << b;
}

INSTANTIATE_TEST_SUITE_P (SnappyThresholds, ClapBurstCount,
    ::testing::Values (SnappyCase { 0.0f, 4 }, SnappyCase { 0.5f, 4 }, SnappyCase { 0.62f, 4 }, SnappyCase { 0.63f, 5 },
                       SnappyCase { 0.7f, 5 }, SnappyCase { 0.86f, 5 }, SnappyCase { 0.87f, 6 }, SnappyCase { 0.9f, 6 },
                       SnappyCase { 1.0f, 6 }, SnappyCase { notANumber, 4 }, SnappyCase { 7.0f, 6 }));

TEST (ClapBurstPlan, NoSnappyMeansNoJitterAndFixedTimes)
{
    ClapKnobs k;
    k.p1 = 0.0f;
    auto e = makeClap (k);
    e.trigger (1.0f);

    const int expected[ClapEngine::maxBursts] = { 0, 413, 826, 1280, 1858, 2518 };
    for (int i = 0; i < ClapEngine::maxBursts; ++i)
        EXPECT_EQ (e.getBurstTime (i), expected[i]) << "burst " << i;

    // Same times on every trigger, even though the generator moves on.
    e.trigger (0.3f);
    for (int i = 0; i < ClapEngine::maxBursts; ++i)
        EXPECT_EQ (e.getBurstTime (i), expected[i]) << "burst " << i;
}

TEST (ClapBurstPlan, GainsFollowVelocityAndDecline)
{
    ClapKnobs k;
    k.p1 = 0.0f;
    auto e = makeClap (k);
    e.trigger (1.0f);
    const float baseGain[ClapEngine::maxBursts] = { 1.0f, 0.8f, 0.64f, 0.49f, 0.36f, 0.27f };
    for (int i = 0; i < ClapEngine::maxBursts; ++i)
    {
        // (0.9 + 0.18 u) * base * 0.96 with u in 0..1
        EXPECT_GE (e.getBurstGain (i), 0.9f * baseGain[i] * 0.96f - 1e-6f);
        EXPECT_LE (e.getBurstGain (i), 1.08f * baseGain[i] * 0.96f + 1e-6f);
    }

    auto quiet = makeClap (k);
    quiet.trigger (0.25f);
    for (int i = 0; i < ClapEngine::maxBursts; ++i)
        EXPECT_FLOAT_EQ (quiet.getBurstGain (i), 0.25f * e.getBurstGain (i)) << "burst " << i;
}

TEST (ClapBurstPlan, ElevenDrawsPerTriggerWhateverTheSnappy)
{
    for (float snappy : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        ClapKnobs k;
        k.p1 = snappy;
        auto e = makeClap (k);
        dsp::XorShift32 reference { 0x434c4150u };
        e.trigger (1.0f);
        for (int i = 0; i < 11; ++i)
            reference.next();
        EXPECT_EQ (e.getNoiseState(), reference.state) << "snappy " << snappy;

        renderSamples (e, 25);
        for (int i = 0; i < 25; ++i)
            reference.next();
        EXPECT_EQ (e.getNoiseState(), reference.state) << "snappy " << snappy;
    }
}

TEST (ClapBurstPlan, JitteredTimesStayWithinRangeAndStrictlyRise)
{
    ClapKnobs k;
    k.p1 = 1.0f;
    auto e = makeClap (k);
    const float baseTimeMs[ClapEngine::maxBursts] = { 0.0f, 10.0f, 20.0f, 31.0f, 45.0f, 61.0f };
    bool sawJitter = false;
    for (int trial = 0; trial < 300; ++trial)
    {
        e.trigger (1.0f);
        ASSERT_EQ (e.getBurstTime (0), 0);
        for (int i = 1; i < ClapEngine::maxBursts; ++i)
        {
            ASSERT_GT (e.getBurstTime (i), e.getBurstTime (i - 1));
            const float centre = 1.41f * baseTimeMs[i] * 48.0f;
            ASSERT_NEAR (e.getBurstTime (i), centre, 2.4f * 48.0f + 1.0f) << "burst " << i;
            sawJitter = sawJitter || std::abs (e.getBurstTime (i) - centre) > 2.0f;
        }
        renderSamples (e, 7);
    }
    EXPECT_TRUE (sawJitter);
}

// Each burst must be audible as a fresh attack: with a short decay and no
// tail, the level right after a planned onset clearly exceeds the level just
// before it.
TEST (ClapBurstOnsets, EachBurstIsHeardAtItsPlannedTime)
{
    for (float snappy : { 0.0f, 0.5f, 0.95f })
    {
        ClapKnobs k;
        k.p1 = snappy;
        k.p3 = 0.0f;
        k.p5 = 0.0f;
        auto e = makeClap (k);
        e.trigger (1.0f);
        const auto audio = renderSamples (e, 6000);
        for (int b = 1; b < e.getBurstCount(); ++b)
        {
            const int onset = e.getBurstTime (b);
            const double before = rms (audio, onset - 96, 96);
            const double after = rms (audio, onset, 96);
            EXPECT_GT (after, 1.5 * before) << "snappy " << snappy << " burst " << b << " at " << onset;
        }
    }
}

//==============================================================================
TEST (ClapLifecycle, RunsPastLastBurstThenFallsExactlySilent)
{
    // A whisper-quiet clap has its envelopes below the stop level long before
    // the tail time is up: only the minimum run time keeps it going.
    struct Case
    {
        float snappy, decay, tail, velocity;
    };
    for (const auto c : { Case { 0.9f, 0.0f, 1.0f, 1.0f }, Case { 0.9f, 0.5f, 1.0f, 1.0f }, Case { 0.9f, 1.0f, 1.0f, 1.0f },
                          Case { 0.0f, 0.0f, 0.0f, 1.0e-6f }, Case { 1.0f, 0.0f, 0.0f, 1.0e-6f } })
    {
        ClapKnobs k;
        k.p1 = c.snappy;
        k.p3 = c.decay;
        k.p5 = c.tail;
        const float decay = c.decay;
        auto e = makeClap (k);
        e.trigger (c.velocity);
        const int lastBurst = e.getBurstTime (e.getBurstCount() - 1);

        int samples = 0;
        while (e.isActive() && samples < 10 * 48000)
        {
            e.render();
            ++samples;
        }
        ASSERT_FALSE (e.isActive()) << "never stopped, decay " << decay;
        EXPECT_GT (samples, lastBurst + 5312);
        EXPECT_EQ (e.getTailEnvelope(), 0.0f);

        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (e.render(), 0.0f);
        // The tail delay line was cleared by the stop: taps read nothing.
        for (int tap = 0; tap < ClapEngine::delayLength; ++tap)
            ASSERT_EQ (e.readDelay (tap), 0.0f);
    }
}

TEST (ClapLifecycle, ZeroOrInvalidVelocityLeavesARingingClapUntouched)
{
    auto a = makeClap();
    auto b = makeClap();
    a.trigger (0.8f);
    b.trigger (0.8f);
    renderSamples (a, 700);
    renderSamples (b, 700);

    a.trigger (0.0f);
    a.trigger (notANumber);
    a.trigger (-1.0f);
    EXPECT_TRUE (a.isActive());
    EXPECT_EQ (renderSamples (a, 3000), renderSamples (b, 3000));

    // On a silent clap it starts nothing.
    auto idle = makeClap();
    idle.trigger (0.0f);
    idle.trigger (-infinity);
    EXPECT_FALSE (idle.isActive());
    EXPECT_EQ (idle.render(), 0.0f);
}

TEST (ClapLifecycle, ResetRestartsTheGeneratorSoTheNextClapRepeats)
{
    auto fresh = makeClap();
    fresh.trigger (1.0f);
    const auto reference = renderSamples (fresh, 6000);

    auto used = makeClap();
    used.trigger (1.0f);
    renderSamples (used, 1234);
    used.reset();
    EXPECT_FALSE (used.isActive());
    EXPECT_EQ (used.render(), 0.0f);
    used.trigger (1.0f);
    EXPECT_EQ (renderSamples (used, 6000), reference);

    // Without a reset the generator runs on: the second clap differs.
    auto running = makeClap();
    running.trigger (1.0f);
    renderSamples (running, 6000);
    while (running.isActive())
        running.render();
    running.trigger (1.0f);
    EXPECT_NE (renderSamples (running, 6000), reference);
}

TEST (ClapLifecycle, RetriggerRestartsBurstsButKeepsTheTailRinging)
{
    auto e = makeClap();
    e.trigger (1.0f);
    renderSamples (e, 3000);
    ASSERT_EQ (e.getNextBurst(), e.getBurstCount());
    const float tailBefore = e.getTailEnvelope();
    ASSERT_GT (tailBefore, 0.0f);

    e.trigger (0.1f); // quieter than the tail still ringing
    EXPECT_EQ (e.getSampleCount(), 0);
    EXPECT_EQ (e.getNextBurst(), 0);
    EXPECT_EQ (e.getTailEnvelope(), tailBefore);
}

TEST (ClapDelay, TapsReadBehindTheWritePositionAndWrap)
{
    auto e = makeClap();
    e.trigger (1.0f);
    // After 10 samples the write index is 10; a tap 43 back lands on index
    // 479, which has not been written yet, while the taps 1..10 back hold the
    // samples just written.
    renderSamples (e, 10);
    ASSERT_EQ (e.getWritePosition(), 10);
    EXPECT_EQ (e.readDelay (43), 0.0f);
    EXPECT_EQ (e.readDelay (11), 0.0f);
    EXPECT_NE (e.readDelay (1), 0.0f);
    EXPECT_NE (e.readDelay (10), 0.0f);
    for (int k : { 1, 43, 97, 181, 317 })
        EXPECT_EQ (e.readDelay (k), e.readDelay (k + ClapEngine::delayLength));

    renderSamples (e, 512);
    EXPECT_EQ (e.getWritePosition(), 10);
    EXPECT_NE (e.readDelay (43), 0.0f);
}

//==============================================================================
struct ClapExtremeCase
{
    ClapKnobs knobs;
    float velocity;
};

class ClapExtremes : public ::testing::TestWithParam<ClapExtremeCase>
{
};

TEST_P (ClapExtremes, OutputStaysFiniteAndBounded)
{
    const auto c = GetParam();
    auto e = makeClap (c.knobs);
    for (int stroke = 0; stroke < 8; ++stroke)
    {
        e.trigger (c.velocity);
        const int length = stroke < 7 ? 53 : 4 * 48000;
        for (int i = 0; i < length; ++i)
        {
            const float s = e.render();
            ASSERT_TRUE (std::isfinite (s));
            ASSERT_LE (std::abs (s), 1.0f);
        }
    }
    EXPECT_TRUE (std::isfinite (e.getTailEnvelope()));
}

TEST (ClapExtremes, TriggeringEverySampleStaysFiniteAndBounded)
{
    for (float decay : { 0.0f, 1.0f })
    {
        ClapKnobs k { 1, 1, 1, decay, 1, 1 };
        auto e = makeClap (k);
        for (int i = 0; i < 48000; ++i)
        {
            e.trigger (1.0f);
            const float s = e.render();
            ASSERT_TRUE (std::isfinite (s));
            ASSERT_LE (std::abs (s), 1.0f);
        }
        EXPECT_TRUE (std::isfinite (e.getTailEnvelope()));
    }
}

INSTANTIATE_TEST_SUITE_P (HostileSettings, ClapExtremes,
    ::testing::Values (ClapExtremeCase { { 0, 0, 0, 0, 0, 0 }, 1.0f },
                       ClapExtremeCase { { 1, 1, 1, 1, 1, 1 }, 1.0f },
                       ClapExtremeCase { { 0, 1, 1, 1, 1, 1 }, 1.0f },
                       ClapExtremeCase { { 1, 0, 0, 0, 1, 0 }, 1.0f },
                       ClapExtremeCase { { notANumber, notANumber, notANumber, notANumber, notANumber, notANumber }, 1.0f },
                       ClapExtremeCase { { infinity, -infinity, infinity, -infinity, infinity, -infinity }, 1.0f },
                       ClapExtremeCase { { 1e30f, -1e30f, 5.0f, 9.0f, 1e30f, 1e30f }, 1.0f },
                       ClapExtremeCase { { 1, 1, 1, 1, 1, 1 }, 1e30f },
                       ClapExtremeCase { { 1, 1, 1, 1, 1, 1 }, infinity },
                       ClapExtremeCase { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, 1e-30f },
                       ClapExtremeCase { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, 0.001f }));
} // namespace
