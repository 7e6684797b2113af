/*
 * Exercises ClapEngine through its public calls and the EngineTestAccess probes. Each engine is
 * built by makeClap, which resets it, sets the six knobs and leaves it ready for trigger and then
 * render. The tests check how many bursts the knob tests call snappy selects, where each burst
 * falls and how loud it is, and how many generator draws a trigger takes. They also cover when the
 * clap stops, what reset, retrigger and the delay taps do, and whether output stays bounded under
 * hostile inputs. LiteralClap restates the arithmetic step by step, and compareWithLiteral holds
 * the engine to it sample by sample and block by block.
 */
#include "engines/ClapEngine.h"
#include "EngineTestAccess.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Used as knob and velocity values the engine must survive, together with the infinity below.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The six values go to setParameters in order and default to mid-range. Tests put the snappy value
// in p1, the decay value in p3 and the tail value in p5.
struct ClapKnobs
{
    float p0 = 0.5f, p1 = 0.5f, p2 = 0.5f, p3 = 0.5f, p4 = 0.5f, p5 = 0.5f;
};

// Readable parameter values in test names and failure messages.
std::ostream& operator<< (std::ostream& out, const ClapKnobs& k)
{
    return out << "knobs " << k.p0 << ' ' << k.p1 << ' ' << k.p2 << ' ' << k.p3 << ' ' << k.p4 << ' ' << k.p5;
}

// Reset comes before setParameters, so every clap made here starts from the same generator state.
// That is what lets two fresh engines render identical audio.
ClapEngine makeClap (const ClapKnobs& k = {})
{
    ClapEngine e;
    e.reset();
    e.setParameters (k.p0, k.p1, k.p2, k.p3, k.p4, k.p5);
    return e;
}

// Calls render once per sample in order, so the engine's generator and envelopes advance exactly
// count steps.
std::vector<float> renderSamples (ClapEngine& e, int count)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& s : out)
        s = e.render();
    return out;
}

// Root mean square over x[start, start + length), summed in double. The caller must keep the range
// inside x, and length must not be zero.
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

void PrintTo (const SnappyCase& c, std::ostream* out)
{
    *out << "snappy " << c.snappy << " plays " << c.bursts << " bursts";
}

class ClapBurstCount : public ::testing::TestWithParam<SnappyCase>
{
};

// Onsets are found by watching the engine's next-burst index before and after each render. If
// several bursts start in one sample, each is recorded at that sample's index.
TEST_P (ClapBurstCount, SnappySelectsHowManyBurstsPlay)
{
    const auto c = GetParam();
    ClapKnobs k;
    k.p1 = c.snappy;
    auto e = makeClap (k);
    e.trigger (1.0f);
    EXPECT_EQ (EngineTestAccess::burstCount (e), c.bursts);

    // Exactly that many bursts start, each on its planned sample.
    std::vector<int> onsets;
    // 8000 samples lie well past the latest possible burst: at snappy 1 the last centre is 1.41 *
    // 61 ms * 48, about 4128, plus at most about 116 samples of jitter.
    for (int i = 0; i < 8000; ++i)
    {
        const int before = EngineTestAccess::nextBurst (e);
        e.render();
        for (int b = before; b < EngineTestAccess::nextBurst (e); ++b)
            onsets.push_back (i);
    }
    ASSERT_EQ (static_cast<int> (onsets.size()), c.bursts);
    for (int b = 0; b < c.bursts; ++b)
        EXPECT_EQ (onsets[static_cast<size_t> (b)], EngineTestAccess::burstTime (e, b)) << "burst " << b;
}

