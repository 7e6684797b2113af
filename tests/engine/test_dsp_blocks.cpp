#include "DspBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (DspGuards, NonFiniteValuesBecomeZeroAndClampsHold)
{
    struct Case { float in, unit, bipolar; };
    const Case cases[] = {
        { kNaN, 0.0f, 0.0f }, { inf, 0.0f, 0.0f }, { -inf, 0.0f, 0.0f },
        { 1.5f, 1.0f, 1.0f }, { -0.2f, 0.0f, -0.2f }, { -3.0f, 0.0f, -1.0f }, { 0.25f, 0.25f, 0.25f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (dsp::clampUnit (c.in), c.unit) << c.in;
        EXPECT_EQ (dsp::clampBipolar (c.in), c.bipolar) << c.in;
    }
    float v = 5.0e-13f;
    dsp::flushDenormal (v, 1.0e-12f);
    EXPECT_EQ (v, 0.0f);
    v = kNaN;
    dsp::flushDenormal (v, 1.0e-12f);
    EXPECT_EQ (v, 0.0f);
    v = 2.0e-12f;
    dsp::flushDenormal (v, 1.0e-12f);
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
    EXPECT_EQ (dsp::triangleFromPhase (0.0f), -1.0f);
    EXPECT_EQ (dsp::triangleFromPhase (0.5f), 1.0f);
    EXPECT_EQ (dsp::triangleFromPhase (0.25f), 0.0f);
}

TEST (DspSaturators, LiteralShapes)
{
    EXPECT_EQ (dsp::tanhClamped (kNaN), 0.0f);
    EXPECT_FLOAT_EQ (dsp::tanhClamped (100.0f), std::tanh (8.0f));
    // The rational form overshoots 1 close to its clamp.
    EXPECT_GT (dsp::padeTanh (8.0f), 1.0f);
    // The cubic pre-shaper folds back above about 2.13.
    EXPECT_LT (dsp::cubicTanh (3.0f), dsp::cubicTanh (2.0f));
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
    const float rr = dsp::ride::modeDecayCoefficient (0.004f);
    EXPECT_NEAR (std::pow (static_cast<double> (rr), 0.004 * 48000.0), 8.0e-4, 1.0e-5);
    EXPECT_EQ (dsp::ride::onePoleCoefficient (1.0e9f), dsp::ride::onePoleCoefficient (22000.0f));
    EXPECT_EQ (dsp::ride::onePoleCoefficient (kNaN), dsp::ride::onePoleCoefficient (10.0f));
    EXPECT_EQ (dsp::ride::onePoleCoefficient (0.0f), dsp::ride::onePoleCoefficient (10.0f));
}

TEST (DspResonators, StatesStayBoundedUnderHugeInput)
{
    dsp::ModalResonator m;
    m.setup (1000.0f, 8.0f, 1.5f);
    dsp::cowbell::ModalResonator cb;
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
    dsp::ModalResonator fresh;
    fresh.setup (1000.0f, 1.0f, 1.5f);
    fresh.tick (1.0e30f);
    EXPECT_FLOAT_EQ (fresh.y1, 3.0f);
}

TEST (DspResonators, WoodResonatorKeepsItsCoefficientWithinHundredthOfAHertz)
{
    dsp::wood::WoodResonator w;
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

TEST (DspFilters, StateVariableFilterClampsItsArguments)
{
    dsp::digitalplus::StateVariableFilter a, b;
    dsp::clap::StateVariableFilter c, d;
    for (int i = 0; i < 64; ++i)
    {
        const float x = std::sin (0.1f * static_cast<float> (i));
        EXPECT_EQ (a.bandPass (x, 0.0f, 100.0f), b.bandPass (x, 20.0f, 8.0f));
        EXPECT_EQ (c.highPass (x, kNaN, 1.0f), d.highPass (x, 30.0f, 1.0f));
    }
    dsp::DcBlocker dc;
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
    EXPECT_EQ (dsp::cubicTanh (v), std::tanh (u));
}

TEST (DspResonators, ModalGainScalesBothInputAndOutput)
{
    dsp::ModalResonator m;
    m.setup (1000.0f, 1.0f, 1.5f);
    // Input clamped to 2, times the gain into the state, times the gain again out.
    EXPECT_FLOAT_EQ (m.tick (1.0e30f), 4.5f);
    EXPECT_FLOAT_EQ (m.y1, 3.0f);
}

// The filter caches its tangent between calls; the output must be exactly that
// of a filter computing its coefficients afresh on every sample.
TEST (DspFilters, StateVariableFilterCacheGivesIdenticalResults)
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
    dsp::digitalplus::StateVariableFilter dp;
    dsp::clap::StateVariableFilter cl;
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
