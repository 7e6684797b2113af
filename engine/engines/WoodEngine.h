#pragma once

#include "DrumEngine.h"
#include "DspBlocks.h"

#include <cstdint>

// Struck wood and skin bodies: four excited two-pole resonators, a handful of
// short envelopes, a little noise, a saturating output stage and DC-blocking
// high-passes. One object serves five variants:
//   0 low conga/tom, 1 mid conga/tom, 2 high conga/tom, 3 rimshot, 4 clave.
// Runs at 48 kHz, one sample per render() call. No allocation, no locks.
class WoodEngine : public RestsSilentWhenStopped<WoodEngine>
{
public:
    static constexpr int variantCount = 5;

    // Selects the variant. Does nothing when unchanged; otherwise clears the
    // running state and re-maps the stored parameters for the new variant.
    void setVariant (int newVariant) noexcept;

    // Stores the six parameters (each clamped to 0..1) and maps them for the
    // current variant.
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;

    // Clears the running state. Parameters, derived values and the noise
    // generator are kept (the generator keeps running across resets).
    void reset() noexcept;

    // Starts a stroke at the given level; a level of 0 or below stops the engine.
    void trigger (float level) noexcept;

    // Silences the bodies at once.
    void stop() noexcept;

    // One sample in -1..1; 0 while inactive.
    float render() noexcept;
    // count samples, each exactly as render() gives it.
    void renderBlock (float* out, int count) noexcept;

    bool isActive() const noexcept { return active; }

private:
    friend struct EngineTestAccess;

    // An envelope's level and its per-sample factor (the render decays it).
    struct Envelope
    {
        float level;
        float decay;
    };

    void clearRuntimeState() noexcept;
    void mapParameters() noexcept;
    void mapConga() noexcept;
    void mapRimshot() noexcept;
    void mapClave() noexcept;

    void randomiseOnTrigger (float level) noexcept;
    void exciteConga (float level) noexcept;
    void exciteRimshot (float level) noexcept;
    void exciteClave (float level) noexcept;

    int renderRun (float* out, int n) noexcept;
    template <int kind>
    int renderVariantRun (float* out, int n) noexcept;
    float nextNoise() noexcept;

    int32_t variant = 0;
    float p[6] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    // The four bodies: 0 the body (its fundamental is the tuning), 1 an
    // overtone above it, 2 a second body below it, 3 the click, a high
    // resonance at a fixed pitch. Construction state of each: 440 Hz, r 0.998,
    // r2 0.996, coefficient 0, silent. The first mapping replaces it.
    dsp::wood::WoodResonator resonator[4] {
        { 440.0f, 0.998f, 0.996f, 0.0f, 0.0f, 0.0f },
        { 440.0f, 0.998f, 0.996f, 0.0f, 0.0f, 0.0f },
        { 440.0f, 0.998f, 0.996f, 0.0f, 0.0f, 0.0f },
        { 440.0f, 0.998f, 0.996f, 0.0f, 0.0f, 0.0f },
    };
    dsp::DcBlocker outputDc;
    dsp::DcBlocker secondDc;

    dsp::Lcg32 noise { 0x574f4f44u };

    bool active = false;

    // The bodies' frequencies before their per-sample glides.
    float bodyFrequency = 185.0f;
    float overtoneFrequency = 1800.0f;
    float secondBodyFrequency = 520.0f;
    float clickFrequency = 4200.0f;

    float bendDepth = 0.06f;

    Envelope bendEnv { 0.0f, 0.998f };       // the body's pitch bend
    Envelope secondBodyEnv { 0.0f, 0.992f }; // the second body's glide (and its ring with the body, its level)
    Envelope clickEnv { 0.0f, 0.86f };       // the click's level
    Envelope edgeEnv { 0.0f, 0.94f };        // the rimshot's edge: overtone less second body
    Envelope clickRingEnv { 0.0f, 0.85f };   // the click body's ring, on top of clickEnv
    Envelope noiseEnv { 0.0f, 0.8f };

    float lowPassCoefficient = 0.2f;
    float lowPassState = 0.0f;

    float brightness = 0.25f;
    float secondBodyWeight = 0.25f;
    float clickWeight = 0.25f;
    float productWeight = 0.12f;
    float drive = 1.3f;
    float outputGain = 0.42f;

    float accent = 0.0f;
    float accentDecay = 0.9992f;

    Envelope snapEnv { 0.0f, 0.992f };

    float secondDcPole = 0.94f;

    // Random offsets, each a low-passed random walk from stroke to stroke in
    // -1..1, named after the body whose pitch each moves most (they touch a
    // few levels too).
    float bodyDrift = 0.0f;
    float secondBodyDrift = 0.0f;
    float clickDrift = 0.0f;
    float overtoneDrift = 0.0f;
};
