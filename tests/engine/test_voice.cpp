/*
 * Unit tests for DrumVoice that check how it latches triggers, scales velocity for each engine
 * family, cross-fades on an engine switch, limits and rounds its output, switches the classic
 * snare/hat voice into hat mode with hysteresis, restarts a stuck integer engine, routes
 * parameters and draws shared noise. Most tests read the voice's internal state directly: the
 * trigger phase byte, the DC blocker's x1/y1, the fade counters and the watchdog counters. Several
 * tests drive a standalone engine (wood, ride, clap, toms, classic hat) with the same normalised
 * parameters and compare its render sample by sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "voice/DrumVoice.h"
#include "voice/EngineKinds.h"
#include "EngineTestAccess.h"
#include "EveryEngineKind.h"
#include "ReferenceModels.h"
#include "voice/VoiceParams.h"

namespace
{
// The integer engine's sample as it entered the DC blocker (after velocity).
int engineSampleOf (const DrumVoice& v)
{
    // dcX1 holds the DC blocker's previous input as a float in 1/32768 units, so scaling back and
    // rounding recovers the integer engine's 16-bit sample; dcX1 = 0.25 gives 8192.
    return static_cast<int> (std::lround (v.dcX1 * 32768.0f));
}

// Slots 4 and 5 are always the midpoint 32768, and slots 2 and 3 default to it, so each test
// states only the slots it cares about.
VoiceParams makeParams (uint16_t s0, uint16_t s1, uint16_t s2 = 32768, uint16_t s3 = 32768, bool simple = false)
{
    VoiceParams p;
    p.slot = { s0, s1, s2, s3, 32768, 32768 };
    p.simple = simple;
    return p;
}
} // namespace

TEST (VoiceParamsConversion, TruncatesAndClamps)
{
    // toUint16 scales by 65535 and truncates: 0.5 gives 32767.5, which truncates to 32767, and
    // 0.99999994 gives about 65534.996, which truncates to 65534. Values below 0, above 1, and NaN
    // clamp to the ends of the range (NaN to 0).
    EXPECT_EQ (toUint16 (0.5f), 32767);
    EXPECT_EQ (toUint16 (1.0f), 65535);
    EXPECT_EQ (toUint16 (0.0f), 0);
    EXPECT_EQ (toUint16 (-0.25f), 0);
    EXPECT_EQ (toUint16 (7.0f), 65535);
    EXPECT_EQ (toUint16 (0.99999994f), 65534);
    EXPECT_EQ (toUint16 (std::numeric_limits<float>::quiet_NaN()), 0);

    // A default VoiceParams has every slot at the midpoint 32768 and simple cleared, which several
    // tests below rely on when they pass VoiceParams {}.
    const VoiceParams constructed;
    for (auto s : constructed.slot)
        EXPECT_EQ (s, 32768);
    EXPECT_FALSE (constructed.simple);

    // normaliseParam is a single multiply by a constant close to 1/65535, so the top value lands
    // within 1e-6 of 1.0 without being exactly 1.
    EXPECT_EQ (normaliseParam (65535), 1.5259022e-05f * 65535.0f);
    EXPECT_NEAR (normaliseParam (65535), 1.0f, 1.0e-6f);
}

//==============================================================================
// Trigger latch and the integer engines' phase byte

TEST (DrumVoiceTrigger, IntegerEnginePhaseRunsThreeFourZeroAndCountsOnce)
{
    // A classic bass voice is one of the integer engines, which take the trigger as a phase byte
    // rather than as a float call.
    DrumVoice voice (EngineKind::classicBass);
    voice.setParameters (VoiceParams {});
    voice.trigger (1.0f);

    // Phase byte seen after each rendered sample: 3 on the first sample after the trigger, 4 on
    // the second, then 0 from the third on.
    const uint8_t expectedPhase[] = { 3, 4, 0, 0, 0 };
    for (uint8_t phase : expectedPhase)
    {
        voice.renderSample (nullptr);
        EXPECT_EQ (voice.triggerPhase, phase);
    }
    // The latch is consumed once, so five renders count one trigger, and ranSinceTrigger is what
    // the watchdog later clears on a restart.
    EXPECT_EQ (voice.triggerCount, 1);
    EXPECT_TRUE (voice.ranSinceTrigger);
}

TEST (DrumVoiceTrigger, TwoLatchedTriggersStartTheEngineOnce)
{
    using enum EngineKind;
    // The list mixes integer engines (classic, digital) with float engines, so both trigger paths
    // are checked for merging.
    for (EngineKind kind : { classicBass, classicSnareHat, digitalSnareHat, analogSnare, digitalPlusHat, tomsLow,
                             woodCongaLow, clap, ride, cowbell, cymbal })
    {
        SCOPED_TRACE (static_cast<int> (kind));
        DrumVoice voice (kind);
        voice.setParameters (VoiceParams {});
        // Two triggers before any render collapse into one: the latched level is overwritten by
        // the later call, giving velocity 0.8, and the engine starts once.
        voice.trigger (0.3f);
        voice.trigger (0.8f);
        EXPECT_FLOAT_EQ (voice.velocity, 0.8f);
        for (int i = 0; i < 8; ++i)
            voice.renderSample (nullptr);
        EXPECT_EQ (voice.triggerCount, 1);
        EXPECT_FALSE (voice.triggerPending);
    }
}

TEST (DrumVoiceTrigger, ResetDropsALatchedTrigger)
{
    for (EngineKind kind : { EngineKind::classicBass, EngineKind::clap })
    {
        SCOPED_TRACE (static_cast<int> (kind));
        DrumVoice voice (kind);
        // resetEngine clears a trigger that was latched but not yet rendered, so the following
        // renders neither count it, nor set a phase byte, nor produce sound.
        voice.trigger (1.0f);
        voice.resetEngine();
        for (int i = 0; i < 4; ++i)
            voice.renderSample (nullptr);
        EXPECT_EQ (voice.triggerCount, 0);
        EXPECT_EQ (voice.triggerPhase, 0);
        EXPECT_EQ (voice.output, 0.0f);
    }
}

TEST (DrumVoiceTrigger, LevelIsClampedWhenLatched)
{
    DrumVoice voice (EngineKind::analogBass);
    // trigger clamps its level into [0, 1] before latching: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    voice.trigger (1.7f);
    EXPECT_EQ (voice.velocity, 1.0f);
    voice.trigger (-0.2f);
    EXPECT_EQ (voice.velocity, 0.0f);
}

//==============================================================================
// Velocity handling per engine family

TEST (DrumVoiceVelocity, IntegerSampleIsScaledAndRoundedHalfAwayFromZero)
{
    // Two identical bass voices, one at full level and one at half level: the
    // engine runs the same, only its 16-bit sample is scaled.
    DrumVoice full (EngineKind::classicBass);
    // Both voices get the same parameters, so their engines produce identical raw samples and only
    // the velocity step differs.
    DrumVoice half (EngineKind::classicBass);
    const VoiceParams p = makeParams (40000, 30000, 20000, 50000);
    full.setParameters (p);
    half.setParameters (p);
    full.trigger (1.0f);
    half.trigger (0.5f);

    bool sawOddPositive = false;
    bool sawOddNegative = false;
    for (int i = 0; i < 4000; ++i)
    {
        full.renderSample (nullptr);
        half.renderSample (nullptr);
        const int s = engineSampleOf (full);
        // Expected half-level sample is s * 0.5 rounded half away from zero: s = 7 gives 4, s = -7
        // gives -4, s = 8 gives 4.
        const int expected = s >= 0 ? (s + 1) / 2 : -((-s + 1) / 2);
        ASSERT_EQ (engineSampleOf (half), expected) << "sample " << i << " engine " << s;
        // Only odd samples land exactly on a .5 after halving, so the test requires odd samples of
        // both signs to prove the rounding direction was exercised.
        sawOddPositive |= (s > 0 && (s & 1) != 0);
        sawOddNegative |= (s < 0 && (s & 1) != 0);
    }
    EXPECT_TRUE (sawOddPositive);
    EXPECT_TRUE (sawOddNegative);
    // Pins the library behaviour the expectation formula assumes: lroundf rounds 10000.5 away from
    // zero to 10001.
    EXPECT_EQ (std::lroundf (20001.0f * 0.5f), 10001);
}

TEST (DrumVoiceVelocity, NearFullVelocityLeavesIntegerSampleUntouched)
{
    DrumVoice full (EngineKind::classicBass);
    DrumVoice almost (EngineKind::classicBass);
    full.trigger (1.0f);
    // A level this close to 1 must reproduce the full-velocity output bit for bit over 500
    // samples, so the scaling step must leave the integer sample untouched at this level.
    almost.trigger (0.9999995f);
    for (int i = 0; i < 500; ++i)
    {
        full.renderSample (nullptr);
        almost.renderSample (nullptr);
        ASSERT_EQ (full.output, almost.output) << i;
    }
}

TEST (DrumVoiceVelocity, StruckEnginesPlayAtFullForceAndScaleTheirOutput)
{
    // Wood and ride engines receive the six slots normalised the same way the voice does, so the
    // standalone engines can serve as a sample-exact reference.
    const VoiceParams p = makeParams (30000, 40000, 20000, 45000);
    const float v = 0.5f;

    DrumVoice woodVoice (EngineKind::woodCongaMid);
    woodVoice.setParameters (p);
    WoodEngine wood;
    // Variant 1 is the model the voice selects for woodCongaMid, as the reset table further down
    // also checks.
    wood.setVariant (1);
    wood.reset();
    wood.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000),
                        normaliseParam (45000), normaliseParam (32768), normaliseParam (32768));

    DrumVoice rideVoice (EngineKind::ride);
    rideVoice.setParameters (p);
    RideEngine ride;
    ride.reset();
    ride.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000),
                        normaliseParam (45000), normaliseParam (32768), normaliseParam (32768));

    woodVoice.trigger (v);
    rideVoice.trigger (v);
    // The reference engines are struck at full force; the voice's output must equal their render
    // multiplied by the velocity and clamped to [-1, 1].
    wood.trigger (1.0f);
    ride.trigger (1.0f);

    float woodPeak = 0.0f;
    for (int i = 0; i < 3000; ++i)
    {
        woodVoice.renderSample (nullptr);
        rideVoice.renderSample (nullptr);
        const float w = wood.render() * v;
        const float r = ride.render() * v;
        ASSERT_EQ (woodVoice.output, std::fmax (-1.0f, std::fmin (1.0f, w))) << i;
        ASSERT_EQ (rideVoice.output, std::fmax (-1.0f, std::fmin (1.0f, r))) << i;
        woodPeak = std::fmax (woodPeak, std::fabs (w));
    }
    // Guards against a test that passes only because both sides are silent.
    EXPECT_GT (woodPeak, 0.01f);
    // No DC blocker on these engines.
    EXPECT_EQ (woodVoice.dcX1, 0.0f);
    EXPECT_EQ (rideVoice.dcY1, 0.0f);
}

TEST (DrumVoiceVelocity, ClapTakesTheVelocityInItsTrigger)
{
    const VoiceParams p = makeParams (30000, 40000, 20000, 45000);
    DrumVoice voice (EngineKind::clap);
    voice.setParameters (p);
    ClapEngine clap;
    clap.reset();
    clap.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000),
                        normaliseParam (45000), normaliseParam (32768), normaliseParam (32768));

    voice.trigger (0.4f);
    // The clap takes the same 0.4 level in its trigger, and the voice output is the clap's render
    // clamped to [-1, 1] with no further scaling.
    clap.trigger (0.4f);
    float peak = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        voice.renderSample (nullptr);
        const float c = clap.render();
        ASSERT_EQ (voice.output, std::fmax (-1.0f, std::fmin (1.0f, c))) << i;
        peak = std::fmax (peak, std::fabs (c));
    }
    EXPECT_GT (peak, 0.01f);
}

TEST (DrumVoiceVelocity, TomsTakeTheVelocityInTheTriggerAndPassTheDcBlocker)
{
    const VoiceParams p = makeParams (30000, 40000, 20000, 45000);
    DrumVoice voice (EngineKind::tomsMid);
    voice.setParameters (p);
    TomsEngine toms;
    // Model 1 is the one the voice selects for tomsMid; the toms engine takes four parameters, not
    // six.
    toms.setModel (1);
    toms.reset();
    toms.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000), normaliseParam (45000));

    // Toms, like the clap, get the velocity inside their trigger, but unlike the clap their output
    // then runs through the voice's DC blocker.
    voice.trigger (0.6f);
    toms.trigger (0.6f);
    float x1 = 0.0f;
    float y1 = 0.0f;
    for (int i = 0; i < 3000; ++i)
    {
        voice.renderSample (nullptr);
        const float x = toms.render();
        // Reference one-pole DC blocker, y = x - x1 + 0.999542 * y1, replicated here so the
        // voice's output can be compared exactly.
        float y = x - x1 + 0.999542f * y1;
        x1 = x;
        // Values below 1e-20 are forced to 0 so the feedback term cannot linger in denormals; the
        // voice must do the same to match bit for bit.
        if (std::fabs (y) < 1.0e-20f)
            y = 0.0f;
        y1 = y;
        // dcX1 must be the toms' raw render, which shows the velocity is applied inside the
        // trigger and not after the engine.
        ASSERT_EQ (voice.dcX1, x) << i;
        ASSERT_EQ (voice.output, std::fmax (-1.0f, std::fmin (1.0f, y))) << i;
    }
}

//==============================================================================
// Engine switching and the output stage

TEST (DrumVoiceEngine, SwitchingCrossFadesFromTheLastOutputExactly)
{
    DrumVoice voice (EngineKind::classicBass);
    voice.setParameters (VoiceParams {});
    voice.trigger (1.0f);
    for (int i = 0; i < 40; ++i)
        voice.renderSample (nullptr);
    const float last = voice.output;
    // A zero last output would make the fade invisible, so the test needs the bass to be sounding
    // at the moment of the switch.
    ASSERT_NE (last, 0.0f);

    // Switching to the engine already running returns false and neither starts a fade nor touches
    // the output.
    EXPECT_FALSE (voice.setEngine (EngineKind::classicBass));
    EXPECT_EQ (voice.fadeLeft, 0);
    EXPECT_EQ (voice.output, last);

    // The clap is idle (no trigger), so the fade is the only signal.
    ASSERT_TRUE (voice.setEngine (EngineKind::clap));
    EXPECT_EQ (voice.engineKind, EngineKind::clap);
    // A real switch starts a 128-sample fade from the last output.
    EXPECT_EQ (voice.fadeLeft, 128);

    voice.renderSample (nullptr);
    // The first faded sample carries weight 128/128, so it equals the old output exactly.
    EXPECT_EQ (voice.output, last);
    for (int k = 1; k < 128; ++k)
    {
        voice.renderSample (nullptr);
        // The k-th following sample carries weight (128 - k)/128 of the old value; with the clap
        // idle, nothing else adds to it.
        EXPECT_NEAR (voice.output, last * static_cast<float> (128 - k) / 128.0f, 1.0e-6f) << k;
    }
    voice.renderSample (nullptr);
    // On the 129th render the counter has reached 0 and only the idle clap, which is silent,
    // remains.
    EXPECT_EQ (voice.output, 0.0f);
    EXPECT_EQ (voice.fadeLeft, 0);
}

TEST (DrumVoiceEngine, SwitchingMidFadeStartsFromTheFadedValue)
{
    DrumVoice voice (EngineKind::classicBass);
    voice.trigger (1.0f);
    for (int i = 0; i < 40; ++i)
        voice.renderSample (nullptr);
    const float last = voice.output;
    voice.setEngine (EngineKind::clap);
    for (int i = 0; i < 64; ++i)
        voice.renderSample (nullptr);
    const float faded = voice.output;
    // After 64 of 128 samples the fade sits near half of the original value, so neither the old
    // value nor 0 is a valid starting point.
    ASSERT_NE (faded, last);
    ASSERT_NE (faded, 0.0f);

    ASSERT_TRUE (voice.setEngine (EngineKind::ride));
    // A second switch mid-fade snapshots the current faded output as the new fadeFrom and restarts
    // the full 128-sample count.
    EXPECT_EQ (voice.fadeFrom, faded);
    EXPECT_EQ (voice.fadeLeft, 128);
    voice.renderSample (nullptr);
    EXPECT_EQ (voice.output, faded);
}

TEST (DrumVoiceEngine, CrossfadeDuringARestartStartsFromTheCurrentOutput)
{
    DrumVoice voice (EngineKind::classicBass);
    voice.trigger (1.0f);
    for (int i = 0; i < 30; ++i)
        voice.renderSample (nullptr);
    const float last = voice.output;
    // beginCrossfade alone, with no engine change, snapshots the current output and starts the
    // same 128-sample fade.
    voice.beginCrossfade();
    EXPECT_EQ (voice.fadeFrom, last);
    EXPECT_EQ (voice.fadeLeft, 128);
}

TEST (DrumVoiceOutputStage, LimitsAndRoundsTheSixteenBitCopy)
{
    struct Case
    {
        float in;
        float out;
        int16_t out16;
    };
    // Each case gives an input, the limited float output and the 16-bit copy, which is the limited
    // value times 32767 rounded half away from zero.
    const Case cases[] = {
        { 1.5f, 1.0f, 32767 },
        { -1.0f, -1.0f, -32767 },
        { -3.0f, -1.0f, -32767 },
        { 0.5f, 0.5f, 16384 }, // 16383.5 rounds away from zero
        { -0.5f, -0.5f, -16384 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0 },
        { std::numeric_limits<float>::infinity(), 0.0f, 0 },
        { -std::numeric_limits<float>::infinity(), 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        DrumVoice voice (EngineKind::clap);
        // Any non-zero sentinel works, since every case must overwrite it, including the ones that
        // produce 0.
        int16_t out16 = 123;
        voice.writeOutput (c.in, &out16);
        EXPECT_EQ (voice.output, c.out) << c.in;
        EXPECT_EQ (out16, c.out16) << c.in;
    }
}

TEST (DrumVoiceOutputStage, FadeWeightIsTakenBeforeTheDecrement)
{
    DrumVoice voice (EngineKind::clap);
    voice.fadeFrom = 0.8f;
    voice.fadeLeft = 128;
    // The fade weight is fadeLeft / 128 taken before the decrement, and the output is fadeFrom * w
    // + input * (1 - w).
    voice.writeOutput (0.2f, nullptr);
    EXPECT_EQ (voice.output, 0.8f); // w = 128/128: the old value alone
    EXPECT_EQ (voice.fadeLeft, 127);
    // The last faded sample keeps a 1/128 share of the old value.
    voice.fadeFrom = 0.8f;
    voice.fadeLeft = 1;
    voice.writeOutput (0.0f, nullptr);
    // With fadeLeft at 1 the weight is 1/128, so 0.8 contributes 0.00625 and the zero input
    // contributes nothing.
    EXPECT_FLOAT_EQ (voice.output, 0.8f / 128.0f);
    EXPECT_EQ (voice.fadeLeft, 0);
}

//==============================================================================
// Classic snare/hat voice: hat-mode hysteresis

TEST (DrumVoiceHatMode, HysteresisBetween64500And65000)
{
    // Hat mode switches on only when tone and snappy are both at least 65000, and switches off
    // when either is at or below 64500. Between those values the previous state holds.
    struct Step
    {
        uint16_t tone;
        uint16_t snappy;
        bool hat;
    };
    // "Classic 808" reads tone and snappy from slots 0 and 1.
    const Step simpleSteps[] = {
        { 65535, 64999, false },
        { 65535, 65000, true },
        { 65535, 64800, true },
        { 64501, 64800, true },
        { 65535, 64500, false },
        { 64999, 65535, false },
        { 65000, 65000, true },
        { 64500, 65535, false },
    };
    DrumVoice voice (EngineKind::classicSnareHat);
    for (const auto& s : simpleSteps)
    {
        // A fresh voice starts outside hat mode, so the first step checks that 64999 is still
        // short of the entry threshold.
        voice.setParameters (makeParams (s.tone, s.snappy, 0, 0, true));
        EXPECT_EQ (voice.hatMode, s.hat) << s.tone << " " << s.snappy;
    }

    // "Classic Expert" reads them from slots 1 and 2; slot 0 is the frequency.
    DrumVoice expert (EngineKind::classicSnareHat);
    // Slot 0 is 0 here and hat mode still turns on, which shows the expert layout ignores slot 0
    // for this decision.
    expert.setParameters (makeParams (0, 65535, 65535, 0, false));
    EXPECT_TRUE (expert.hatMode);
    // 64600 lies in the hold band, so hat mode stays on from the previous call.
    expert.setParameters (makeParams (65535, 65535, 64600, 0, false));
    EXPECT_TRUE (expert.hatMode);
    // Slot 1 at 64400 is below 64500, which forces hat mode off.
    expert.setParameters (makeParams (65535, 64400, 65535, 0, false));
    EXPECT_FALSE (expert.hatMode);
}

TEST (DrumVoiceHatMode, HatModePlaysTheHatEngineAndLeavesTheSnareParameters)
{
    DrumVoice voice (EngineKind::classicSnareHat);
    voice.setParameters (makeParams (1000, 2000, 0, 0, true));
    // Snare noise level recorded while outside hat mode; entering hat mode must not rewrite the
    // snare engine's parameters.
    const uint16_t snareNoise = engineState (voice.classicSnare).noiseLevel;
    voice.setParameters (makeParams (65535, 65535, 0, 0, true));
    ASSERT_TRUE (voice.hatMode);
    EXPECT_EQ (engineState (voice.classicSnare).noiseLevel, snareNoise);

    ClassicHatEngine reference;
    reference.reset();
    voice.trigger (1.0f);
    const uint8_t phases[] = { 3, 4, 0 };
    for (int i = 0; i < 600; ++i)
    {
        voice.renderSample (nullptr);
        // The reference hat receives the same 3, 4, 0 phase-byte sequence that the voice's trigger
        // latch produces, then 0 from the fourth sample on.
        const int16_t expected = reference.render (i < 3 ? phases[i] : 0, nullptr);
        ASSERT_EQ (engineSampleOf (voice), expected) << i;
    }
}

//==============================================================================
// Watchdog

TEST (DrumVoiceWatchdog, RestartsAStuckIntegerEngineAfterTwelveSeconds)
{
    // The bass's integer low-pass settles on a small non-zero constant once the
    // resonator has died away: exactly what the watchdog is there to catch.
    DrumVoice voice (EngineKind::classicBass);
    // These parameters are chosen so that the bass output settles on a non-zero constant; the
    // assertion below fails if it no longer does.
    const VoiceParams p = makeParams (40000, 30000, 20000, 50000, false);
    voice.setParameters (p);
    voice.trigger (1.0f);

    int restartedAt = -1;
    int stuckValue = 0;
    for (int i = 0; i < 700000 && restartedAt < 0; ++i)
    {
        // A restart clears ranSinceTrigger, so a true-to-false change across one render marks the
        // sample at which the watchdog fired.
        const bool armed = voice.ranSinceTrigger;
        voice.renderSample (nullptr);
        if (armed && ! voice.ranSinceTrigger)
            restartedAt = i;
        else if (i == 600000)
            stuckValue = engineSampleOf (voice);
    }

    ASSERT_NE (stuckValue, 0) << "the engine no longer sticks; the watchdog is untested";
    // Sample 0 is the trigger; 576000 samples of grace, then 32768 equal samples.
    EXPECT_EQ (restartedAt, 576000 + 32767);
    // On a restart the voice starts a 128-sample fade, clears the repeat count and re-applies the
    // stored parameters.
    EXPECT_EQ (voice.fadeLeft, 128);
    EXPECT_EQ (voice.watchRepeat, 0);
    EXPECT_EQ (voice.storedParams, p);
    // Expected pitch re-derived from slot 0: 40000 - 32768 = 7232, 7232 * 896 = 6479872, and
    // shifting right by 15 gives 197, so the pitch is basePitch + 197.
    EXPECT_EQ (engineState (voice.classicBass).pitch, ClassicBassEngine::basePitch + (((int16_t) (40000 - 32768) * 896) >> 15));

    // The restarted engine is silent and the fade leads the output to 0.
    for (int i = 0; i < 200; ++i)
        voice.renderSample (nullptr);
    EXPECT_EQ (engineSampleOf (voice), 0);
    EXPECT_NEAR (voice.output, 0.0f, 1.0e-4f);
}

TEST (DrumVoiceWatchdog, StaysQuietWhileTheOutputChangesOrIsZero)
{
    DrumVoice voice (EngineKind::classicBass);
    voice.trigger (1.0f);
    voice.renderSample (nullptr);
    // Jumping samplesSinceTrigger to the delay skips the grace period, so the following calls
    // exercise the repeat counter directly.
    voice.samplesSinceTrigger = DrumVoice::watchdogDelay;

    // Alternating values never build up a repeat count; zero clears it.
    for (int i = 0; i < 40000; ++i)
        voice.watchStuckOutput (static_cast<int16_t> ((i & 1) != 0 ? 7 : -7));
    // Alternating values reset the count on every change, so it never climbs above 1.
    EXPECT_LE (voice.watchRepeat, 1);
    for (int i = 0; i < 100; ++i)
        voice.watchStuckOutput (5);
    EXPECT_EQ (voice.watchRepeat, 100);
    // A zero sample clears the count without a restart, since ranSinceTrigger is still set
    // afterwards.
    voice.watchStuckOutput (0);
    EXPECT_EQ (voice.watchRepeat, 0);
    EXPECT_TRUE (voice.ranSinceTrigger);

    // A running cross-fade or a pending trigger disarms it.
    voice.watchStuckOutput (5);
    // While a fade is running the watchdog drops its count, so the earlier repeat of 5 does not
    // carry over.
    voice.fadeLeft = 3;
    voice.watchStuckOutput (5);
    EXPECT_EQ (voice.watchRepeat, 0);
}

//==============================================================================
// Parameters and shared noise

TEST (DrumVoiceParameters, ReachTheSelectedEngineModel)
{
    DrumVoice analogVoice (EngineKind::analogHatExpert);
    // For analogHatExpert the voice selects model 2 in expert mode and passes slots 0 and 1
    // through as 0.0 and 1.0.
    analogVoice.setParameters (makeParams (0, 65535, 32768, 0));
    EXPECT_EQ (engineState (analogVoice.analog).model, 2);
    EXPECT_TRUE (engineState (analogVoice.analog).expert);
    EXPECT_EQ (engineState (analogVoice.analog).param[0], 0.0f);
    EXPECT_EQ (engineState (analogVoice.analog).param[1], 1.0f);

    DrumVoice plusVoice (EngineKind::digitalPlusSnareExpert);
    plusVoice.setParameters (makeParams (65535, 0, 32768, 32768));
    EXPECT_EQ (engineState (plusVoice.digitalPlus).model, 1);
    EXPECT_TRUE (engineState (plusVoice.digitalPlus).expert);
    EXPECT_EQ (engineState (plusVoice.digitalPlus).param[0], 1.0f);

    DrumVoice tomsVoice (EngineKind::tomsHigh);
    tomsVoice.setParameters (makeParams (65535, 0, 0, 0));
    EXPECT_EQ (engineState (tomsVoice.toms).model, 2);

    DrumVoice digitalVoice (EngineKind::digitalSnareHat);
    // Setting parameters also stores a copy; the watchdog's restart re-applies this stored copy.
    digitalVoice.setParameters (makeParams (1, 2, 3, 4, true));
    EXPECT_TRUE (engineState (digitalVoice.digital).isSnareHat);
    EXPECT_TRUE (digitalVoice.paramsStored);
    EXPECT_EQ (digitalVoice.storedParams, makeParams (1, 2, 3, 4, true));
}

TEST (DrumVoiceNoise, SnareDrawsFromTheGivenNoiseWord)
{
    uint32_t word = 0x4b6f7276u;
    DrumVoice voice (EngineKind::classicSnareHat);
    // The voice draws from a noise word it does not own, so several voices can share one generator
    // state.
    voice.setNoiseSource (&word);
    voice.trigger (1.0f);
    voice.renderSample (nullptr);
    uint32_t expected = 0x4b6f7276u;
    // The reference steps a copy of the same starting word once, matching one draw for one
    // rendered sample.
    reference::nextSharedNoise (expected);
    EXPECT_EQ (word, expected);

    // Two voices on one word draw in rendering order.
    DrumVoice other (EngineKind::classicSnareHat);
    other.setNoiseSource (&word);
    voice.renderSample (nullptr);
    other.renderSample (nullptr);
    reference::nextSharedNoise (expected);
    reference::nextSharedNoise (expected);
    EXPECT_EQ (word, expected);
}

//==============================================================================
// Engine reset selects the model that the engine kind names

TEST (DrumVoiceEngine, ResetSelectsTheModelOfTheNewEngine)
{
    // What each kind runs: the engine object, its model (Digital: snare/hat;
    // Wood: the variant) and its expert mapping.
    enum Engine
    {
        classic,
        digital,
        analog,
        digitalPlus,
        toms,
        wood,
        other,
    };
    struct Row
    {
        EngineKind kind;
        Engine engine;
        int model;
        bool expert;
    };
    using enum EngineKind;
    // One row per engine kind gives the engine object it runs, the model index the reset must
    // select and whether the expert mapping is on.
    const Row rows[] {
        { classicBass, classic, 0, false },
        { classicSnareHat, classic, 0, false },
        { digitalBass, digital, 0, false },
        { digitalSnareHat, digital, 1, false },
        { analogBass, analog, 0, false },
        { analogBassExpert, analog, 0, true },
        { analogSnare, analog, 1, false },
        { analogSnareExpert, analog, 1, true },
        { analogHat, analog, 2, false },
        { analogHatExpert, analog, 2, true },
        { digitalPlusBass, digitalPlus, 0, false },
        { digitalPlusSnare, digitalPlus, 1, false },
        { digitalPlusHat, digitalPlus, 2, false },
        { digitalPlusBassExpert, digitalPlus, 0, true },
        { digitalPlusSnareExpert, digitalPlus, 1, true },
        { digitalPlusHatExpert, digitalPlus, 2, true },
        { tomsLow, toms, 0, false },
        { tomsMid, toms, 1, false },
        { tomsHigh, toms, 2, false },
        { woodCongaLow, wood, 0, false },
        { woodCongaMid, wood, 1, false },
        { woodCongaHigh, wood, 2, false },
        { woodRimshot, wood, 3, false },
        { woodClave, wood, 4, false },
        { clap, other, 0, false },
        { ride, other, 0, false },
        { cowbell, other, 0, false },
        { cymbal, other, 0, false },
    };
    // Fails if a kind is added without a row here, so the table stays complete.
    ASSERT_EQ (std::size (rows), (size_t) engineKindCount);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (static_cast<int> (r.kind));
        // Only the classic and digital families are integer engines; every other family renders
        // floats.
        EXPECT_EQ (isIntegerEngine (r.kind), r.engine == classic || r.engine == digital);

        // Start every voice from the "wrong" model so that the reset must set it.
        DrumVoice voice (r.kind == digitalPlusHatExpert ? digitalPlusBass : digitalPlusHatExpert);
        // Every engine object is preset to a model other than the expected one, so each check
        // below can only pass if the switch set the model.
        voice.analog.setModel (2, true);
        voice.toms.setModel (2);
        voice.wood.setVariant (4);
        // The digital engine's snare/hat flag is preset to the opposite of what the target kind
        // needs.
        engineState (voice.digital).isSnareHat = r.kind != digitalSnareHat;
        voice.hatMode = true;

        ASSERT_TRUE (voice.setEngine (r.kind));

        if (r.engine == analog)
        {
            EXPECT_EQ (engineState (voice.analog).model, r.model);
            EXPECT_EQ (engineState (voice.analog).expert, r.expert);
        }
        if (r.engine == digitalPlus)
        {
            EXPECT_EQ (engineState (voice.digitalPlus).model, r.model);
            EXPECT_EQ (engineState (voice.digitalPlus).expert, r.expert);
        }
        if (r.engine == toms)
            EXPECT_EQ (engineState (voice.toms).model, r.model);
        if (r.engine == wood)
            EXPECT_EQ (EngineTestAccess::variant (voice.wood), r.model);
        if (r.engine == digital)
            EXPECT_EQ (engineState (voice.digital).isSnareHat, r.model == 1);
        if (r.kind == classicSnareHat)
            EXPECT_FALSE (voice.hatMode);
        // An engine switch leaves velocity at 1.0 and no latched trigger.
        EXPECT_EQ (voice.velocity, 1.0f);
        EXPECT_FALSE (voice.triggerPending);
    }
}

TEST (DrumVoiceTrigger, NanLevelGivesASilentTriggerOnTheFloatEngines)
{
    for (EngineKind kind : allEngineKinds)
    {
        // Integer engines take the trigger as a phase byte, so only the float engines see the NaN
        // level.
        if (isIntegerEngine (kind))
            continue;
        SCOPED_TRACE (static_cast<int> (kind));
        DrumVoice voice (kind);
        voice.setParameters (VoiceParams {});
        // A NaN level still counts as one trigger, but every sample of the result must be exactly
        // 0.
        voice.trigger (std::numeric_limits<float>::quiet_NaN());
        for (int i = 0; i < 2000; ++i)
        {
            voice.renderSample (nullptr);
            ASSERT_EQ (voice.output, 0.0f) << "sample " << i;
        }
        EXPECT_EQ (voice.triggerCount, 1);
    }
}

TEST (DrumVoiceEngine, DigitalPlusStopsOnANonFiniteSample)
{
    DrumVoice voice (EngineKind::digitalPlusBass);
    voice.setParameters (VoiceParams {});
    voice.trigger (1.0f);
    for (int i = 0; i < 32; ++i)
        voice.renderSample (nullptr);
    ASSERT_TRUE (voice.digitalPlus.isActive());
    // Both checks confirm the engine is running and feeding the DC blocker before the NaN is
    // injected.
    ASSERT_NE (voice.dcX1, 0.0f);

    // Corrupting the bass low-pass state makes the next sample non-finite.
    engineState (voice.digitalPlus).bassLowPass = std::numeric_limits<float>::quiet_NaN();
    // Sentinel for the 16-bit copy, which this render also writes.
    int16_t out16 = 1;
    voice.renderSample (&out16);

    // The engine is stopped and hands 0 to the DC blocker; the blocker's
    // own decay is all that is left on the output.
    EXPECT_FALSE (voice.digitalPlus.isActive());
    EXPECT_EQ (voice.dcX1, 0.0f);
    EXPECT_TRUE (std::isfinite (voice.output));
    // Stopping the engine also clears the corrupted low-pass state to 0, and the trigger count is
    // unchanged because no new trigger was latched.
    EXPECT_EQ (engineState (voice.digitalPlus).bassLowPass, 0.0f);
    EXPECT_EQ (voice.triggerCount, 1);
}
