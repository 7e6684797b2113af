#pragma once

// Cowbell: three detuned oscillators (sine/pulse/triangle blends, each smoothed
// by a low-pass) and filtered noise drive five modal resonators; five envelopes
// (stick, tone, ring, clang, body), a cubic drive and a rational saturator.
// Parameters (all 0..1): Tune, Shape, Tone, Decay, Drive, Shell. 48 kHz.

#include "DrumEngine.h"
#include "DspBlocks.h"
#include "MetalStages.h"
#include "MetalVoicing.h"
#include "ModalBank.h"

class CowbellEngine : public RestsSilentWhenStopped<CowbellEngine>,
                      public metal::EngineState<0x434f5742u /* "COWB" */, 5, 4, dsp::cowbell::envelopeDecayCoefficient>
{
public:
    static constexpr int resonatorCount = 5;
    static constexpr int oscillatorCount = 3;

    // Until parameters arrive, Decay stands a little below the middle.
    CowbellEngine() noexcept { p[3] = 0.45f; }

    void reset() noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;

    // count samples, each exactly as render() would give them.
    void renderBlock (float* out, int count) noexcept;

private:
    friend struct EngineTestAccess;

    void randomiseOnTrigger (float L) noexcept;
    void setupOscillators() noexcept;
    void setupResonators() noexcept;
    void stop() noexcept;
    bool diedAway() const noexcept;
    float resonate (float oscillators, float ringModulation, float stick, float band, float dark, const float* e) noexcept;
    struct Step;
    template <typename V>
    bool renderPiece (float* out, int count) noexcept;
    friend struct metal::PieceKernel<CowbellEngine>;

    // The five resonators in two groups of four lanes; lanes 5..7 stay silent.
    metal::ModalBank<dsp::CowbellModalLimits, 8> resonators;

    // The three oscillators in one group of four lanes (lane 3 idle: no
    // increment, no gain, no width): beside their phases, increments and
    // gains, the low-pass that smooths each and its pulse width.
    alignas (16) float oscLowPass[oscillatorLanes] {};
    alignas (16) float oscWidth[oscillatorLanes] {}; // pulse width, follows Tune

    float baseFrequency = 0.0f;
    float secondPartialRatio = 0.0f;
    float shortRingTime = 0.0f;
    float longRingTime = 0.0f;

    float oscLowPassCoefficient = 0.0f;

    float blend = 0.0f; // sine towards pulse
    float brightness = 0.0f;
    float shell = 0.0f;
    float clang = 0.0f;
    float drive = 1.0f;
    float outputGain = 0.0f;

    // Per-sample mix levels that depend only on the parameters.
    struct MixLevels
    {
        float toneExcite = 0.0f;  // tone into the resonators
        float stickExcite = 0.0f; // stick into the resonators
        float clangExcite = 0.0f; // band noise into the resonators
        float tone = 0.0f, ring = 0.0f, clang = 0.0f, body = 0.0f, stick = 0.0f;
        float cubic = 0.0f; // the drive's cubic term
    } level;

    // This stroke's random offsets.
    float tuningOffset = 0.0f;     // tuning
    float detuneOffset = 0.0f;     // the second partial's detune
    float stickOffset = 0.0f;      // stick level and strike position
    float ringLengthOffset = 0.0f; // ring length
};
