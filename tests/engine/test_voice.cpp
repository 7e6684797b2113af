#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "voice/DrumVoice.h"
#include "voice/EngineIds.h"
#include "EngineTestAccess.h"
#include "voice/VoiceParams.h"

namespace
{
// The integer engine's sample as it entered the DC blocker (after velocity).
int engineSampleOf (const DrumVoice& v)
{
    return static_cast<int> (std::lround (v.dcX1 * 32768.0f));
}

VoiceParams makeParams (uint16_t s0, uint16_t s1, uint16_t s2 = 32768, uint16_t s3 = 32768, bool simple = false)
{
    VoiceParams p;
    p.slot = { s0, s1, s2, s3, 32768, 32768 };
    p.simple = simple;
    return p;
}
} // namespace

//==============================================================================
// Engine selection table and predicates

TEST (EngineIdTable, KindAndVoicePositionSelectTheEngine)
{
    // kind -> EngineId of voice 1, 2, 3
    const int expected[16][3] = {
        { 0, 1, 1 },
        { 0, 1, 1 },
        { 2, 3, 3 },
        { 2, 3, 3 },
        { 4, 6, 8 },
        { 5, 7, 9 },
        { 10, 11, 12 },
        { 13, 14, 15 },
        { 16, 17, 18 },
        { 19, 20, 21 },
        { 22, 22, 22 },
        { 23, 23, 23 },
        { 24, 24, 24 },
        { 25, 25, 25 },
        { 26, 26, 26 },
        { 27, 27, 27 },
    };
    for (int kind = 0; kind < 16; ++kind)
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ (engineIdFor (kind, v), expected[kind][v]) << "kind " << kind << " voice " << v;

    EXPECT_EQ (fallbackEngineIdFor (0), 0);
    EXPECT_EQ (fallbackEngineIdFor (1), 1);
    EXPECT_EQ (fallbackEngineIdFor (2), 1);
}

TEST (EngineIdTable, PredicatesAndModelSelectorsCoverEveryId)
{
    struct Row
    {
        int family; // 0 int, 1 analog, 2 digital+, 3 toms, 4 wood, 5 clap, 6 ride, 7 cowbell, 8 cymbal
        int model;
        bool expert;
    };
    const Row rows[28] = {
        { 0, 0, false },
        { 0, 0, false },
        { 0, 0, false },
        { 0, 0, false },
        { 1, 0, false },
        { 1, 0, true },
        { 1, 1, false },
        { 1, 1, true },
        { 1, 2, false },
        { 1, 2, true },
        { 2, 0, false },
        { 2, 1, false },
        { 2, 2, false },
        { 2, 0, true },
        { 2, 1, true },
        { 2, 2, true },
        { 3, 0, false },
        { 3, 1, false },
        { 3, 2, false },
        { 4, 0, false },
        { 4, 1, false },
        { 4, 2, false },
        { 4, 3, false },
        { 4, 4, false },
        { 5, 0, false },
        { 6, 0, false },
        { 7, 0, false },
        { 8, 0, false },
    };

    for (int id = 0; id < 28; ++id)
    {
        const Row& r = rows[id];
        SCOPED_TRACE (id);
        EXPECT_EQ (isIntegerEngine (id), r.family == 0);
        EXPECT_EQ (isDigitalEngine (id), id == 2 || id == 3);
        EXPECT_EQ (isAnalogEngine (id), r.family == 1);
        EXPECT_EQ (isDigitalPlusEngine (id), r.family == 2);
        EXPECT_EQ (isTomsEngine (id), r.family == 3);
        EXPECT_EQ (isWoodEngine (id), r.family == 4);
        EXPECT_EQ (isClapEngine (id), r.family == 5);
        EXPECT_EQ (isRideEngine (id), r.family == 6);
        EXPECT_EQ (isCowbellEngine (id), r.family == 7);
        EXPECT_EQ (isCymbalEngine (id), r.family == 8);
        EXPECT_EQ (usesDcBlocker (id), r.family <= 3);
        if (r.family == 1)
        {
            EXPECT_EQ (analogModelOf (id), r.model);
            EXPECT_EQ (isAnalogExpert (id), r.expert);
        }
        if (r.family == 2)
        {
            EXPECT_EQ (digitalPlusModelOf (id), r.model);
            EXPECT_EQ (isDigitalPlusExpert (id), r.expert);
        }
        if (r.family == 3)
            EXPECT_EQ (tomsModelOf (id), r.model);
        if (r.family == 4)
            EXPECT_EQ (woodVariantOf (id), r.model);
    }
}

