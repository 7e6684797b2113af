#pragma once

// The metal engines' modal resonators, kept as parallel arrays so that their
// per-sample ticks run four at a time.

#include "DspBlocks.h"
#include "MetalStages.h"
#include "lanes/Lanes.h"

#include <algorithm>
#include <iterator>

namespace metal
{
inline constexpr int modeCount = 8;

//==============================================================================
// The outputs of the eight modes of a cymbal summed, mode by mode in order.
struct ModeBankOutput
{
    float sumAll = 0.0f;
    float sumHigh = 0.0f; // modes 4..7

    // From the outputs of modes 0..3 and 4..7.
    [[gnu::always_inline]] static ModeBankOutput of (lanes::Float4 low, lanes::Float4 high) noexcept
    {
        return { sumInOrder<8> (low, high), sumInOrder<4> (high, high) };
    }
};

// The raw states of the modes that a cymbal's output takes on their own,
// beside the modes' sums: modes 1 and 3 carry the ping, 5, 6 and 7 the bell
// (5 both), for any lane type; and the ping's and the bell's mixes of them.
template <typename V>
struct PingAndBellModes
{
    V mode1, mode3, mode5, mode6, mode7;

    // From the new y1 states of modes 0..3 and 4..7 of one sample.
    [[gnu::always_inline]] static PingAndBellModes of (lanes::Float4 low, lanes::Float4 high) noexcept
    {
        return { low[1], low[3], high[1], high[2], high[3] };
    }

    [[gnu::always_inline]] V ping() const noexcept { return 0.62f * mode3 + mode1 + 0.32f * mode5; }
    [[gnu::always_inline]] V bell() const noexcept { return 0.24f * mode6 + 0.34f * mode5 + 0.16f * mode7; }
};

// A bank of two-pole modal resonators kept as parallel arrays, so that their
// per-sample ticks run four at a time. Coefficients come from
// dsp::ModalResonatorT<Limits>::setup; the input is guarded (finite,
// bounded) and the states bounded by the resonator's limits. Lanes beyond the
// modes in use stay silent (no gain, no feedback, no input).
template <typename Limits, int Lanes>
struct ModalBank
{
    static_assert (Lanes % 4 == 0, "whole groups of four lanes");

    alignas (16) float frequency[Lanes] {};
    alignas (16) float r2[Lanes] {};
    alignas (16) float coefficient[Lanes] {};
    alignas (16) float gain[Lanes] {};
    alignas (16) float y1[Lanes] {};
    alignas (16) float y2[Lanes] {};
    alignas (16) float inputGain[Lanes] {};

    void setup (int i, float f, float T, float g) noexcept
    {
        dsp::ModalResonatorT<Limits> m;
        m.setup (f, T, g);
        frequency[i] = m.frequency;
        r2[i] = m.r2;
        coefficient[i] = m.coefficient;
        gain[i] = m.gain;
    }

    void excite (int i, float x) noexcept
    {
        constexpr float limit = Limits::exciteLimit;
        y1[i] = std::clamp (y1[i] + std::clamp (dsp::finiteOrZero (x), -limit, limit), -limit, limit);
    }

    void clear() noexcept
    {
        std::fill (std::begin (y1), std::end (y1), 0.0f);
        std::fill (std::begin (y2), std::end (y2), 0.0f);
    }

    // The resonators' new states (before the flush), from the driven input
    // (gain times the guarded input) and the last two states, bounded to the
    // state limit, for any lane type.
    template <typename V>
    [[gnu::always_inline]] static V boundedResponse (V driven, V coefficient, V last, V r2, V beforeLast) noexcept
    {
        return lanes::clamp (dsp::ModalResonatorT<Limits>::response (driven, coefficient, last, r2, beforeLast), -Limits::stateLimit,
                             Limits::stateLimit);
    }

    // Ticks the four modes from h on, each driven by x times its input gain;
    // returns their outputs.
    [[gnu::always_inline]] lanes::Float4 tickGroup (int h, float x) noexcept
    {
        lanes::Float4 state;
        return tickGroup (h, x, state);
    }

    // The same, also handing back the modes' new y1 states (read from a
    // register rather than reloaded piecewise from the wide store).
    [[gnu::always_inline]] lanes::Float4 tickGroup (int h, float x, lanes::Float4& state) noexcept
    {
        return tickGroupFrom (h, x, lanes::load (y1 + h), lanes::load (y2 + h), state);
    }

    // The same for modes whose current states y1 and y2 the caller already
    // holds in registers (they replace the stored ones).
    [[gnu::always_inline]] lanes::Float4 tickGroupFrom (int h, float x, lanes::Float4 previous, lanes::Float4 previous2, lanes::Float4& state) noexcept
    {
        const lanes::Float4 g = lanes::load (gain + h);
        const lanes::Float4 in = lanes::clamp (lanes::finiteOrZero (lanes::splat (x) * lanes::load (inputGain + h)), -2.0f, 2.0f);
        const lanes::Float4 y = boundedResponse (g * in, lanes::load (coefficient + h), previous, lanes::load (r2 + h), previous2);
        state = lanes::flushed (y, flushThreshold);
        lanes::store (y2 + h, lanes::flushed (previous, flushThreshold));
        lanes::store (y1 + h, state);
        return g * y;
    }

    // |y1| + |y2| of the first count modes, summed mode by mode in order.
    [[gnu::always_inline]] float energy (int count) const noexcept
    {
        float sum = 0.0f;
        for (int h = 0; h < Lanes; h += 4)
        {
            const lanes::Float4 lane = lanes::abs (lanes::load (y1 + h)) + lanes::abs (lanes::load (y2 + h));
            for (int k = 0; k < 4 && h + k < count; ++k)
                sum += lane[k];
        }
        return sum;
    }
};

// The eight modes of a cymbal.
struct ModeBank : ModalBank<dsp::StandardModalLimits, modeCount>
{
    // Each mode is driven by x times its input gain; hands back the modes' new
    // y1 states.
    [[gnu::always_inline]] ModeBankOutput tickSums (float x, lanes::Float4& stateLow, lanes::Float4& stateHigh) noexcept
    {
        const lanes::Float4 low = tickGroup (0, x, stateLow);
        const lanes::Float4 high = tickGroup (4, x, stateHigh);
        return ModeBankOutput::of (low, high);
    }
};
} // namespace metal
