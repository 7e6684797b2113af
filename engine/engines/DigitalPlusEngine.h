#pragma once

#include <cstdint>

#include "DrumEngine.h"
#include "DspBlocks.h"

// Digital drum family: a phase-modulated sine bass with feedback, a three-partial
// snare with filtered noise bursts, and a six-partial metallic hat with crackle.
// One engine object holds the state of all three models; `model` and `expert`
// select what runs and which mapping applies. One render() call produces one
// sample at 48 kHz.
// The engine's state: model, parameters, the three models' mapped values and
// running state.
struct DigitalPlusState
{
    int32_t model = 0; // DigitalPlusEngine::modelBass
    float param[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    dsp::XorShift32 noise { 0x4447502bu }; // DigitalPlusEngine::noiseSeed
    bool active = false;
    bool expert = false;

    // Bass: mapped values.
    float bassFreq = 55.0f;
    float bassPitchDepth = 1.5f;
    float bassModIndex = 1.0f;
    float bassTone = 0.5f;
    float bassClickLevel = 1.0f;
    float bassFeedbackAmount = 1.0f;
    float bassAmpDecay = 0.9992f;
    float bassPitchDecay = 0.996f;
    float bassModDecay = 0.994f;
    float bassClickDecay = 0.82f;
    float bassSmoothCoef = 0.18f;
    // Bass: running state.
    float bassPhase = 0.0f;
    float bassAmpEnv = 0.0f;
    float bassPitchEnv = 0.0f;
    float bassModEnv = 0.0f;
    float bassClickEnv = 0.0f;
    float bassLowPass = 0.0f;
    float bassFeedback = 0.0f;

    // Snare: mapped values.
    float snareFreq = 190.0f;
    float snareNoiseFreq = 5200.0f;
    float snareNoiseQ = 1.4f;
    float snareClickGain = 1.0f;
    float snareResonance = 1.0f;
    float snareBodyDecay = 0.9985f;
    float snareNoiseDecay = 0.997f;
    float snareClickDecay = 0.78f;
    float snarePitchDecay = 0.994f;
    // Snare: running state.
    float snarePhase[3] = {};
    float snareBodyEnv = 0.0f;
    float snareNoiseEnv = 0.0f;
    float snareClickEnv = 0.0f;
    float snarePitchEnv = 0.0f;
    dsp::digitalplus::StateVariableFilter snareBand;
    dsp::digitalplus::StateVariableFilter snareHigh;
    float snareBodyLowPass = 0.0f;

    // Hat: mapped values.
    float hatFreq = 760.0f;
    float hatFilterFreq = 8000.0f;
    float hatFilterQ = 1.2f;
    float hatSpread = 1.0f;
    float hatDrive = 1.0f;
    float hatDecayA = 0.992f;
    float hatDecayB = 0.989f;
    // Hat: running state.
    float hatPhase[6] = {};
    float hatEnvA = 0.0f;
    float hatEnvB = 0.0f;
    float hatShPhase = 0.0f;
    float hatHeld = 0.0f;
    dsp::digitalplus::StateVariableFilter hatBand;
    dsp::digitalplus::StateVariableFilter hatHigh;

    // Per-sample constants cached from the mapped values. They hold exactly the
    // values the per-sample formulas would produce, so the sound is unchanged;
    // every mapping and every trigger refreshes them.
    using FilterCoefficients = dsp::digitalplus::StateVariableFilter::Coefficients;
    float snareBodyCoef = 0.0f;
    FilterCoefficients snareBandCoefs, snareHighCoefs;
    float hatIncrement[6] = {};
    float hatShIncrement = 0.0f;
    FilterCoefficients hatBandCoefs, hatHighCoefs;
};

struct DigitalPlusEngine : private DigitalPlusState
{
    static constexpr int32_t modelBass = 0;
    static constexpr int32_t modelSnare = 1;
    static constexpr int32_t modelHat = 2;
    static constexpr uint32_t noiseSeed = 0x4447502bu; // "DGP+"

    using Sample = float;
    bool isActive() const noexcept { return active; }

    // True when the engine plays 0 until the next trigger: stopped, or a snare
    // whose envelopes have all closed. Such a snare still runs: its partials
    // keep turning and their low-passed sum carries into the next stroke; its
    // stop test (that sum near 0) practically never passes.
    bool restsAt (float& sample) const noexcept;
    // Those samples at rest: a resting snare runs only its partials, the
    // low-pass and the stop test, exactly as render() would.
    void sleep (int samples) noexcept;

    void reset() noexcept;
    void setModel (int32_t newModel, bool newExpert) noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    bool trigger (float level) noexcept;
    float render() noexcept;
    // count samples of render(), into out.
    void renderBlock (float* out, int count) noexcept;
    void stop() noexcept;

private:
    using State = DigitalPlusState;
    friend struct EngineTestAccess;

    void mapBass() noexcept;
    void mapSnare() noexcept;
    void mapHat() noexcept;

    void triggerBass (float level) noexcept;
    void triggerSnare (float level) noexcept;
    void triggerHat (float level) noexcept;

    void refreshCache() noexcept;

    // The sound of each model, in chunks of samples (DigitalPlusEngine.cpp).
    struct Chunk;
};
