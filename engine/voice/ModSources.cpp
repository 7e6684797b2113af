/*
 * Runs a voice's two control-rate modulation sources, an LFO and a linear attack-decay envelope,
 * each evaluated once per render chunk. prepare stores a usable sample rate and resets the state.
 * Each process call then takes the chunk's settings and sample count, returns one value scaled by
 * the clamped depth for the whole chunk, and moves its state on by that many samples. The envelope
 * reads its level before advancing, so a chunk hears the level at its start. Both sources return 0
 * instead of a non-finite result.
 */
#include "ModSources.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
// A source told no rate counts at the internal rate, as the module then
// renders at it.
constexpr double defaultSampleRate = dsp::internalRate;
// Depths at or below this magnitude count as off.
constexpr float silentDepth = 1e-6f;
// Fraction of the gap to the target that the rate and depth close per chunk: a rate of 1 Hz aiming
// at 5 Hz becomes 1.8 Hz after one chunk.
constexpr float smoothing = 0.2f;

double usableSampleRate (double rate) { return rate > 0.0 ? rate : defaultSampleRate; }

// Stage length in samples, kept as a float; never shorter than one sample.
float stageLength (double milliseconds, double sampleRate)
{
    // Capped at the largest float before narrowing, so an enormous time cannot become infinity; 10
    // ms at 48000 Hz gives 480 samples.
    const double samples = std::min (milliseconds * 0.001 * sampleRate, static_cast<double> (std::numeric_limits<float>::max()));
    return std::max (static_cast<float> (samples), 1.0f);
}

// Whole samples the current stage still needs, capped at what the chunk has left
// (compared in float first so an absurdly long stage cannot overflow the integer).
int samplesToTake (float steps, int remaining)
{
    // With steps 3.4 and 10 samples remaining this takes 3. The minimum of 1 keeps the envelope
    // loop progressing even when steps is 0.
    const int take = steps < static_cast<float> (remaining) ? static_cast<int> (steps) : remaining;
    return std::max (take, 1);
}

float clampLevel (float level)
{
    // NaN and infinity become 0.
    return std::isfinite (level) ? std::clamp (level, 0.0f, 1.0f) : 0.0f;
}
} // namespace

double lfoSyncedRateHz (int32_t division, double bpm)
{
    // A non-finite or non-positive tempo counts as 120 bpm.
    const double tempo = (std::isfinite (bpm) && bpm > 0.0) ? bpm : 120.0;
    const double beatsPerSecond = tempo / 60.0;
    double beats = 0.125;
    switch (static_cast<LfoDivision> (division))
    {
        case LfoDivision::whole: beats = 4.0; break;
        case LfoDivision::half: beats = 2.0; break;
        case LfoDivision::quarter: beats = 1.0; break;
        case LfoDivision::eighth: beats = 0.5; break;
        case LfoDivision::sixteenth: beats = 0.25; break;
        default: beats = 0.125; break; // a thirty-second
    }
    // A quarter at 120 bpm gives 2 beats per second over 1 beat, so 2 Hz; a whole note gives 0.5
    // Hz.
    return beatsPerSecond / beats;
}

float nonNegativeOr (float x, float fallback)
{
    const float v = std::isfinite (x) ? x : fallback;
    return std::max (v, 0.0f);
}

// ---------------------------------------------------------------------------

void ModLfo::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    reset();
}

void ModLfo::reset()
{
    phase = 0.0;
    held = 0.0f;
    // Unprimed, the next process takes the target rate and depth at once instead of gliding from
    // stale values.
    primed = false;
    smoothedRate = 1.0f;
    smoothedDepth = 0.0f;
}

void ModLfo::resetPhase()
{
    phase = 0.0;
    held = nextRandom();
}

float ModLfo::nextRandom()
{
    const uint32_t x = noise.next();
    // The low 24 bits scaled to -1..1.
    return static_cast<float> (x & 0xffffffu) / 16777215.0f * 2.0f - 1.0f;
}

