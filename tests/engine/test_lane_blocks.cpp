// The Digital+ and Toms engines render blocks in passes that run eight
// consecutive samples side by side, in an AVX2 form where the processor has it
// and in a baseline form otherwise. Both forms must give exactly what the
// engines' one-sample render() gives: every sample to the bit, the noise drawn,
// the moment the sound stops and the state it stops in. The eight-lane helpers
// they are built from must equal their scalar forms for every input.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "lanes/CpuFeatures.h"
#include "engines/DigitalPlusEngine.h"
#include "FlushDenormals.h"
#include "lanes/FusedMath.h"
#include "LaneForms.h"
#include "lanes/LanePasses.h"
#include "lanes/PreciseMath.h"
#include "engines/TomsEngine.h"

namespace
{
uint32_t bitsOf (float x) { return std::bit_cast<uint32_t> (x); }

float fromBits (uint32_t b) { return std::bit_cast<float> (b); }

//==============================================================================
// Helpers

// tanhClamped8 against tanhClamped on a dense sample of every float in
// -8.5..8.5 (all of them were checked once; this keeps a stride of that run),
// on both sides of the 1e-4 switch to the series and on the special values.
TEST (EightLaneMath, TanhEqualsTheScalarFormForEveryInput)
{
    std::vector<float> inputs;
    const uint32_t top = bitsOf (8.5f);
    for (uint32_t b = 0; b <= top; b += 251)
    {
        inputs.push_back (fromBits (b));
        inputs.push_back (-fromBits (b + 97));
    }
    for (float x = 0.99e-4f; x < 1.01e-4f; x = std::nextafter (x, 1.0f))
        inputs.push_back (x);
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : { 0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 8.0f, -8.0f, 1e30f, -1e30f,
                     1e-45f, -1e-45f, 1e-4f, -1e-4f })
        inputs.push_back (x);
    while (inputs.size() % 8 != 0)
        inputs.push_back (0.5f);

    size_t mismatches = 0;
    for (size_t i = 0; i < inputs.size(); i += 8)
    {
        const lanes::Float8 y = precise::tanhClamped8 (lanes::load<lanes::Float8> (inputs.data() + i));
        for (size_t k = 0; k < 8; ++k)
            if (bitsOf (y[k]) != bitsOf (precise::tanhClamped (inputs[i + k])) && ++mismatches <= 5)
                ADD_FAILURE() << "x = " << inputs[i + k] << ": " << y[k] << " vs " << precise::tanhClamped (inputs[i + k]);
    }
    EXPECT_EQ (mismatches, 0u);
}

TEST (EightLaneMath, SinesAndWrapsEqualTheirScalarForms)
{
    std::vector<float> phases;
    for (int i = 0; i <= 1 << 16; ++i)
        phases.push_back (static_cast<float> (i) / static_cast<float> (1 << 16) * 1.25f - 0.125f);
    // (Not -0: the lane wrap gives +0 there, the scalar one -0; no engine's
    // phase is ever -0, every step adds a positive increment.)
    for (float p : { 0.5f, 0.49999997f, 0.50000006f, 1.0f, 0.99999994f, -1e-9f, 0.0f, 2.75f })
        phases.push_back (p);
    while (phases.size() % 8 != 0)
        phases.push_back (0.0f);

    for (size_t i = 0; i < phases.size(); i += 8)
    {
        const lanes::Float8 p = lanes::load<lanes::Float8> (phases.data() + i);
        const lanes::Float8 x = dsp::twoPi * precise::wrapPhaseLanes (p);
        lanes::Float8 precise8[1] = { x };
        precise::sin8InPlace (precise8);
        const lanes::Float8 fast8 = precise::sinLanes (x);
        const lanes::Float4 fast4 = precise::sinLanes (lanes::Float4 { x[4], x[5], x[6], x[7] });
        for (size_t k = 0; k < 8; ++k)
        {
            ASSERT_EQ (bitsOf (x[k]), bitsOf (dsp::twoPi * precise::wrapPhase (phases[i + k]))) << phases[i + k];
            ASSERT_EQ (bitsOf (precise8[0][k]), bitsOf (precise::sin (x[k]))) << x[k];
            if (k >= 4)
                ASSERT_EQ (bitsOf (fast8[k]), bitsOf (fast4[k - 4])) << x[k];
        }
    }
}

