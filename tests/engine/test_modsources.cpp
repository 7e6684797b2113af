/*
 * Tests the modulation sources: ModLfo gives one value per chunk of samples, from a phase advanced
 * by a smoothed rate and scaled by a smoothed depth, and ModEnvelope gives a linear attack and
 * decay that also advances per chunk. The tests read public state (phase, held, smoothedRate,
 * smoothedDepth, primed, noise.state, level, stage) to fix the order of steps: a value is read
 * before the phase or level moves, the first chunk after priming is unsmoothed, and
 * sample-and-hold changes only after a wrap. Helpers build settings so that each test changes only
 * the fields it checks. Bad rates, tempos, times and sample rates fall back to fixed defaults,
 * which the cases list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "voice/ModSources.h"

namespace
{
constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float floatInf = std::numeric_limits<float>::infinity();

// Values for LfoSettings::shape; the field is a plain int, and an unknown value such as 99 plays
// the sine.
enum Shape
{
    sine = 0,
    triangle = 1,
    sawUp = 2,
    sawDown = 3,
    square = 4,
    sampleHold = 5
};

// An enabled, free-running LFO with destination 1; division 2 at 120 bpm matters only when a test
// turns sync on, and it gives 2 Hz.
LfoSettings lfo (int shape, float rateHz, float depth = 1.0f)
{
    LfoSettings s;
    s.enabled = true;
    s.sync = false;
    s.rateHz = rateHz;
    s.depth = depth;
    s.shape = shape;
    s.division = 2;
    s.destination = 1;
    s.bpm = 120.0;
    return s;
}

// Envelope-mode settings with destination 2; envelope mode, a non-zero depth and a positive
// destination keep the envelope running, as DestinationAndModeGates shows.
EnvelopeSettings envelope (float attackMs, float decayMs, float depth = 1.0f)
{
    EnvelopeSettings s;
    s.envelopeMode = true;
    s.attackMs = attackMs;
    s.decayMs = decayMs;
    s.depth = depth;
    s.destination = 2;
    return s;
}

// The value the LFO's generator yields after `steps` further draws from `state`.
float expectedRandom (uint32_t& state)
{
    // One xorshift step with shifts 13, 17 and 5, updating state in place. The low 24 bits map
    // linearly onto -1..1, e.g. 0 gives -1 and 0xffffff gives 1.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float> (state & 0xffffffu) / 16777215.0f * 2.0f - 1.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// LFO rate

TEST (LfoRate, SyncedRateFollowsTempoAndDivision)
{
    struct Case
    {
        int division;
        double bpm;
        double hz;
    };
    // At 120 bpm, division 2 is 2 Hz and each step up doubles the rate: 0 gives 0.5 Hz, 5 gives 16
    // Hz. Divisions outside 0..5 act as 5, and tempo scales linearly (90 bpm with division 2 gives
    // 1.5 Hz). A tempo of zero, below zero or not finite counts as 120.
    const Case cases[] = {
        { 0, 120.0, 0.5 },
        { 1, 120.0, 1.0 },
        { 2, 120.0, 2.0 },
        { 3, 120.0, 4.0 },
        { 4, 120.0, 8.0 },
        { 5, 120.0, 16.0 },
        { 6, 120.0, 16.0 },
        { -1, 120.0, 16.0 },
        { 5, 600.0, 80.0 },
        { 2, 90.0, 1.5 },
        { 2, 0.0, 2.0 },
        { 2, -30.0, 2.0 },
        { 2, std::numeric_limits<double>::quiet_NaN(), 2.0 },
        { 2, std::numeric_limits<double>::infinity(), 2.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (lfoSyncedRateHz (c.division, c.bpm), c.hz) << "division " << c.division << " bpm " << c.bpm;
}

TEST (LfoRate, RateIsClampedAndSyncedRateDrivesThePhase)
{
    struct Case
    {
        bool sync;
        float rateHz;
        int division;
        double bpm;
        double hz;
    };
    // Synced rates are capped at 40 Hz (600 bpm at division 5 would give 80), free rates are held
    // to 0.01..40 Hz, and a non-finite free rate becomes 1 Hz.
    const Case cases[] = {
        { true, 0.0f, 2, 120.0, 2.0 },  // 1/4 at 120 BPM
        { true, 0.0f, 5, 120.0, 16.0 }, // 1/32 at 120 BPM
        { true, 0.0f, 5, 600.0, 40.0 }, // 80 Hz clamped
        { false, 100.0f, 0, 120.0, 40.0 },
        { false, 0.0f, 0, 120.0, 0.01 },
        { false, floatNaN, 0, 120.0, 1.0 },
        { false, floatInf, 0, 120.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        ModLfo m;
        m.prepare (48000.0);
        auto s = lfo (sawUp, c.rateHz);
        s.sync = c.sync;
        s.division = c.division;
        s.bpm = c.bpm;
        // The chunk returns the saw at phase 0 and only then advances the phase by 48 samples;
        // e.g. 2 Hz moves it 48 * 2 / 48000 = 0.002 of a cycle.
        EXPECT_FLOAT_EQ (m.process (s, 48), -1.0f); // saw at phase 0
        EXPECT_NEAR (m.phase, 48.0 * static_cast<float> (c.hz) / 48000.0, 1e-12) << "expected " << c.hz << " Hz";
    }
}

// ---------------------------------------------------------------------------
// LFO values and smoothing

TEST (LfoValue, FirstChunkIsUnsmoothedAndValueIsTakenBeforeAdvancing)
{
    ModLfo m;
    m.prepare (48000.0);
    const auto s = lfo (sine, 5.0f);
    // The first chunk after priming sets smoothedDepth and smoothedRate straight to the settings
    // instead of moving a fifth of the way.
    EXPECT_FLOAT_EQ (m.process (s, 64), 0.0f);
    EXPECT_FLOAT_EQ (m.smoothedDepth, 1.0f);
    EXPECT_FLOAT_EQ (m.smoothedRate, 5.0f);
    // The second chunk reads the phase the first left behind: 64 * 5 / 48000 of a cycle.
    EXPECT_NEAR (m.process (s, 64), std::sin (2.0 * 3.141592653589793 * 64.0 * 5.0 / 48000.0), 1e-6);
}

TEST (LfoValue, ShapesAtKnownPhases)
{
    // Quarter-cycle chunks at a rate where the phase lands exactly on 0, .25, .5, .75.
    struct Case
    {
        int shape;
        float values[4];
    };
    const Case cases[] = {
        { sine, { 0.0f, 1.0f, 0.0f, -1.0f } },
        { triangle, { -1.0f, 0.0f, 1.0f, 0.0f } },
        { sawUp, { -1.0f, -0.5f, 0.0f, 0.5f } },
        { sawDown, { 1.0f, 0.5f, 0.0f, -0.5f } },
        { square, { 1.0f, 1.0f, -1.0f, -1.0f } }, // -1 from phase 0.5 on
        { 99, { 0.0f, 1.0f, 0.0f, -1.0f } },      // unknown shapes play the sine
    };
    for (const auto& c : cases)
    {
        ModLfo m;
        // At 6400 Hz, 25 Hz is 256 samples a cycle, so 64-sample chunks land on quarter phases;
        // depth 0.5 halves each value.
        m.prepare (6400.0);
        const auto s = lfo (c.shape, 25.0f, 0.5f);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (m.process (s, 64), 0.5f * c.values[k], 1e-6f) << "shape " << c.shape << " chunk " << k;
        // Four quarters sum exactly to 1 in binary, so the phase wraps to exactly 0.
        EXPECT_EQ (m.phase, 0.0); // wrapped exactly
    }
}

TEST (LfoValue, DepthIsSmoothedByAFifthPerChunk)
{
    ModLfo m;
    m.prepare (48000.0);
    auto s = lfo (square, 0.01f, 0.5f); // phase stays near 0: the square reads +1
    // Each chunk moves smoothedDepth a fifth of the way to its target: 0.5 + (1 - 0.5) / 5 = 0.6,
    // then 0.68, then 0.744.
    EXPECT_FLOAT_EQ (m.process (s, 64), 0.5f);
    s.depth = 1.0f;
    EXPECT_FLOAT_EQ (m.process (s, 64), 0.6f);
    EXPECT_FLOAT_EQ (m.process (s, 64), 0.68f);
    EXPECT_FLOAT_EQ (m.process (s, 64), 0.744f);

    // Depth 0 unprimes the LFO; the depth that follows takes effect unsmoothed.
    s.depth = 0.0f;
    EXPECT_EQ (m.process (s, 64), 0.0f);
    EXPECT_FALSE (m.primed);
    s.depth = -1.0f;
    // Negative depth inverts the square's +1; being the first chunk after unpriming, it takes
    // effect at once.
    EXPECT_FLOAT_EQ (m.process (s, 64), -1.0f);
}

TEST (LfoValue, RateIsSmoothedByAFifthPerChunk)
{
    ModLfo m;
    m.prepare (48000.0);
    auto s = lfo (sine, 2.0f);
    m.process (s, 64);
    s.rateHz = 12.0f;
    m.process (s, 64);
    // 2 + (12 - 2) / 5 = 4, then 4 + (12 - 4) / 5 = 5.6.
    EXPECT_FLOAT_EQ (m.smoothedRate, 4.0f);
    m.process (s, 64);
    EXPECT_FLOAT_EQ (m.smoothedRate, 5.6f);
}

TEST (LfoValue, SilentCasesReturnZeroWithoutMovingThePhase)
{
    struct Case
    {
        const char* name;
        bool enabled;
        float depth;
        int destination;
    };
    // In each case the chunk returns 0, the phase stays put and the LFO is unprimed, so the next
    // active chunk starts unsmoothed.
    const Case cases[] = {
        { "disabled", false, 1.0f, 1 },
        { "destination off", true, 1.0f, 0 },
        { "negative destination", true, 1.0f, -3 },
        { "tiny depth", true, 1e-6f, 1 },
        { "NaN depth", true, floatNaN, 1 },
    };
    for (const auto& c : cases)
    {
        ModLfo m;
        m.prepare (48000.0);
        m.process (lfo (sawUp, 10.0f), 64); // primed, phase moved
        const double phase = m.phase;
        auto s = lfo (sawUp, 10.0f, c.depth);
        s.enabled = c.enabled;
        s.destination = c.destination;
        EXPECT_EQ (m.process (s, 64), 0.0f) << c.name;
        EXPECT_EQ (m.phase, phase) << c.name;
        EXPECT_FALSE (m.primed) << c.name;
    }
}

TEST (LfoValue, SampleAndHoldChangesInTheChunkAfterTheWrap)
{
    ModLfo m;
    m.prepare (6400.0);
    // Matches the generator's state after construction (checked in
    // PrepareKeepsTheGeneratorAndFallsBackTo48k), so the reference draws follow the LFO's own.
    uint32_t reference = 0x4b4c464fu;
    const auto s = lfo (sampleHold, 25.0f); // four 64-sample chunks per cycle

    // Held value is 0 after prepare; the 4th chunk wraps, the 5th plays the new value.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (m.process (s, 64), 0.0f) << "chunk " << k;
    const float first = expectedRandom (reference);
    // The draw happens in the chunk whose advance wraps the phase, but that chunk still returns
    // the old held value.
    EXPECT_EQ (m.held, first);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ (m.process (s, 64), first) << "chunk " << k + 4;
    const float second = expectedRandom (reference);
    EXPECT_FLOAT_EQ (m.process (s, 64), second);
    EXPECT_NE (first, second);

    // A note restart draws a fresh value at once and rewinds the phase.
    m.resetPhase();
    EXPECT_EQ (m.phase, 0.0);
    // resetPhase has already drawn, so the first chunk after it plays the next value in the
    // sequence.
    EXPECT_FLOAT_EQ (m.process (s, 64), expectedRandom (reference));
}

TEST (LfoLifecycle, PrepareKeepsTheGeneratorAndFallsBackTo48k)
{
    ModLfo m;
    EXPECT_EQ (m.noise.state, 0x4b4c464fu);
    m.process (lfo (sawUp, 3.0f, 0.4f), 64);
    m.resetPhase();
    const uint32_t state = m.noise.state;
    EXPECT_NE (state, 0x4b4c464fu);

    // Zero, negative or NaN rates fall back to 48000. prepare clears phase, held value and
    // smoothing and unprimes the LFO, but leaves the noise generator where it was.
    m.prepare (0.0);
    EXPECT_EQ (m.sampleRate, 48000.0);
    EXPECT_EQ (m.noise.state, state);
    EXPECT_EQ (m.phase, 0.0);
    EXPECT_EQ (m.held, 0.0f);
    EXPECT_EQ (m.smoothedRate, 1.0f);
    EXPECT_EQ (m.smoothedDepth, 0.0f);
    EXPECT_FALSE (m.primed);

    m.prepare (-44100.0);
    EXPECT_EQ (m.sampleRate, 48000.0);
    m.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (m.sampleRate, 48000.0);
    m.prepare (96000.0);
    EXPECT_EQ (m.sampleRate, 96000.0);
    // reset keeps the sample rate that prepare set.
    m.reset();
    EXPECT_EQ (m.sampleRate, 96000.0);
}

TEST (LfoLifecycle, RandomValuesSpanTheBipolarRange)
{
    ModLfo m;
    float lo = 1.0f, hi = -1.0f;
    // All 5000 draws must stay within -1..1 and come within 0.01 of both ends.
    for (int i = 0; i < 5000; ++i)
    {
        const float v = m.nextRandom();
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_LT (lo, -0.99f);
    EXPECT_GT (hi, 0.99f);
}

// ---------------------------------------------------------------------------
// Envelope

TEST (Envelope, ZeroAttackGivesFullDepthInTheFirstChunk)
{
    // A zero, negative or NaN attack is skipped: the first chunk returns the full depth, here
    // -0.75, and the stage is already decay.
    for (float attack : { 0.0f, -5.0f, floatNaN })
    {
        ModEnvelope e;
        e.prepare (48000.0);
        e.trigger();
        EXPECT_FLOAT_EQ (e.process (envelope (attack, 100.0f, -0.75f), 64), -0.75f) << "attack " << attack;
        EXPECT_EQ (e.stage, ModEnvelope::stageDecay);
    }
}

TEST (Envelope, ZeroDecayCountsAsOneMillisecond)
{
    // At 48 kHz the level falls from 1 to 0 in exactly 48 samples, whatever the chunk size.
    for (int chunk : { 5, 16, 32, 47, 48, 64 })
    {
        ModEnvelope e;
        e.prepare (48000.0);
        e.trigger();
        const auto s = envelope (0.0f, 0.0f);
        int samples = 0;
        float lastValue = 0.0f;
        while (e.stage != ModEnvelope::stageIdle && samples < 1000)
        {
            lastValue = e.process (s, chunk);
            samples += chunk;
        }
        // The envelope goes idle only in the chunk that reaches 48 samples, so the count is 48
        // rounded up to whole chunks, e.g. 50 for chunks of 5. The returned value is the level at
        // the chunk's start, still above zero.
        EXPECT_EQ (samples, (48 + chunk - 1) / chunk * chunk) << "chunk " << chunk;
        EXPECT_GT (lastValue, 0.0f) << "chunk " << chunk;
        EXPECT_EQ (e.level, 0.0f);
    }

    ModEnvelope e;
    e.prepare (48000.0);
    e.trigger();
    // 47 samples leave 1 - 47/48 = 1/48, still in decay.
    e.process (envelope (0.0f, 0.0f), 47);
    EXPECT_NEAR (e.level, 1.0f / 48.0f, 1e-6f);
    EXPECT_EQ (e.stage, ModEnvelope::stageDecay);
}

TEST (Envelope, AttackEndingInsideAChunkHandsTheRestToTheDecay)
{
    // 64 kHz: a 4 ms attack is 256 samples, an 8 ms decay 512.
    ModEnvelope e;
    e.prepare (64000.0);
    e.trigger();
    const auto s = envelope (4.0f, 8.0f, 1.0f);
    const float expected[] = { 0.0f, 48.0f / 256, 96.0f / 256, 144.0f / 256, 192.0f / 256 };
    for (float v : expected)
        EXPECT_FLOAT_EQ (e.process (s, 48), v);
    EXPECT_EQ (e.stage, ModEnvelope::stageAttack);
    // 16 samples finish the attack, 32 start the decay.
    EXPECT_FLOAT_EQ (e.process (s, 48), 240.0f / 256);
    EXPECT_EQ (e.stage, ModEnvelope::stageDecay);
    EXPECT_FLOAT_EQ (e.level, 1.0f - 32.0f / 512);
    EXPECT_FLOAT_EQ (e.process (s, 48), 1.0f - 32.0f / 512);
    EXPECT_FLOAT_EQ (e.level, 1.0f - 80.0f / 512);
}

TEST (Envelope, NonFiniteDecayFallsBackTo250Ms)
{
    ModEnvelope e;
    e.prepare (48000.0);
    e.trigger();
    const auto s = envelope (0.0f, floatNaN);
    // A NaN decay becomes 250 ms, 12000 samples at 48 kHz, so 60 samples take 60/12000 off the
    // level.
    e.process (s, 60);
    EXPECT_FLOAT_EQ (e.level, 1.0f - 60.0f / 12000.0f);
}

TEST (Envelope, DestinationAndModeGates)
{
    ModEnvelope e;
    e.prepare (48000.0);
    e.trigger();
    auto s = envelope (10.0f, 10.0f);
    e.process (s, 64);
    const float level = e.level;
    ASSERT_GT (level, 0.0f);

    // Not in envelope mode, or no depth: the envelope holds.
    s.envelopeMode = false;
    EXPECT_EQ (e.process (s, 64), 0.0f);
    EXPECT_EQ (e.level, level);
    s.envelopeMode = true;
    s.depth = 0.0f;
    EXPECT_EQ (e.process (s, 64), 0.0f);
    EXPECT_EQ (e.level, level);
    // While held, the stage stays attack as well as the level.
    EXPECT_EQ (e.stage, ModEnvelope::stageAttack);

    // No destination: the envelope goes idle.
    s.depth = 1.0f;
    s.destination = 0;
    EXPECT_EQ (e.process (s, 64), 0.0f);
    EXPECT_EQ (e.level, 0.0f);
    EXPECT_EQ (e.stage, ModEnvelope::stageIdle);
    s.destination = 3;
    EXPECT_EQ (e.process (s, 64), 0.0f); // idle stays idle
}

TEST (Envelope, RetriggerRestartsTheAttackFromZero)
{
    ModEnvelope e;
    e.prepare (48000.0);
    e.trigger();
    const auto s = envelope (2.0f, 50.0f);
    // A 2 ms attack is 96 samples at 48 kHz, so four 64-sample chunks reach the decay.
    for (int i = 0; i < 4; ++i)
        e.process (s, 64);
    ASSERT_EQ (e.stage, ModEnvelope::stageDecay);
    e.trigger();
    EXPECT_EQ (e.level, 0.0f);
    EXPECT_EQ (e.stage, ModEnvelope::stageAttack);
    EXPECT_EQ (e.process (s, 64), 0.0f);
    // The chunk returns 0, the level at its start, and leaves the attack 64 of its 96 samples in.
    EXPECT_FLOAT_EQ (e.level, 64.0f / 96.0f);
}

TEST (Envelope, PrepareFallsBackTo48k)
{
    ModEnvelope e;
    e.trigger();
    // prepare returns a triggered envelope to idle at level 0, and -1 falls back to 48 kHz.
    e.prepare (-1.0);
    EXPECT_EQ (e.sampleRate, 48000.0);
    EXPECT_EQ (e.level, 0.0f);
    EXPECT_EQ (e.stage, ModEnvelope::stageIdle);
}

TEST (Envelope, NonNegativeOr)
{
    // Finite values below zero clamp to 0; NaN and -inf take the fallback; +inf gives 0 even with
    // a negative fallback.
    EXPECT_EQ (nonNegativeOr (3.5f, 7.0f), 3.5f);
    EXPECT_EQ (nonNegativeOr (-2.0f, 7.0f), 0.0f);
    EXPECT_EQ (nonNegativeOr (floatNaN, 7.0f), 7.0f);
    EXPECT_EQ (nonNegativeOr (-floatInf, 7.0f), 7.0f);
    EXPECT_EQ (nonNegativeOr (floatInf, -1.0f), 0.0f);
}