TEST (VoiceParamsConversion, TruncatesAndClamps)
{
    EXPECT_EQ (toUint16 (0.5f), 32767);
    EXPECT_EQ (toUint16 (1.0f), 65535);
    EXPECT_EQ (toUint16 (0.0f), 0);
    EXPECT_EQ (toUint16 (-0.25f), 0);
    EXPECT_EQ (toUint16 (7.0f), 65535);
    EXPECT_EQ (toUint16 (0.99999994f), 65534);
    EXPECT_EQ (toUint16 (std::numeric_limits<float>::quiet_NaN()), 0);

    const VoiceParams constructed;
    for (auto s : constructed.slot)
        EXPECT_EQ (s, 32768);
    EXPECT_FALSE (constructed.simple);

    EXPECT_EQ (normaliseParam (65535), 1.5259022e-05f * 65535.0f);
    EXPECT_NEAR (normaliseParam (65535), 1.0f, 1.0e-6f);
}

//==============================================================================
// Trigger latch and the integer engines' phase byte

TEST (DrumVoiceTrigger, IntegerEnginePhaseRunsThreeFourZeroAndCountsOnce)
{
    DrumVoice voice (0);
    voice.setParameters (VoiceParams {});
    voice.trigger (1.0f);

    const uint8_t expectedPhase[] = { 3, 4, 0, 0, 0 };
    for (uint8_t phase : expectedPhase)
    {
        voice.renderSample (nullptr);
        EXPECT_EQ (voice.triggerPhase, phase);
    }
    EXPECT_EQ (voice.triggerCount, 1);
    EXPECT_TRUE (voice.ranSinceTrigger);
}

TEST (DrumVoiceTrigger, TwoLatchedTriggersStartTheEngineOnce)
{
    for (int id : { 0, 1, 3, 6, 12, 16, 19, 24, 25, 26, 27 })
    {
        SCOPED_TRACE (id);
        DrumVoice voice (id);
        voice.setParameters (VoiceParams {});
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
    for (int id : { 0, 24 })
    {
        DrumVoice voice (id);
        voice.trigger (1.0f);
        voice.resetEngine();
        for (int i = 0; i < 4; ++i)
            voice.renderSample (nullptr);
        EXPECT_EQ (voice.triggerCount, 0) << id;
        EXPECT_EQ (voice.triggerPhase, 0) << id;
        EXPECT_EQ (voice.output, 0.0f) << id;
    }
}

TEST (DrumVoiceTrigger, LevelIsClampedWhenLatched)
{
    DrumVoice voice (4);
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
    DrumVoice full (0);
    DrumVoice half (0);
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
        const int expected = s >= 0 ? (s + 1) / 2 : -((-s + 1) / 2);
        ASSERT_EQ (engineSampleOf (half), expected) << "sample " << i << " engine " << s;
        sawOddPositive |= (s > 0 && (s & 1) != 0);
        sawOddNegative |= (s < 0 && (s & 1) != 0);
    }
    EXPECT_TRUE (sawOddPositive);
    EXPECT_TRUE (sawOddNegative);
    EXPECT_EQ (std::lroundf (20001.0f * 0.5f), 10001);
}

TEST (DrumVoiceVelocity, NearFullVelocityLeavesIntegerSampleUntouched)
{
    DrumVoice full (0);
    DrumVoice almost (0);
    full.trigger (1.0f);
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
    const VoiceParams p = makeParams (30000, 40000, 20000, 45000);
    const float v = 0.5f;

    DrumVoice woodVoice (20);
    woodVoice.setParameters (p);
    WoodEngine wood;
    wood.setVariant (1);
    wood.reset();
    wood.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000),
                        normaliseParam (45000), normaliseParam (32768), normaliseParam (32768));

    DrumVoice rideVoice (25);
    rideVoice.setParameters (p);
    RideEngine ride;
    ride.reset();
    ride.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000),
                        normaliseParam (45000), normaliseParam (32768), normaliseParam (32768));

    woodVoice.trigger (v);
    rideVoice.trigger (v);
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
    EXPECT_GT (woodPeak, 0.01f);
    // No DC blocker on these engines.
    EXPECT_EQ (woodVoice.dcX1, 0.0f);
    EXPECT_EQ (rideVoice.dcY1, 0.0f);
}

