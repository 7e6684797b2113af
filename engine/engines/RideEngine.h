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

// The envelopes: e0 stick attack, e1 attack body, e2 wash, e3 air, e4 high
// shimmer, e5 low band, e6 mid band, e7 upper band, e8 ping, e9 coupling.
class RideEngine : public RestsSilentWhenStopped<RideEngine>, public metal::CymbalState<10>
{
public:
    void reset() noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;

    // count samples, each exactly as render() would give them.
    void renderBlock (float* out, int count) noexcept;

private:
    friend struct EngineTestAccess;

    void tune() noexcept;
    void stop() noexcept;
    struct Formula;
    struct PieceData;
    struct SourceStage;
    struct ModeCoupling;
    template <bool coupled>
    float renderSample() noexcept;
    struct Wavefront;
    template <typename V>
    bool renderPiece (float* out, int count) noexcept;
    friend struct metal::PieceKernel<RideEngine>;
    template <typename V>
    void renderSourcesAndCoupledModes (PieceData& d, int count, int coupledCount) noexcept;
    void renderFreeModes (PieceData& d, int from, int to) noexcept;
    template <typename V>
    void mixPiece (PieceData& d, int count) noexcept;

    // The oscillators' pulse widths (lanes 6 and 7 idle, like the rest of
    // the oscillator lanes).
    alignas (16) float oscPulseWidth[oscillatorLanes] {};

    // Filter bank low-passes a..d, side by side in four lanes.
    alignas (16) float bank[4] {};
    alignas (16) float bankCoefficient[4] {};

    // The coupling of neighbouring modes: its amount at full coupling
    // envelope, and this stroke's random offset of it (applied with the
    // parameters).
    float coupling = 0.0f;
    float strokeCouplingOffset = 0.0f;
    float pulseCentre = 0.5f;
    float crossModDepth = 0.0f;
    // Per-pair transfer factors of the mode coupling into the upper member
    // (follow the brightness), laid out for the coupling's lanes: y1, y2, -, -.
    alignas (16) float couplingUpper[metal::modeCount - 1][4] {};

    // Per-sample mix levels and weights that depend only on the parameters.
    struct MixLevels
    {
        float airBand = 0.0f;    // high band's share of the filter-bank mix
        float bandExcite = 0.0f; // filter-bank mix into the modes
        float washExcite = 0.0f; // wash noise into the modes
        float modes = 0.0f;      // summed modes in the output
        float wash = 0.0f, air = 0.0f, shimmer = 0.0f, dark = 0.0f;
        // The filter bank's low band a, mid band ab and upper part hC in its
        // mix, and the upper part's share of the ping.
        float lowBand = 0.0f, midBand = 0.0f, upperBand = 0.0f, pingBand = 0.0f;
    } level;
};
