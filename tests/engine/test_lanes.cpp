// The lane operations stand in for the scalar guards of the DSP building
// blocks inside the engines' per-sample code, in every width a kernel runs
// (one lane, four, eight); they must give the very same bits as the scalar
// forms for every value, including the ones a render never reaches.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "EdgeValues.h"
#include "ReferenceModels.h"
#include "engines/DspBlocks.h"
#include "lanes/Lanes.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t bits (float v) { return std::bit_cast<std::uint32_t> (v); }

TEST (Lanes, FlushesMatchTheScalarFlushBitForBit)
{
    for (const float threshold : { 1.0e-12f, 1.0e-10f })
        for (const float v : kEdgeValues)
        {
            SCOPED_TRACE (testing::Message() << "threshold " << threshold << ", value " << v);
            float expected = v, negated = -v;
            reference::flushDenormal (expected, threshold);
            reference::flushDenormal (negated, threshold);

            const lanes::Float4 four = lanes::flushed (lanes::Float4 { v, -v, v, 1.0f }, threshold);
            EXPECT_EQ (bits (four[0]), bits (expected));
            EXPECT_EQ (bits (four[1]), bits (negated));
            EXPECT_EQ (bits (four[3]), bits (1.0f));
            const lanes::Float8 eight = lanes::flushed (lanes::Float8 { 1.0f, v, -v, 0.0f, v, 2.0f, -v, v }, threshold);
            for (int k : { 1, 4, 7 })
                EXPECT_EQ (bits (eight[k]), bits (expected)) << k;
            for (int k : { 2, 6 })
                EXPECT_EQ (bits (eight[k]), bits (negated)) << k;
            EXPECT_EQ (bits (lanes::flushed (v, threshold)), bits (expected));

            float branch = v;
            lanes::flushOnBranch (branch, threshold);
            EXPECT_EQ (bits (branch), bits (expected));
            if (std::isfinite (v))
            {
                EXPECT_EQ (bits (lanes::flushedFinite (v, threshold)), bits (expected));
                EXPECT_EQ (bits (lanes::flushedFiniteOnChain (v, threshold)), bits (expected));
                EXPECT_EQ (bits (lanes::flushedFinite (lanes::splat (v), threshold)[2]), bits (expected));
            }
        }
}

TEST (Lanes, ClampsAndFiniteGuardMatchTheLibraryForms)
{
    for (const float v : kEdgeValues)
    {
        const float clamped = std::clamp (v, -4.0f, 4.0f);
        EXPECT_EQ (bits (lanes::clamp (lanes::splat (v), -4.0f, 4.0f)[2]), bits (clamped)) << v;
        EXPECT_EQ (bits (lanes::clamp (lanes::splat<lanes::Float8> (v), -4.0f, 4.0f)[6]), bits (clamped)) << v;
        EXPECT_EQ (bits (lanes::clamp (v, -4.0f, 4.0f)), bits (clamped)) << v;
        EXPECT_EQ (bits (lanes::clampMinMax (v, -4.0f, 4.0f)), bits (clamped)) << v;

        const float finite = std::isfinite (v) ? v : 0.0f;
        EXPECT_EQ (bits (dsp::finiteOrZero (v)), bits (finite)) << v;
        EXPECT_EQ (bits (lanes::finiteOrZero (lanes::splat (v))[1]), bits (finite)) << v;
        EXPECT_EQ (bits (lanes::finiteOrZero (lanes::splat<lanes::Float8> (v))[5]), bits (finite)) << v;
    }

    const lanes::Float4 clamped = lanes::clamp (lanes::Float4 { -5.0f, 20.0f, 700.0f, 1e6f }, 20.0f, 5000.0f);
    EXPECT_EQ (clamped[0], 20.0f);
    EXPECT_EQ (clamped[1], 20.0f);
    EXPECT_EQ (clamped[2], 700.0f);
    EXPECT_EQ (clamped[3], 5000.0f);
}