TEST (DrumVoiceVelocity, ClapTakesTheVelocityInItsTrigger)
{
    const VoiceParams p = makeParams (30000, 40000, 20000, 45000);
    DrumVoice voice (24);
    voice.setParameters (p);
    ClapEngine clap;
    clap.reset();
    clap.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000),
                        normaliseParam (45000), normaliseParam (32768), normaliseParam (32768));

    voice.trigger (0.4f);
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
    DrumVoice voice (17);
    voice.setParameters (p);
    TomsEngine toms;
    toms.setModel (1);
    toms.reset();
    toms.setParameters (normaliseParam (30000), normaliseParam (40000), normaliseParam (20000), normaliseParam (45000));

    voice.trigger (0.6f);
    toms.trigger (0.6f);
    float x1 = 0.0f;
    float y1 = 0.0f;
    for (int i = 0; i < 3000; ++i)
    {
        voice.renderSample (nullptr);
        const float x = toms.render();
        float y = x - x1 + 0.999542f * y1;
        x1 = x;
        if (std::fabs (y) < 1.0e-20f)
            y = 0.0f;
        y1 = y;
        ASSERT_EQ (voice.dcX1, x) << i;
        ASSERT_EQ (voice.output, std::fmax (-1.0f, std::fmin (1.0f, y))) << i;
    }
}

//==============================================================================
// Engine switching and the output stage

TEST (DrumVoiceEngine, SwitchingCrossFadesFromTheLastOutputExactly)
{
    DrumVoice voice (0);
    voice.setParameters (VoiceParams {});
    voice.trigger (1.0f);
    for (int i = 0; i < 40; ++i)
        voice.renderSample (nullptr);
    const float last = voice.output;
    ASSERT_NE (last, 0.0f);

    EXPECT_FALSE (voice.setEngine (0));
    EXPECT_EQ (voice.fadeLeft, 0);
    EXPECT_EQ (voice.output, last);

    // The clap is idle (no trigger), so the fade is the only signal.
    ASSERT_TRUE (voice.setEngine (24));
    EXPECT_EQ (voice.engineId, 24);
    EXPECT_EQ (voice.fadeLeft, 128);

    voice.renderSample (nullptr);
    EXPECT_EQ (voice.output, last);
    for (int k = 1; k < 128; ++k)
    {
        voice.renderSample (nullptr);
        EXPECT_NEAR (voice.output, last * static_cast<float> (128 - k) / 128.0f, 1.0e-6f) << k;
    }
    voice.renderSample (nullptr);
    EXPECT_EQ (voice.output, 0.0f);
    EXPECT_EQ (voice.fadeLeft, 0);
}

TEST (DrumVoiceEngine, SwitchingMidFadeStartsFromTheFadedValue)
{
    DrumVoice voice (0);
    voice.trigger (1.0f);
    for (int i = 0; i < 40; ++i)
        voice.renderSample (nullptr);
    const float last = voice.output;
    voice.setEngine (24);
    for (int i = 0; i < 64; ++i)
        voice.renderSample (nullptr);
    const float faded = voice.output;
    ASSERT_NE (faded, last);
    ASSERT_NE (faded, 0.0f);

    ASSERT_TRUE (voice.setEngine (25));
    EXPECT_EQ (voice.fadeFrom, faded);
    EXPECT_EQ (voice.fadeLeft, 128);
    voice.renderSample (nullptr);
    EXPECT_EQ (voice.output, faded);
}

TEST (DrumVoiceEngine, CrossfadeDuringARestartStartsFromTheCurrentOutput)
{
    DrumVoice voice (0);
    voice.trigger (1.0f);
    for (int i = 0; i < 30; ++i)
        voice.renderSample (nullptr);
    const float last = voice.output;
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
        DrumVoice voice (24);
        int16_t out16 = 123;
        voice.writeOutput (c.in, &out16);
        EXPECT_EQ (voice.output, c.out) << c.in;
        EXPECT_EQ (out16, c.out16) << c.in;
    }
}

TEST (DrumVoiceOutputStage, FadeWeightIsTakenBeforeTheDecrement)
{
    DrumVoice voice (24);
    voice.fadeFrom = 0.8f;
    voice.fadeLeft = 128;
    voice.writeOutput (0.2f, nullptr);
    EXPECT_EQ (voice.output, 0.8f); // w = 128/128: the old value alone
    EXPECT_EQ (voice.fadeLeft, 127);
    // The last faded sample keeps a 1/128 share of the old value.
    voice.fadeFrom = 0.8f;
    voice.fadeLeft = 1;
    voice.writeOutput (0.0f, nullptr);
    EXPECT_FLOAT_EQ (voice.output, 0.8f / 128.0f);
    EXPECT_EQ (voice.fadeLeft, 0);
}