// The boundaries are strict: 0.62 still plays four bursts and 0.63 plays five; 0.86 plays five and
// 0.87 plays six. In the literal reading, a NaN knob becomes 0 and 7 is clamped to 1, which
// explains the last two expectations.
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

    // With snappy 0 the time factor is 0.86 and the jitter term vanishes. Burst 1 is 0.86 * 10 ms
    // * 48 samples per ms = 412.8, rounded to 413. Burst 3 is 0.86 * 31 * 48 = 1279.68, rounded to
    // 1280.
    const int expected[ClapEngine::maxBursts] = { 0, 413, 826, 1280, 1858, 2518 };
    for (int i = 0; i < ClapEngine::maxBursts; ++i)
        EXPECT_EQ (EngineTestAccess::burstTime (e, i), expected[i]) << "burst " << i;

    // Same times on every trigger, even though the generator moves on.
    e.trigger (0.3f);
    for (int i = 0; i < ClapEngine::maxBursts; ++i)
        EXPECT_EQ (EngineTestAccess::burstTime (e, i), expected[i]) << "burst " << i;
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
        EXPECT_GE (EngineTestAccess::burstGain (e, i), 0.9f * baseGain[i] * 0.96f - 1e-6f);
        EXPECT_LE (EngineTestAccess::burstGain (e, i), 1.08f * baseGain[i] * 0.96f + 1e-6f);
    }

    // A new clap made with the same knobs draws the same random factors as e. Its gains should
    // therefore be exactly 0.25 times e's, which shows that velocity scales them linearly.
    auto quiet = makeClap (k);
    quiet.trigger (0.25f);
    for (int i = 0; i < ClapEngine::maxBursts; ++i)
        EXPECT_FLOAT_EQ (EngineTestAccess::burstGain (quiet, i), 0.25f * EngineTestAccess::burstGain (e, i)) << "burst " << i;
}

// In the literal trigger, five jitter draws for bursts 1 to 5 and six gain draws always happen,
// whatever burstCount is. That makes eleven per trigger, and after that each rendered sample takes
// one more draw.
TEST (ClapBurstPlan, ElevenDrawsPerTriggerWhateverTheSnappy)
{
    for (float snappy : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        ClapKnobs k;
        k.p1 = snappy;
        auto e = makeClap (k);
        // Seeded with the same word as LiteralClap's noise field, so stepping it copies the
        // engine's generator.
        dsp::XorShift32 reference { 0x434c4150u };
        e.trigger (1.0f);
        for (int i = 0; i < 11; ++i)
            reference.next();
        EXPECT_EQ (EngineTestAccess::noiseState (e), reference.state) << "snappy " << snappy;

        renderSamples (e, 25);
        for (int i = 0; i < 25; ++i)
            reference.next();
        EXPECT_EQ (EngineTestAccess::noiseState (e), reference.state) << "snappy " << snappy;
    }
}

// At snappy 1 the time factor is 0.55 + 0.86 = 1.41 and the jitter reaches up to 2.4 ms, that is
// 115.2 samples, either side. The extra sample of slack covers rounding. Each time must also be at
// least one sample after the previous one.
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
        ASSERT_EQ (EngineTestAccess::burstTime (e, 0), 0);
        for (int i = 1; i < ClapEngine::maxBursts; ++i)
        {
            ASSERT_GT (EngineTestAccess::burstTime (e, i), EngineTestAccess::burstTime (e, i - 1));
            const float centre = 1.41f * baseTimeMs[i] * 48.0f;
            ASSERT_NEAR (EngineTestAccess::burstTime (e, i), centre, 2.4f * 48.0f + 1.0f) << "burst " << i;
            // Counts as jitter only when a time moves more than two samples from its centre. Over
            // 300 trials this shows the random term is really applied.
            sawJitter = sawJitter || std::abs (EngineTestAccess::burstTime (e, i) - centre) > 2.0f;
        }
        // Moves the generator on between trials, one draw per rendered sample, in addition to the
        // trigger's own draws.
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
        // Knobs p3 and p5 at 0 give the shortest burst envelope. In the literal reading its
        // per-sample factor is exp(-1/288), so over one 96-sample window it falls to about 0.72.
        k.p3 = 0.0f;
        k.p5 = 0.0f;
        auto e = makeClap (k);
        e.trigger (1.0f);
        const auto audio = renderSamples (e, 6000);
        for (int b = 1; b < EngineTestAccess::burstCount (e); ++b)
        {
            const int onset = EngineTestAccess::burstTime (e, b);
            // Windows of 96 samples (2 ms) just before and just after the onset. Bursts after the
            // first start hundreds of samples in, so onset - 96 stays inside the buffer.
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
    // Three decay settings with a full tail at full velocity, then two near-silent claps at both
    // snappy extremes. Those last two rely on the minimum run time alone.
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
        const int lastBurst = EngineTestAccess::burstTime (e, EngineTestAccess::burstCount (e) - 1);

        int samples = 0;
        // Capped at ten seconds, so a clap that never stops fails the assertion below instead of
        // looping forever.
        while (e.isActive() && samples < 10 * 48000)
        {
            e.render();
            ++samples;
        }
        ASSERT_FALSE (e.isActive()) << "never stopped, decay " << decay;
        // The literal stop rule needs more than 5312 samples after the last burst, so no clap can
        // stop sooner however quiet its envelopes are.
        EXPECT_GT (samples, lastBurst + 5312);
        EXPECT_EQ (EngineTestAccess::tailEnvelope (e), 0.0f);

        // Once stopped, render returns exactly zero, as the literal render does while inactive.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (e.render(), 0.0f);
        // The tail delay line was cleared by the stop: taps read nothing.
        for (int tap = 0; tap < ClapEngine::delayLength; ++tap)
            ASSERT_EQ (e.readDelay (tap), 0.0f);
    }
}