// The fused scalar forms (the bass feedback chain's wide form) against their
// precise:: counterparts: every float input of the sine (0..8, where the
// fused form works), of the saturator (-9..9) and of the wrap (|p| <= 2^31)
// was checked once; this keeps a stride of that run, plus the places where
// the fused forms switch paths or round to the nearest table point.
namespace fused_calls
{
    __attribute__ ((target ("avx2,fma"))) float sin (float x) { return precise::fused::sin (x); }
    __attribute__ ((target ("avx2,fma"))) float tanhClamped (float x) { return precise::fused::tanhClamped (x); }
    __attribute__ ((target ("avx2,fma"))) float wrapPhase (float x) { return precise::fused::wrapPhase (x); }
} // namespace fused_calls

TEST (FusedScalarMath, EqualsThePreciseFormsForEveryInput)
{
    __builtin_cpu_init();
    if (! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
        GTEST_SKIP() << "no AVX2 and FMA here: the fused forms never run";

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> specials { 0.0f, -0.0f, inf, -inf, nan, -nan, 1e-45f, -1e-45f, 1e30f, -1e30f };
    // Inputs from a stride through the bit patterns of 0..top and -0..-top,
    // the specials and `extra`.
    const auto inputs = [&] (float top, uint32_t stride, std::vector<float> extra) {
        for (uint32_t b = 0; b <= bitsOf (top); b += stride)
        {
            extra.push_back (fromBits (b));
            extra.push_back (-fromBits (b + stride / 2));
        }
        extra.insert (extra.end(), specials.begin(), specials.end());
        return extra;
    };
    // The sine's table points lie 1/64 apart (up to 8): the reduction's
    // ties and their neighbours.
    std::vector<float> sineEdges { 8.0f, std::nextafter (8.0f, 0.0f), 2.0f * 3.14159265f, 3.14159265f };
    for (int j = 0; j < 512; ++j)
        for (float x = std::nextafter ((static_cast<float> (j) + 0.5f) / 64.0f, 0.0f), k = 0; k < 3; ++k, x = std::nextafter (x, 8.0f))
            sineEdges.push_back (x);
    std::vector<float> tanhEdges { 8.0f, -8.0f, 9.0f, -9.0f, 0.125f, -0.125f };
    for (float x = 0.99e-4f; x < 1.01e-4f; x = std::nextafter (x, 1.0f))
        tanhEdges.insert (tanhEdges.end(), { x, -x });
    const std::vector<float> wrapEdges { 2147483648.0f, -2147483648.0f, std::nextafter (2147483648.0f, 0.0f),
                                         -std::nextafter (2147483648.0f, 0.0f), 1.0f, -1.0f, 2.0f, -2.0f };

    struct Case
    {
        const char* name;
        float (*fused) (float);
        float (*reference) (float);
        std::vector<float> inputs;
    };
    const Case cases[] = {
        { "sin", fused_calls::sin, [] (float x) { return precise::sin (x); }, inputs (8.0f, 97, sineEdges) },
        { "tanhClamped", fused_calls::tanhClamped, [] (float x) { return precise::tanhClamped (x); },
          inputs (9.0f, 251, tanhEdges) },
        { "wrapPhase", fused_calls::wrapPhase, [] (float x) { return precise::wrapPhase (x); },
          inputs (2147483648.0f, 499, wrapEdges) },
    };
    for (const Case& c : cases)
    {
        size_t mismatches = 0;
        for (float x : c.inputs)
            if (bitsOf (c.fused (x)) != bitsOf (c.reference (x)) && ++mismatches <= 5)
                ADD_FAILURE() << c.name << " (" << x << "): " << c.fused (x) << " vs " << c.reference (x);
        EXPECT_EQ (mismatches, 0u) << c.name;
    }
}

// The state whose next() is `value` (each xorshift step undone).
uint32_t stateBefore (uint32_t value)
{
    const auto undoLeft = [] (uint32_t y, int k) {
        uint32_t x = y;
        for (int shift = k; shift < 32; shift += k)
            x ^= y << shift;
        return x;
    };
    const auto undoRight = [] (uint32_t y, int k) {
        uint32_t x = y;
        for (int shift = k; shift < 32; shift += k)
            x ^= y >> shift;
        return x;
    };
    return undoLeft (undoRight (undoLeft (value, 5), 17), 13);
}

// The xorshift generator's output forms at the ends of their range: the
// bipolar form is (draw >> 8) * 2^-23 - 1, the unipolar form half that plus
// one half.
TEST (NoiseForms, XorShiftOutputsSpanTheirWholeRange)
{
    struct Case
    {
        uint32_t draw;
        float bipolar, unipolar;
    };
    const Case cases[] {
        { 0x000000ffu, -1.0f, 0.0f },
        { 0xffffffffu, 1.0f - 1.0f / 8388608.0f, 1.0f - 1.0f / 16777216.0f },
        { 0x80000000u, 0.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        dsp::XorShift32 a, b;
        a.state = b.state = stateBefore (c.draw);
        EXPECT_EQ (a.nextBipolar(), c.bipolar) << std::hex << c.draw;
        EXPECT_EQ (b.nextUnipolar(), c.unipolar) << std::hex << c.draw;
        EXPECT_EQ (a.state, c.draw);
    }
}

// The integer coin flip against nextUnipolar() < chance, for every draw value
// the top 24 bits can take, on the engines' chances and on chances that sit
// on, next to and beyond the draw grid.
TEST (NoiseCoinFlip, IntegerCompareEqualsTheUnipolarCompare)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float chances[] = { 0.02f, 0.2f, 0.012f, 0.212f, 0.18f * 0.49f + 0.02f, 0.5f, std::nextafter (0.5f, 0.0f),
                              std::nextafter (0.5f, 1.0f), 1.0f / 16777216.0f, 1.0f, 1.5f, 0.0f, -0.25f, inf,
                              std::numeric_limits<float>::quiet_NaN() };
    dsp::XorShift32 probe;
    probe.state = stateBefore (0x12345678u);
    ASSERT_EQ (probe.next(), 0x12345678u);

    for (float chance : chances)
    {
        const lane_passes::UnipolarBelow below (chance);
        size_t mismatches = 0;
        for (uint32_t top = 0; top < (1u << 24); ++top)
        {
            const uint32_t before = stateBefore ((top << 8) | 0x5au);
            dsp::XorShift32 a, b;
            a.state = b.state = before;
            const bool integer = below.draw (a);
            const bool unipolar = b.nextUnipolar() < chance;
            if ((integer != unipolar || a.state != b.state) && ++mismatches <= 3)
                ADD_FAILURE() << "chance " << chance << ", draw " << top << ": " << integer << " vs " << unipolar;
        }
        EXPECT_EQ (mismatches, 0u) << chance;
    }
}

//==============================================================================
// Engines

struct Knobs
{
    float p[6];
};

constexpr Knobs knobSets[] = {
    { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    { { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
    { { 0.2f, 0.9f, 0.1f, 0.8f, 0.3f, 0.7f } },
    { { 0.9f, 0.3f, 0.7f, 0.05f, 0.9f, 0.1f } },
    { { 0.35f, 0.0f, 0.6f, 0.0f, 0.5f, 0.5f } },
};

// A score of strokes (level 0 included), a retune while ringing, and block
// sizes that cut through the engines' chunks. One engine renders sample by
// sample, the other in blocks. Returns whether the sound stopped by itself
// (for short decays it does, within a chunk).
template <typename Engine, typename Setup>
bool compareBlocks (Setup&& setup, const Knobs& retune, const std::string& name)
{
    const FlushDenormals ftz;
    // Zeroed storage, so that the engines' padding compares equal too.
    alignas (Engine) unsigned char storageA[sizeof (Engine)] {}, storageB[sizeof (Engine)] {};
    Engine& bySample = *new (storageA) Engine;
    Engine& byBlock = *new (storageB) Engine;
    setup (bySample);
    setup (byBlock);
    bool stoppedByItself = false;

    struct Event
    {
        int at;
        float level; // < 0: retune
    };
    const Event events[] = { { 0, 1.0f }, { 700, 0.35f }, { 9000, -1.0f }, { 30000, 0.8f }, { 30064, 0.0f }, { 31000, 0.6f }, { 60001, 1.0f } };
    const int sizes[] = { 64, 1, 37, 300, 512, 129, 5, 8, 2048 };
    const int length = 48000 * 4;

    std::vector<float> block;
    size_t nextEvent = 0, nextSize = 0;
    int mismatches = 0;
    for (int pos = 0; pos < length;)
    {
        while (nextEvent < std::size (events) && events[nextEvent].at == pos)
        {
            const float level = events[nextEvent++].level;
            for (Engine* e : { &bySample, &byBlock })
            {
                if (level >= 0.0f)
                    e->trigger (level);
                else if constexpr (requires { e->setParameters (0.f, 0.f, 0.f, 0.f, 0.f, 0.f); })
                    e->setParameters (retune.p[0], retune.p[1], retune.p[2], retune.p[3], retune.p[4], retune.p[5]);
                else
                    e->setParameters (retune.p[0], retune.p[1], retune.p[2], retune.p[3]);
            }
        }
        int n = std::min (sizes[nextSize++ % std::size (sizes)], length - pos);
        if (nextEvent < std::size (events))
            n = std::min (n, events[nextEvent].at - pos);

        block.assign (static_cast<size_t> (n), 0.5f);
        byBlock.renderBlock (block.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const bool wasActive = bySample.isActive();
            const float expected = bySample.render();
            stoppedByItself = stoppedByItself || (wasActive && ! bySample.isActive());
            if (bitsOf (block[static_cast<size_t> (i)]) != bitsOf (expected) && ++mismatches <= 3)
                ADD_FAILURE() << name << ", sample " << pos + i << ": block " << block[static_cast<size_t> (i)]
                              << ", render() " << expected;
        }
        pos += n;
        if (byBlock.isActive() != bySample.isActive() && ++mismatches <= 3)
            ADD_FAILURE() << name << ", block ending at " << pos << ": active differs";
    }
    EXPECT_EQ (mismatches, 0) << name;
    // Everything the engine keeps (phases, filters, noise) carries into the
    // next stroke.
    EXPECT_EQ (std::memcmp (&bySample, &byBlock, sizeof (Engine)), 0) << name << ": the engines' states differ";
    return stoppedByItself;
}

TEST (EightLaneBlocks, DigitalPlusBlocksRenderWhatRenderRenders)
{
    forBothForms ([] {
        int stops = 0;
        for (bool expert : { false, true })
            for (int model = 0; model < 3; ++model)
                for (size_t k = 0; k < std::size (knobSets); ++k)
                {
                    const Knobs& knobs = knobSets[k];
                    const Knobs& retune = knobSets[(k + 3) % std::size (knobSets)];
                    stops += compareBlocks<DigitalPlusEngine> (
                        [&] (DigitalPlusEngine& e) {
                            e.setModel (model, expert);
                            e.reset();
                            e.setParameters (knobs.p[0], knobs.p[1], knobs.p[2], knobs.p[3], knobs.p[4], knobs.p[5]);
                        },
                        retune, "Digital+ model " + std::to_string (model) + (expert ? " expert" : "") + ", knobs " + std::to_string (k));
                }
        EXPECT_GT (stops, 8) << "too few cases stop inside a block";
    });
}

TEST (EightLaneBlocks, TomsBlocksRenderWhatRenderRenders)
{
    forBothForms ([] {
        int stops = 0;
        for (int model = 0; model < 3; ++model)
            for (size_t k = 0; k < std::size (knobSets); ++k)
            {
                const Knobs& knobs = knobSets[k];
                const Knobs& retune = knobSets[(k + 2) % std::size (knobSets)];
                stops += compareBlocks<TomsEngine> (
                    [&] (TomsEngine& e) {
                        e.setModel (model);
                        e.reset();
                        e.setParameters (knobs.p[0], knobs.p[1], knobs.p[2], knobs.p[3]);
                    },
                    retune, "Toms model " + std::to_string (model) + ", knobs " + std::to_string (k));
            }
        EXPECT_GT (stops, 8) << "too few cases stop inside a block";
    });
}
} // namespace
