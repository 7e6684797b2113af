/*
 * Tests the fixed-point classic engines: bass, snare and hat, together with their shared parts.
 * The checks cover the pitch and damping tables and their interpolated lookup, the Q12 pulse
 * envelope, the saturating resonator step and the shared noise link. Helpers drive each engine
 * with the phase bytes a hit produces (3, then 4, then 0) and collect its 16-bit output. Parameter
 * mappings, exact samples, hits, resets and fast retrigger rolls are then compared with fixed
 * numbers or with a fresh engine. Two snares may point at one noise word, and their draws then
 * interleave in render order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engines/ClassicEngines.h"
#include "EngineTestAccess.h"
#include "ReferenceModels.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

// Phase bytes as the voice hands them out: a hit gives 3, then 4, then 0.
constexpr uint8_t hitSequence[] { 3, 4 };

// Render n samples; a hit starts on each sample index in `hits`.
template <typename Engine>
std::vector<int16_t> renderWithHits (Engine& engine, int n, const std::vector<int>& hits)
{
    std::vector<int16_t> out;
    out.reserve (static_cast<size_t> (n));
    int sinceHit = 1000;
    size_t nextHit = 0;
    for (int i = 0; i < n; ++i)
    {
        if (nextHit < hits.size() && hits[nextHit] == i)
        {
            sinceHit = 0;
            ++nextHit;
        }
        const uint8_t phase = sinceHit < 2 ? hitSequence[sinceHit] : 0;
        ++sinceHit;
        int16_t s = 0;
        engine.render (phase, &s);
        out.push_back (s);
    }
    return out;
}

// After a hit has died away the fixed-point resonators come to rest on a small constant (the
// floor-rounded feedback cannot pull them the last few units to zero); the voice's DC blocker takes it.
void expectSettledResidue (const std::vector<int16_t>& out)
{
    const int16_t rest = out.back();
    EXPECT_LT (std::abs (static_cast<int> (rest)), 512);
    for (size_t i = out.size() - 4800; i < out.size(); ++i)
        ASSERT_EQ (out[i], rest) << i;
}

// Hit indices 0, period, 2 * period and so on, all below n.
std::vector<int> rollEvery (int period, int n)
{
    std::vector<int> hits;
    for (int i = 0; i < n; i += period)
        hits.push_back (i);
    return hits;
}

// --------------------------------------------------------------------------------------------
// Tables

TEST (ClassicTables, TellingRowsAreExact)
{
    const std::pair<int, int> pitchRows[] { { 0, 35 }, { 12, 70 }, { 31, 210 }, { 48, 561 }, { 60, 1122 }, { 72, 2243 }, { 84, 4485 }, { 96, 8949 }, { 108, 17730 }, { 114, 24761 } };
    for (auto [i, v] : pitchRows)
        EXPECT_EQ (pitchCoefficients[i], v) << "pitch entry " << i;
    // Entries 115 up to 256 all hold one value, so the pitch table has 257 entries with a flat
    // top.
    for (int i = 115; i <= 256; ++i)
        EXPECT_EQ (pitchCoefficients[i], 25078) << "pitch entry " << i;

    const std::pair<int, int> dampingRows[] { { 0, 65534 }, { 1, 49166 }, { 2, 46069 }, { 4, 42386 }, { 16, 32798 }, { 64, 19239 }, { 128, 10480 }, { 192, 4607 }, { 255, 127 }, { 256, 63 } };
    for (auto [i, v] : dampingRows)
        EXPECT_EQ (dampingCoefficients[i], v) << "damping entry " << i;
}

// Index 69 is 440 Hz in semitone steps, and exact is 2 sin(pi f / 48000) in Q15. For i = 60, f is
// about 261.63 Hz and exact is about 1122.2, while the entry is 1122. The loop stops at 114
// because it also compares with entry i + 1.
TEST (ClassicTables, PitchCoefficientsSitJustBelowTheResonatorFrequency)
{
    for (int i = 0; i < 115; ++i)
    {
        const double f = 440.0 * std::pow (2.0, (i - 69) / 12.0);
        const double exact = 2.0 * std::sin (pi * f / 48000.0) * 32768.0;
        // Entry 0 is a given row that sits 0.069 below.
        EXPECT_GE (pitchCoefficients[i], exact - 1.61) << i;
        EXPECT_LE (pitchCoefficients[i], exact - 0.068) << i;
        EXPECT_LE (pitchCoefficients[i], pitchCoefficients[i + 1]) << i;
    }
}

// At i = 16 the fourth root of 1/16 is 0.5, so the curve gives 65534 - 32735.5 = 32798.5, against
// the entry 32798. At i = 256 it reaches 63.
TEST (ClassicTables, DampingFallsStrictlyAlongTheFourthRootCurve)
{
    for (int i = 0; i <= 256; ++i)
    {
        const double curve = 65534.0 - 65471.0 * std::pow (i / 256.0, 0.25);
        EXPECT_NEAR (dampingCoefficients[i], curve, 1.0) << i;
        if (i < 256)
        {
            EXPECT_GT (dampingCoefficients[i], dampingCoefficients[i + 1]) << i;
        }
    }
}

TEST (ClassicTables, LookupWithZeroFractionReturnsTheEntry)
{
    for (int i : { 0, 1, 60, 114, 200, 255 })
    {
        // The word keeps the table index above a 7-bit fraction, so i << 7 has fraction zero. (255
        // << 7) | 127 below is index 255 with fraction 127.
        const auto word = static_cast<int16_t> (i << 7);
        EXPECT_EQ (lookupPitchCoefficient (word), pitchCoefficients[i]) << i;
        EXPECT_EQ (lookupDampingCoefficient (word), dampingCoefficients[i]) << i;
    }
}

TEST (ClassicTables, FallingLookupRoundsTowardMinusInfinity)
{
    // 65534 + floor(-16368 / 128) = 65534 - 128 (truncation would give 65407).
    EXPECT_EQ (lookupDampingCoefficient (1), 65406);
    // 127 + floor(-64 * 127 / 128) = 127 - 64.
    EXPECT_EQ (lookupDampingCoefficient (static_cast<int16_t> ((255 << 7) | 127)), 63);
    // Rising table: 1122 + (entry 61 - 1122) * 64 / 128, rounded down.
    const int expected = 1122 + ((pitchCoefficients[61] - 1122) * 64) / 128;
    EXPECT_EQ (lookupPitchCoefficient (static_cast<int16_t> ((60 << 7) | 64)), expected);
}

// --------------------------------------------------------------------------------------------
// Pulse envelope

TEST (PulseEnvelope, SingleHitFollowsTheQ12Decay)
{
    // decay is a Q12 factor, so 4093 keeps 4093/4096 of the level each step.
    PulseEnvelope e { .delay = 0, .decay = 4093 };
    e.trigger (491520);
    e.step();
    EXPECT_EQ (e.env, 491520); // lands in the trigger sample
    e.step();
    EXPECT_EQ (e.env, 491160); // 491520 * 4093 / 4096 (a single hit keeps the product below 2^31)
    e.step();
    EXPECT_EQ (e.env, static_cast<int32_t> ((491160ull * 4093ull) >> 12));

    // With delay 48 the pulse stays at zero for 48 steps and arrives on the next one.
    PulseEnvelope negative { .delay = 48, .decay = 3072 };
    negative.trigger (-13763);
    for (int i = 0; i < 48; ++i)
    {
        negative.step();
        EXPECT_EQ (negative.env, 0) << i;
    }
    negative.step(); // the 49th sample
    EXPECT_EQ (negative.signedValue(), -13763);
    EXPECT_EQ (negative.count, 0);
}

TEST (PulseEnvelope, RollOfRetriggersStaysBounded)
{
    // Retriggers stack on the ringing level; with a slow decay the stack would wrap a 32-bit product.
    for (int period : { 1, 2, 240 })
    {
        PulseEnvelope e { .delay = 0, .decay = 4095 };
        int32_t highest = 0;
        for (int i = 0; i < 96000; ++i)
        {
            if (i % period == 0)
                e.trigger (491520);
            e.step();
            ASSERT_GE (e.env, 0) << "period " << period << " sample " << i;
            highest = std::max (highest, e.env);
        }
        // levelCeiling bounds the stacked level. The second check requires more than three stacked
        // pulses, so the ceiling is not simply holding the level low.
        EXPECT_LE (highest, PulseEnvelope::levelCeiling) << period;
        EXPECT_GT (highest, 491520 * 3) << period;
    }
}

// --------------------------------------------------------------------------------------------
// Resonator step

struct ResonatorStepCase
{
    const char* what;
    // Inputs: the two coefficients, punch, the lp and bp states and the input sample. Expected:
    // both states after the step and the returned hp.
    int32_t coefF, coefQ, punch, lp, bp, x;
    int32_t lpAfter, bpAfter, hp;
};

TEST (IntResonator, OneStepFloorsEveryProductAndSaturates)
{
    const ResonatorStepCase cases[] {
        // Negative products round toward minus infinity: -600000 >> 15 = -19, -300000 >> 15 = -10.
        { "floors negative products", 1000, 2000, 0, 100, -300, 5000, 90, -150, 4929 },
        // u = lp above 4096: F = 210 + ((312 * 255) >> 9) = 365, Q = 1177 + (2952 >> 3) = 1546.
        { "punch follows a large lp", 210, 1177, 255, 5000, 1000, 0, 5011, 943, -5058 },
        // lp of exactly 4096 still counts as small: u = 2048, F = 273, Q unchanged.
        { "punch threshold is exclusive", 210, 1177, 255, 4096, 0, 0, 4096, -35, -4096 },
        { "punch just above the threshold", 210, 1177, 255, 4097, 0, 0, 4097, -43, -4097 },
        // Every product lands in 0..32767 and shifts to 0: a resting point away from zero.
        { "positive dead zone holds", 210, 1177, 35, -155, 140, 0, -155, 140, 150 },
        { "negative mirror moves", 210, 1177, 35, 155, -140, 0, 154, -141, -148 },
        // Both states saturate at 15 bits; hp itself is not limited.
        { "saturates", 25078, 65534, 0, 32000, 32767, 0, 32767, -32767, -98299 },
        { "saturates negative", 19837, 65534, 0, -20000, -32767, 32767, -32767, 32767, 131067 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        IntResonator r;
        // Coefficients are set directly and dirty is cleared; render clears this flag once it has
        // computed coefficients.
        r.dirty = false;
        r.coefF = c.coefF;
        r.coefQ = c.coefQ;
        r.punch = c.punch;
        r.lp = c.lp;
        r.bp = c.bp;
        EXPECT_EQ (r.step (c.x), c.hp);
        EXPECT_EQ (r.lp, c.lpAfter);
        EXPECT_EQ (r.bp, c.bpAfter);
        EXPECT_EQ (r.coefF, c.coefF); // punch bends only the step's own copies
        EXPECT_EQ (r.coefQ, c.coefQ);
    }
}

// --------------------------------------------------------------------------------------------
// Bass

struct BassMappingCase
{
    // Four 16-bit control slots and the simple or expert mode, with the pitch word, punch, tone
    // coefficient and damping word they must give.
    uint16_t s0, s1, s2, s3;
    bool simple;
    int pitch, punch, toneCoef, damping;
};

TEST (ClassicBass, ParameterMapping)
{
    const BassMappingCase cases[] {
        // "Classic 808" at the centre gives the reset damping back.
        { 32768, 32768, 0, 0, true, 3968, 35, 7424, 30593 },
        { 0, 65535, 0, 0, true, 3968, 35, ((8192u * 8192u) >> 18) * 3 + 512, 32640 },
        { 65535, 0, 0, 0, true, 3968, 35, ((40959u * 40959u) >> 18) * 3 + 512, 16257 },
        // Expert: +-7 semitones, punch curve, tone up to a coefficient of 49661 (needs unsigned products).
        { 32768, 32768, 32768, 32768, false, 3968, 16, 12800, 30593 },
        { 0, 0, 0, 65535, false, 3072, 0, 512, 32640 },
        { 65535, 65535, 65535, 0, false, 4863, 255, 49661, 16257 },
    };
    for (const auto& c : cases)
    {
        ClassicBassEngine bass;
        bass.reset();
        bass.setParameters (c.s0, c.s1, c.s2, c.s3, c.simple);
        SCOPED_TRACE (testing::Message() << c.s0 << " " << c.s1 << " " << c.s2 << " " << c.s3 << " simple " << c.simple);
        EXPECT_EQ (engineState (bass).pitch, c.pitch);
        EXPECT_EQ (engineState (bass).body.punch, c.punch);
        EXPECT_EQ (engineState (bass).toneCoef, c.toneCoef);
        EXPECT_EQ (engineState (bass).body.damping, c.damping);
        EXPECT_TRUE (engineState (bass).body.dirty);
    }
}

// The raise is 2176 = 17 * 128 pitch units and lasts 192 samples, that is 4 ms at 48 kHz. After
// that the pitch returns to 3968.
TEST (ClassicBass, HitStartsSeventeenSemitonesUpForTheTimer)
{
    ClassicBassEngine bass;
    bass.reset();
    bass.setParameters (32768, 32768, 32768, 32768, false);

    std::vector<int> pitchBySample;
    std::vector<int> attackDipBySample;
    // Phase 3 on sample 0 and 4 on sample 1, then zeros. A null output pointer still yields the
    // returned sample.
    uint8_t phases[400] {};
    phases[0] = 3;
    phases[1] = 4;
    for (uint8_t phase : phases)
    {
        bass.render (phase, nullptr);
        pitchBySample.push_back (engineState (bass).lastPitch);
        attackDipBySample.push_back (engineState (bass).attackDip.signedValue());
    }

    for (int i = 0; i < 192; ++i)
        ASSERT_EQ (pitchBySample[i], 3968 + 2176) << i;
    for (int i = 192; i < 400; ++i)
        ASSERT_EQ (pitchBySample[i], 3968) << i;

    // The negative pulse lands 48 samples after the trigger sample, ending the 49-sample attack step.
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ (attackDipBySample[i], 0) << i;
    EXPECT_EQ (attackDipBySample[48], -13763);
}

TEST (ClassicBass, ExpertHitIsSampleExact)
{
    // Words that land exactly on given table rows: pitch 3968 (+2176 = 6144) reads coefficients 210 and
    // 561, decay slot 65535 gives the damping word 32640 and coefficient 127; punch 16, tone 12800.
    ClassicBassEngine bass;
    bass.reset();
    bass.setParameters (32768, 32768, 32768, 65535, false);
    ASSERT_EQ (engineState (bass).body.damping, 32640);

    // Sample 0: x = 275251 + 16384, bp = (565 x 291635) >> 15 = 5028,
    // out = ((5028 + 18227) x 12800) >> 15 = 9083.
    const int16_t expected[] { 9083, 14999, 18934 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bass.render (i == 0 ? 3 : (i == 1 ? 4 : 0), nullptr), expected[i]) << i;
    EXPECT_EQ (engineState (bass).body.coefF, 561);
    EXPECT_EQ (engineState (bass).body.coefQ, 127);
    EXPECT_EQ (engineState (bass).body.lp, 244);
    EXPECT_EQ (engineState (bass).body.bp, 12611);

    // Renders up to sample 191, so the next call is the first sample after the 192-sample pitch
    // raise.
    for (int i = 3; i < 192; ++i)
        bass.render (0, nullptr);
    EXPECT_EQ (bass.render (0, nullptr), -31186); // sample 192: back on the base pitch
    EXPECT_EQ (engineState (bass).body.coefF, 210);
}

TEST (ClassicBass, HitSoundsAndDecaysBackToSilence)
{
    ClassicBassEngine bass;
    bass.reset();
    bass.setParameters (32768, 32768, 0, 0, true);
    const auto out = renderWithHits (bass, 48000 * 3, { 0 });

    int peak = 0;
    for (int i = 0; i < 4800; ++i)
        peak = std::max (peak, std::abs (static_cast<int> (out[i])));
    // Over 8000 within the first 0.1 s.
    EXPECT_GT (peak, 8000);

    expectSettledResidue (out);
}

TEST (ClassicBass, ResetRestoresTheConstructionState)
{
    ClassicBassEngine bass;
    // The engine is left unreset, is given far-off controls and is hit twice, so every field the
    // reset must restore has moved.
    bass.setParameters (1000, 60000, 5000, 100, false);
    renderWithHits (bass, 1000, { 0, 300 });
    bass.reset();

    const ClassicBassEngine fresh;
    EXPECT_EQ (engineState (bass).pitch, engineState (fresh).pitch);
    // Fixed construction values: tone 12800, damping 30593, punch 255, last pitch 4224.
    EXPECT_EQ (engineState (bass).toneCoef, 12800);
    EXPECT_EQ (engineState (bass).body.damping, 30593);
    EXPECT_EQ (engineState (bass).body.punch, 255);
    EXPECT_EQ (engineState (bass).lastPitch, 4224);
    EXPECT_EQ (engineState (bass).out, 0);
    EXPECT_EQ (engineState (bass).body.lp, 0);
    EXPECT_EQ (engineState (bass).body.bp, 0);
    EXPECT_EQ (engineState (bass).strike.env, 0);
    EXPECT_EQ (engineState (bass).attackDip.count, 0);
    EXPECT_EQ (engineState (bass).pitchKickTimer.count, 0);

    // Untriggered after a reset: silence.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (bass.render (0, nullptr), 0) << i;
}

// --------------------------------------------------------------------------------------------
// Snare

TEST (ClassicSnare, ExpertParameterMapping)
{
    ClassicSnareEngine snare;
    snare.reset();

    snare.setParameters (0, 65535, 65535, 65535, false);
    // 896 = 7 * 128 pitch units. The three resonators shift together, each keeping its own centre.
    EXPECT_EQ (engineState (snare).bodyA.pitch, 6656 - 896); // 7 semitones down
    EXPECT_EQ (engineState (snare).bodyB.pitch, 8192 - 896);
    EXPECT_EQ (engineState (snare).noiseBand.pitch, 12800 - 896);
    EXPECT_EQ (engineState (snare).gainA, 22000 - 16383);
    EXPECT_EQ (engineState (snare).gainB, 22000 + 16383);
    EXPECT_EQ (engineState (snare).noiseLevel, 29184); // the 28672 limit
    EXPECT_EQ (engineState (snare).bodyA.damping, 29000 + 2047);
    EXPECT_EQ (engineState (snare).bodyB.damping, 26500 + 2047);
    EXPECT_EQ (engineState (snare).noiseEnvelope.decay, 4095);

    snare.setParameters (65535, 0, 0, 0, false);
    EXPECT_EQ (engineState (snare).bodyA.pitch, 6656 + 895);
    EXPECT_EQ (engineState (snare).noiseBand.pitch, 12800 + 895);
    EXPECT_EQ (engineState (snare).gainA, 22000);
    EXPECT_EQ (engineState (snare).noiseLevel, 512);
    EXPECT_EQ (engineState (snare).bodyA.damping, 29000);
    EXPECT_EQ (engineState (snare).bodyB.damping, 26500);
    EXPECT_EQ (engineState (snare).noiseEnvelope.decay, 4092);
}

TEST (ClassicSnare, SimpleParameterMappingRestoresTuningAndDamping)
{
    ClassicSnareEngine snare;
    snare.reset();
    snare.setParameters (0, 0, 0, 0, false);
    // Simple mode after extreme expert settings must bring every resonator back to its centre
    // tuning and set all three dirty.
    snare.setParameters (65535, 65535, 0, 0, true);

    EXPECT_EQ (engineState (snare).bodyA.pitch, 6656);
    EXPECT_EQ (engineState (snare).bodyB.pitch, 8192);
    EXPECT_EQ (engineState (snare).noiseBand.pitch, 12800);
    EXPECT_EQ (engineState (snare).bodyA.damping, 30024);
    EXPECT_EQ (engineState (snare).bodyB.damping, 27524);
    EXPECT_EQ (engineState (snare).noiseEnvelope.decay, 4094);
    EXPECT_EQ (engineState (snare).gainA, 5617);
    EXPECT_EQ (engineState (snare).gainB, 38383);
    EXPECT_EQ (engineState (snare).noiseLevel, 29184);
    EXPECT_TRUE (engineState (snare).bodyA.dirty && engineState (snare).bodyB.dirty && engineState (snare).noiseBand.dirty);
}

TEST (ClassicSnare, TuningMarksOnlyChangedResonatorsDirty)
{
    ClassicSnareEngine snare;
    snare.reset();
    snare.render (0, nullptr); // coefficients computed
    ASSERT_FALSE (engineState (snare).bodyA.dirty || engineState (snare).bodyB.dirty || engineState (snare).noiseBand.dirty);

    // A tuning that changes nothing leaves the coefficients clean. A real change marks all three
    // for recomputation.
    snare.setTuning (0);
    EXPECT_FALSE (engineState (snare).bodyA.dirty || engineState (snare).bodyB.dirty || engineState (snare).noiseBand.dirty);
    snare.setTuning (-32768);
    EXPECT_TRUE (engineState (snare).bodyA.dirty && engineState (snare).bodyB.dirty && engineState (snare).noiseBand.dirty);
}

TEST (ClassicSnare, DrawsSharedNoiseEverySampleEvenWhenSilent)
{
    uint32_t word = 0x4b6f7276;
    ClassicSnareEngine first;
    ClassicSnareEngine second;
    first.reset();
    second.reset();
    first.setNoiseSource (&word);
    second.setNoiseSource (&word);

    // Each engine draws once per render even at phase 0. Ten renders of two engines therefore step
    // the shared word twenty times, each step being x * 1664525 + 1013904223 modulo 2^32.
    for (int i = 0; i < 10; ++i)
    {
        first.render (0, nullptr);
        second.render (0, nullptr);
    }
    uint32_t expected = 0x4b6f7276;
    for (int i = 0; i < 20; ++i)
        expected = expected * 1664525u + 1013904223u;
    EXPECT_EQ (word, expected);

    // A private engine starts from its own fallback word.
    ClassicSnareEngine alone;
    alone.render (0, nullptr);
    // One step from 33, so an unlinked engine's own word starts at 33.
    EXPECT_EQ (*engineState (alone).sharedNoise.state, 33u * 1664525u + 1013904223u);
    EXPECT_EQ (word, expected); // untouched
}

TEST (ClassicSnare, SharedNoiseDrawsUpperSixteenBits)
{
    uint32_t word = 0x4b6f7276;
    SharedNoiseLink link;
    link.set (&word);
    // Each draw steps the word and returns its upper 16 bits as signed. 0xa638 is 42552, which
    // less 65536 gives -22984.
    EXPECT_EQ (link.draw(), -22984);
    EXPECT_EQ (word, 0xa638c75du);
    EXPECT_EQ (link.draw(), -15147);
    EXPECT_EQ (link.draw(), 25033);
}

TEST (ClassicSnare, NoiseJumpsLandWhereSingleDrawsLand)
{
    // The values of n run up to thirteen seconds of draws at 48 kHz, and a jump must land on the
    // same word as stepping one draw at a time.
    for (uint32_t n : { 0u, 1u, 2u, 3u, 64u, 1000u, 48000u * 13u })
    {
        uint32_t stepped = 0x4b6f7276;
        for (uint32_t i = 0; i < n; ++i)
            reference::nextSharedNoise (stepped);
        EXPECT_EQ (NoiseStep::draws (n).apply (0x4b6f7276), stepped) << n;
        // And back again: the generator runs backwards by n modulo 2^32.
        EXPECT_EQ (NoiseStep::draws (0u - n).apply (stepped), 0x4b6f7276u) << n;
    }

    // A stride of three drawn from a cursor meets every third value.
    uint32_t word = 0x4b6f7276;
    SharedNoiseLink link;
    link.set (&word);
    // With a stride of three, each draw advances three steps and returns the third. skip(7) then
    // advances 7 * 3 = 21 steps, as the loop below does.
    link.step = NoiseStep::draws (3);
    uint32_t plain = 0x4b6f7276;
    for (int i = 0; i < 5; ++i)
    {
        reference::nextSharedNoise (plain);
        reference::nextSharedNoise (plain);
        EXPECT_EQ (link.draw(), reference::drawSharedNoise (plain));
    }
    link.skip (7);
    for (int i = 0; i < 21; ++i)
        reference::nextSharedNoise (plain);
    EXPECT_EQ (word, plain);
}

TEST (ClassicSnare, CopiesKeepTheirOwnFallbackNoise)
{
    ClassicSnareEngine original;
    // A copy of an unlinked engine points at its own fallback word, not the original's.
    ClassicSnareEngine copy = original;
    EXPECT_EQ (engineState (copy).sharedNoise.state, &engineState (copy).sharedNoise.fallback);

    uint32_t word = 1;
    original.setNoiseSource (&word);
    ClassicSnareEngine linked = original;
    EXPECT_EQ (engineState (linked).sharedNoise.state, &word);
    // Passing nullptr relinks the engine to its own fallback word.
    linked.setNoiseSource (nullptr);
    EXPECT_EQ (engineState (linked).sharedNoise.state, &engineState (linked).sharedNoise.fallback);
}

TEST (ClassicSnare, NoiseInterleavingAcrossEnginesShapesTheOutput)
{
    // Two snares sharing one word hear alternate draws; alone, each hears the whole sequence.
    auto renderPair = [] (bool shared) {
        uint32_t sharedWord = 0x4b6f7276;
        uint32_t ownWord = 0x4b6f7276;
        ClassicSnareEngine a, b;
        a.reset();
        b.reset();
        a.setNoiseSource (&sharedWord);
        // When shared, a draws first on every sample, so b hears every other value and renders
        // different audio.
        b.setNoiseSource (shared ? &sharedWord : &ownWord);
        std::vector<int16_t> out;
        for (int i = 0; i < 2000; ++i)
        {
            const uint8_t phase = i == 0 ? 3 : (i == 1 ? 4 : 0);
            a.render (phase, nullptr);
            out.push_back (b.render (phase, nullptr));
        }
        return out;
    };
    EXPECT_NE (renderPair (true), renderPair (false));
}

TEST (ClassicSnare, HitSoundsAndFades)
{
    ClassicSnareEngine snare;
    snare.reset();
    snare.setParameters (32768, 32768, 0, 0, true);
    const auto out = renderWithHits (snare, 48000 * 2, { 0 });
    int peak = 0;
    for (int i = 0; i < 4800; ++i)
        peak = std::max (peak, std::abs (static_cast<int> (out[i])));
    // Over 4000 within the first 0.1 s, and the same settled residue as the bass.
    EXPECT_GT (peak, 4000);
    expectSettledResidue (out);
}

// --------------------------------------------------------------------------------------------
// Hat

TEST (ClassicHat, SilentOnceTheEnvelopeHasDecayedWhateverTheOscillatorsDo)
{
    ClassicHatEngine hat;
    hat.reset();
    const auto out = renderWithHits (hat, 48000 * 2, { 0 });

    int peak = 0;
    for (int i = 0; i < 2400; ++i)
        peak = std::max (peak, std::abs (static_cast<int> (out[i])));
    EXPECT_GT (peak, 2000);
    // The envelope has reached zero after two seconds, and the last 0.2 s must be exactly zero
    // while the oscillators still run.
    EXPECT_EQ (engineState (hat).envelope.env, 0);
    for (size_t i = out.size() - 9600; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0) << i;
}

TEST (ClassicHat, ResetKeepsTheOscillatorsRunning)
{
    ClassicHatEngine hat;
    renderWithHits (hat, 100, { 0 });
    uint32_t before[6];
    std::copy (std::begin (engineState (hat).oscillatorPhases), std::end (engineState (hat).oscillatorPhases), before);
    hat.reset();
    // The oscillator phases survive the reset unchanged. The envelope, filter states and dirty
    // flags are reset.
    EXPECT_TRUE (std::equal (std::begin (before), std::end (before), std::begin (engineState (hat).oscillatorPhases)));
    EXPECT_EQ (engineState (hat).envelope.env, 0);
    EXPECT_EQ (engineState (hat).envelope.decay, 4093);
    EXPECT_TRUE (engineState (hat).bandPass.dirty && engineState (hat).highPass.dirty);
    EXPECT_EQ (engineState (hat).bandPass.bp, 0);
    EXPECT_EQ (engineState (hat).highPass.lp, 0);
}

// --------------------------------------------------------------------------------------------
// Reset: after a played hit and a reset, an engine sounds as a new one given the same controls
// (the hat's oscillators, which a reset leaves running, are set alike).

template <typename Engine, typename SetUp>
void expectResetSoundsNew (SetUp setUp)
{
    Engine used;
    uint32_t usedNoise = 0x4b6f7276;
    // Set-up runs before the first hits, and again after the reset because a reset may restore
    // mapped values.
    setUp (used, usedNoise);
    renderWithHits (used, 3000, { 0, 700 });
    used.reset();

    Engine fresh;
    uint32_t freshNoise = 0x4b6f7276;
    // Both noise words restart from the same value. used is linked to usedNoise again by the
    // second set-up.
    usedNoise = freshNoise;
    setUp (used, usedNoise);
    setUp (fresh, freshNoise);
    // A reset leaves the hat oscillators running, so the fresh hat is given the used hat's phases
    // before the comparison.
    if constexpr (std::is_same_v<Engine, ClassicHatEngine>)
        std::copy (std::begin (engineState (used).oscillatorPhases), std::end (engineState (used).oscillatorPhases), std::begin (engineState (fresh).oscillatorPhases));

    const std::vector<int> hits { 10, 2000 };
    EXPECT_EQ (renderWithHits (used, 4800, hits), renderWithHits (fresh, 4800, hits));
}

TEST (ClassicReset, ResetEngineSoundsAsANewOne)
{
    for (bool simple : { true, false })
    {
        SCOPED_TRACE (simple ? "simple" : "expert");
        expectResetSoundsNew<ClassicBassEngine> ([simple] (ClassicBassEngine& e, uint32_t&) { e.setParameters (12000, 50000, 40000, 9000, simple); });
        expectResetSoundsNew<ClassicSnareEngine> ([simple] (ClassicSnareEngine& e, uint32_t& noise) {
            e.setNoiseSource (&noise);
            e.setParameters (12000, 50000, 40000, 9000, simple);
        });
    }
    expectResetSoundsNew<ClassicHatEngine> ([] (ClassicHatEngine&, uint32_t&) {});
}

// --------------------------------------------------------------------------------------------
// Retrigger rolls: every 5 ms (240 samples), and every other sample, for two seconds.

template <typename Engine>
void expectBoundedRoll (Engine& engine, int period)
{
    const auto out = renderWithHits (engine, 96000, rollEvery (period, 96000));
    int peak = 0;
    for (int16_t s : out)
    {
        ASSERT_GE (s, -32767);
        ASSERT_LE (s, 32767);
        peak = std::max (peak, std::abs (static_cast<int> (s)));
    }
    EXPECT_GT (peak, 0);
}

TEST (ClassicRoll, FastRetriggersStayBounded)
{
    // 240 samples is 5 ms. At period 2 the phase bytes alternate 3 and 4 and never reach 0.
    for (int period : { 240, 2 })
    {
        SCOPED_TRACE (period);
        for (bool simple : { true, false })
        {
            ClassicBassEngine bass;
            bass.reset();
            bass.setParameters (65535, 65535, 65535, 0, simple);
            expectBoundedRoll (bass, period);
            EXPECT_LE (engineState (bass).strike.env, PulseEnvelope::levelCeiling);
            // The bass's stored output state must stay below 2^20 in magnitude through the roll.
            EXPECT_LT (std::abs (engineState (bass).out), 1 << 20);

            ClassicSnareEngine snare;
            snare.reset();
            snare.setParameters (65535, 65535, 65535, 65535, simple);
            expectBoundedRoll (snare, period);
            EXPECT_LE (engineState (snare).noiseEnvelope.env, PulseEnvelope::levelCeiling);
        }
        ClassicHatEngine hat;
        hat.reset();
        expectBoundedRoll (hat, period);
        EXPECT_LE (engineState (hat).envelope.env, PulseEnvelope::levelCeiling);
    }
}

TEST (ClassicRoll, SnareRollKeepsSounding)
{
    ClassicSnareEngine snare;
    snare.reset();
    // Expert mode with the longest noise decay, as in the mapping test, retriggered every 5 ms.
    snare.setParameters (32768, 65535, 65535, 65535, false);
    const auto out = renderWithHits (snare, 96000, rollEvery (240, 96000));
    int lateRms = 0;
    double sum = 0.0;
    for (size_t i = out.size() - 4800; i < out.size(); ++i)
        sum += static_cast<double> (out[i]) * out[i];
    lateRms = static_cast<int> (std::sqrt (sum / 4800.0));
    // An RMS above 500 over the last 0.1 s shows the roll still sounds and has not decayed or
    // stuck at silence.
    EXPECT_GT (lateRms, 500);
}
} // namespace