// Clap a and clap b are prepared identically. Only a gets the three invalid triggers. Identical
// later audio shows those triggers touched neither state nor generator: in the literal reading,
// NaN is guarded to 0 and -1 clamps to 0, and both return early.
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

// At the default snappy of 0.5 only four bursts play, the last centred near 1.135 * 31 * 48, about
// 1689 samples. By 3000 all have started.
TEST (ClapLifecycle, RetriggerRestartsBurstsButKeepsTheTailRinging)
{
    auto e = makeClap();
    e.trigger (1.0f);
    renderSamples (e, 3000);
    ASSERT_EQ (EngineTestAccess::nextBurst (e), EngineTestAccess::burstCount (e));
    const float tailBefore = EngineTestAccess::tailEnvelope (e);
    ASSERT_GT (tailBefore, 0.0f);

    // The literal trigger keeps max(tail, (0.42 * tailLevel + 0.16) * velocity). At the default
    // knob, tailLevel is 0.52, so velocity 0.1 seeds only about 0.038, and the louder ringing tail
    // stays as it was.
    e.trigger (0.1f); // quieter than the tail still ringing
    EXPECT_EQ (EngineTestAccess::sampleCount (e), 0);
    EXPECT_EQ (EngineTestAccess::nextBurst (e), 0);
    EXPECT_EQ (EngineTestAccess::tailEnvelope (e), tailBefore);
}

TEST (ClapDelay, TapsReadBehindTheWritePositionAndWrap)
{
    auto e = makeClap();
    e.trigger (1.0f);
    // After 10 samples the write index is 10; a tap 43 back lands on index
    // 479, which has not been written yet, while the taps 1..10 back hold the
    // samples just written.
    renderSamples (e, 10);
    ASSERT_EQ (EngineTestAccess::writePosition (e), 10);
    EXPECT_EQ (e.readDelay (43), 0.0f);
    EXPECT_EQ (e.readDelay (11), 0.0f);
    EXPECT_NE (e.readDelay (1), 0.0f);
    EXPECT_NE (e.readDelay (10), 0.0f);
    // Taps wrap modulo the delay length, so a tap one full length further back reads the same
    // slot.
    for (int k : { 1, 43, 97, 181, 317 })
        EXPECT_EQ (e.readDelay (k), e.readDelay (k + ClapEngine::delayLength));

    // After 512 more writes the index is back at 10, one full lap. By then the slot 43 behind
    // holds audio.
    renderSamples (e, 512);
    EXPECT_EQ (EngineTestAccess::writePosition (e), 10);
    EXPECT_NE (e.readDelay (43), 0.0f);
}

//==============================================================================
struct ClapExtremeCase
{
    ClapKnobs knobs;
    float velocity;
};

void PrintTo (const ClapExtremeCase& c, std::ostream* out)
{
    *out << c.knobs << " velocity " << c.velocity;
}

class ClapExtremes : public ::testing::TestWithParam<ClapExtremeCase>
{
};

// Seven strokes of 53 samples each land while earlier bursts are still playing. The eighth stroke
// runs for four seconds, and every sample must be finite and within plus or minus one.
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
    EXPECT_TRUE (std::isfinite (EngineTestAccess::tailEnvelope (e)));
}

// Triggering before every render resets the burst clock each sample, so the first burst fires
// again and again and its gains pile onto the envelopes.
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
        EXPECT_TRUE (std::isfinite (EngineTestAccess::tailEnvelope (e)));
    }
}

// In the literal reading, unit turns NaN and both infinities into 0 and clamps huge knobs to 0 or
// 1. Velocities are clamped to 0..1 and tiny ones still start a clap.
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

