#pragma once

#include "lanes/Lanes.h"

// Five-point Lagrange resampling of the module's voices, with the read position
// advancing as the framework's interpolator does: before each output sample the
// inputs are consumed while the position is at least 1, then the position moves
// on by the ratio. The weights are formed with the same factors in the same
// order as the framework's, so the output is the same to the bit.
//
// One read plan per chunk serves all three voices (they share the position);
// each voice keeps the five inputs that precede the chunk, oldest first, in
// front of its chunk's inputs, so an output reads five neighbouring values.
// Modules that render the same chunks at the same rate may share one plan.
namespace resampling
{
inline constexpr int historyLength = 5;

// The most inputs one output reads past the last (the internal rate over the
// lowest host rate the module supports, with room to spare).
inline constexpr double maximumRatio = 8.0;

using lanes::Float4;

// The weights of the five taps for one fractional offset, or (T = Float4) for
// four offsets at once, one per lane. Each tap's input is multiplied by its
// four factors one after the other, as the framework does; the factors
// themselves depend only on the offset, and each lane forms exactly the scalar
// factors of its own offset.
template <typename T>
struct LagrangeWeightsOf
{
    T factor[5][4];

    LagrangeWeightsOf() = default;

    explicit LagrangeWeightsOf (T offset) noexcept
    {
        const T d0 = -2.0f - offset, d1 = -1.0f - offset, d2 = 0.0f - offset, d3 = 1.0f - offset, d4 = 2.0f - offset;
        const float third = 1.0f / 3.0f, minusThird = 1.0f / -3.0f;
        set (0, d1 * 1.0f, d2 * 0.5f, d3 * third, d4 * 0.25f);
        set (1, d0 * -1.0f, d2 * 1.0f, d3 * 0.5f, d4 * third);
        set (2, d0 * -0.5f, d1 * -1.0f, d3 * 1.0f, d4 * 0.5f);
        set (3, d0 * minusThird, d1 * -0.5f, d2 * -1.0f, d4 * 1.0f);
        set (4, d0 * -0.25f, d1 * minusThird, d2 * -0.5f, d3 * -1.0f);
    }

    // taps: the five inputs of each lane, oldest first.
    T weigh (const T (&taps)[5]) const noexcept
    {
        T result = T {};
#pragma GCC unroll 5
        for (int k = 0; k < 5; ++k)
        {
            T a = taps[k];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i)
                a *= factor[k][i];
            result += a;
        }
        return result;
    }

private:
    void set (int k, T a, T b, T c, T d) noexcept
    {
        factor[k][0] = a;
        factor[k][1] = b;
        factor[k][2] = c;
        factor[k][3] = d;
    }
};

struct LagrangeWeights : LagrangeWeightsOf<float>
{
    using LagrangeWeightsOf<float>::LagrangeWeightsOf;

    // taps: five consecutive inputs, oldest first.
    float apply (const float* taps) const noexcept
    {
        const float t[5] { taps[0], taps[1], taps[2], taps[3], taps[4] };
        return weigh (t);
    }
};

using LagrangeWeights4 = LagrangeWeightsOf<Float4>;

// Walks the read position over `outputs` output samples: before each output
// the inputs are consumed while the position is at least 1. onOutput (index,
// inputs consumed so far, position) sees each output. Returns the inputs
// consumed by all outputs; positionAfter receives the final position.
//
// Each subtraction of 1 is exact, so the position after an output that
// consumed m inputs, p - m + ratio, is one rounding of an exact sum; where
// ratio - m is exact too (ratio at least m / 2 and at most 2m, or m = 0), it is
// formed as p + (ratio - m): the same value, with one step less in the chain
// that leads from one output to the next.
template <typename OnOutput>
int walkReadPosition (double position, double ratio, int outputs, double& positionAfter, OnOutput&& onOutput) noexcept
{
    // The module only asks for ratios within 0..maximumRatio. Anything else
    // (NaN, infinity, a ratio or a position beyond any real rate) is held
    // there, so that no input makes the consuming loop below run without end.
    if (! (ratio >= 0.0 && ratio <= maximumRatio))
        ratio = ratio > maximumRatio ? maximumRatio : 0.0;
    if (! (position >= 0.0 && position <= maximumRatio + 1.0))
        position = position > maximumRatio + 1.0 ? maximumRatio + 1.0 : 0.0;

    constexpr int steps = 4;
    double step[steps];
    bool exact[steps];
    for (int m = 0; m < steps; ++m)
    {
        step[m] = ratio - m;
        exact[m] = m == 0 || (0.5 * m <= ratio && ratio <= 2.0 * m);
    }

    int taken = 0;
    double p = position;
    for (int j = 0; j < outputs; ++j)
    {
        // One at a time: the branch is predicted well.
        double q = p;
        int m = 0;
        while (q >= 1.0)
        {
            q -= 1.0;
            ++m;
        }
        taken += m;
        onOutput (j, taken, q);
        if (__builtin_expect (m < steps && exact[m], 1))
            p += step[m];
        else
            p = q + ratio;
    }
    positionAfter = p;
    return taken;
}

