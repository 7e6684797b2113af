#pragma once

#include <cstdint>

#include "DrumEngine.h"
#include "DspBlocks.h"

// Tuned tom model: four phase-modulated sine partials with a downward pitch
// sweep, a short body sine, a tone filter and tanh saturation. `model` picks the
// low, mid or high tom and its mapping. One render() call produces one sample at
// 48 kHz.
// The tom's state: its model, parameters, mapped values and running state.
struct TomsState
{
    static constexpr int32_t modelLow = 0;
    static constexpr int32_t modelMid = 1;
    static constexpr int32_t modelHigh = 2;

    int32_t model = modelLow;
    float param[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    float partialPhase[4] = {};
    float partialRatio[4] = {};
    float partialAmp[4] = {};
    float partialEnv[4] = {};
    float partialDecay[4] = {};
    float sweepWeight[4] = {};
    bool active = false;
    float baseFreq = 0.0f;
    float sweepAmount = 0.0f;
    float pitchEnv = 0.0f, pitchDecay = 0.0f;
    float bodyEnv = 0.0f, bodyDecay = 0.0f;
    float bodyPhase = 0.0f, bodyFreq = 0.0f, bodyLevel = 0.0f;
    float pmEnv = 0.0f, pmDecay = 0.0f;
    float modPhase = 0.0f, modFreq = 0.0f, pmDepth = 0.0f;
    float outCoef = 0.0f, outState = 0.0f;
    float outMix = 0.0f;
    float drive = 0.0f;
    float outGain = 0.0f;

    // Fixed per-sample values cached by the mapping (the same numbers the
    // per-sample formulas would give).
    float modIncrement = 0.0f;
    float bodyIncrement = 0.0f;
    float partialBaseFreq[4] = {};
};

struct TomsEngine : RestsSilentWhenStopped<TomsEngine>, private TomsState
{
    using TomsState::modelHigh;
    using TomsState::modelLow;
    using TomsState::modelMid;

    TomsEngine() noexcept;

    bool isActive() const noexcept { return active; }

    void reset() noexcept;
    void setModel (int32_t newModel) noexcept;
    void setParameters (float p0, float p1, float p2, float p3) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;
    // count samples of render(), into out.
    void renderBlock (float* out, int count) noexcept;
    void stop() noexcept;

private:
    using State = TomsState;
    friend struct EngineTestAccess;

    // The current model's mapping of the parameters (one table of the three
    // toms' numbers).
    void map() noexcept;
    // The sound, in chunks of samples (TomsEngine.cpp).
    struct Chunk;
};