//==============================================================================
// A literal, unoptimised restatement of the clap, written step by step in the
// order the engine documents it: a second opinion on the engine's arithmetic.
// The filters evaluate their tangent on every call and nothing is precomputed.
namespace
{
// Keeps the state the tests read from the engine (active, sampleCount, nextBurst, writePos, noise)
// under plain names. This lets compareWithLiteral check both after every block.
struct LiteralClap
{
    // Note that a non-finite knob, even positive infinity, becomes 0, not 1.
    static float unit (float x) { return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f; }
    static float guard (float x) { return std::isfinite (x) ? x : 0.0f; }
    // Zeroes non-finite values and any magnitude below 1e-10, so tiny state values never linger as
    // the state decays.
    static void flush (float& v)
    {
        if (! std::isfinite (v) || std::fabs (v) < 1.0e-10f)
            v = 0.0f;
    }

    struct Svf
    {
        float s1 = 0.0f, s2 = 0.0f;

        // One trapezoidal state-variable step with g = tan(pi fc / 48000), after clamping the
        // cutoff to 30..19000 Hz and Q to 0.35..8. Band, low, damping k and guarded input are
        // returned together, so band-pass and high-pass share the step. Each state is updated as
        // twice its output minus its old value.
        void run (float x, float f, float Q, float& band, float& low, float& k, float& in)
        {
            const float fc = std::clamp (guard (f), 30.0f, 19000.0f);
            const float q = std::clamp (guard (Q), 0.35f, 8.0f);
            const float g = std::tan (3.1415927f * fc / 48000.0f);
            k = 1.0f / q;
            in = guard (x);
            band = (g * (in - s2) + s1) / (1.0f + g * (g + k));
            low = s2 + g * band;
            s1 = 2.0f * band - s1;
            s2 = 2.0f * low - s2;
        }
        float bandPass (float x, float f, float Q)
        {
            float band, low, k, in;
            run (x, f, Q, band, low, k, in);
            return guard (band);
        }
        float highPass (float x, float f, float Q)
        {
            float band, low, k, in;
            run (x, f, Q, band, low, k, in);
            // High-pass is what remains of the input after the damped band and the low output are
            // removed.
            return guard (in - k * band - low);
        }
    };

    // One-pole smoothing coefficient 1 - exp(-2 pi f / 48000), with f clamped to 20..19000 Hz. For
    // example, 310 Hz gives about 0.0398.
    static float onePole (float f) { return 1.0f - std::exp (-6.2831855f * std::clamp (guard (f), 20.0f, 19000.0f) / 48000.0f); }
    // Per-sample decay factor for a time constant T clamped to 0.5 ms..4 s. For example, T = 6 ms
    // gives exp(-1/288), about 0.99653.
    static float decay (float T) { return std::exp (-1.0f / (std::clamp (guard (T), 0.0005f, 4.0f) * 48000.0f)); }

    // Chooses between the float library tanh and tanh evaluated in double and rounded once.
    bool floatTanh = false;
    // Xorshift state with shifts 13, 17 and 5. bipolar scales the top 24 bits by 2^-23 and
    // subtracts 1, which gives values in [-1, 1).
    uint32_t noise = 0x434c4150u;
    float bipolar()
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float> (noise >> 8) * 1.1920929e-7f - 1.0f;
    }
    // Maps one bipolar draw to [0, 1); it consumes a draw like bipolar does.
    float unipolar() { return 0.5f * bipolar() + 0.5f; }

    float p[6] {};
    bool active = false;
    int sampleCount = 0, nextBurst = 0, burstCount = 4;
    int burstTime[6] {};
    float burstGain[6] {};
    float freq1 = 0, freq2 = 0, freq3 = 0, q1 = 0, q2 = 0, q3 = 0, noiseHpCoef = 0, outLpCoef = 0;
    float decayA = 0, decayB = 0, decayTail = 0, tailLevel = 0, drive = 0, outGain = 0;
    float envA = 0, envB = 0, tailEnv = 0, noiseLp = 0, outLp = 0, prevHp = 0;
    Svf svf1, svf2, svf3, svf4;
    float delay[512] {};
    int writePos = 0;