// Where the outputs of one chunk read. consumed[j] is the number of inputs
// taken before output j (so its taps start at consumed[j] in the history-
// prefixed input array); offset[j] is its fractional read position, and each
// group of four outputs has its weights formed once.
struct ReadPlan
{
    int count = 0;                      // outputs
    int needed = 0;                     // inputs consumed by the whole chunk
    double position = 1.0, ratio = 1.0; // what the plan was made for
    double positionAfter = 1.0;
    const int* consumed = nullptr;
    const float* offset = nullptr;
    const LagrangeWeights4* weights = nullptr; // count / 4 groups

    // position: the read position before the chunk; consumed and offset hold
    // at least `outputs` entries, weights outputs / 4.
    void make (double startPosition, double speed, int outputs, int* consumedOut, float* offsetOut,
               LagrangeWeights4* weightsOut) noexcept
    {
        needed = walkReadPosition (startPosition, speed, outputs, positionAfter, [&] (int j, int taken, double p) {
            consumedOut[j] = taken;
            offsetOut[j] = static_cast<float> (p);
        });
        for (int g = 0; g < outputs / 4; ++g)
            weightsOut[g] = LagrangeWeights4 (lanes::load (offsetOut + 4 * g));
        count = outputs;
        position = startPosition;
        ratio = speed;
        consumed = consumedOut;
        offset = offsetOut;
        weights = weightsOut;
    }

    bool isFor (double startPosition, double speed, int outputs) const noexcept
    {
        return count == outputs && position == startPosition && ratio == speed;
    }
};

namespace detail
{
    // The five taps of four outputs, one output per lane: taps[k] holds
    // inputs[start[l] + k] in lane l.
    inline void gatherTaps (const float* inputs, const int* start, Float4 (&taps)[5]) noexcept
    {
        Float4 first[4];
        for (int l = 0; l < 4; ++l)
            first[l] = lanes::load (inputs + start[l]);
        lanes::transpose (first);
        for (int k = 0; k < 4; ++k)
            taps[k] = first[k];
        taps[4] = Float4 { inputs[start[0] + 4], inputs[start[1] + 4], inputs[start[2] + 4], inputs[start[3] + 4] };
    }
} // namespace detail

// One voice's outputs of a plan into out (plan.count samples), from its
// history-prefixed inputs. Two groups of four at a time, so that their sums
// overlap.
inline void resample (const ReadPlan& plan, const float* inputs, float* out) noexcept
{
    const int groups = plan.count / 4;
    int g = 0;
    for (; g + 2 <= groups; g += 2)
    {
        Float4 first[5], second[5];
        detail::gatherTaps (inputs, plan.consumed + 4 * g, first);
        detail::gatherTaps (inputs, plan.consumed + 4 * g + 4, second);
        const Float4 a = plan.weights[g].weigh (first);
        const Float4 b = plan.weights[g + 1].weigh (second);
        lanes::store (out + 4 * g, a);
        lanes::store (out + 4 * g + 4, b);
    }
    for (; g < groups; ++g)
    {
        Float4 taps[5];
        detail::gatherTaps (inputs, plan.consumed + 4 * g, taps);
        lanes::store (out + 4 * g, plan.weights[g].weigh (taps));
    }
    for (int j = 4 * groups; j < plan.count; ++j)
        out[j] = LagrangeWeights (plan.offset[j]).apply (inputs + plan.consumed[j]);
}
} // namespace resampling
