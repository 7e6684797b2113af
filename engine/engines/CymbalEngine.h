#pragma once

// Crash cymbal: a leaner sibling of the ride. Six triangle-like oscillators and
// filtered noise excite eight modal resonators tuned to the crash's partial
// ratios; five envelopes (stick attack, attack body, wash, air, high shimmer).
// Parameters (all 0..1): Tune, Shape, Tone, Decay, Metal, Air. 48 kHz.

#include "DrumEngine.h"
#include "DspBlocks.h"
#include "MetalStages.h"
#include "MetalVoicing.h"
#include "ModalBank.h"

class CymbalEngine : public RestsSilentWhenStopped<CymbalEngine>, public metal::CymbalState<metal::sharedEnvelopeCount>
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
    struct Step;
    template <typename V>
    bool renderPiece (float* out, int count) noexcept;
    friend struct metal::PieceKernel<CymbalEngine>;
};