    // Each knob is clamped by unit and written back into its parameter, so every formula below
    // uses the clamped value. At 0.5 everywhere, freq1 = 725 + 760 + 430 = 1915 Hz.
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5)
    {
        p0 = p[0] = unit (p0);
        p1 = p[1] = unit (p1);
        p2 = p[2] = unit (p2);
        p3 = p[3] = unit (p3);
        p4 = p[4] = unit (p4);
        p5 = p[5] = unit (p5);
        freq1 = 1450.0f * p0 + 760.0f + 860.0f * p2;
        freq2 = 5200.0f * (p2 * p2) + 1850.0f + 750.0f * p0;
        freq3 = 920.0f * p0 + 430.0f + 360.0f * p2;
        q1 = 2.3f * p2 + 0.75f;
        q2 = 2.1f * p2 + 0.55f;
        q3 = 1.1f * (1.0f - p2) + 0.48f + 0.35f * p5;
        noiseHpCoef = onePole (270.0f * p2 + 310.0f);
        outLpCoef = onePole (210.0f * p2 + 250.0f);
        decayA = decay (0.025f * p3 + 0.006f);
        decayB = decay (0.007f * p2 + 0.0012f);
        decayTail = decay (0.07f * p3 + 0.036f + 0.022f * p5);
        tailLevel = 0.72f * p5 + 0.16f;
        drive = 1.85f * p4 + 1.08f + 0.45f * p2;
        outGain = 0.12f * (1.0f - p4) + 0.5f;
    }

    // A velocity that guards or clamps to zero returns before any state or generator change, which
    // makes such triggers no-ops. Otherwise the burst clock restarts and all six times and gains
    // are planned, whatever burstCount is.
    void trigger (float v)
    {
        const float a = std::clamp (guard (v), 0.0f, 1.0f);
        if (a == 0.0f)
            return;
        sampleCount = 0;
        nextBurst = 0;
        const float s = p[1];
        // The comparisons are strict, so 0.62 gives four bursts and 0.87 gives six.
        burstCount = 4 + (s > 0.86f ? 1 : 0) + (s > 0.62f ? 1 : 0);
        const float baseTime[6] = { 0, 10, 20, 31, 45, 61 };
        const float baseGain[6] = { 1, 0.8f, 0.64f, 0.49f, 0.36f, 0.27f };
        for (int i = 0; i < 6; ++i)
        {
            // Milliseconds before conversion. For example, snappy 0.5 gives 1.135 * 10 = 11.35 ms
            // for burst 1, which is 544.8 and rounds to 545 samples before jitter.
            float t = (0.55f * s + 0.86f) * baseTime[i];
            if (i >= 1)
                t += 2.4f * s * bipolar();
            const int n = static_cast<int> (std::lroundf (std::max (t, 0.0f) * 48000.0f * 0.001f));
            // Forces each time at least one sample after the previous, so jitter can never reorder
            // or merge bursts.
            burstTime[i] = i == 0 ? 0 : std::max (burstTime[i - 1] + 1, n);
            burstGain[i] = (0.9f + 0.18f * unipolar()) * (a * baseGain[i]) * (0.96f + 0.12f * s);
        }
        // Takes the maximum rather than resetting, so a retrigger never cuts a tail that is still
        // ringing louder.
        tailEnv = std::max (tailEnv, (0.42f * tailLevel + 0.16f) * a);
        active = true;
    }

    // Clears envelopes, filters and the delay line. The generator, write position and burst clock
    // are left untouched.
    void stop()
    {
        active = false;
        envA = envB = tailEnv = noiseLp = outLp = prevHp = 0.0f;
        svf1 = svf2 = svf3 = svf4 = Svf {};
        std::fill (std::begin (delay), std::end (delay), 0.0f);
    }

    // The double modulo keeps the index in 0..511 even when writePos - k is negative. For example,
    // writePos 0 and k 11 gives -11, which maps to 501.
    float readDelay (int k) const { return delay[((writePos - k) % 512 + 512) % 512]; }

    float render()
    {
        if (! active)
            return 0.0f;
        // A while rather than an if, so bursts that fall due on the same sample all add their gain
        // before this sample is computed.
        while (nextBurst < burstCount && sampleCount >= burstTime[nextBurst])
        {
            const float g = burstGain[nextBurst];
            nextBurst += 1;
            envA += (0.34f * p[2] + 0.78f) * g;
            envB += (0.46f * p[2] + 0.16f) * g;
            tailEnv += (0.08f * tailLevel + 0.035f) * g;
        }
        const float n = bipolar();
        // noiseLp follows the noise with the coefficient above, and subtracting it leaves a
        // high-passed noise h.
        noiseLp += (n - noiseLp) * noiseHpCoef;
        const float h = n - noiseLp;
        const float x = 0.82f * h + 0.18f * prevHp;
        prevHp = h;
        const float b1 = svf1.bandPass (x, freq1, q1);
        const float b2 = svf2.bandPass (x, freq2, q2);
        const float hn = svf3.highPass (n, 0.76f * freq2, 0.7f);
        const float bursts = (0.78f * b1 + 0.42f * b2) * envA * (1.0f + 0.16f * p[4]);
        const float hiss = hn * envB * (0.34f * p[2] + 0.22f);
        const float tb = svf4.bandPass (0.7f * n + 0.3f * h, freq3, q3) * tailEnv;
        // The new value is written before the taps are read and before writePos moves on. Tap k
        // therefore reads the sample written k calls earlier.
        delay[writePos] = (0.42f * tailLevel + 0.6f) * tb + (0.12f * tailLevel + 0.08f) * bursts;
        const float d43 = readDelay (43), d97 = readDelay (97), d181 = readDelay (181), d317 = readDelay (317);
        writePos = (writePos + 1) % 512;
        const float tail = ((0.38f * d43 - 0.31f * d97 + 0.24f * d181 - 0.18f * d317) * 0.58f + 0.2f * tb) * tailLevel;
        const float y = tail + bursts + hiss;
        // Adds a drive-scaled y|y| term and then multiplies by drive. The result is clamped to
        // plus or minus 8 before tanh.
        const float z = guard ((y + 0.075f * drive * y * std::fabs (y)) * drive);
        const float zc = std::clamp (z, -8.0f, 8.0f);
        const float w = floatTanh ? std::tanh (zc) : static_cast<float> (std::tanh (static_cast<double> (zc)));
        sampleCount += 1;
        // outLp is a slow follower of the saturated signal, and subtracting it high-passes the
        // output.
        outLp += (w - outLp) * outLpCoef;
        const float out = (w - outLp) * outGain;
        // The decay factors apply after the output is computed, so a burst's first sample uses its
        // full added level.
        envA *= decayA;
        tailEnv *= decayTail;
        envB *= decayB;
        // A non-finite output stops the clap and returns silence before the state is flushed or
        // the stop rule is tested.
        if (! std::isfinite (out))
        {
            stop();
            return 0.0f;
        }
        for (float* v : { &envA, &envB, &tailEnv, &noiseLp, &outLp, &prevHp, &svf1.s1, &svf1.s2, &svf2.s1, &svf2.s2,
                          &svf3.s1, &svf3.s2, &svf4.s1, &svf4.s2 })
            flush (*v);
        // The clap stops only after all bursts have fired, more than 5312 samples past the last
        // one, and once all three envelopes and outLp have fallen to 1e-7 or below.
        const int last = burstCount > 0 ? burstTime[burstCount - 1] : 0;
        if (nextBurst >= burstCount && sampleCount - last > 5312 && envA <= 1e-7f && envB <= 1e-7f && tailEnv <= 1e-7f
            && std::fabs (outLp) <= 1e-7f)
            stop();
        return std::clamp (out, -1.0f, 1.0f);
    }
};

