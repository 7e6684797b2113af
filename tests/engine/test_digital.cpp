/*
 * Checks DigitalEngine's fixed-point lookup tables, its pitch and envelope lookups, the mapping
 * from four 16-bit slots to engine state, and the rendered audio. Table tests pin a few exact rows
 * and bound every entry against the floating-point formula it follows. Lookup tests trace the
 * interpolation between rows. Parameter tests drive setParameters in expert mode, then compare
 * simple mode against expert mode fed with the output of morphSlots, reading the results through
 * engineState. Render tests feed render a per-sample phase code built by renderWithHits and judge
 * the output by zero-crossing pitch, peak level and exact silence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engines/DigitalEngine.h"
#include "EngineTestAccess.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

// Renders n samples one call at a time, passing a phase code for each sample, and collects what
// render leaves in s (s starts at 0 for every sample).
std::vector<int16_t> renderWithHits (DigitalEngine& engine, int n, int period)
{
    std::vector<int16_t> out;
    out.reserve (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        // period 0: a single hit at the start; negative: no hit at all.
        const int sinceHit = period > 0 ? i % period : (period == 0 ? i : 2);
        // The hit sample gets phase 3, the sample after it gets 4, and all others get 0. With
        // period 240, samples 0 and 240 get 3 and samples 1 and 241 get 4. With period 0, only
        // samples 0 and 1 carry a code. A negative period makes sinceHit 2 throughout, so every
        // code is 0.
        const uint8_t phase = sinceHit == 0 ? 3 : (sinceHit == 1 ? 4 : 0);
        int16_t s = 0;
        engine.render (phase, &s);
        out.push_back (s);
    }
    return out;
}

// Mean frequency from the rising zero crossings in [from, to), interpolated between samples.
double zeroCrossingFrequency (const std::vector<int16_t>& x, size_t from, size_t to)
{
    std::vector<double> crossings;
    // The loop starts at index 1 or later so that x[i - 1] exists, and it stops at the vector's
    // end even when to lies past it.
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
    {
        const double a = x[i - 1], b = x[i];
        // Linear interpolation places the crossing inside the sample step: a = -100 and b = 300
        // give i - 1 + 0.25.
        if (a < 0.0 && b >= 0.0)
            crossings.push_back (static_cast<double> (i - 1) + a / (a - b));
    }
    // With fewer than two crossings there is no period to measure, so the result is 0 rather than
    // a division by zero.
    if (crossings.size() < 2)
        return 0.0;
    // The crossings span (count - 1) whole periods. For example, crossings at 10, 22 and 34 give 2
    // periods over 24 samples, so 48000 * 2 / 24 = 4000 Hz.
    return 48000.0 * static_cast<double> (crossings.size() - 1) / (crossings.back() - crossings.front());
}

// Treats the increment as a step of a 32-bit phase accumulator advanced once per sample at 48 kHz:
// 594570139 / 2^32 * 48000 is about 6644.9 Hz.
double incrementToHz (uint32_t inc) { return inc / 4294967296.0 * 48000.0; }

// --------------------------------------------------------------------------------------------
// Tables

TEST (DigitalTables, TellingRowsAreExact)
{
    // Row 96 is one octave above row 0: 2 * 594570139 = 1189140278, and the table holds
    // 1189140279.
    EXPECT_EQ (octaveIncrements[0], 594570139u);
    EXPECT_EQ (octaveIncrements[96], 1189140279u);

    // The curve has 257 rows (0 to 256) and reaches full scale at both row 255 and row 256.
    const std::pair<int, int> curveRows[] { { 0, 0 }, { 1, 1035 }, { 16, 14771 }, { 64, 42211 }, { 128, 57740 }, { 192, 63452 }, { 255, 65535 }, { 256, 65535 } };
    for (auto [i, v] : curveRows)
        EXPECT_EQ (decayCurve[i], v) << i;

    // The rates fall steeply from row 0 to row 256, across 257 rows, which the interpolating rate
    // lookup reads in pairs.
    const std::pair<int, uint32_t> rateRows[] {
        { 0, 178956970u }, { 16, 44135321u }, { 32, 14349647u }, { 48, 5613733u }, { 64, 2507588u }, { 80, 1237585u }, { 96, 660174u }, { 112, 374804u }, { 128, 223936u }, { 144, 139621u }, { 160, 90250u }, { 176, 60173u }, { 192, 41211u }, { 208, 28896u }, { 224, 20687u }, { 240, 15085u }, { 255, 11390u }, { 256, 11184u }
    };
    for (auto [i, v] : rateRows)
        EXPECT_EQ (envelopeRates[i], v) << i;
}

TEST (DigitalTables, GeneratedEntriesStayWithinTheirBounds)
{
    for (int k = 0; k <= 96; ++k)
    {
        // Each of the 96 steps per octave must stay within 1.2 of 2^(k/96) times row 0, and the
        // rows must rise strictly.
        EXPECT_NEAR (static_cast<double> (octaveIncrements[k]), 594570139.0 * std::pow (2.0, k / 96.0), 1.2) << k;
        if (k < 96)
        {
            EXPECT_LT (octaveIncrements[k], octaveIncrements[k + 1]) << k;
        }
    }

    for (int i = 0; i <= 256; ++i)
    {
        // The formula is normalised so that i = 256 gives 65535. At i = 64 it gives about 42199,
        // and the table's 42211 lies within the tolerance of 20.
        const double curve = 65535.0 * (1.0 - std::exp (-4.0 * i / 256.0)) / (1.0 - std::exp (-4.0));
        EXPECT_NEAR (decayCurve[i], curve, 20.0) << i;
        if (i < 256)
        {
            EXPECT_LE (decayCurve[i], decayCurve[i + 1]) << i;
        }
    }

    for (int i = 0; i < 256; ++i)
    {
        // Each rate must be strictly larger than the next, so interpolating between rows never
        // rises.
        EXPECT_GT (envelopeRates[i], envelopeRates[i + 1]) << i;
        // The interpolation step is an unsigned 32-bit product of the drop and an 8-bit fraction.
        EXPECT_LE (static_cast<uint64_t> (envelopeRates[i] - envelopeRates[i + 1]) * 255u, 0xffffffffull) << i;
    }
}

TEST (DigitalTables, ShaperAndSineFollowTheirFormulas)
{
    for (int i = 0; i <= 1024; ++i)
    {
        // Index 512 is the zero of the shaper, and the ends give -32767 and +32767, because
        // tanh(±5) / tanh(5) = ±1. Rounding is to nearest.
        const double shaped = 32767.0 * std::tanh (5.0 * (i - 512) / 512.0) / std::tanh (5.0);
        EXPECT_EQ (shaperCurve[i], static_cast<int> (std::lround (shaped))) << i;
        const double sine = 32767.0 * std::sin (2.0 * pi * i / 1024.0);
        // The sine table is truncated, not rounded, so index 256 is exactly 32767. Entry 1024, one
        // full cycle, must be 0.
        EXPECT_EQ (sineTable[i], i == 1024 ? 0 : static_cast<int> (std::trunc (sine))) << i;
    }
}

TEST (DigitalTables, PresetRowsHoldTheGivenValues)
{
    EXPECT_EQ (presetRowsBass[1][2], 49512); // not 49152
    EXPECT_EQ (presetRowsBass[4][7], 0);
    EXPECT_EQ (presetRowsSnareHat[2][0], 20488);
    EXPECT_EQ (presetRowsSnareHat[4][1], 65535);
    EXPECT_EQ (presetRowsSnareHat[4][4], 65535);
}

// --------------------------------------------------------------------------------------------
// Lookups

TEST (DigitalLookups, PitchToIncrement)
{
    // Pitch 14848 lands exactly on the first octave row. 1536 pitch units make an octave, so 13312
    // gives half of it, rounded down.
    EXPECT_EQ (pitchToIncrement (14848), 594570139u); // 6644.9 Hz
    EXPECT_EQ (pitchToIncrement (13312), 297285069u); // one octave lower
    // Each table row is 16 pitch units apart (1536 / 96).
    EXPECT_EQ (pitchToIncrement (14848 + 16), octaveIncrements[1]);
    // Between rows the increment is interpolated in sixteenths of the row gap; 8 units is exactly
    // half of the gap.
    EXPECT_EQ (pitchToIncrement (14848 + 8),
               octaveIncrements[0] + ((octaveIncrements[1] - octaveIncrements[0]) * 8u >> 4));
    EXPECT_EQ (pitchToIncrement (20000), pitchToIncrement (16383));      // limited to 16383
    // At 128 units per semitone, MIDI notes 24 and 96 lie 72 * 128 = 9216 units apart; 12287 -
    // 3072 = 9215.
    EXPECT_NEAR (incrementToHz (pitchToIncrement (12287)), 2093.0, 2.0); // MIDI note 96
    EXPECT_NEAR (incrementToHz (pitchToIncrement (3072)), 32.70, 0.05);  // MIDI note 24
    EXPECT_EQ (pitchToIncrement (-32768), 0u);                           // shifted away, no oversized shift

    // Across the whole range, including negative pitches, the increment must never fall. One
    // octave up must double it to within 1.
    uint32_t previous = 0;
    for (int p = -2000; p <= 16383; ++p)
    {
        const uint32_t inc = pitchToIncrement (p);
        ASSERT_GE (inc, previous) << p;
        previous = inc;
        if (p >= 0 && p + 1536 <= 16383)
        {
            const uint32_t octaveUp = pitchToIncrement (p + 1536);
            ASSERT_LE (octaveUp - 2 * inc, 1u) << p;
        }
    }
}

TEST (DigitalLookups, EnvelopeRatesAndCurve)
{
    // The top byte of the 16-bit input picks the row and the low byte interpolates downward. For
    // 0xffff this gives 11390 - (206 * 255 >> 8) = 11185.
    EXPECT_EQ (envelopeRateLookup (0), 178956970u);
    EXPECT_EQ (envelopeRateLookup (64 << 8), 2507588u);
    EXPECT_EQ (envelopeRateLookup (0xffff), 11390u - ((206u * 255u) >> 8));

    // The top 8 bits of the 32-bit phase pick the row, and bits 8 to 23 are a 16-bit fraction. (1
    // << 24) - 256 is row 0 with fraction 0xffff, which gives 1035 * 0xffff >> 16 = 1034.
    EXPECT_EQ (envelopeCurveValue (0), 0u);
    EXPECT_EQ (envelopeCurveValue (0xffffffffu), 65535u);
    EXPECT_EQ (envelopeCurveValue (64u << 24), 42211u);
    EXPECT_EQ (envelopeCurveValue ((1u << 24) - 256), 1035u * 0xffffu >> 16);
}

// --------------------------------------------------------------------------------------------
// Parameters

struct ExpertCase
{
    // s0 to s3 are the raw slot values passed to setParameters; the remaining fields are the
    // engine state expected from them.
    uint16_t s0, s1, s2, s3;
    int sweepAmount, pitch, fmAmount, ampDecay, pitchDecay, noiseMix, drive;
};

TEST (DigitalParameters, ExpertMapping)
{
    // The pitch column follows 3072 + s0 * 9 / 64, rounded down; for 65535 that is 3072 + 9215 =
    // 12287. sweepAmount falls from 1024 at s0 16384 to 0 at s0 32768.
    const ExpertCase cases[] {
        { 0, 0, 0, 32768, 1024, 3072, 0, 16384, 8192, 0, 0 },
        { 16384, 4, 2, 32767, 1024, 3072 + 2304, 0, 16385, 8192, 0, 0 },
        { 24576, 65535, 65535, 65535, 512, 3072 + 3456, 12287, 49151, 24575, 40955, 0 },
        { 32768, 32768, 32768, 0, 0, 3072 + 4608, 6144, 32768, 16384, 0, 65532 },
        { 65535, 100, 1, 49152, 0, 12287, 18, 16384, 8192, 5 * ((16384u * 16384u >> 15) / 4), 0 },
    };
    for (const auto& c : cases)
    {
        DigitalEngine engine;
        // The final false selects the expert mapping, in which the four values are used as slots
        // directly.
        engine.setParameters (c.s0, c.s1, c.s2, c.s3, false);
        SCOPED_TRACE (testing::Message() << c.s0 << " " << c.s1 << " " << c.s2 << " " << c.s3);
        EXPECT_EQ (engineState (engine).sweepAmount, c.sweepAmount);
        EXPECT_EQ (engineState (engine).pitch, c.pitch);
        EXPECT_EQ (engineState (engine).fmAmount, c.fmAmount);
        EXPECT_EQ (engineState (engine).ampDecay, c.ampDecay);
        EXPECT_EQ (engineState (engine).pitchDecay, c.pitchDecay);
        EXPECT_EQ (engineState (engine).noiseMix, c.noiseMix);
        EXPECT_EQ (engineState (engine).drive, c.drive);
    }
}

struct MorphCase
{
    // snareHat chooses which preset table the morph reads. a and b are the two simple controls,
    // and slots holds the expected morph result.
    bool snareHat;
    uint16_t a, b;
    std::array<uint16_t, 4> slots;
};

TEST (DigitalParameters, MorphBetweenPresetRows)
{
    const MorphCase cases[] {
        { false, 0, 0, { 4096, 0, 65535, 32768 } },
        { false, 0, 65535, { 4096 + 8191, 0, 65535, 32768 } },
        { false, 32768, 32768, { 10240, 10240, 24576, 24576 } }, // bass default slots
        { false, 65535, 0, { 4096, 16383, 40959, 16384 } },      // 65532/65536 of row 3 -> 4
        { true, 32768, 32768, { 24580, 0, 28672, 61439 } },      // snare/hat centre
        { true, 65535, 65535, { 65531, 0, 8193, 32768 } },       // snare/hat at full scale
        { true, 0, 0, { 24576, 0, 24576, 36864 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "snareHat " << c.snareHat << " a " << c.a << " b " << c.b);
        uint16_t slots[4] {};
        // morphSlots is static and writes the four blended slots into the caller's array.
        DigitalEngine::morphSlots (c.snareHat ? presetRowsSnareHat : presetRowsBass, c.a, c.b, slots);
        EXPECT_EQ (slots[0], c.slots[0]);
        EXPECT_EQ (slots[1], c.slots[1]);
        EXPECT_EQ (slots[2], c.slots[2]);
        EXPECT_EQ (slots[3], c.slots[3]);

        // The simple parameters land exactly where the expert mapping of the morphed slots does.
        DigitalEngine simple;
        // The voice kind is set before setParameters, because in simple mode it decides which
        // preset rows are morphed.
        engineState (simple).isSnareHat = c.snareHat;
        // In simple mode only the first two values feed the morph, so the 12345 and 54321 given
        // here must leave no trace in the compared fields.
        simple.setParameters (c.a, c.b, 12345, 54321, true);
        DigitalEngine expert;
        expert.setParameters (c.slots[0], c.slots[1], c.slots[2], c.slots[3], false);
        EXPECT_EQ (engineState (simple).pitch, engineState (expert).pitch);
        EXPECT_EQ (engineState (simple).sweepAmount, engineState (expert).sweepAmount);
        EXPECT_EQ (engineState (simple).fmAmount, engineState (expert).fmAmount);
        EXPECT_EQ (engineState (simple).ampDecay, engineState (expert).ampDecay);
        EXPECT_EQ (engineState (simple).noiseMix, engineState (expert).noiseMix);
        EXPECT_EQ (engineState (simple).drive, engineState (expert).drive);
    }
}

// --------------------------------------------------------------------------------------------
// Rendering

TEST (DigitalRender, SilentAfterResetUntilATrigger)
{
    DigitalEngine engine;
    // The parameters are set before reset, so the checks below show what reset keeps and what it
    // clears.
    engine.setParameters (0, 65535, 65535, 0, false);
    engineState (engine).sweepPhase = 12345;
    engine.reset();
    EXPECT_EQ (engineState (engine).sweepPhase, 12345u); // left alone
    // After reset the amplitude envelope phase sits at its all-ones maximum, and 4800 samples (0.1
    // s) of phase 0 must all render as 0.
    EXPECT_EQ (engineState (engine).ampEnvPhase, 0xffffffffu);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (engine.render (0, nullptr), 0) << i;

    // A single phase-3 call starts the hit; the 2400 samples (50 ms) after it must rise above
    // 10000.
    engine.render (3, nullptr);
    int peak = 0;
    for (int i = 0; i < 2400; ++i)
        peak = std::max (peak, std::abs (static_cast<int> (engine.render (0, nullptr))));
    EXPECT_GT (peak, 10000);
}

TEST (DigitalRender, SnareHatVoiceAtDefaultSlotsRingsNearTwoKilohertz)
{
    // The third voice defaults to full-scale controls: the morph gives a plain sine at MIDI note 96.
    DigitalEngine engine;
    engine.reset();
    engineState (engine).isSnareHat = true;
    engine.setParameters (65535, 65535, 65535, 65535, true);
    ASSERT_EQ (engineState (engine).noiseMix, 0);
    ASSERT_EQ (engineState (engine).drive, 0);

    // One hit at sample 0, then 0.1 s of free ringing.
    const auto out = renderWithHits (engine, 4800, 0);
    // Only the first 50 ms are measured, where the level is still high enough for clean crossings;
    // the pitch must be within 1 % of 2093 Hz.
    const double hz = zeroCrossingFrequency (out, 0, 2400);
    EXPECT_NEAR (hz, 2093.0, 2093.0 * 0.01);

    int peak = 0;
    for (int i = 0; i < 480; ++i)
        peak = std::max (peak, std::abs (static_cast<int> (out[i])));
    EXPECT_GT (peak, 25000);
}

TEST (DigitalRender, BassVoiceAtDefaultSlotsSweepsDownAndDecays)
{
    DigitalEngine engine;
    engine.reset();
    engine.setParameters (32768, 32768, 32768, 32768, true);
    // One hit, then a full second, long enough for the sweep to finish and the envelope to reach
    // silence.
    const auto out = renderWithHits (engine, 48000, 0);

    // Pitch 3072 + 1440 (about 50 Hz) after the long sweep has gone.
    const double earlyHz = zeroCrossingFrequency (out, 0, 960);
    // The window from 0.1 s to 0.3 s comes after the sweep, so it measures the resting pitch; the
    // first 20 ms must run more than 1.3 times faster.
    const double lateHz = zeroCrossingFrequency (out, 4800, 14400);
    EXPECT_GT (earlyHz, lateHz * 1.3);
    EXPECT_NEAR (lateHz, incrementToHz (pitchToIncrement (3072 + 1440)), 6.0);
    // The final 0.1 s must be exactly zero, not just quiet.
    for (size_t i = out.size() - 4800; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0) << i;
}

TEST (DigitalRender, NoiseIsDrawnOnlyWhenMixedIn)
{
    uint32_t word = 0x4b6f7276;
    DigitalEngine engine;
    engine.reset();
    // The engine advances the word it is given, so the test can count draws by replaying the
    // generator.
    engine.setNoiseSource (&word);

    // With s3 at 32768 the expert mapping gives noiseMix 0 (as in the first ExpertMapping row), so
    // rendering must not touch the word.
    engine.setParameters (32768, 0, 32768, 32768, false);
    renderWithHits (engine, 100, 0);
    EXPECT_EQ (word, 0x4b6f7276u);

    // A full-scale s3 mixes noise in; 100 rendered samples must advance the word by exactly 100
    // steps of the linear congruential generator below.
    engine.setParameters (32768, 0, 32768, 65535, false);
    renderWithHits (engine, 100, 0);
    uint32_t expected = 0x4b6f7276;
    for (int i = 0; i < 100; ++i)
        expected = expected * 1664525u + 1013904223u;
    EXPECT_EQ (word, expected);
}

TEST (DigitalRender, ExtremeSlotsAndFastRollsStayBoundedAndEndSilent)
{
    // These 8 values hit both ends and both sides of the midpoint. Together with the two modes,
    // two voices and three s3 values, the loops build 768 engines.
    const uint16_t values[] { 0, 1, 16384, 32767, 32768, 49152, 65534, 65535 };
    for (bool simple : { false, true })
        for (bool snareHat : { false, true })
            for (uint16_t s0 : values)
                for (uint16_t s1 : values)
                    for (uint16_t s3 : { uint16_t (0), uint16_t (32768), uint16_t (65535) })
                    {
                        DigitalEngine engine;
                        engine.reset();
                        engineState (engine).isSnareHat = snareHat;
                        // s2 is fixed at its maximum in every combination.
                        engine.setParameters (s0, s1, 65535, s3, simple);
                        // Whatever the slots, the mapped pitch and FM amount must stay within
                        // 12287 and the sweep within 1024.
                        ASSERT_LE (engineState (engine).pitch, 12287);
                        ASSERT_LE (engineState (engine).sweepAmount, 1024);
                        ASSERT_LE (engineState (engine).fmAmount, 12287);

                        // Half a second of 5 ms rolls, then a 2.5 s tail that must die out.
                        const auto roll = renderWithHits (engine, 24000, 240);
                        const auto tail = renderWithHits (engine, 120000, -1);
                        // The rolls must produce some positive sample, so a silent engine cannot
                        // pass the tail check.
                        ASSERT_NE (*std::max_element (roll.begin(), roll.end()), 0);
                        ASSERT_EQ (tail.back(), 0) << simple << snareHat << " " << s0 << " " << s1 << " " << s3;
                    }
}
} // namespace
