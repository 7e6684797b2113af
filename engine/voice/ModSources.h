#pragma once

#include <cstdint>

#include "engines/DspBlocks.h"

// The LFO's shapes, in the order of the shape parameter's choices; any other
// value plays the sine.
enum class LfoShape : int32_t
{
    sine,
    triangle,
    sawUp,
    sawDown,
    square,
    sampleAndHold, // a random value held for each cycle
};

// The tempo-synced LFO's cycle lengths, in the order of the division
// parameter's choices; any other value counts as the shortest.
enum class LfoDivision : int32_t
{
    whole,
    half,
    quarter,
    eighth,
    sixteenth,
    thirtySecond,
};

// Per-chunk settings of a voice's LFO, filled by the caller from the voice's parameters.
struct LfoSettings
{
    bool enabled = false;
    bool sync = false;
    float rateHz = 1.0f;
    float depth = 0.0f;
    int32_t shape = 0;       // an LfoShape: 0 Sine, 1 Triangle, 2 Saw Up, 3 Saw Down, 4 Square, 5 Random/S&H
    int32_t division = 0;    // an LfoDivision: 0..5 for 1/1, 1/2, 1/4, 1/8, 1/16, 1/32
    int32_t destination = 0; // 0 Off, 1..5 a destination
    double bpm = 120.0;
};

// Per-chunk settings of a voice's attack-decay envelope.
struct EnvelopeSettings
{
    bool envelopeMode = false;
    float attackMs = 0.0f;
    float decayMs = 250.0f;
    float depth = 0.0f;
    int32_t destination = 0;
};

// LFO rate in Hz for a tempo-synced division (an LfoDivision, 0..5 = 1/1 .. 1/32) at the given tempo.
double lfoSyncedRateHz (int32_t division, double bpm);

// x, or fallback when x is not finite; never below 0.
float nonNegativeOr (float x, float fallback);

// Control-rate LFO: evaluated once per render chunk; the value holds for the whole chunk.
struct ModLfo
{
    double sampleRate = dsp::internalRate;
    double phase = 0.0;
    float smoothedRate = 1.0f;
    float smoothedDepth = 0.0f;
    float held = 0.0f;
    dsp::XorShift32 noise { 0x4b4c464fu };
    bool primed = false;

    void prepare (double newSampleRate);
    void reset();
    void resetPhase();
    float nextRandom();
    float process (const LfoSettings& settings, int numSamples);
};

// Control-rate linear attack-decay envelope.
struct ModEnvelope
{
    double sampleRate = dsp::internalRate;
    float level = 0.0f;
    int32_t stage = 0; // 0 idle, 1 attack, 2 decay

    static constexpr int32_t stageIdle = 0;
    static constexpr int32_t stageAttack = 1;
    static constexpr int32_t stageDecay = 2;

    void prepare (double newSampleRate);
    void reset();
    void trigger();
    void advance (const EnvelopeSettings& settings, int numSamples);
    float process (const EnvelopeSettings& settings, int numSamples);
};
