#pragma once

// What the ride and the crash cymbal share: both are an oscillator bank plus
// filtered noise exciting eight modal resonators, voiced from the same six
// macro controls. Only the values and formulas that really are common live
// here, with the states both hold and the steps both take (CymbalState);
// each engine keeps its own voicing where the two cymbals differ.

#include "DspBlocks.h"
#include "MetalStages.h"
#include "ModalBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace metal
{
inline constexpr int oscillatorCount = 6;

// 0 for x up to from, 1 from to on, rising smoothly between (the smoothstep,
// written value first).
inline float smoothRamp (float x, float from, float to) noexcept { return dsp::smoothstep (from, to, x); }

// Mode table: per-mode gain, relative decay, and the partial ratios of the two cymbals.
inline constexpr float modeGainRow[modeCount] = { 0.78f, 0.63f, 0.5f, 0.42f, 0.33f, 0.25f, 0.19f, 0.15f };
inline constexpr float modeDecayRow[modeCount] = { 1.1f, 1.0f, 0.82f, 0.68f, 0.54f, 0.43f, 0.34f, 0.26f };
inline constexpr float rideModeRatios[modeCount] = { 1.0f, 1.347f, 1.823f, 2.477f, 3.241f, 4.382f, 5.984f, 8.113f };
inline constexpr float cymbalModeRatios[modeCount] = { 1.0f, 1.347f, 1.814f, 2.392f, 3.173f, 4.091f, 5.367f, 7.021f };

// Ping emphasis of a mode's amplitude, and of its share of the stick's strike.
// Modes 1 and 3 carry the ping; these are two separate tables on purpose.
inline constexpr float modeAmplitudePing (int i) noexcept { return (i == 1 || i == 3) ? 0.92f : (i < 4 ? 0.36f : 0.22f); }
inline constexpr float modeStrikePing (int i) noexcept { return (i == 1 || i == 3) ? 0.7f : (i < 4 ? 0.32f : 0.24f); }

inline float modeNormalisedIndex (int i) noexcept { return static_cast<float> (i) / 7.0f; }

//==============================================================================
// Macro values. The fields are filled partly by the shared helpers below and
// partly by each engine (wash, ping, body and the base frequency differ).
struct Voicing
{
    float s0 = 0.0f;         // upper half of Tune: brightens the body partials
    float brightness = 0.0f; // B
    float bell = 0.0f;
    float wash = 0.0f;
    float ping = 0.0f;
    float body = 1.0f;
    float air = 0.0f;
    float drive = 1.0f;
    float outputGain = 0.0f;
    float metal = 0.0f;
};

inline float upperTune (float p0) noexcept { return smoothRamp (p0, 0.62f, 1.0f); }
inline float brightnessOf (float p2) noexcept { return libm_float::pow (p2, 0.72f); }

inline float bellAmount (float p1, float B, float s0) noexcept
{
    return smoothRamp (p1, 0.66f, 1.0f) * (0.64f * B + 0.36f) * (0.3f * s0 + 0.7f);
}

// bellShare: how much of the bell always counts as ping.
inline float pingAmount (float p1, float bell, float bellShare) noexcept
{
    return std::max (bellShare * bell,
                     (0.75f * smoothRamp (p1, 0.18f, 0.68f) + 0.25f) * std::max (0.0f, 1.0f - 3.2f * std::fabs (p1 - 0.52f)));
}

// metal, air and drive, once wash, ping and bell are known.
inline void applyDriveMacros (Voicing& v, float p4, float p5) noexcept
{
    v.metal = std::clamp (0.55f * p4 + 0.28f + 0.2f * v.wash, 0.15f, 1.0f);
    v.air = std::clamp (0.78f * p5 + 0.16f + 0.32f * v.brightness + 0.18f * v.wash + 0.16f * v.bell, 0.0f, 1.42f);
    v.drive = 2.15f * p4 + 1.02f + 0.46f * v.ping + 0.22f * v.bell;
}

inline float tuneCurve (float p0) noexcept { return dsp::clampUnit (libm_float::pow (p0, 1.18f)); }

inline float modeDecayScale (float p3, float p5, float wash) noexcept
{
    return (2.25f * libm_float::pow (p3, 1.65f) + 0.26f) * (0.3f * p5 + 0.92f + 0.18f * wash);
}

inline float washTime (float p3, float p5, float wash) noexcept
{
    return (2.95f * libm_float::pow (p3, 1.45f) + 0.18f) * (0.5f * p5 + 0.72f + 0.44f * wash);
}

//==============================================================================
// The first five envelopes: stick attack, attack body, wash, air, high shimmer.

inline constexpr int sharedEnvelopeCount = 5;

// A strike raises each envelope to its strike value but never lowers one that
// is still ringing above it.
inline void raiseEnvelope (float& level, float strike) noexcept { level = std::max (level, strike); }

inline void strikeSharedEnvelopes (float* level, const Voicing& v, float stickOffset, float g) noexcept
{
    const float B = v.brightness;
    raiseEnvelope (level[0], (0.34f * v.ping + 1.05f) * g * std::clamp (0.45f * B + 0.7f + stickOffset, 0.35f, 1.45f));
    raiseEnvelope (level[1], (0.48f * v.ping + 0.62f + 0.18f * v.body + 0.2f * v.bell) * g);
    raiseEnvelope (level[2], (0.32f * v.metal + 0.62f * v.wash + 0.24f) * g);
    raiseEnvelope (level[3], (0.54f * v.air + 0.2f + 0.28f * B) * g);
    raiseEnvelope (level[4], (0.78f * v.wash + 0.18f) * g);
}

inline float strikeGain (float L) noexcept { return 0.78f * std::sqrt (L) + 0.22f; }

// Where along the plate the stick lands, per mode; the stroke's offset shifts
// it a little.
inline float strikePosition (float t, float offset) noexcept
{
    return std::clamp (0.3f * libm_float::cos (dsp::pi * (t - std::clamp (offset, -0.4f, 0.4f))) + 0.72f, 0.25f, 1.15f);
}

// The strike into mode i; bellTerm is the engine's own bell emphasis for the mode.
inline float strikeExcitation (float bellTerm, int i, float t, const Voicing& v, float g, float position) noexcept
{
    return (bellTerm + modeStrikePing (i) * v.ping + 0.038f * v.body + 0.03f + (0.62f * t + 0.12f) * v.wash) * g * position;
}

//==============================================================================
// Per-stroke randomness that both cymbals draw (the ride draws one more, for
// its coupling).
struct StrokeOffsets
{
    float tuning = 0.0f;
    float decay = 0.0f;
    float stickLevel = 0.0f; // of the stick attack
    float position = 0.0f;   // where the stick lands
};

inline void drawStrokeOffsets (StrokeOffsets& r, dsp::Lcg32& noise, float L, float p1) noexcept
{
    r.tuning = (0.55f * std::sqrt (L) + 0.45f) * 0.01f * noise.nextSigned();
    r.decay = 0.075f * noise.nextSigned();
    r.stickLevel = 0.12f * noise.nextSigned();
    r.position = (0.2f * p1 + 0.1f) * noise.nextSigned();
}

//==============================================================================
// Mode bank tuning. The two cymbals share the structure and differ in these constants.
struct ModeLayout
{
    const float* ratios;
    float qTune, qOffset;                                      // q = qTune·s0 + qOffset
    float spreadShape, spreadOffset, spreadBright, spreadBell; // spread of the partials
    float bellFreqSlope, bellFreqOffset;                       // bell's upward push of high modes
    float bellAmpSlope, bellAmpOffset;                         // bell's boost of high modes
    float bellDecayCut;                                        // bell's shortening of high modes
};

inline void setupModeBank (const ModeLayout& layout, const Voicing& v, float p1, float baseFrequency,
                           float decayScale, const StrokeOffsets& r, ModeBank& modes) noexcept
{
    const float B = v.brightness;
    const float q = layout.qTune * v.s0 + layout.qOffset;
    const float spread = layout.spreadShape * p1 + layout.spreadOffset + layout.spreadBright * B + layout.spreadBell * v.bell;
    const float g0 = 1.0f - 0.34f * B + 0.18f * v.body;
    const float g1 = 0.78f * B + 0.56f + 0.48f * v.wash + 0.38f * v.bell;
    const float decayFactorBlend = dsp::clampUnit (0.2f * B + 0.72f);
    const float inputScale = 0.01f * v.metal + 0.018f;

    for (int i = 0; i < modeCount; ++i)
    {
        const float t = modeNormalisedIndex (i);
        const float fi = static_cast<float> (i);
        const float w = smoothRamp (t, 0.45f, 1.0f) * v.bell;
        const float frequency = ((layout.bellFreqSlope * t + layout.bellFreqOffset) * w * q + 1.0f)
                                * ((layout.ratios[i] - 1.0f) * spread + 1.0f) * baseFrequency
                                * ((0.11f * fi + 0.35f) * r.tuning + 1.0f);
        const float amplitude = (dsp::clampUnit (t) * (g1 - g0) + g0) * modeGainRow[i]
                                * ((layout.bellAmpSlope * t + layout.bellAmpOffset) * w + modeAmplitudePing (i) * v.ping + 1.0f)
                                * ((0.95f * t + 0.2f) * v.wash + 1.0f);
        const float decayTime = (1.0f - layout.bellDecayCut * dsp::clampUnit (w))
                                * (decayFactorBlend * (modeDecayRow[i] - 1.0f) + 1.0f) * decayScale
                                * ((0.7f - 0.06f * fi) * r.decay + 1.0f);
        modes.setup (i, frequency, decayTime, amplitude);
        modes.inputGain[i] = std::clamp (inputScale * amplitude, 0.002f, 0.045f);
    }
}

// How a cymbal's ping takes the bell and its body gives way to ping, wash and
// bell: body = 1 - ping·ping - wash·wash - bell·bell (each of these weights
// times the voicing's amount), held to least..1.
struct BodyVoicing
{
    float pingBellShare; // see pingAmount
    float ping, wash, bell, least;
};

// Oscillator bank tuning, likewise.
struct OscillatorLayout
{
    float ratios[oscillatorCount];
    float baseShape, baseOffset, baseBell; // base = (baseShape·p1 + baseOffset + baseBell·bell)·body frequency
    float levelBright, levelOffset, levelWash;
    float gainBell, gainSlope;
};

inline void setupOscillatorBank (const OscillatorLayout& layout, const Voicing& v, float p1, float baseFrequency,
                                 float tuningOffset, float* increments, float* gains) noexcept
{
    const float base = (layout.baseShape * p1 + layout.baseOffset + layout.baseBell * v.bell) * baseFrequency;
    const float d = layout.levelBright * v.brightness + layout.levelOffset + layout.levelWash * v.wash;
    for (int k = 0; k < oscillatorCount; ++k)
    {
        const float fk = static_cast<float> (k);
        increments[k] = std::clamp ((tuningOffset * (0.18f + 0.08f * fk) + 1.0f) * base * layout.ratios[k], 120.0f, 19000.0f) / dsp::internalRate;
        gains[k] = (layout.gainBell * v.bell * (0.35f + 0.2f * fk) + d) * (0.18f - layout.gainSlope * fk);
    }
}

//==============================================================================
// The states the ride and the crash cymbal hold beyond those of every metal
// engine (the same noise seed, eight oscillator lanes of which six sound):
// the parameters, the eight modes, the voicing, the stroke's offsets and the
// times the parameters give; and the steps the two take alike. Each engine
// passes its own tunings (ModeLayout, OscillatorLayout) and bell emphasis.
inline constexpr std::uint32_t cymbalNoiseSeed = 0x52494445u; // "RIDE"

template <int EnvelopeCount>
class CymbalState : public EngineState<cymbalNoiseSeed, EnvelopeCount, 8, dsp::ride::envelopeDecayCoefficient>
{
    using Base = EngineState<cymbalNoiseSeed, EnvelopeCount, 8, dsp::ride::envelopeDecayCoefficient>;

protected:
    ModeBank modes;
    Voicing macro;
    StrokeOffsets offsets;

    float bodyBaseFrequency = 0.0f;
    float decayScale = 0.0f;
    float washSeconds = 0.0f;

    // The voicing of the (clamped) parameters, given the engine's wash (its
    // own curve of Shape) and how its ping and body are weighed; then the
    // modes' and the wash's times and the decays of the shared envelopes
    // (stick attack, attack body, wash, air, high shimmer).
    void voice (float p0, float p1, float p2, float p3, float p4, float p5, float wash, const BodyVoicing& weights) noexcept
    {
        macro.s0 = upperTune (p0);
        macro.brightness = brightnessOf (p2);
        macro.bell = bellAmount (p1, macro.brightness, macro.s0);
        macro.wash = wash;
        macro.ping = pingAmount (p1, macro.bell, weights.pingBellShare);
        macro.body = std::clamp (1.0f - weights.ping * macro.ping - weights.wash * macro.wash - weights.bell * macro.bell, weights.least, 1.0f);
        applyDriveMacros (macro, p4, p5);

        decayScale = modeDecayScale (p3, p5, macro.wash);
        washSeconds = washTime (p3, p5, macro.wash);

        const float B = macro.brightness;
        float* const decay = this->envelopeDecay;
        decay[0] = Base::envelopeDecayPerSample ((1.0f - B) * 0.02f + 0.0038f + 0.005f * macro.ping);
        decay[1] = Base::envelopeDecayPerSample (0.185f * p3 + 0.035f + 0.055f * macro.ping + 0.025f * macro.bell);
        decay[2] = Base::envelopeDecayPerSample (washSeconds);
        decay[3] = Base::envelopeDecayPerSample (1.6f * libm_float::pow (p3, 1.38f) + 0.07f + 0.36f * p5);
        decay[4] = Base::envelopeDecayPerSample (1.95f * libm_float::pow (p3, 1.45f) + 0.12f + 0.65f * macro.wash);
    }

    // The modes and the oscillators tuned for the parameters and the
    // stroke's offsets.
    void tune (const ModeLayout& modeLayout, const OscillatorLayout& oscillatorLayout) noexcept
    {
        setupModeBank (modeLayout, macro, this->p[1], bodyBaseFrequency, decayScale, offsets, modes);
        setupOscillatorBank (oscillatorLayout, macro, this->p[1], bodyBaseFrequency, offsets.tuning, this->oscIncrement, this->oscGain);
    }

    // Silence until the next strike, without the last stroke's offsets (the
    // engine applies its parameters again after).
    void clearCymbal() noexcept
    {
        modes.clear();
        this->clearStates();
        offsets = {};
    }

    // The sound stops: the envelopes fall silent, the modes are cleared.
    void stop() noexcept
    {
        this->silenceEnvelopes();
        modes.clear();
    }

    // A stroke at level (clamped to 0..1): new offsets, tuned afresh, the
    // shared envelopes raised and each mode struck, bellTerm (t, bell) giving
    // the engine's own bell emphasis of the mode at normalised index t.
    // Returns the strike's gain, or 0 for a level of 0, which strikes
    // nothing.
    template <typename BellTerm>
    float strike (float level, const ModeLayout& modeLayout, const OscillatorLayout& oscillatorLayout, BellTerm bellTerm) noexcept
    {
        const float L = dsp::clampUnit (level);
        if (L <= 0.0f)
            return 0.0f;

        drawStrokeOffsets (offsets, this->noise, L, this->p[1]);
        tune (modeLayout, oscillatorLayout);
        this->active = true;

        const float g = strikeGain (L);
        strikeSharedEnvelopes (this->envelope, macro, offsets.stickLevel, g);
        for (int i = 0; i < modeCount; ++i)
        {
            const float t = modeNormalisedIndex (i);
            const float position = strikePosition (t, offsets.position);
            modes.excite (i, strikeExcitation (bellTerm (t, macro.bell), i, t, macro, g, position));
        }
        return g;
    }

    // Whether the sound has died away (see EngineState::diedAway).
    [[gnu::always_inline]] bool diedAway() const noexcept { return Base::diedAway (modes, modeCount); }
};
} // namespace metal
