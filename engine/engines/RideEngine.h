#pragma once

// Ride cymbal: six cross-modulated pulse oscillators and filtered noise feed a
// band-splitting filter bank and eight coupled modal resonators; ten envelopes
// shape stick, wash and bell. Parameters (all 0..1): Tune, Shape (wash -> ping
// -> bell), Tone, Decay, Metal, Air. Runs at 48 kHz, one sample per render().

#include "DrumEngine.h"
#include "DspBlocks.h"
#include "MetalStages.h"
#include "MetalVoicing.h"
#include "ModalBank.h"

#include <cstdint>

class RideEngine : public RestsSilentWhenStopped<RideEngine>
{
public:
    static constexpr std::uint32_t noiseSeed = 0x52494445u; // "RIDE"
    static constexpr int envelopeCount = 10;

    void reset() noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;
    void stop() noexcept;

    // count samples, each exactly as render() would give them.
    void renderBlock (float* out, int count) noexcept;

    // Read-only views for the voice and for diagnostics.
    bool isActive() const noexcept { return active; }
    float parameter (int i) const noexcept { return p[i]; }
    float modeFrequency (int i) const noexcept { return modes.frequency[i]; }
    float envelopeLevel (int i) const noexcept { return envelope[i]; }
    float bodyFrequency() const noexcept { return bodyBaseFrequency; }
    float oscillatorIncrement (int k) const noexcept { return oscIncrement[k]; }
    const metal::Voicing& voicing() const noexcept { return macro; }
    float couplingAmount() const noexcept { return coupling; }
    float pulseCentreValue() const noexcept { return pulseCentre; }
    std::uint32_t noiseState() const noexcept { return noise.state; }

private:
    void randomiseOnTrigger (float L) noexcept;
    void setupModes() noexcept;
    void setupOscillators() noexcept;
    float renderOscillators() noexcept;
    struct Formula;
    struct ModeCoupling;
    template <bool coupled>
    float renderSample() noexcept;
    float nextNoise() noexcept { return noise.nextSigned(); }
    struct PieceData;
    template <typename V>
    bool renderPiece (float* out, int count) noexcept;
    friend struct metal::PieceKernel<RideEngine>;
    template <typename V>
    void renderSourcesAndCoupledModes (PieceData& d, int count, int coupledCount) noexcept;
    void renderFreeModes (PieceData& d, int from, int to) noexcept;
    template <typename V>
    void mixPiece (PieceData& d, int count) noexcept;

    float p[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    metal::ModeBank modes;

    // The oscillator bank runs in two groups of four lanes; lanes 6 and 7 are
    // idle (no increment, no gain).
    static constexpr int oscillatorLanes = 8;
    alignas (16) float oscPhase[oscillatorLanes] {};
    alignas (16) float oscIncrement[oscillatorLanes] {};
    alignas (16) float oscGain[oscillatorLanes] {};
    alignas (16) float oscPulseWidth[oscillatorLanes] {};

    dsp::DcBlocker dcFirst, dcSecond;

    dsp::Lcg32 noise { noiseSeed };
    bool active = false;

    float bodyBaseFrequency = 0.0f;
    float decayScale = 0.0f;
    float washSeconds = 0.0f;

    // e0 stick attack, e1 attack body, e2 wash, e3 air, e4 high shimmer,
    // e5 low band, e6 mid band, e7 upper band, e8 ping, e9 coupling.
    // Padded to whole groups of four; the two spare lanes stay 0.
    static constexpr int envelopeLanes = 12;
    alignas (16) float envelope[envelopeLanes] {};
    alignas (16) float envelopeDecay[envelopeLanes] {};

    metal::NoiseFilters noiseFilters;

    // Filter bank low-passes a..d, side by side in four lanes.
    alignas (16) float bank[4] {};
    alignas (16) float bankCoefficient[4] {};

    float wA = 0.0f, wB = 0.0f, wC = 0.0f, wX = 0.0f, wY = 0.0f, wZ = 0.0f;
    float coupling = 0.0f;
    float pulseCentre = 0.5f;
    float crossModDepth = 0.0f;
    // Per-pair transfer factors of the mode coupling into the upper member
    // (follow the brightness), laid out for the coupling's lanes: y1, y2, -, -.
    alignas (16) float couplingUpper[metal::modeCount - 1][4] {};

    // Per-sample mix levels that depend only on the parameters.
    struct MixLevels
    {
        float airBand = 0.0f;    // high band's share of the filter-bank mix
        float bandExcite = 0.0f; // filter-bank mix into the modes
        float washExcite = 0.0f; // wash noise into the modes
        float modes = 0.0f;      // summed modes in the output
        float wash = 0.0f, air = 0.0f, shimmer = 0.0f, dark = 0.0f;
    } level;

    metal::Voicing macro;

    metal::StrokeOffsets offsets;
    float r5 = 0.0f; // coupling amount
};