struct ReferenceCase
{
    ClapKnobs knobs;
    std::vector<std::pair<int, float>> strokes; // sample index, velocity
    int length;
};

void PrintTo (const ReferenceCase& c, std::ostream* out)
{
    *out << c.knobs << ", " << c.strokes.size() << " strokes, " << c.length << " samples";
}

class ClapAgainstLiteral : public ::testing::TestWithParam<ReferenceCase>
{
};

// The engine rendered sample by sample, or in blocks of the given lengths (in
// turn, split at the strokes as the voice splits them), next to the literal
// clap; the engine and the literal reading must stay in step throughout.
void compareWithLiteral (const ReferenceCase& c, bool floatTanh, const std::vector<int>& blockLengths)
{
    auto engine = makeClap (c.knobs);
    LiteralClap literal;
    literal.floatTanh = floatTanh;
    literal.setParameters (c.knobs.p0, c.knobs.p1, c.knobs.p2, c.knobs.p3, c.knobs.p4, c.knobs.p5);
    // A rounded-from-double tanh must match the engine exactly. The float tanh may differ by 3e-7,
    // and that difference feeds only the output high-pass.
    const float tolerance = floatTanh ? 3.0e-7f : 0.0f;

    std::vector<float> block;
    size_t nextStroke = 0, nextLength = 0;
    int mismatches = 0;
    for (int i = 0; i < c.length;)
    {
        // Strokes at this index are all applied before its sample is rendered, in list order, to
        // both claps.
        while (nextStroke < c.strokes.size() && c.strokes[nextStroke].first == i)
        {
            engine.trigger (c.strokes[nextStroke].second);
            literal.trigger (c.strokes[nextStroke].second);
            ++nextStroke;
        }
        // Block lengths cycle through the list, and an empty list means one render call per
        // sample. Each block is cut at the end of the case and at the next stroke, so a trigger
        // never falls inside a block.
        int n = blockLengths.empty() ? 1 : blockLengths[nextLength++ % blockLengths.size()];
        n = std::min (n, c.length - i);
        if (nextStroke < c.strokes.size())
            n = std::min (n, c.strokes[nextStroke].first - i);
        block.assign ((size_t) n, 0.0f);
        if (blockLengths.empty())
            block[0] = engine.render();
        else
            engine.renderBlock (block.data(), n);

        for (int j = 0; j < n; ++j, ++i)
        {
            const float expected = literal.render();
            // Every mismatch is counted, but only the first five are reported, which keeps a
            // diverging run readable.
            if (std::fabs (block[(size_t) j] - expected) > tolerance && ++mismatches <= 5)
                ADD_FAILURE() << "sample " << i << ": engine " << block[(size_t) j] << ", step-by-step " << expected;
        }
        // Where the engine is between calls it is where the literal clap is.
        ASSERT_EQ (engine.isActive(), literal.active) << "sample " << i;
        ASSERT_EQ (EngineTestAccess::sampleCount (engine), literal.sampleCount) << "sample " << i;
        ASSERT_EQ (EngineTestAccess::nextBurst (engine), literal.nextBurst) << "sample " << i;
        ASSERT_EQ (EngineTestAccess::writePosition (engine), literal.writePos) << "sample " << i;
        ASSERT_EQ (EngineTestAccess::noiseState (engine), literal.noise) << "sample " << i;
    }
    EXPECT_EQ (mismatches, 0);
    // Each case must be long enough for the literal clap to meet its stop rule.
    EXPECT_FALSE (literal.active) << "the case should run until the clap stops by itself";
}

