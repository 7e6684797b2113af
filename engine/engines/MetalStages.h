#pragma once

// What the metal engines (ride, crash cymbal, cowbell) share: the per-sample
// stages, each written once for its one-sample form (render()) and its block
// form (the noise filters, the output stage with its saturator, two DC
// blockers and bound, the envelopes' decay over a piece, the piecewise block
// render itself), and the record of states that every metal engine holds,
// with the steps on it (EngineState).

#include "DrumEngine.h"
#include "DspBlocks.h"
#include "lanes/Lanes.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

namespace metal
{
// The states' flush threshold of the metal engines.
inline constexpr float flushThreshold = 1.0e-12f;

// The cymbals' oscillator bank's output from its six terms (for any lane
// type), summed one after the other in order, bounded.
template <typename V>
[[gnu::always_inline]] inline V oscillatorOutput (V t0, V t1, V t2, V t3, V t4, V t5) noexcept
{
    V sum {};
    sum += t0;
    sum += t1;
    sum += t2;
    sum += t3;
    sum += t4;
    sum += t5;
    return lanes::clampMinMax (sum, -1.5f, 1.5f);
}

// The first count of eight values held in two groups of four (lanes 0..3 of
// low, then of high), added one after the other in order.
template <int count>
[[gnu::always_inline]] inline float sumInOrder (lanes::Float4 low, lanes::Float4 high) noexcept
{
    static_assert (count >= 4 && count <= 8);
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
        sum += low[k];
    for (int k = 4; k < count; ++k)
        sum += high[k - 4];
    return sum;
}

// The same for one sample whose six terms are lanes 0..3 of low and 0..1 of
// high. Summed from the lanes rather than passed lane by lane to the form
// above: that cost the cymbal's sample loop 6% (the same instructions, worse
// scheduled). tests/engine/test_metal.cpp holds the two forms equal.
inline float oscillatorOutput (lanes::Float4 low, lanes::Float4 high) noexcept
{
    return std::clamp (sumInOrder<6> (low, high), -1.5f, 1.5f);
}

// One step of a group of oscillators' phases; each step stays below one
// cycle, so one conditional wrap equals phase - floor(phase).
[[gnu::always_inline]] inline lanes::Float4 stepPhases (lanes::Float4 phase, lanes::Float4 increment) noexcept
{
    const lanes::Float4 next = phase + increment;
    return next >= lanes::splat (1.0f) ? next - 1.0f : next;
}

//==============================================================================
// One-pole low-passes.

// One step of a one-pole low-pass on its input, for any lane type.
template <typename V>
[[gnu::always_inline]] inline void stepLowPass (V& state, V input, V coefficient) noexcept
{
    state += (input - state) * coefficient;
}

// A group of four low-passes one step on: returns their new values; the
// states keep them flushed for the next sample.
[[gnu::always_inline]] inline lanes::Float4 stepLowPasses (lanes::Float4& state, lanes::Float4 input, lanes::Float4 coefficient) noexcept
{
    stepLowPass (state, input, coefficient);
    const lanes::Float4 lowPass = state;
    state = lanes::flushed (state, flushThreshold);
    return lowPass;
}

//==============================================================================
// The coefficient of a one-pole low-pass with its corner at hz.
inline float lowPassCoefficient (float hz) noexcept { return dsp::ride::onePoleCoefficient (hz); }

//==============================================================================
// Noise: a high-pass split, a band low-pass after it and a dark low-pass.
// A block loop steps a copy held in locals and stores it back after.
struct NoiseFilters
{
    float split = 0.0f, band = 0.0f, dark = 0.0f;
    float splitCoefficient = 0.0f, bandCoefficient = 0.0f, darkCoefficient = 0.0f;

    // Returns the high-passed noise; band and dark are read from the fields.
    [[gnu::always_inline]] float process (float v) noexcept
    {
        stepLowPass (split, v, splitCoefficient);
        const float high = v - split;
        stepLowPass (band, high, bandCoefficient);
        stepLowPass (dark, v, darkCoefficient);
        return high;
    }

    void flush() noexcept
    {
        split = lanes::flushed (split, flushThreshold);
        band = lanes::flushed (band, flushThreshold);
        dark = lanes::flushed (dark, flushThreshold);
    }

    // The same for states known to be finite (noise within -1..1 through
    // low-passes).
    [[gnu::always_inline]] void flushFinite() noexcept
    {
        split = lanes::flushedFinite (split, flushThreshold);
        band = lanes::flushedFinite (band, flushThreshold);
        dark = lanes::flushedFinite (dark, flushThreshold);
    }