//==============================================================================
// Classic snare/hat voice: hat-mode hysteresis

TEST (DrumVoiceHatMode, HysteresisBetween64500And65000)
{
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
    DrumVoice voice (1);
    for (const auto& s : simpleSteps)
    {
        voice.setParameters (makeParams (s.tone, s.snappy, 0, 0, true));
        EXPECT_EQ (voice.hatMode, s.hat) << s.tone << " " << s.snappy;
    }

    // "Classic Expert" reads them from slots 1 and 2; slot 0 is the frequency.
    DrumVoice expert (1);
    expert.setParameters (makeParams (0, 65535, 65535, 0, false));
    EXPECT_TRUE (expert.hatMode);
    expert.setParameters (makeParams (65535, 65535, 64600, 0, false));
    EXPECT_TRUE (expert.hatMode);
    expert.setParameters (makeParams (65535, 64400, 65535, 0, false));
    EXPECT_FALSE (expert.hatMode);
}

TEST (DrumVoiceHatMode, HatModePlaysTheHatEngineAndLeavesTheSnareParameters)
{
    DrumVoice voice (1);
    voice.setParameters (makeParams (1000, 2000, 0, 0, true));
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
    DrumVoice voice (0);
    const VoiceParams p = makeParams (40000, 30000, 20000, 50000, false);
    voice.setParameters (p);
    voice.trigger (1.0f);

    int restartedAt = -1;
    int stuckValue = 0;
    for (int i = 0; i < 700000 && restartedAt < 0; ++i)
    {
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
    EXPECT_EQ (voice.fadeLeft, 128);
    EXPECT_EQ (voice.watchRepeat, 0);
    EXPECT_EQ (voice.storedParams, p);
    EXPECT_EQ (engineState (voice.classicBass).pitch, ClassicBassEngine::basePitch + (((int16_t) (40000 - 32768) * 896) >> 15));

    // The restarted engine is silent and the fade leads the output to 0.
    for (int i = 0; i < 200; ++i)
        voice.renderSample (nullptr);
    EXPECT_EQ (engineSampleOf (voice), 0);
    EXPECT_NEAR (voice.output, 0.0f, 1.0e-4f);
}

TEST (DrumVoiceWatchdog, StaysQuietWhileTheOutputChangesOrIsZero)
{
    DrumVoice voice (0);
    voice.trigger (1.0f);
    voice.renderSample (nullptr);
    voice.samplesSinceTrigger = DrumVoice::watchdogDelay;

    // Alternating values never build up a repeat count; zero clears it.
    for (int i = 0; i < 40000; ++i)
        voice.watchStuckOutput (static_cast<int16_t> ((i & 1) != 0 ? 7 : -7));
    EXPECT_LE (voice.watchRepeat, 1);
    for (int i = 0; i < 100; ++i)
        voice.watchStuckOutput (5);
    EXPECT_EQ (voice.watchRepeat, 100);
    voice.watchStuckOutput (0);
    EXPECT_EQ (voice.watchRepeat, 0);
    EXPECT_TRUE (voice.ranSinceTrigger);

    // A running cross-fade or a pending trigger disarms it.
    voice.watchStuckOutput (5);
    voice.fadeLeft = 3;
    voice.watchStuckOutput (5);
    EXPECT_EQ (voice.watchRepeat, 0);
}

//==============================================================================
// Parameters and shared noise

TEST (DrumVoiceParameters, ReachTheSelectedEngineModel)
{
    DrumVoice analogVoice (9);
    analogVoice.setParameters (makeParams (0, 65535, 32768, 0));
    EXPECT_EQ (engineState (analogVoice.analog).model, 2);
    EXPECT_TRUE (engineState (analogVoice.analog).expert);
    EXPECT_EQ (engineState (analogVoice.analog).param[0], 0.0f);
    EXPECT_EQ (engineState (analogVoice.analog).param[1], 1.0f);

    DrumVoice plusVoice (14);
    plusVoice.setParameters (makeParams (65535, 0, 32768, 32768));
    EXPECT_EQ (engineState (plusVoice.digitalPlus).model, 1);
    EXPECT_TRUE (engineState (plusVoice.digitalPlus).expert);
    EXPECT_EQ (engineState (plusVoice.digitalPlus).param[0], 1.0f);

    DrumVoice tomsVoice (18);
    tomsVoice.setParameters (makeParams (65535, 0, 0, 0));
    EXPECT_EQ (engineState (tomsVoice.toms).model, 2);

    DrumVoice digitalVoice (3);
    digitalVoice.setParameters (makeParams (1, 2, 3, 4, true));
    EXPECT_TRUE (engineState (digitalVoice.digital).isSnareHat);
    EXPECT_TRUE (digitalVoice.paramsStored);
    EXPECT_EQ (digitalVoice.storedParams, makeParams (1, 2, 3, 4, true));
}

TEST (DrumVoiceNoise, SnareDrawsFromTheGivenNoiseWord)
{
    uint32_t word = 0x4b6f7276u;
    DrumVoice voice (1);
    voice.setNoiseSource (&word);
    voice.trigger (1.0f);
    voice.renderSample (nullptr);
    uint32_t expected = 0x4b6f7276u;
    nextSharedNoise (expected);
    EXPECT_EQ (word, expected);

    // Two voices on one word draw in rendering order.
    DrumVoice other (1);
    other.setNoiseSource (&word);
    voice.renderSample (nullptr);
    other.renderSample (nullptr);
    nextSharedNoise (expected);
    nextSharedNoise (expected);
    EXPECT_EQ (word, expected);
}

//==============================================================================
// Engine reset selects the model that the EngineId names

TEST (DrumVoiceEngine, ResetSelectsTheModelOfTheNewEngine)
{
    // Start every voice from the "wrong" model so that the reset must set it.
    for (int id = 0; id < 28; ++id)
    {
        SCOPED_TRACE (id);
        DrumVoice voice (id == 15 ? 10 : 15);
        voice.analog.setModel (2, true);
        voice.toms.setModel (2);
        voice.wood.setVariant (4);
        engineState (voice.digital).isSnareHat = (id != 3);
        voice.hatMode = true;

        ASSERT_TRUE (voice.setEngine (id));

        if (isAnalogEngine (id))
        {
            EXPECT_EQ (engineState (voice.analog).model, analogModelOf (id));
            EXPECT_EQ (engineState (voice.analog).expert, isAnalogExpert (id));
        }
        if (isDigitalPlusEngine (id))
        {
            EXPECT_EQ (engineState (voice.digitalPlus).model, digitalPlusModelOf (id));
            EXPECT_EQ (engineState (voice.digitalPlus).expert, isDigitalPlusExpert (id));
        }
        if (isTomsEngine (id))
            EXPECT_EQ (engineState (voice.toms).model, tomsModelOf (id));
        if (isWoodEngine (id))
            EXPECT_EQ (voice.wood.getVariant(), woodVariantOf (id));
        if (isDigitalEngine (id))
            EXPECT_EQ (engineState (voice.digital).isSnareHat, id == 3);
        if (id == 1)
            EXPECT_FALSE (voice.hatMode);
        EXPECT_EQ (voice.velocity, 1.0f);
        EXPECT_FALSE (voice.triggerPending);
    }
}

TEST (DrumVoiceTrigger, NanLevelGivesASilentTriggerOnTheFloatEngines)
{
    for (int id = 4; id < 28; ++id)
    {
        SCOPED_TRACE (id);
        DrumVoice voice (id);
        voice.setParameters (VoiceParams {});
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
    DrumVoice voice (10);
    voice.setParameters (VoiceParams {});
    voice.trigger (1.0f);
    for (int i = 0; i < 32; ++i)
        voice.renderSample (nullptr);
    ASSERT_TRUE (voice.digitalPlus.isActive());
    ASSERT_NE (voice.dcX1, 0.0f);

    engineState (voice.digitalPlus).bassLowPass = std::numeric_limits<float>::quiet_NaN();
    int16_t out16 = 1;
    voice.renderSample (&out16);

    // The engine is stopped and hands 0 to the DC blocker; the blocker's
    // own decay is all that is left on the output.
    EXPECT_FALSE (voice.digitalPlus.isActive());
    EXPECT_EQ (voice.dcX1, 0.0f);
    EXPECT_TRUE (std::isfinite (voice.output));
    EXPECT_EQ (engineState (voice.digitalPlus).bassLowPass, 0.0f);
    EXPECT_EQ (voice.triggerCount, 1);
}