// Two readings of the saturator: tanh evaluated in double and rounded once must
// reproduce the engine exactly; the float library's tanh (up to 2 ulp off the
// rounded value) must stay within float rounding of it. The saturator only
// feeds the output high-pass, never the bursts, filters or tail, so the second
// difference cannot grow.
TEST_P (ClapAgainstLiteral, EverySampleMatchesTheStepByStepClap)
{
    for (const bool floatTanh : { false, true })
    {
        SCOPED_TRACE (floatTanh ? "float library tanh" : "tanh rounded from double");
        compareWithLiteral (GetParam(), floatTanh, {});
    }
}

// Block lengths below, at and above the engine's internal piece, and odd ones,
// so that stops and bursts fall at every position within a block.
TEST_P (ClapAgainstLiteral, BlocksMatchTheStepByStepClapExactly)
{
    for (const auto& lengths : std::vector<std::vector<int>> { { 1, 2, 3 }, { 64 }, { 63, 65, 130 }, { 512, 7, 1000 }, { 4097 } })
    {
        SCOPED_TRACE ("first block length " + std::to_string (lengths[0]));
        compareWithLiteral (GetParam(), false, lengths);
    }
}

// Default knobs with one stroke; overlapping strokes 100 samples apart at high snappy; a first
// stroke at sample 5; and a zero-velocity stroke that must change nothing, followed one sample
// later by a real one.
INSTANTIATE_TEST_SUITE_P (Settings, ClapAgainstLiteral,
                          ::testing::Values (ReferenceCase { {}, { { 0, 1.0f } }, 2 * 48000 },
                                             ReferenceCase { { 0.1f, 0.95f, 0.9f, 1.0f, 0.0f, 1.0f }, { { 0, 0.8f }, { 3000, 1.0f }, { 3100, 0.2f } }, 4 * 48000 },
                                             ReferenceCase { { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f }, { { 5, 0.5f }, { 9000, 1.0f } }, 48000 },
                                             ReferenceCase { { 0.33f, 0.7f, 0.61f, 0.45f, 0.8f, 0.27f }, { { 0, 1.0f }, { 700, 0.0f }, { 701, 0.6f } }, 2 * 48000 }));
} // namespace