    void clear() noexcept { split = band = dark = 0.0f; }
};

//==============================================================================
// The output stage: rational saturation times the output gain, two DC
// blockers in series and the hard output bound.

// The bound, for any lane type.
template <typename V>
[[gnu::always_inline]] inline V boundOutput (V z) noexcept
{
    return lanes::clamp (lanes::finiteOrZero (z), -0.98f, 0.98f);
}

// The metals' DC blocker: dsp::DcBlocker's response with its guards written as
// plain value selects: the input read as 0 when not finite, the new output
// clamped to -4..4, both states flushed, and the flushed output returned
// (which is the output, or 0 where the flush cleared it).
[[gnu::always_inline]] inline float dcBlock (dsp::DcBlocker& blocker, float x) noexcept
{
    const float in = dsp::finiteOrZero (x);
    const float y = lanes::clamp (dsp::DcBlocker::response (in, blocker.x1, blocker.y1), -4.0f, 4.0f);
    blocker.x1 = lanes::flushed (in, flushThreshold);
    blocker.y1 = lanes::flushed (y, flushThreshold);
    return blocker.y1;
}

// One sample through the whole stage.
[[gnu::always_inline]] inline float finishSample (float y, float outputGain, dsp::DcBlocker& first, dsp::DcBlocker& second) noexcept
{
    return boundOutput (dcBlock (second, dcBlock (first, dsp::padeTanh (y) * outputGain)));
}

//==============================================================================
// Block rendering. An engine renders a block in pieces of at most blockPiece
// samples: first every step that does not depend on the resonators' output,
// sample by sample, then the resonators, then the output stage over the whole
// piece. Each sample's value is computed by exactly the same operations, in
// the same order, as the engine's one-sample render(); only the order in which
// independent samples' steps run changes. The passes across the samples of a
// piece take four samples at a time in the baseline form and eight in the
// AVX2 one (V is lanes::Wide<isa>).
inline constexpr int blockPiece = 64;

// An engine's renderPiece<V> (out, n) as a lane kernel (see lanes::run): four
// lanes across the samples in the baseline form, eight in the AVX2 one. The
// engine makes it a friend.
template <typename Engine>
struct PieceKernel
{
    template <lanes::Isa isa>
    [[gnu::always_inline]] static bool run (Engine& engine, float* out, int count) noexcept
    {
        return engine.template renderPiece<lanes::Wide<isa>> (out, count);
    }
};

// Renders count samples of an engine in pieces of at most blockPiece samples
// while it is active, the rest as silence. renderPiece, in the form the
// library chose, renders n samples and returns false when it could not (the
// engine might stop within them); render() then renders them one at a time.
template <typename Engine>
inline void renderInPieces (Engine& engine, const bool& active, float* out, int count) noexcept
{
    const lanes::Isa isa = lanes::loadedIsa();
    lanes::renderWhileActive (out, count, blockPiece, active, [&] (float* o, int n) {
        if (! lanes::run<PieceKernel<Engine>> (isa, engine, o, n))
            for (int i = 0; i < n; ++i)
                o[i] = engine.render();
        return n;
    });
}

// Whether stepping an envelope lane by e = e * decay alone, from start until it
// reaches end, gives the same levels as the steps with the 1e-12 flush after
// each: with the decay in 0..1 the magnitude never grows, so if the end is
// still a level the flush keeps (1e-12 .. FLT_MAX in magnitude) so was every
// level before it, and a lane at +0 stays +0 either way. Per lane.
[[gnu::always_inline]] inline lanes::Int4 flushNeverActs (lanes::Float4 start, lanes::Float4 decay, lanes::Float4 end) noexcept
{
    using lanes::splat;
    const lanes::Float4 a = lanes::abs (end);
    const lanes::Int4 decaying = (decay >= splat (0.0f)) & (decay <= splat (1.0f));
    const lanes::Int4 kept = (a >= splat (flushThreshold)) & (a <= splat (std::numeric_limits<float>::max()));
    return decaying & (kept | (std::bit_cast<lanes::Int4> (start) == 0));
}

// One sample's step of a group of four envelopes: times their decay, and
// flushed unless the caller has shown that the flush does nothing
// (flushNeverActs).
template <bool Flush = true>
[[gnu::always_inline]] inline lanes::Float4 nextEnvelopeLevels (lanes::Float4 level, lanes::Float4 decay) noexcept
{
    const lanes::Float4 next = level * decay;
    if constexpr (Flush)
        return lanes::flushed (next, flushThreshold);
    else
        return next;
}

// Groups of four envelope lanes (lanes 4g .. 4g + 3 of envelope and decay)
// over the samples of a piece, each step as render() takes it. They run on to
// length samples (length >= count, whole groups of four; the levels past count
// are the steps continued, for callers that pad the piece), four samples at a
// time: record (i, levels) gets levels[g][j], group g's levels at sample
// i + j. after gets the levels after count samples (count >= 1). Envelopes and
// mode energies are never negative and the envelopes only fall within a
// block, so while one of them is at or above the stop threshold after the
// piece the sound cannot stop within it: returns whether one is.
template <int Groups, typename Record>
[[gnu::always_inline]] inline bool decayEnvelopes (const float* envelope, const float* decay, int count, int length, float* after,
                                                   Record&& record) noexcept
{
    using lanes::Float4;
    Float4 start[Groups], factor[Groups], end[Groups];
#pragma GCC unroll 4
    for (int g = 0; g < Groups; ++g)
    {
        start[g] = lanes::load (envelope + 4 * g);
        factor[g] = lanes::load (decay + 4 * g);
    }
    // Without the flushes while they provably do nothing (nearly always), so
    // that the steps' chains are a multiplication alone. (The small loops are
    // unrolled so that every group's level stays in a register.)
    const auto run = [&](auto flush) __attribute__ ((always_inline))
    {
        Float4 level[Groups];
#pragma GCC unroll 4
        for (int g = 0; g < Groups; ++g)
            level[g] = start[g];
        // Four samples from i on; with watch, end takes the levels after
        // sample count - 1 when it is among them.
        const auto four = [&](int i, bool watch) __attribute__ ((always_inline))
        {
            Float4 levels[Groups][4];
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
            {
#pragma GCC unroll 4
                for (int g = 0; g < Groups; ++g)
                {
                    levels[g][j] = level[g];
                    level[g] = nextEnvelopeLevels<decltype (flush)::value> (level[g], factor[g]);
                }
                if (watch && i + j + 1 == count)
#pragma GCC unroll 4
                    for (int g = 0; g < Groups; ++g)
                        end[g] = level[g];
            }
            record (i, levels);
        };
        // The whole groups of four within count need no watch.
        int i = 0;
        for (; i + 4 <= count; i += 4)
            four (i, false);
#pragma GCC unroll 4
        for (int g = 0; g < Groups; ++g)
            end[g] = level[g];
        for (; i < length; i += 4)
            four (i, true);
        lanes::Int4 never = flushNeverActs (start[0], factor[0], end[0]);
#pragma GCC unroll 4
        for (int g = 1; g < Groups; ++g)
            never &= flushNeverActs (start[g], factor[g], end[g]);
        return never;
    };
    if (! lanes::allLanes (run (std::false_type {})))
        run (std::true_type {});
#pragma GCC unroll 4
    for (int g = 0; g < Groups; ++g)
        lanes::store (after + 4 * g, end[g]);
    return lanes::anyAtLeast (after, 4 * Groups, engineStopLevel);
}

// padeTanh (y) times the gain, a vector of samples at a time (count rounded
// up to whole vectors: the array must hold them).
template <typename V>
[[gnu::always_inline]] inline void saturateBlock (float* y, int count, float outputGain) noexcept
{
    const V gain = lanes::splat<V> (outputGain);
    for (int i = 0; i < count; i += lanes::lanesOf<V>)
        lanes::store (y + i, dsp::padeTanh (lanes::load<V> (y + i)) * gain);
}

// The output stage after the saturator: the two DC blockers in series, then
// the hard output bound (finishSample without the saturator). z holds the
// saturator's output, which is finite, with room for count rounded up to whole
// groups of four samples; it is used as scratch space.
//
// The blockers run side by side in two lanes, the second one sample behind
// the first: lane 0 takes sample i and lane 1 the first blocker's output for
// sample i - 1. Their inputs are finite (the saturator's output, the first
// blocker's flushed output), so the input guard has nothing to do.
//
// While a sound plays, the blockers' clamp to -4..4 and their flushes below
// 1e-12 practically never act, and they lengthen the recursion. So the piece
// is first run without them, noting whether any of them would have acted (a
// magnitude above 4, or below 1e-12, zeros included); only if one would have
// is it run again, from the same start, with them.
template <bool guarded>
[[gnu::always_inline]] inline bool dcBlockPass (const float* z, float* result, int count, dsp::DcBlocker& first, dsp::DcBlocker& second) noexcept
{
    using lanes::Float4;
    using lanes::splat;
    Float4 x1 { first.x1, second.x1, 0.0f, 0.0f };
    Float4 y1 { first.y1, second.y1, 0.0f, 0.0f };
    lanes::Int4 acted {};
    const auto step = [&](float input) __attribute__ ((always_inline))
    {
        const Float4 in { input, y1[0], 0.0f, 0.0f };
        const Float4 y = dsp::DcBlocker::response (in, x1, y1);
        if constexpr (guarded)
        {
            x1 = lanes::flushed (in, flushThreshold);
            y1 = lanes::flushed (lanes::clamp (y, -4.0f, 4.0f), flushThreshold);
        }
        else
        {
            const Float4 a = lanes::abs (y);
            acted |= (a > splat (4.0f)) | (a < splat (flushThreshold)) | (lanes::abs (in) < splat (flushThreshold));
            x1 = in;
            y1 = y;
        }
    };

    // Sample 0 through the first blocker alone (lane 1's step is undone).
    {
        const float keepX = x1[1], keepY = y1[1];
        step (z[0]);
        x1[1] = keepX;
        y1[1] = keepY;
        acted[1] = 0;
    }
    for (int i = 1; i < count; ++i)
    {
        step (z[i]);
        result[i - 1] = y1[1];
    }
    // The last sample through the second blocker alone (lane 0's step is undone).
    {
        const float keepX = x1[0], keepY = y1[0];
        const int actedFirst = acted[0];
        step (0.0f);
        result[count - 1] = y1[1];
        x1[0] = keepX;
        y1[0] = keepY;
        acted[0] = actedFirst;
    }
    if ((acted[0] | acted[1]) != 0)
        return false;
    first.x1 = x1[0];
    first.y1 = y1[0];
    second.x1 = x1[1];
    second.y1 = y1[1];
    return true;
}

template <typename V>
[[gnu::always_inline]] inline void dcBlockBlock (float* z, float* out, int count, dsp::DcBlocker& first, dsp::DcBlocker& second) noexcept
{
    alignas (16) float result[blockPiece];
    if (! dcBlockPass<false> (z, result, count, first, second))
        dcBlockPass<true> (z, result, count, first, second);
    int i = 0;
    for (; i + lanes::lanesOf<V> <= count; i += lanes::lanesOf<V>)
        lanes::store (out + i, boundOutput (lanes::load<V> (result + i)));
    for (; i < count; ++i)
        out[i] = boundOutput (result[i]);
}

//==============================================================================
// The states every metal engine holds, and the steps they take alike: the
// parameters, the oscillators' phases, increments and gains (lanes beyond the
// oscillators in use stay idle: no increment, no gain), the envelopes' levels
// and per-sample decays, the noise generator and its filters, and the two DC
// blockers of the output stage. An engine takes it as a base and adds its own
// resonators, voicing and states; the read-only views are for the voice
// (isActive) and the tests.
//
// Every metal engine renders a sample in the same shape. Its sources are
// written once for render() and the block render, in a stage that holds what
// changes from sample to sample in locals while it runs (loaded from the
// engine, stored back after its samples): the cymbal's and the cowbell's
// Step, which go on to the output before the saturator from each sample's
// envelope levels, and the ride's SourceStage, which stops at the sources
// (the ride mixes and couples its modes per sample in render(), and per
// piece in the block render's wavefront). The envelopes are stepped here,
// never by those stages: render() takes the levels as they stand and steps
// them on (stepEnvelopes), the block render works out the levels of a whole
// piece first (takeEnvelopeLevels, or advanceEnvelopes for rows of its own).
// Then the output stage, finishSample or finishPiece.
//
// EnvelopeDecay is the family's envelope decay: the per-sample factor of an
// envelope that falls by 60 dB in the seconds given.
template <std::uint32_t NoiseSeed, int EnvelopeCount, int OscillatorLanes, float (*EnvelopeDecay) (float) noexcept>
class EngineState
{
public:
    static constexpr std::uint32_t noiseSeed = NoiseSeed;
    static constexpr int envelopeCount = EnvelopeCount;
    // The envelopes padded to whole groups of four; the spare lanes stay 0.
    static constexpr int envelopeLanes = (EnvelopeCount + 3) / 4 * 4;
    static constexpr int oscillatorLanes = OscillatorLanes;