TEST (Lanes, AnyAtLeastLooksAtEveryLane)
{
    alignas (16) float values[8] {};
    EXPECT_FALSE (lanes::anyAtLeast (values, 8, 1.0e-7f));
    for (int i = 0; i < 8; ++i)
    {
        std::fill (std::begin (values), std::end (values), 0.0f);
        values[i] = 1.0e-7f;
        EXPECT_TRUE (lanes::anyAtLeast (values, 8, 1.0e-7f)) << i;
        values[i] = kNaN;
        EXPECT_FALSE (lanes::anyAtLeast (values, 8, 1.0e-7f)) << i;
    }
}

// The resampler gathers its taps this way: every value must land in the lane
// and vector it belongs to, NaN included (a shuffle moves bits, no arithmetic).
TEST (Lanes, TransposeSwapsLanesAndVectors)
{
    lanes::Float4 v[4];
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            v[k][l] = static_cast<float> (10 * k + l);
    v[2][1] = -kNaN;
    lanes::transpose (v);
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            if (! (k == 1 && l == 2))
                EXPECT_EQ (v[k][l], static_cast<float> (10 * l + k)) << k << ", " << l;
    EXPECT_EQ (bits (v[1][2]), bits (-kNaN));
}

// Each lane movement against the lanes it names: a value v·10 + k stands for
// lane k of vector v, so a wrong source lane or vector shows in the number.
TEST (Lanes, LaneMovementsTakeTheLanesTheyName)
{
    const auto vector = [] (int v) { return lanes::Float4 { 10.0f * v, 10.0f * v + 1, 10.0f * v + 2, 10.0f * v + 3 }; };
    const lanes::Float4 a = vector (1), b = vector (2);
    struct Case
    {
        const char* name;
        lanes::Float4 result;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        { "interleaveLow", lanes::interleaveLow (a, b), { 10, 20, 11, 21 } },
        { "interleaveHigh", lanes::interleaveHigh (a, b), { 12, 22, 13, 23 } },
        { "lowHalves", lanes::lowHalves (a, b), { 10, 11, 20, 21 } },
        { "highHalves", lanes::highHalves (a, b), { 12, 13, 22, 23 } },
        { "highHalfTwice", lanes::highHalfTwice (a), { 12, 13, 12, 13 } },
        { "reversed", lanes::reversed (a), { 13, 12, 11, 10 } },
        { "shiftDown", lanes::shiftDown (a), { 11, 12, 13, 13 } },
        { "shiftUp", lanes::shiftUp (a, b), { 20, 10, 11, 12 } },
        { "withLastLaneOf", lanes::withLastLaneOf (a, b), { 10, 11, 12, 23 } },
        { "nextInRingOfSixLow", lanes::nextInRingOfSixLow (a, b), { 11, 12, 13, 20 } },
        { "nextInRingOfSixHigh", lanes::nextInRingOfSixHigh (b, a), { 21, 10, 10, 10 } },
        { "lowGroup", lanes::lowGroup (lanes::joined (a, b)), { 10, 11, 12, 13 } },
        { "highGroup", lanes::highGroup (lanes::joined (a, b)), { 20, 21, 22, 23 } },
    };
    for (const auto& c : cases)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (c.result[k], c.expected[static_cast<size_t> (k)]) << c.name << " lane " << k;

    // The ring over eight lanes is the two groups' rings side by side.
    const lanes::Float8 ring = lanes::nextInRingOfSix (lanes::joined (a, b), lanes::joined (vector (3), vector (4)));
    const std::array<float, 8> ringExpected { 11, 12, 13, 20, 21, 30, 30, 30 };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (ring[k], ringExpected[static_cast<size_t> (k)]) << "nextInRingOfSix lane " << k;

    // rows[j] holds lane j of each input.
    const lanes::Float4 in[4] = { vector (1), vector (2), vector (3), vector (4) };
    lanes::Float4 rows[4];
    lanes::transpose4 (in, rows);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (rows[j][i], in[i][j]) << "transpose4 row " << j << " lane " << i;
}
} // namespace
