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
    void setVariant (int newVariant);

    // Stores the six parameters (each clamped to 0..1) and maps them for the
    // current variant.
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5);

    // Clears the running state. Parameters, derived values and the noise
    // generator are kept (the generator keeps running across resets).
    void reset();

    // Starts a stroke at the given level; a level of 0 or below stops the engine.
    void trigger (float level);

    // Silences the bodies at once.
    void stop();

    // One sample in -1..1; 0 while inactive.
    float render();
    // count samples, each exactly as render() gives it.
    void renderBlock (float* out, int count) noexcept;

    // Read-only views, used by the voice and by tests.
    bool isActive() const noexcept { return active; }
    int getVariant() const noexcept { return variant; }
    float getParameter (int index) const noexcept { return (index >= 0 && index < 6) ? p[index] : 0.0f; }
    float getBaseFrequency (int resonator) const noexcept;
    float getAccent() const noexcept { return accent; }
    float getRandomOffset (int index) const noexcept; // index 0..3 -> r1..r4
    uint32_t getNoiseState() const noexcept { return noise.state; }

private:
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

    // Construction state of a body: 440 Hz, r 0.998, r2 0.996, coefficient 0,
    // silent. The first mapping replaces it.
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

    float f0 = 185.0f;
    float f1 = 1800.0f;
    float f2 = 520.0f;
    float f3 = 4200.0f;

    float bendDepth = 0.06f;

    Envelope bendEnv { 0.0f, 0.998f };
    Envelope envB { 0.0f, 0.992f };
    Envelope envC { 0.0f, 0.86f };
    Envelope envD { 0.0f, 0.94f };
    Envelope envE { 0.0f, 0.85f };
    Envelope noiseEnv { 0.0f, 0.8f };

    float lowPassCoefficient = 0.2f;
    float lowPassState = 0.0f;

    float brightness = 0.25f;
    float resonator2Weight = 0.25f;
    float resonator3Weight = 0.25f;
    float productWeight = 0.12f;
    float drive = 1.3f;
    float outputGain = 0.42f;

    float accent = 0.0f;
    float accentDecay = 0.9992f;

    Envelope snapEnv { 0.0f, 0.992f };

    float secondDcPole = 0.94f;

    float r1 = 0.0f;
    float r2 = 0.0f;
    float r3 = 0.0f;
    float r4 = 0.0f;
};