    bool isActive() const noexcept { return active; }

protected:
    // The per-sample decay of an envelope that falls by 60 dB in seconds.
    static float envelopeDecayPerSample (float seconds) noexcept { return EnvelopeDecay (seconds); }

    // The six parameters as last set, each clamped to 0..1 (a reset applies
    // them again).
    float p[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    alignas (16) float oscPhase[OscillatorLanes] {};
    alignas (16) float oscIncrement[OscillatorLanes] {};
    alignas (16) float oscGain[OscillatorLanes] {};

    dsp::DcBlocker dcFirst, dcSecond;

    dsp::Lcg32 noise { NoiseSeed };
    bool active = false;

    alignas (16) float envelope[envelopeLanes] {};
    alignas (16) float envelopeDecay[envelopeLanes] {};

    NoiseFilters noiseFilters;

    float nextNoise() noexcept { return noise.nextSigned(); }

    // Silence until the next strike: every state cleared. The generator keeps
    // running across resets.
    void clearStates() noexcept
    {
        std::fill (std::begin (oscPhase), std::end (oscPhase), 0.0f);
        dcFirst.reset();
        dcSecond.reset();
        active = false;
        std::fill (std::begin (envelope), std::end (envelope), 0.0f);
        noiseFilters.clear();
    }

    // The sound stops: the envelopes fall silent (the engine clears its
    // resonators).
    void silenceEnvelopes() noexcept
    {
        active = false;
        std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    }

    // The envelopes one sample on: times their decay, flushed.
    [[gnu::always_inline]] void stepEnvelopes() noexcept
    {
        for (int h = 0; h < envelopeLanes; h += 4)
            lanes::store (envelope + h, nextEnvelopeLevels (lanes::load (envelope + h), lanes::load (envelopeDecay + h)));
    }

    // The envelopes moved on past a piece of count samples, their levels on
    // the way handed to record as decayEnvelopes hands them (on to length
    // samples). Returns false, with nothing changed, when the sound might
    // stop within the piece.
    template <typename Record>
    [[gnu::always_inline]] bool advanceEnvelopes (int count, int length, Record&& record) noexcept
    {
        alignas (16) float after[envelopeLanes];
        if (! decayEnvelopes<envelopeLanes / 4> (envelope, envelopeDecay, count, length, after, record))
            return false;
        std::copy (std::begin (after), std::end (after), envelope);
        return true;
    }

    // The envelope levels of every sample of a piece of count samples
    // (levels[i] those of sample i, on to count rounded up to whole groups of
    // four), and the envelopes moved on past it. Returns false, with nothing
    // changed, when the sound might stop within the piece.
    [[gnu::always_inline]] bool takeEnvelopeLevels (float (*levels)[envelopeLanes], int count) noexcept
    {
        constexpr int groups = envelopeLanes / 4;
        const auto intoSamples = [levels](int i, const lanes::Float4 (&four)[groups][4]) __attribute__ ((always_inline))
        {
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
#pragma GCC unroll 4
                for (int g = 0; g < groups; ++g)
                    lanes::store (levels[i + j] + 4 * g, four[g][j]);
        };
        return advanceEnvelopes (count, lanes::paddedCount<lanes::Float4> (count), intoSamples);
    }

    // Whether the sound has died away: its envelopes and the energy of its
    // resonators (the first count of the bank) together below the stop level.
    // Envelopes and energies are never negative, so while any envelope is at
    // or above the stop level their sum is too and the sound goes on; only
    // near silence is the full sum needed.
    template <typename Bank>
    [[gnu::always_inline]] bool diedAway (const Bank& resonators, int count) const noexcept
    {
        if (lanes::anyAtLeast (envelope, envelopeLanes, engineStopLevel))
            return false;
        float envelopeSum = 0.0f;
        for (int i = 0; i < envelopeCount; ++i)
            envelopeSum += envelope[i];
        return envelopeSum + resonators.energy (count) < engineStopLevel;
    }

    // One sample's output stage, on the engine's DC blockers.
    [[gnu::always_inline]] float finishSample (float y, float outputGain) noexcept
    {
        return metal::finishSample (y, outputGain, dcFirst, dcSecond);
    }

    // A piece's output stage, on the engine's DC blockers: y holds the
    // piece's output before the saturator, with room up to the padded count
    // (the padding is cleared here; y is used as scratch space).
    template <typename V>
    [[gnu::always_inline]] void finishPiece (float* y, float* out, int count, float outputGain) noexcept
    {
        const int padded = lanes::paddedCount<V> (count);
        std::fill (y + count, y + padded, 0.0f);
        saturateBlock<V> (y, padded, outputGain);
        dcBlockBlock<V> (y, out, count, dcFirst, dcSecond);
    }
};
} // namespace metal
