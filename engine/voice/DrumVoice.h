#pragma once

#include <cstdint>

#include "engines/AnalogEngine.h"
#include "engines/ClapEngine.h"
#include "engines/ClassicEngines.h"
#include "engines/CowbellEngine.h"
#include "engines/CymbalEngine.h"
#include "engines/DigitalEngine.h"
#include "engines/DigitalPlusEngine.h"
#include "EngineKinds.h"
#include "engines/RideEngine.h"
#include "engines/TomsEngine.h"
#include "VoiceParams.h"
#include "engines/WoodEngine.h"

// One voice of a drum module. It embeds one instance of every engine and runs
// the one its engine kind selects, one 48 kHz sample per renderSample() call.
// Around the engine it keeps the trigger latch, the per-family trigger level
// and velocity handling, a DC blocker for the lower engines, the output stage
// (limit, 128-sample cross-fade, 16-bit copy) and a watchdog that restarts an
// integer engine whose output has stuck.
//
// Plain data with public state so that the module and tests can look inside;
// no virtual functions, no allocation.
struct DrumVoice
{
    static constexpr int32_t crossfadeLength = 128;
    // The watchdog looks at an integer engine's output only from 12 s after
    // its trigger on; 32768 equal non-zero samples in a row then count as stuck.
    static constexpr int32_t watchdogDelay = 576000;
    static constexpr int32_t watchdogRepeatLimit = 32768;
    static constexpr float dcPole = 0.999542f;
    // The DC blocker's output below this magnitude is taken as 0.
    static constexpr float dcFlushFloor = 1.0e-20f;
    // A gain (the velocity, a mute fade) this close to 1 counts as 1: such a
    // velocity leaves the output unscaled, such a fade ends at 1.
    static constexpr float unityGainFloor = 0.999999f;

    EngineKind engineKind = EngineKind::classicBass;
    VoiceParams storedParams {};
    bool paramsStored = false;
    int16_t watchValue = 0;
    int32_t watchRepeat = 0;
    int32_t samplesSinceTrigger = 0;
    bool ranSinceTrigger = false;

    AnalogEngine analog {};
    DigitalPlusEngine digitalPlus {};
    TomsEngine toms {};
    WoodEngine wood {};
    ClapEngine clap {};
    RideEngine ride {};
    CymbalEngine cymbal {};
    CowbellEngine cowbell {};
    ClassicBassEngine classicBass {};
    ClassicSnareEngine classicSnare {};
    ClassicHatEngine classicHat {};
    DigitalEngine digital {};

    bool hatMode = false;
    bool intTriggerLatch = false;
    uint8_t triggerPhase = 0;
    bool triggerPending = false;
    float velocity = 1.0f;
    float output = 0.0f;
    float fadeFrom = 0.0f;
    int32_t fadeLeft = 0;
    int32_t triggerCount = 0;
    float dcX1 = 0.0f;
    float dcY1 = 0.0f;

    explicit DrumVoice (EngineKind initialKind = EngineKind::classicBass) noexcept;

    // Renders one sample: leaves it in `output` and writes its 16-bit copy to
    // out16 (may be null).
    void renderSample (int16_t* out16) noexcept;

    // Renders count samples into out, each exactly as renderSample would, and
    // leaves the last in `output`. A trigger latched before the call starts with
    // its first sample. The engine is selected once per call, from a table.
    // A resting voice (below) is advanced without rendering: its samples are
    // zeros, written to out only when writeRest is set. Returns false when the
    // whole block rested.
    bool renderBlock (float* out, int count, bool writeRest = true) noexcept;

    // True when the voice's engine has nothing to render until something from
    // outside changes it: a trigger, new parameters, a reset or a cross-fade.
    // That needs the engine at rest (its output settled for good; see each
    // engine's rest test), the DC blocker's input settled on it and no
    // cross-fade running. The voice then plays what is left of the DC
    // blocker's decay, and exact silence once that has reached 0.
    // Whatever still moves while the voice rests (free-running oscillators,
    // noise and what it drives, the watchdog's counts) is advanced exactly.
    bool isResting() noexcept;

    // Latches a trigger at the given level (clamped to 0..1); it starts with
    // the next rendered sample.
    void trigger (float level) noexcept;

    void setParameters (const VoiceParams& params) noexcept;
    void resetEngine() noexcept;

    // Switches to another engine: resets it and cross-fades from the last
    // output. Returns false (and changes nothing) when kind is the current one.
    bool setEngine (EngineKind kind) noexcept;
    void beginCrossfade() noexcept;

    // Where the 16-bit snare and digital engines draw their shared noise from.
    void setNoiseSource (uint32_t* state) noexcept;

    // Whether the selected engine draws one shared noise value per sample, and
    // from which word. A module that renders its voices one after another hands
    // each drawing voice a private cursor that steps over the values the other
    // voices draw in between (see SharedNoiseLink), and takes it back after.
    bool drawsSharedNoise() const noexcept;
    uint32_t* sharedNoiseWord() noexcept;
    void beginNoiseStride (uint32_t cursor, NoiseStep stride) noexcept;
    void endNoiseStride() noexcept;

    // Samples a 16-bit engine can render before its stuck-output watchdog
    // could fire; the earliest possible firing is on the last of them. A
    // firing re-initialises the engine, which may also change whether it draws
    // noise.
    int32_t watchdogSafeRun() const noexcept;

    // Parts of the per-sample path, public for the module and for tests.
    float blockDc (float x) noexcept;
    void writeOutput (float y, int16_t* out16) noexcept;
    void watchStuckOutput (int16_t s) noexcept;
    void reinitIntegerEngine() noexcept;
    void updateHatMode (const VoiceParams& params) noexcept;

private:
    // The voice's side of every engine family, as one table (DrumVoice.cpp):
    // which engine a family runs, how the engine kind selects its model, how the
    // parameters and a trigger's level reach it, whether the voice's DC
    // blocker follows it and whether the velocity scales its output. Every
    // step that depends on the engine goes through the table.
    struct Families;
    struct FamilyEntry;
    static const FamilyEntry& familyOf (EngineKind kind) noexcept;
    // The entry of engineKind's family (engineKind changes only through the
    // constructor and setEngine).
    const FamilyEntry* family = nullptr;

    void watchIntegerRun (const int16_t* raw, int count, int32_t fadeBefore) noexcept;
    void finishBlock (float* out, int count) noexcept;

    bool checkResting() noexcept;
    int32_t restLimit() const noexcept;
    void rest (int count) noexcept;

    SharedNoiseLink& selectedNoiseLink() noexcept;
    bool resting = false;
    int16_t restSample = 0; // a resting 16-bit engine's sample, at the trigger level
    uint32_t noiseCursor = 0;
    uint32_t* noiseHome = nullptr;

    uint8_t advanceTriggerPhase() noexcept;
    bool watchSample (int16_t s, int32_t fade) noexcept;
    void clearWatchdog() noexcept;
};
