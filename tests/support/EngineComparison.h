#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "EngineTestAccess.h"

// Runs an optimised engine and a plain step-by-step model of it side by side
// through the same strokes and parameter changes, and reports how far apart
// they came. Both take setParameters (p0..p5), reset, trigger and render; the
// engine reports isActive() and its noise state, the model `active` and `noise`.
namespace engine_comparison
{
using Knobs = std::array<float, 6>;
using Strokes = std::vector<std::pair<int, float>>;

struct Comparison
{
    double maxDifference = 0.0;
    double peak = 0.0;
    bool sameStop = true;
    bool sameNoise = true;
    int activeSamples = 0;
};

template <typename Engine, typename Model>
Comparison compare (const Knobs& k, const Strokes& strokes, int samples, int retuneAt = -1, const Knobs& retune = {})
{
    Engine fast;
    Model plain;
    fast.setParameters (k[0], k[1], k[2], k[3], k[4], k[5]);
    plain.setParameters (k[0], k[1], k[2], k[3], k[4], k[5]);
    fast.reset();
    plain.reset();

    Comparison result;
    size_t next = 0;
    for (int i = 0; i < samples; ++i)
    {
        if (i == retuneAt)
        {
            fast.setParameters (retune[0], retune[1], retune[2], retune[3], retune[4], retune[5]);
            plain.setParameters (retune[0], retune[1], retune[2], retune[3], retune[4], retune[5]);
        }
        while (next < strokes.size() && strokes[next].first == i)
        {
            fast.trigger (strokes[next].second);
            plain.trigger (strokes[next].second);
            ++next;
        }
        const float a = fast.render();
        const float b = plain.render();
        result.maxDifference = std::max (result.maxDifference, static_cast<double> (std::fabs (a - b)));
        result.peak = std::max (result.peak, static_cast<double> (std::fabs (b)));
        result.sameStop = result.sameStop && fast.isActive() == plain.active;
        result.sameNoise = result.sameNoise && EngineTestAccess::noiseState (fast) == plain.noise.state;
        result.activeSamples += plain.active ? 1 : 0;
    }
    return result;
}
} // namespace engine_comparison
