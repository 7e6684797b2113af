#include "ReferenceModels.h"
#include "engines/DspBlocks.h"
#include "engines/MetalStages.h"
#include "lanes/PreciseMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <cmath>
#include <limits>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The modal resonators of the ride and the cymbal, and of the cowbell.
using StandardMode = dsp::ModalResonatorT<dsp::StandardModalLimits>;
using CowbellMode = dsp::ModalResonatorT<dsp::CowbellModalLimits>;
} // namespace

TEST (DspGuards, NonFiniteValuesBecomeZeroAndClampsHold)
{
    struct Case
    {
        float in, unit, bipolar;
    };
    const Case cases[] = {
        { kNaN, 0.0f, 0.0f },
        { inf, 0.0f, 0.0f },
        { -inf, 0.0f, 0.0f },
        { 1.5f, 1.0f, 1.0f },
        { -0.2f, 0.0f, -0.2f },
        { -3.0f, 0.0f, -1.0f },
        { 0.25f, 0.25f, 0.25f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (dsp::clampUnit (c.in), c.unit) << c.in;
        EXPECT_EQ (dsp::clampBipolar (c.in), c.bipolar) << c.in;
    }
    float v = 5.0e-13f;
    reference::flushDenormal (v, 1.0e-12f);
    EXPECT_EQ (v, 0.0f);
    v = kNaN;
    reference::flushDenormal (v, 1.0e-12f);
    EXPECT_EQ (v, 0.0f);
    v = 2.0e-12f;
    reference::flushDenormal (v, 1.0e-12f);
    EXPECT_EQ (v, 2.0e-12f);
}

TEST (DspCurves, SmoothstepWithEqualEdgesDividesByItsFloor)
{
    // In float, 0.3f + 1e-4f lies a hair less than 1e-4 above 0.3f, so use exact steps.
    EXPECT_EQ (dsp::smoothstep (0.0f, 0.0f, 1.0e-4f), 1.0f);
    EXPECT_EQ (dsp::smoothstep (0.3f, 0.3f, 0.3f + 2.0e-4f), 1.0f);
    EXPECT_EQ (dsp::smoothstep (0.3f, 0.3f, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ (dsp::smoothstep (0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ (dsp::smoothstep (0.0f, 1.0f, kNaN), 0.0f);
    EXPECT_FLOAT_EQ (dsp::lerp3 (0.25f, 1.0f, 3.0f, 7.0f), 2.0f);
    EXPECT_FLOAT_EQ (dsp::lerp3 (0.75f, 1.0f, 3.0f, 7.0f), 5.0f);
    EXPECT_FLOAT_EQ (dsp::lerp3 (2.0f, 1.0f, 3.0f, 7.0f), 7.0f);
}

TEST (DspPhase, WrapAndTriangle)
{
    EXPECT_EQ (dsp::wrapPhase (-0.25f), 0.75f);
    EXPECT_EQ (dsp::wrapPhase (1.25f), 0.25f);
    EXPECT_EQ (dsp::triangleOfWrapped (0.0f), -1.0f);
    EXPECT_EQ (dsp::triangleOfWrapped (0.5f), 1.0f);
    EXPECT_EQ (dsp::triangleOfWrapped (0.25f), 0.0f);
    EXPECT_EQ (reference::triangleFromPhase (-0.75f), 0.0f);
}

TEST (DspSaturators, LiteralShapes)
{
    EXPECT_EQ (reference::tanhClamped (kNaN), 0.0f);
    EXPECT_FLOAT_EQ (reference::tanhClamped (100.0f), std::tanh (8.0f));
    // The rational form overshoots 1 close to its clamp.
    EXPECT_GT (dsp::padeTanh (8.0f), 1.0f);
    // The cubic pre-shaper folds back above about 2.13.
    EXPECT_LT (reference::cubicTanh (3.0f), reference::cubicTanh (2.0f));
    EXPECT_FLOAT_EQ (dsp::softClip (10.0f), 2.0f / 3.0f);
}

TEST (DspNoise, GeneratorSequences)
{
    dsp::Lcg32 lcg { 0 };
    EXPECT_EQ (lcg.next(), 1013904223u);
    EXPECT_EQ (lcg.next(), 1013904223u * 1664525u + 1013904223u);

    dsp::XorShift32 xs { 0x4447502bu };
    std::uint32_t s = 0x4447502bu;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    const auto first = xs.next();
    EXPECT_EQ (first, s);
    EXPECT_NE (first, 0x4447502bu);

    // Output forms stay in their ranges over a long run.
    dsp::Lcg32 a { 0x52494445u }, b { 0x574f4f44u }, c { 0x4b766c64u };
    dsp::XorShift32 x { 0x434c4150u };
    for (int i = 0; i < 100000; ++i)
    {
        const float sgn = a.nextSigned(), man = b.nextMantissa(), cen = c.nextCentred(), uni = x.nextUnipolar();
        ASSERT_TRUE (sgn >= -1.0f && sgn <= 1.0f);
        ASSERT_TRUE (man >= -1.0f && man < 1.0f);
        ASSERT_TRUE (cen >= -1.0f && cen < 1.0f);
        ASSERT_TRUE (uni >= 0.0f && uni <= 1.0f);
    }
}

TEST (DspCoefficients, LevelDecayReachesItsLevelAndNeverDividesByZero)
{
    const float r = dsp::toms::decayCoefficient (0.0f); // clamped up to 1 ms
    EXPECT_NEAR (std::pow (static_cast<double> (r), 48.0), 1.0e-7, 1.0e-8);
    const float rr = StandardMode::decayCoefficient (0.004f);
    EXPECT_NEAR (std::pow (static_cast<double> (rr), 0.004 * 48000.0), 8.0e-4, 1.0e-5);
    EXPECT_EQ (dsp::ride::onePoleCoefficient (1.0e9f), dsp::ride::onePoleCoefficient (22000.0f));
    EXPECT_EQ (dsp::ride::onePoleCoefficient (kNaN), dsp::ride::onePoleCoefficient (10.0f));
    EXPECT_EQ (dsp::ride::onePoleCoefficient (0.0f), dsp::ride::onePoleCoefficient (10.0f));
}

TEST (DspResonators, StatesStayBoundedUnderHugeInput)
{
    reference::StandardModalResonator m;
    m.setup (1000.0f, 8.0f, 1.5f);
    reference::CowbellModalResonator cb;
    cb.setup (1000.0f, 4.0f, 1.6f);
    for (int i = 0; i < 2000; ++i)
    {
        const float in = (i % 2 ? 1.0e30f : -1.0e30f);
        const float before = m.y1;
        const float out = m.tick (in);
        ASSERT_LE (std::fabs (m.y1), 6.0f);
        ASSERT_LE (std::fabs (out), 1.5f * 6.0f);
        (void) before;
        cb.tick (in);
        ASSERT_LE (std::fabs (cb.y1), 5.0f);
        m.excite (1.0e30f);
        ASSERT_LE (std::fabs (m.y1), 4.0f);
        cb.excite (1.0e30f);
        ASSERT_LE (std::fabs (cb.y1), 3.0f);
    }
    // From rest, one huge input adds at most 2 * gain to the state.
    reference::StandardModalResonator fresh;
    fresh.setup (1000.0f, 1.0f, 1.5f);
    fresh.tick (1.0e30f);
    EXPECT_FLOAT_EQ (fresh.y1, 3.0f);
}

TEST (DspResonators, WoodResonatorKeepsItsCoefficientWithinHundredthOfAHertz)
{
    reference::WoodResonator w;
    w.setup (440.0f, 1.0f);
    w.excite (1.0f);
    const float c0 = w.coefficient;
    w.tick (440.005f);
    EXPECT_EQ (w.coefficient, c0);
    EXPECT_EQ (w.frequency, 440.0f);
    w.tick (440.011f);
    EXPECT_NE (w.coefficient, c0);
    EXPECT_FLOAT_EQ (w.frequency, 440.011f);
}

// The Wood engine runs its four bodies side by side, one a lane, through the
// same step: each lane must give, to the bit, what the resonator gives alone
// (through the growth to the clamp, the decay and the flush to 0).
TEST (DspResonators, WoodResonatorStepInLanesMatchesTheResonatorAlone)
{
    reference::WoodResonator alone[4];
    const float frequency[4] = { 60.0f, 440.0f, 5000.0f, 17000.0f };
    const float decay[4] = { 4.0f, 0.05f, 0.002f, 0.3f };
    lanes::Float4 coefficient, r2, y1, y2;
    for (int k = 0; k < 4; ++k)
    {
        alone[k].setup (frequency[k], decay[k]);
        alone[k].excite (3.9f);
        alone[k].excite (3.9f);
        coefficient[k] = alone[k].coefficient;
        r2[k] = alone[k].r2;
        y1[k] = alone[k].y1;
        y2[k] = alone[k].y2;
    }
    for (int n = 0; n < 48000; ++n)
    {
        const lanes::Float4 y = dsp::wood::resonatorStep (coefficient, r2, y1, y2);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (std::bit_cast<uint32_t> (y[k]), std::bit_cast<uint32_t> (alone[k].tick (frequency[k])))
                << "lane " << k << " sample " << n;
    }
    for (int k = 1; k < 3; ++k)
        EXPECT_EQ (y1[k], 0.0f) << "lane " << k; // the shortest decays flushed to 0
}

TEST (DspFilters, StateVariableFilterClampsItsArguments)
{
    reference::DigitalPlusFilter a, b;
    reference::ClapFilter c, d;
    for (int i = 0; i < 64; ++i)
    {
        const float x = std::sin (0.1f * static_cast<float> (i));
        EXPECT_EQ (a.bandPass (x, 0.0f, 100.0f), b.bandPass (x, 20.0f, 8.0f));
        EXPECT_EQ (c.highPass (x, kNaN, 1.0f), d.highPass (x, 30.0f, 1.0f));
    }
    reference::DcBlocker dc;
    EXPECT_EQ (dc.process (kNaN), 0.0f);
    EXPECT_FLOAT_EQ (dc.process (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (dc.process (1.0f), 0.995f);
}

// The squared and cubed terms are formed first and then scaled; multiplying the
// factors in a running chain rounds differently in the last bit.
TEST (DspCurves, PowersAreFormedBeforeTheirScaling)
{
    const float t = 0.005f;
    const float t2 = t * t;
    EXPECT_EQ (dsp::smoothstep (0.0f, 1.0f, t), (3.0f - 2.0f * t) * t2);
    EXPECT_EQ (dsp::smoothstep (0.0f, 1.0f, t), 7.47500017e-05f);

    // Both sides through the library's tanh at run time, as the engine calls
    // it: with constant arguments the compiler may fold its own, differently
    // rounded tanh into one side.
    volatile float input = 0.237f;
    const float v = input;
    const float v3 = v * v * v;
    const float u = v - 0.22f * v3;
    EXPECT_EQ (u, 0.234071344f);
    EXPECT_EQ (reference::cubicTanh (v), std::tanh (u));
}

TEST (DspResonators, ModalGainScalesBothInputAndOutput)
{
    reference::StandardModalResonator m;
    m.setup (1000.0f, 1.0f, 1.5f);
    // Input clamped to 2, times the gain into the state, times the gain again out.
    EXPECT_FLOAT_EQ (m.tick (1.0e30f), 4.5f);
    EXPECT_FLOAT_EQ (m.y1, 3.0f);
}

// The filter's coefficients and its step, which the engines take apart (the
// coefficients formed when the frequency and Q are set, the steps of several
// filters side by side), must give exactly the filter written out as one
// formula, its coefficients formed afresh on every sample.
TEST (DspFilters, StateVariableFilterStepsGiveTheWrittenOutFilter)
{
    struct Fresh
    {
        float s1 = 0.0f, s2 = 0.0f;
        float run (float x, float f, float Q, bool high, float fMin, float fMax)
        {
            const float fc = std::clamp (f, fMin, fMax);
            const float q = std::clamp (Q, 0.35f, 8.0f);
            const float g = std::tan (dsp::pi * fc / 48000.0f);
            const float k = 1.0f / q;
            const float band = (g * (x - s2) + s1) / (1.0f + g * (g + k));
            const float low = s2 + g * band;
            s1 = 2.0f * band - s1;
            s2 = 2.0f * low - s2;
            return high ? x - k * band - low : band;
        }
    };
    reference::DigitalPlusFilter dp;
    reference::ClapFilter cl;
    Fresh dpRef, clRef;
    const float freqs[] = { 1000.0f, 1000.0f, 5.0f, 25.0f, 25.0f, 18000.0f, 19000.0f, 700.5f, 700.5f, 700.5f };
    const float qs[] = { 0.7f, 0.7f, 0.7f, 2.0f, 9.0f, 8.0f, 0.1f, 0.35f, 0.35f, 3.0f };
    for (int i = 0; i < 400; ++i)
    {
        const float x = std::sin (0.37f * static_cast<float> (i)) + (i % 7 == 0 ? 0.5f : 0.0f);
        const float f = freqs[(i / 3) % 10];
        const float Q = qs[(i / 2) % 10];
        const bool high = (i / 5) % 2 == 0;
        const float a = high ? dp.highPass (x, f, Q) : dp.bandPass (x, f, Q);
        ASSERT_EQ (a, dpRef.run (x, f, Q, high, 20.0f, 18000.0f)) << "sample " << i;
        const float b = high ? cl.highPass (x, f, Q) : cl.bandPass (x, f, Q);
        ASSERT_EQ (b, clRef.run (x, f, Q, high, 30.0f, 19000.0f)) << "sample " << i;
    }
}

// ---- the blocks at the ends of their ranges ----------------------------------------------------
//
// The engines' reference models in these tests call the blocks below, so a
// block that went wrong where a knob reaches the end of its travel would go
// wrong in the reference too. Here each block meets its own literal values
// there: the formulas with their constants written out (2 pi as the float
// 6.2831855, the rate 48000), evaluated in double precision.

namespace
{
constexpr double twoPiF = 6.2831854820251465; // the float 6.2831855
constexpr double piF = 3.1415927410125732;    // the float 3.1415927
constexpr double rate = 48000.0;

double onePole (double f) { return 1.0 - std::exp (-twoPiF * f / rate); }
double timeDecay (double T) { return std::exp (-1.0 / (T * rate)); }
double levelDecay (double T, double level) { return std::exp (std::log (level) / (T * rate)); }
} // namespace

TEST (DspSetsAtTheirEnds, CoefficientFormulasClampTheirArguments)
{
    struct Case
    {
        const char* what;
        float (*coefficient) (float);
        float argument;
        double expected;
    };
    const Case cases[] {
        // Analog: 5..18000 Hz; time constants from 0.1 ms, with no upper end.
        { "analog one-pole, below", dsp::analog::onePoleCoefficient, -100.0f, onePole (5.0) },
        { "analog one-pole, lowest", dsp::analog::onePoleCoefficient, 5.0f, onePole (5.0) },
        { "analog one-pole, highest", dsp::analog::onePoleCoefficient, 18000.0f, onePole (18000.0) },
        { "analog one-pole, above", dsp::analog::onePoleCoefficient, 1.0e9f, onePole (18000.0) },
        { "analog decay, zero", dsp::analog::decayCoefficient, 0.0f, timeDecay (1.0e-4) },
        { "analog decay, negative", dsp::analog::decayCoefficient, -1.0f, timeDecay (1.0e-4) },
        { "analog decay, long", dsp::analog::decayCoefficient, 10.0f, timeDecay (10.0) },
        // Digital+: 20..18000 Hz; time constants 0.5 ms..4 s.
        { "digital+ one-pole, NaN", dsp::digitalplus::onePoleCoefficient, kNaN, onePole (20.0) },
        { "digital+ one-pole, below", dsp::digitalplus::onePoleCoefficient, 1.0f, onePole (20.0) },
        { "digital+ one-pole, highest", dsp::digitalplus::onePoleCoefficient, 18000.0f, onePole (18000.0) },
        { "digital+ one-pole, infinite", dsp::digitalplus::onePoleCoefficient, inf, onePole (20.0) },
        { "digital+ one-pole, above", dsp::digitalplus::onePoleCoefficient, 1.0e9f, onePole (18000.0) },
        { "digital+ decay, zero", dsp::digitalplus::decayCoefficient, 0.0f, timeDecay (5.0e-4) },
        { "digital+ decay, longest", dsp::digitalplus::decayCoefficient, 4.0f, timeDecay (4.0) },
        { "digital+ decay, beyond", dsp::digitalplus::decayCoefficient, 100.0f, timeDecay (4.0) },
        { "digital+ decay, NaN", dsp::digitalplus::decayCoefficient, kNaN, timeDecay (5.0e-4) },
        // Toms: 20..18000 Hz; falls to 1e-7 in 1 ms..4 s.
        { "toms one-pole, below", dsp::toms::onePoleCoefficient, 0.0f, onePole (20.0) },
        { "toms one-pole, above", dsp::toms::onePoleCoefficient, 30000.0f, onePole (18000.0) },
        { "toms decay, zero", dsp::toms::decayCoefficient, 0.0f, levelDecay (0.001, 1.0e-7) },
        { "toms decay, longest", dsp::toms::decayCoefficient, 4.0f, levelDecay (4.0, 1.0e-7) },
        { "toms decay, beyond", dsp::toms::decayCoefficient, 9.0f, levelDecay (4.0, 1.0e-7) },
        // Wood: 20..18000 Hz; to 1e-7 in 1 ms..4 s; time constants 0.5 ms..4 s.
        { "wood one-pole, below", dsp::wood::onePoleCoefficient, -3.0f, onePole (20.0) },
        { "wood one-pole, above", dsp::wood::onePoleCoefficient, 1.0e9f, onePole (18000.0) },
        { "wood level decay, zero", dsp::wood::levelDecayCoefficient, 0.0f, levelDecay (0.001, 1.0e-7) },
        { "wood level decay, beyond", dsp::wood::levelDecayCoefficient, 50.0f, levelDecay (4.0, 1.0e-7) },
        { "wood time decay, zero", dsp::wood::timeDecayCoefficient, 0.0f, timeDecay (5.0e-4) },
        { "wood time decay, beyond", dsp::wood::timeDecayCoefficient, 50.0f, timeDecay (4.0) },
        // Clap: 20..19000 Hz; time constants 0.5 ms..4 s.
        { "clap one-pole, below", dsp::clap::onePoleCoefficient, 0.0f, onePole (20.0) },
        { "clap one-pole, highest", dsp::clap::onePoleCoefficient, 19000.0f, onePole (19000.0) },
        { "clap one-pole, above", dsp::clap::onePoleCoefficient, 1.0e9f, onePole (19000.0) },
        { "clap decay, zero", dsp::clap::decayCoefficient, 0.0f, timeDecay (5.0e-4) },
        { "clap decay, beyond", dsp::clap::decayCoefficient, 100.0f, timeDecay (4.0) },
        // Ride and Cymbal: 10..22000 Hz; modes to 8e-4 in 4 ms..8 s, envelopes to 1e-3 in 1 ms..8 s.
        { "ride one-pole, below", dsp::ride::onePoleCoefficient, 0.0f, onePole (10.0) },
        { "ride one-pole, above", dsp::ride::onePoleCoefficient, 1.0e9f, onePole (22000.0) },
        { "ride mode decay, zero", StandardMode::decayCoefficient, 0.0f, levelDecay (0.004, 8.0e-4) },
        { "ride mode decay, longest", StandardMode::decayCoefficient, 8.0f, levelDecay (8.0, 8.0e-4) },
        { "ride mode decay, beyond", StandardMode::decayCoefficient, 20.0f, levelDecay (8.0, 8.0e-4) },
        { "ride envelope, zero", dsp::ride::envelopeDecayCoefficient, 0.0f, levelDecay (0.001, 1.0e-3) },
        { "ride envelope, beyond", dsp::ride::envelopeDecayCoefficient, 20.0f, levelDecay (8.0, 1.0e-3) },
        { "cymbal one-pole, infinite", dsp::ride::onePoleCoefficient, inf, onePole (10.0) },
        { "cymbal mode decay, far beyond", StandardMode::decayCoefficient, 1.0e9f, levelDecay (8.0, 8.0e-4) },
        { "cymbal envelope, zero", dsp::ride::envelopeDecayCoefficient, 0.0f, levelDecay (0.001, 1.0e-3) },
        // Cowbell: 10..22000 Hz; modes to 9e-4 in 4 ms..4 s, envelopes to 1e-3 in 1 ms..4 s.
        { "cowbell one-pole (the metal engines' own), below", metal::lowPassCoefficient, 0.0f, onePole (10.0) },
        { "cowbell one-pole (the metal engines' own), above", metal::lowPassCoefficient, 1.0e9f, onePole (22000.0) },
        { "cowbell mode decay, zero", CowbellMode::decayCoefficient, 0.0f, levelDecay (0.004, 9.0e-4) },
        { "cowbell mode decay, beyond", CowbellMode::decayCoefficient, 20.0f, levelDecay (4.0, 9.0e-4) },
        { "cowbell envelope, zero", dsp::cowbell::envelopeDecayCoefficient, 0.0f, levelDecay (0.001, 1.0e-3) },
        { "cowbell envelope, beyond", dsp::cowbell::envelopeDecayCoefficient, 20.0f, levelDecay (4.0, 1.0e-3) },
    };
    for (const auto& c : cases)
        // Single-precision evaluation: within a few float steps of 1, where
        // these coefficients live or from which they are taken.
        EXPECT_NEAR (c.coefficient (c.argument), c.expected, 2.0e-7) << c.what;
}

TEST (DspSetsAtTheirEnds, ResonatorSetupsClampFrequencyTimeAndGain)
{
    struct Case
    {
        const char* what;
        float f, T, g;
        double frequency, time, gain;
    };
    // Standard set: 80..18500 Hz, to 8e-4 in 4 ms..8 s, gain 0..1.5.
    const Case standard[] {
        { "below", 1.0f, 0.0f, 9.0f, 80.0, 0.004, 1.5 },
        { "above", 1.0e9f, 100.0f, -3.0f, 18500.0, 8.0, 0.0 },
        { "not finite", kNaN, inf, kNaN, 80.0, 0.004, 0.0 },
    };
    for (const auto& c : standard)
    {
        StandardMode m;
        m.setup (c.f, c.T, c.g);
        const double r = levelDecay (c.time, 8.0e-4);
        EXPECT_NEAR (m.r, r, 2.0e-7) << c.what;
        EXPECT_NEAR (m.r2, r * r, 4.0e-7) << c.what;
        EXPECT_NEAR (m.coefficient, 2.0 * r * std::cos (twoPiF * c.frequency / rate), 4.0e-7) << c.what;
        EXPECT_EQ (m.gain, (float) c.gain) << c.what;
    }
    // Cowbell set: to 9e-4 in 4 ms..4 s, gain 0..1.6.
    const Case cowbell[] {
        { "below", 1.0f, 0.0f, 9.0f, 80.0, 0.004, 1.6 },
        { "above", 1.0e9f, 100.0f, -3.0f, 18500.0, 4.0, 0.0 },
    };
    for (const auto& c : cowbell)
    {
        CowbellMode m;
        m.setup (c.f, c.T, c.g);
        const double r = levelDecay (c.time, 9.0e-4);
        EXPECT_NEAR (m.r, r, 2.0e-7) << "cowbell " << c.what;
        EXPECT_NEAR (m.coefficient, 2.0 * r * std::cos (twoPiF * c.frequency / rate), 4.0e-7) << "cowbell " << c.what;
        EXPECT_EQ (m.gain, (float) c.gain) << "cowbell " << c.what;
    }
    // Wood: 20..18000 Hz, to 1e-7 in 1 ms..4 s.
    const Case wood[] {
        { "below", 1.0f, 0.0f, 0.0f, 20.0, 0.001, 0.0 },
        { "above", 1.0e9f, 100.0f, 0.0f, 18000.0, 4.0, 0.0 },
    };
    for (const auto& c : wood)
    {
        dsp::wood::WoodResonator w;
        w.setup (c.f, c.T);
        const double r = levelDecay (c.time, 1.0e-7);
        EXPECT_NEAR (w.r, r, 2.0e-7) << "wood " << c.what;
        EXPECT_NEAR (w.coefficient, 2.0 * r * std::cos (twoPiF * c.frequency / rate), 4.0e-7) << "wood " << c.what;
        EXPECT_EQ (w.frequency, (float) c.frequency) << "wood " << c.what;
    }
}

TEST (DspSetsAtTheirEnds, StateVariableFilterCoefficientsAtTheirClamps)
{
    // Tangent, damping and denominator of a set's filter.
    using Triple = std::array<double, 3>;
    const auto digitalPlus = [] (float f, float Q) {
        const auto c = dsp::digitalplus::StateVariableFilter::coefficientsFor (f, Q);
        return Triple { c.g, c.k, c.denominator };
    };
    const auto clap = [] (float f, float Q) {
        const auto c = dsp::clap::StateVariableFilter::coefficientsFor (f, Q);
        return Triple { c.g, c.k, c.denominator };
    };
    struct Case
    {
        const char* what;
        std::function<Triple (float, float)> coefficientsFor;
        float f, Q;
        double frequency, q;
    };
    const Case cases[] {
        { "digital+ lowest", digitalPlus, 0.0f, 100.0f, 20.0, 8.0 },
        { "digital+ highest", digitalPlus, 1.0e9f, 0.01f, 18000.0, 0.35 },
        { "digital+ not finite", digitalPlus, kNaN, inf, 20.0, 0.35 },
        { "clap lowest", clap, 0.0f, 100.0f, 30.0, 8.0 },
        { "clap highest", clap, 1.0e9f, 0.01f, 19000.0, 0.35 },
    };
    for (const auto& c : cases)
    {
        const auto got = c.coefficientsFor (c.f, c.Q);
        const double g = std::tan (piF * c.frequency / rate), k = 1.0 / c.q, denominator = 1.0 + g * (g + k);
        EXPECT_NEAR (got[0], g, 3.0e-7 * std::max (1.0, g)) << c.what;
        EXPECT_NEAR (got[1], k, 3.0e-7 * k) << c.what;
        EXPECT_NEAR (got[2], denominator, 3.0e-7 * denominator) << c.what;
    }
}

TEST (DspSetsAtTheirEnds, SaturatorsAtAndBeyondTheirClamps)
{
    struct Case
    {
        const char* what;
        float (*saturate) (float);
        float x;
        double expected;
    };
    const Case cases[] {
        { "tanh, above", reference::tanhClamped, 100.0f, std::tanh (8.0) },
        { "tanh, below", reference::tanhClamped, -100.0f, -std::tanh (8.0) },
        { "tanh, infinite", reference::tanhClamped, inf, 0.0 },
        { "tanh, inside", reference::tanhClamped, 0.5f, std::tanh (0.5) },
        // x (x^2 + 27) / (9 x^2 + 27) at the clamp of 8: 728 / 603.
        { "pade, above", dsp::padeTanh, 100.0f, 728.0 / 603.0 },
        { "pade, below", dsp::padeTanh, -8.0f, -728.0 / 603.0 },
        { "pade, NaN", dsp::padeTanh, kNaN, 0.0 },
        { "pade, one", dsp::padeTanh, 1.0f, 28.0 / 36.0 },
        // tanh (x - 0.22 x^3) with x clamped to 3.5: tanh (-5.9325).
        { "cubic, above", reference::cubicTanh, 100.0f, std::tanh (-5.9325) },
        { "cubic, below", reference::cubicTanh, -3.5f, std::tanh (5.9325) },
        { "cubic, one", reference::cubicTanh, 1.0f, std::tanh (0.78) },
        { "cubic, infinite", reference::cubicTanh, -inf, 0.0 },
        // y / (1 + |y|) with y = 2 clamp (x / 2, -1, 1).
        { "soft clip, above", dsp::softClip, 100.0f, 2.0 / 3.0 },
        { "soft clip, below", dsp::softClip, -100.0f, -2.0 / 3.0 },
        { "soft clip, one", dsp::softClip, 1.0f, 0.5 },
        { "soft clip, infinite", dsp::softClip, inf, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.saturate (c.x), c.expected, 1.5e-7) << c.what;
}

TEST (DspSetsAtTheirEnds, DcBlockersClampTheirOutputAndPole)
{
    // Standard: the output held to -4..4 whatever comes in.
    reference::DcBlocker standard;
    EXPECT_EQ (standard.process (1.0e30f), 4.0f);
    EXPECT_EQ (standard.process (-1.0e30f), -4.0f);
    EXPECT_EQ (standard.process (kNaN), 4.0f); // 0 - (-1e30) + 0.995 * -4, held to 4

    // Wood: the pole held to 0..0.9999.
    reference::WoodDcBlocker high, low;
    EXPECT_EQ (high.process (1.0f, 5.0f), 1.0f);
    EXPECT_NEAR (high.process (1.0f, 5.0f), 0.9999, 1.0e-7);
    EXPECT_EQ (low.process (1.0f, -5.0f), 1.0f);
    EXPECT_EQ (low.process (1.0f, -5.0f), 0.0f);
    EXPECT_EQ (low.process (1.0e30f, kNaN), 4.0f);
}

TEST (DspSetsAtTheirEnds, LcgOutputFormsSpanTheirWholeRange)
{
    // The state whose next draw is `value`: the step x * 1664525 + 1013904223
    // undone with the multiplier's inverse modulo 2^32.
    const auto stateBefore = [] (std::uint32_t value) {
        std::uint32_t inverse = 1664525u;
        for (int i = 0; i < 5; ++i)
            inverse *= 2u - 1664525u * inverse;
        return (value - 1013904223u) * inverse;
    };
    struct Case
    {
        const char* what;
        float (dsp::Lcg32::*form)();
        std::uint32_t draw;
        float expected;
    };
    const Case cases[] {
        { "signed, lowest", &dsp::Lcg32::nextSigned, 0u, -1.0f },
        { "signed, highest", &dsp::Lcg32::nextSigned, 0xffffffffu, 4194303.0f / 4194304.0f },
        { "signed, middle", &dsp::Lcg32::nextSigned, 0x80000000u, 0.0f },
        { "centred, lowest", &dsp::Lcg32::nextCentred, 0u, -1.0f },
        { "centred, highest", &dsp::Lcg32::nextCentred, 0xffffffffu, 1.0f - 1.0f / 8388608.0f },
        { "mantissa, lowest", &dsp::Lcg32::nextMantissa, 0u, -1.0f },
        { "mantissa, highest", &dsp::Lcg32::nextMantissa, 0xffffffffu, 1.0f - 1.0f / 4194304.0f },
    };
    for (const auto& c : cases)
    {
        dsp::Lcg32 lcg { stateBefore (c.draw) };
        EXPECT_EQ ((lcg.*c.form)(), c.expected) << c.what;
        EXPECT_EQ (lcg.state, c.draw) << c.what;
    }
}

// The inline sine, tanh and wrap that the Digital+ and Toms engines (and their
// reference models here) use: within one float step of the library's double
// results at the ends of the arguments the engines pass (2 pi times a phase
// in 0..1; the saturator's clamp at 8), and where they switch forms.
TEST (DspSetsAtTheirEnds, PreciseSineTanhAndWrapAtTheirEnds)
{
    const auto ulpsApart = [] (float a, float b) {
        const auto ordered = [] (float x) {
            const auto i = std::bit_cast<std::int32_t> (x);
            return i >= 0 ? (std::int64_t) i : -(std::int64_t) (i & 0x7fffffff);
        };
        return std::llabs (ordered (a) - ordered (b));
    };

    for (float x : { 0.0f, 1.0e-30f, 0.5f, 1.5707964f, 3.1415927f, 6.283185f, 6.2831855f, 1000.0f, 1048575.0f, -6.2831855f })
        EXPECT_LE (ulpsApart (precise::sin (x), (float) std::sin ((double) x)), 1) << "sin " << x;

    struct Case
    {
        float x;
        double clamped;
    };
    const Case tanhCases[] { { 8.0f, 8.0 }, { -8.0f, -8.0 }, { 100.0f, 8.0 }, { -100.0f, -8.0 }, { 9.0f, 8.0 }, { 1.0e-5f, 1.0e-5 }, { -1.0e-5f, -1.0e-5 }, { 1.0e-4f, 1.0e-4 }, { 0.5f, 0.5 }, { kNaN, 0.0 }, { inf, 0.0 }, { -inf, 0.0 } };
    for (const auto& c : tanhCases)
        EXPECT_LE (ulpsApart (precise::tanhClamped (c.x), (float) std::tanh ((double) (float) c.clamped)), 1) << "tanh " << c.x;

    const std::pair<float, float> wraps[] { { 0.0f, 0.0f }, { 2.5f, 0.5f }, { -0.75f, 0.25f }, { 1.0f, 0.0f }, { -1.0f, 0.0f }, { -2.0f, 0.0f }, { 1.0e7f, 0.0f }, { 0.99999994f, 0.99999994f }, { -0.25f, 0.75f } };
    for (const auto& [p, wrapped] : wraps)
    {
        EXPECT_EQ (precise::wrapPhase (p), wrapped) << p;
        EXPECT_EQ (dsp::wrapPhase (p), wrapped) << p;
    }
}
