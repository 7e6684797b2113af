#pragma once

// Five-point Lagrange resampling of the module's voices, with the read position
// advancing as the framework's interpolator does: before each output sample the
// inputs are consumed while the position is at least 1, then the position moves
// on by the ratio. The weights are formed with the same factors in the same
// order as the framework's, so the output is the same to the bit.
//
// One read plan per chunk serves all three voices (they share the position);
// each voice keeps the five inputs that precede the chunk, oldest first, in
// front of its chunk's inputs, so an output reads five neighbouring values.
namespace resampling
{
inline constexpr int historyLength = 5;

typedef float Float4 __attribute__ ((vector_size (16)));

// The weights of the five taps for one fractional offset, or (T = Float4) for
// four offsets at once, one per lane. Each tap's input is multiplied by its
// four factors one after the other, as the framework does; the factors
// themselves depend only on the offset, and each lane forms exactly the scalar
// factors of its own offset.
template <typename T>
struct LagrangeWeightsOf
{
    T factor[5][4];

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
        for (int k = 0; k < 5; ++k)
        {
            T a = taps[k];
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

struct LagrangeWeights4 : LagrangeWeightsOf<Float4>
{
    using LagrangeWeightsOf<Float4>::LagrangeWeightsOf;

    // Four outputs of one voice: output j's taps start at inputs + start[j].
    Float4 apply (const float* inputs, const int* start) const noexcept
    {
        Float4 t[5];
        for (int k = 0; k < 5; ++k)
            t[k] = Float4 { inputs[start[0] + k], inputs[start[1] + k], inputs[start[2] + k], inputs[start[3] + k] };
        return weigh (t);
    }
};

// Walks the read position over `outputs` output samples: before each output
// the inputs are consumed while the position is at least 1. onOutput (index,
// inputs consumed so far, position) sees each output. Returns the inputs
// consumed by all outputs; positionAfter receives the final position.
template <typename OnOutput>
int walkReadPosition (double position, double ratio, int outputs, double& positionAfter, OnOutput&& onOutput) noexcept
{
    int taken = 0;
    double p = position;
    for (int j = 0; j < outputs; ++j)
    {
        // One at a time: the branch is predicted well, which keeps the chain
        // from one output to the next at an add and a subtract.
        while (p >= 1.0)
        {
            p -= 1.0;
            ++taken;
        }
        onOutput (j, taken, p);
        p += ratio;
    }
    positionAfter = p;
    return taken;
}

// Where the outputs of one chunk read. consumed[j] is the number of inputs
// taken before output j (so its taps start at consumed[j] in the history-
// prefixed input array); offset[j] is its fractional read position.
struct ReadPlan
{
    int count = 0;  // outputs
    int needed = 0; // inputs consumed by the whole chunk
    double positionAfter = 1.0;

    // position: the read position before the chunk; the arrays hold at least
    // `outputs` entries.
    void make (double position, double ratio, int outputs, int* consumed, float* offset) noexcept
    {
        needed = walkReadPosition (position, ratio, outputs, positionAfter, [&] (int j, int taken, double p) {
            consumed[j] = taken;
            offset[j] = static_cast<float> (p);
        });
        count = outputs;
    }
};
} // namespace resampling