float ModLfo::process (const LfoSettings& s, int numSamples)
{
    const float targetDepth = dsp::clampBipolar (s.depth);
    // While the LFO is off, silent or without a destination it is unprimed, so turning it back on
    // starts at the target values.
    if (! s.enabled || std::fabs (targetDepth) <= silentDepth || s.destination <= 0)
    {
        primed = false;
        return 0.0f;
    }

    double rate;
    if (s.sync)
        rate = lfoSyncedRateHz (s.division, s.bpm);
    else
        rate = std::isfinite (s.rateHz) ? static_cast<double> (s.rateHz) : 1.0;
    // Free rates are held within 0.01..40 Hz.
    const float targetRate = static_cast<float> (std::clamp (rate, 0.01, 40.0));

    if (primed)
    {
        smoothedRate += (targetRate - smoothedRate) * smoothing;
        smoothedDepth += (targetDepth - smoothedDepth) * smoothing;
    }
    else
    {
        smoothedRate = targetRate;
        smoothedDepth = targetDepth;
        primed = true;
    }

    const double p = phase;
    float shapeValue;
    switch (static_cast<LfoShape> (s.shape))
    {
        // Phase 0 gives -1, phase 0.5 gives +1.
        case LfoShape::triangle: shapeValue = static_cast<float> (1.0 - std::fabs (p - 0.5) * 4.0); break;
        case LfoShape::sawUp: shapeValue = static_cast<float> (2.0 * p - 1.0); break;
        case LfoShape::sawDown: shapeValue = static_cast<float> (1.0 - 2.0 * p); break;
        case LfoShape::square: shapeValue = p < 0.5 ? 1.0f : -1.0f; break;
        case LfoShape::sampleAndHold: shapeValue = held; break;
        default: shapeValue = static_cast<float> (precise::sinDouble (2.0 * std::numbers::pi * p)); break; // the sine
    }

    float result = dsp::clampBipolar (smoothedDepth) * shapeValue;
    if (! std::isfinite (result))
        result = 0.0f;

    // The random value changes only after the wrap, so it is heard from the next chunk on.
    const double next = p + static_cast<double> (std::max (numSamples, 0)) * smoothedRate / sampleRate;
    if (next >= 1.0 || p > next)
        held = nextRandom();
    // Wrapped back into 0..1.
    phase = next - std::floor (next);
    return result;
}

// ---------------------------------------------------------------------------

void ModEnvelope::prepare (double newSampleRate)
{
    sampleRate = usableSampleRate (newSampleRate);
    reset();
}

void ModEnvelope::reset()
{
    level = 0.0f;
    stage = stageIdle;
}

void ModEnvelope::trigger()
{
    level = 0.0f;
    stage = stageAttack;
}

void ModEnvelope::advance (const EnvelopeSettings& s, int numSamples)
{
    int remaining = std::max (numSamples, 0);
    while (remaining > 0)
    {
        if (stage == stageAttack)
        {
            // A zero attack jumps to full level and on to decay without consuming samples.
            const float attack = std::max (dsp::finiteOrZero (s.attackMs), 0.0f);
            if (attack == 0.0f)
            {
                level = 1.0f;
                stage = stageDecay;
                continue;
            }
            const float len = stageLength (attack, sampleRate);
            // Samples left to reach 1 at a slope of 1/len: level 0.5 with len 480 needs 240.
            const float steps = std::ceil ((1.0f - clampLevel (level)) * len);
            const int take = samplesToTake (steps, remaining);
            level = clampLevel (level + static_cast<float> (take) / len);
            remaining -= take;
            if (level >= 1.0f)
                stage = stageDecay;
        }
        else if (stage == stageDecay)
        {
            // A non-finite decay counts as 250 ms, and any decay is at least 1 ms.
            const float decay = std::isfinite (s.decayMs) ? s.decayMs : 250.0f;
            const float len = stageLength (std::max (decay, 1.0f), sampleRate);
            const float steps = std::ceil (len * clampLevel (level));
            const int take = samplesToTake (steps, remaining);
            level = clampLevel (level - static_cast<float> (take) / len);
            remaining -= take;
            if (level <= 0.0f)
            {
                level = 0.0f;
                stage = stageIdle;
            }
        }
        else
        {
            break;
        }
    }
}

float ModEnvelope::process (const EnvelopeSettings& s, int numSamples)
{
    const float depth = dsp::clampBipolar (s.depth);
    // With no destination the envelope goes idle, so it cannot later resume a stale stage.
    if (s.destination <= 0)
    {
        level = 0.0f;
        stage = stageIdle;
        return 0.0f;
    }
    // Here the state is kept but not advanced.
    if (! s.envelopeMode || std::fabs (depth) <= silentDepth)
        return 0.0f;

    // With a zero attack the full level is heard in this chunk already.
    if (stage == stageAttack && nonNegativeOr (s.attackMs, 0.0f) == 0.0f)
    {
        level = 1.0f;
        stage = stageDecay;
    }
    // Read before advancing.
    const float value = dsp::clampUnit (level);
    advance (s, numSamples);
    const float result = value * depth;
    return std::isfinite (result) ? result : 0.0f;
}
