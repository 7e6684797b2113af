// The lane operations stand in for the scalar guards of the DSP building
// blocks inside the engines' per-sample code, in every width a kernel runs
// (one lane, four, eight); they must give the very same bits as the scalar
// forms for every value, including the ones a render never reaches.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "ReferenceModels.h"
#include "engines/DspBlocks.h"
#include "lanes/Lanes.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

const float kEdgeValues[] = {
    0.0f,
    -0.0f,
    1.0e-12f,
    std::nextafter (1.0e-12f, 0.0f),
    std::nextafter (1.0e-12f, 1.0f),
    -1.0e-12f,
    -std::nextafter (1.0e-12f, 0.0f),
    std::numeric_limits<float>::denorm_min(),
    1.0e-30f,
    0.25f,
    -3.5f,
    4.0f,
    -4.5f,
    7.9f,
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    kInf,
    -kInf,
    kNaN,
    -kNaN,
    // Around the other engines' threshold.
    5e-11f,
    -5e-11f,
    1e-10f,
    -2e-10f,
    3e-11f,
    0.5f,
    -3.0f,
    3.4e38f,
    -5.0f,
    2.0f,
};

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
} // namespace
