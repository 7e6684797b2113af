#pragma once

// Reference models: plain scalar forms of the engines' building blocks, one
// sample at a time with every guard written out, for the tests to hold the
// engines' own forms (lanes side by side, coefficients formed ahead,
// approximations) against. The engines run none of this; where a model is
// built from a block the engines do run (a coefficient formula, a step), it
// calls that block.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engines/DspBlocks.h"

namespace reference
{
// Zeroes a recursive state that has become small (below the threshold) or
// non-finite.
inline void flushDenormal (float& v, float threshold) noexcept
{
    if (dsp::finiteOrZero (v) == 0.0f || std::fabs (v) < threshold)
        v = 0.0f;
}

// The library's tanh of the finite input clamped to -8..8 (NaN and infinity
// give 0).
inline float tanhClamped (float x) noexcept { return std::tanh (std::clamp (dsp::finiteOrZero (x), -8.0f, 8.0f)); }

// tanh after the cubic pre-shaping.
inline float cubicTanh (float x) noexcept { return tanhClamped (dsp::cubicPreShape (x)); }

// The triangle of any phase: wrapped first.
inline float triangleFromPhase (float p) noexcept { return dsp::triangleOfWrapped (dsp::wrapPhase (p)); }

// The 16-bit engines' shared noise word, one generator step at a time.
inline uint32_t nextSharedNoise (uint32_t& state) noexcept
{
    state = dsp::NoiseStep {}.apply (state);
    return state;
}

// One draw: the upper 16 bits of the advanced word, as a signed sample.
inline int16_t drawSharedNoise (uint32_t& state) noexcept
{
    return static_cast<int16_t> (static_cast<uint16_t> (nextSharedNoise (state) >> 16));
}

// The DC blocker with the standard pole, one sample at a time: the input
// read as 0 when not finite, the output held to -4..4, both states flushed
// below 1e-12.
struct DcBlocker : dsp::DcBlocker
{
    float process (float x) noexcept
    {
        const float in = dsp::finiteOrZero (x);
        const float y = std::clamp (response (in, x1, y1), -4.0f, 4.0f);
        x1 = in;
        y1 = y;
        flushDenormal (x1, 1.0e-12f);
        flushDenormal (y1, 1.0e-12f);
        return y1 == 0.0f ? 0.0f : y;
    }
};

// The Wood engine's DC blocker with a pole of its own (held to 0..0.9999),
// its input guarded.
struct WoodDcBlocker : dsp::DcBlocker
{
    float process (float x, float pole) noexcept
    {
        return dsp::wood::dcBlockStep (dsp::finiteOrZero (x), dsp::wood::dcPole (pole), x1, y1);
    }
    float process (float x) noexcept { return process (x, standardPole); }
};

// A modal resonator alone: its input clamped to -2..2 and driven by the gain,
// its state held to the limits and flushed below 1e-12, its output the state
// times the gain again.
template <typename Limits>
struct ModalResonator : dsp::ModalResonatorT<Limits>
{
    using Mode = dsp::ModalResonatorT<Limits>;
    float y1 = 0.0f, y2 = 0.0f;

    void excite (float x) noexcept
    {
        constexpr float limit = Limits::exciteLimit;
        y1 = std::clamp (y1 + std::clamp (dsp::finiteOrZero (x), -limit, limit), -limit, limit);
    }

    float tick (float x) noexcept
    {
        constexpr float limit = Limits::stateLimit;
        const float in = std::clamp (dsp::finiteOrZero (x), -2.0f, 2.0f);
        const float y = std::clamp (Mode::response (this->gain * in, this->coefficient, y1, this->r2, y2), -limit, limit);
        y2 = y1;
        y1 = y;
        flushDenormal (y1, 1.0e-12f);
        flushDenormal (y2, 1.0e-12f);
        return this->gain * y;
    }

    float energy() const noexcept { return std::fabs (y1) + std::fabs (y2); }
    void reset() noexcept { y1 = y2 = 0.0f; }
};

using StandardModalResonator = ModalResonator<dsp::StandardModalLimits>;
using CowbellModalResonator = ModalResonator<dsp::CowbellModalLimits>;

// A Wood body alone, one sample at a time at a (gliding) frequency.
struct WoodResonator : dsp::wood::WoodResonator
{
    float tick (float f) noexcept
    {
        const float fc = std::clamp (dsp::finiteOrZero (f), 20.0f, 18000.0f);
        if (dsp::wood::glideMoved (fc, frequency))
        {
            frequency = fc;
            coefficient = dsp::wood::resonatorCoefficient (r, fc);
        }
        return dsp::wood::resonatorStep (coefficient, r2, y1, y2);
    }

    float energy() const noexcept { return std::fabs (y1) + std::fabs (y2); }
};

// A state-variable filter alone, its input and outputs guarded, its
// coefficients formed for every sample.
template <typename Filter>
struct StateVariableFilter : Filter
{
    float highPass (float x, float f, float Q) noexcept
    {
        const auto c = Filter::coefficientsFor (f, Q);
        float band, low;
        const float in = step (x, c, band, low);
        return dsp::finiteOrZero (Filter::highPassOf (in, c.k, band, low));
    }

    float bandPass (float x, float f, float Q) noexcept
    {
        float band, low;
        step (x, Filter::coefficientsFor (f, Q), band, low);
        return dsp::finiteOrZero (band);
    }

private:
    float step (float x, const typename Filter::Coefficients& c, float& band, float& low) noexcept
    {
        const float in = dsp::finiteOrZero (x);
        Filter::stepStates (in, c.g, c.denominator, this->s1, this->s2, band, low);
        return in;
    }
};

using DigitalPlusFilter = StateVariableFilter<dsp::digitalplus::StateVariableFilter>;
using ClapFilter = StateVariableFilter<dsp::clap::StateVariableFilter>;
} // namespace reference
