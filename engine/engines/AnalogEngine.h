#pragma once

#include <cstdint>

#include "DrumEngine.h"
#include "DspBlocks.h"

// Float model of three analog drum circuits (bass, snare, hat) sharing one
// engine object. `model` picks the circuit, `expert` the parameter mapping.
// One call to render() produces one sample at 48 kHz.
// The engine's state: its model and mapping, parameters, mapped values and
// running state.
struct AnalogState
{
    int32_t model = 0; // AnalogEngine::modelBass
    bool expert = false;
    bool active = false;
    float param[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    dsp::Lcg32 noise { 0x4b766c64u };

    // Bass: mapped values.
    float bassFreq = 0.0f;
    float bassPitchDepth = 0.0f;
    float bassAmpDecay = 0.0f;
    float bassPitchDecay = 0.0f;
    float bassNoiseDecay = 0.0f;
    float bassToneCoef = 0.0f;
    float bassClickDecay = 0.0f;
    float bassNoiseLevel = 0.0f;
    float bassDrive = 0.0f;
    // Bass: running state.
    float bassPhase = 0.0f;
    float bassAmpEnv = 0.0f;
    float bassPitchEnv = 0.0f;
    float bassNoiseEnv = 0.0f;
    float bassClickEnv = 0.0f;
    float bassOut = 0.0f;
    float bassNoiseLp = 0.0f;

    // Snare: mapped values.
    float snareFreq = 0.0f;
    float snareNoiseLevel = 0.0f;
    float snareBodyLevel = 0.0f;
    float snareNoiseDecay = 0.0f;
    float snareSnapDecay = 0.0f;
    float snareBandCoef = 0.0f;
    float snareLowCoef = 0.0f;
    float snareDrive = 0.0f;
    // Snare: five sine modes.
    float modePhase[5] = {};
    float modeAmp[5] = {};
    float modeEnv[5] = {};
    float modeDecay[5] = {};
    // Snare: running state.
    float snareNoiseEnv = 0.0f;
    float snareSnapEnv = 0.0f;
    float snareBand = 0.0f;
    float snareLow = 0.0f;
    float snareRect = 0.0f;

    // Hat: mapped values.
    float hatFreq = 0.0f;
    float hatShRate = 0.0f;
    float hatDecay = 0.0f;
    float hatFilterCoef = 0.0f;
    float hatSquareMix = 0.0f;
    float hatNoiseMix = 0.0f;
    float hatDrive = 0.0f;
    float hatSpread = 0.0f;
    // Hat: running state.
    float hatPhase[6] = {};
    float hatEnv = 0.0f;
    float shPhase = 0.0f;
    float shValue = 0.0f;
    float hatOutLp = 0.0f;
    float hatInLp = 0.0f;
    float hatSmooth = 0.0f;

    // Samples slept since the noise filters were last brought up to date.
    uint32_t staleSamples = 0;
};

struct AnalogEngine : private AnalogState
{
    static constexpr int modelBass = 0;
    static constexpr int modelSnare = 1;
    static constexpr int modelHat = 2;

    // True when the engine's output stays `sample` until the next trigger
    // whatever its noise does: every envelope closed and the bass's tone
    // filter at a value its update no longer moves (0, or in flush-to-zero
    // mode a value too small to move).
    bool restsAt (float& sample) const noexcept;
    void sleep (int samples) noexcept;

    void reset() noexcept;
    void setModel (int32_t newModel, bool newExpert) noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;
    // count samples of render(), into out.
    void renderBlock (float* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = render();
    }
    using Sample = float;
    bool isActive() const noexcept { return active; }

    // Noise seed the current model and mapping start from after reset().
    static uint32_t seedFor (int32_t model, bool expert) noexcept;

private:
    using State = AnalogState;
    friend struct EngineTestAccess;

    // At rest the engine's output is 0 until the next trigger while its noise
    // keeps running: the bass and snare filter the noise continuously, the hat
    // also keeps its oscillators and its sample-and-hold turning. Sleeping
    // advances the noise in one jump and rebuilds the noise filters from the
    // last samples when they are next needed (a few hundred samples of noise
    // decide them completely); the hat's oscillators run on in sleep() itself.
    static constexpr uint32_t bassRebuildSamples = 512;
    static constexpr uint32_t snareRebuildSamples = 4096;
    void catchUp() noexcept;

    void stop() noexcept;
    void flushDenormals() noexcept;
    float nextNoise() noexcept;

    // Maps the parameters for the current model.
    void mapModel() noexcept;
    void mapBass() noexcept;
    void mapSnare() noexcept;
    void mapHat() noexcept;

    float renderBass() noexcept;
    float renderSnare() noexcept;
    float renderHat() noexcept;
    // The noise filters of the bass and the snare for one noise value: the
    // render and the catch-up after a rest run the same steps.
    float bassNoiseStep (float n) noexcept;
    float snareNoiseStep (float n) noexcept;
    // The hat's oscillators, sample-and-hold and filters for one sample;
    // returns the band that the envelope then shapes.
    float hatFilterStep() noexcept;
    // What the hat's phases move on by each sample at the current controls.
    struct HatIncrements
    {
        float oscillator[6];
        float sampleAndHold;
    };
    void hatIncrements (HatIncrements& inc) const noexcept;
    float hatStep (const HatIncrements& inc) noexcept;
};
