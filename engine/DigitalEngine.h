#pragma once

// 16-bit fixed-point drum voice around a sine oscillator with exponential pitch: a short and a long
// pitch sweep, feedback of its own output into its pitch, an amplitude envelope, optional noise and
// an optional wave-shaper. The simple control set morphs over a table of preset rows.

#include <cstdint>

#include "ClassicEngines.h"

// Phase increment for the top octave (pitch word 14848 + 16k), k = 0..96.
extern const uint32_t octaveIncrements[97];
// Envelope curve: rises from 0 to 65535, indexed by bits 24..31 of an envelope position.
extern const uint16_t decayCurve[257];
// Position increment per sample, from a 0.5 ms sweep (entry 0) to 8 s (entry 256).
extern const uint32_t envelopeRates[257];
// tanh wave-shaper over the whole 16-bit range, indexed by (sample + 32768) / 64.
extern const int16_t shaperCurve[1025];
// One sine cycle, indexed by phase / 2^22.
extern const int16_t sineTable[1025];
// Morph rows of the simple controls: four expert slots with the second control at 0, then four at 65535.
extern const uint16_t presetRowsBass[5][8];
extern const uint16_t presetRowsSnareHat[5][8];

// Pitch word (1/128 semitone above MIDI note 0, 1536 per octave) to a 32-bit phase increment.
uint32_t pitchToIncrement (int32_t pitchWord) noexcept;
// Rate index (high byte selects, low byte interpolates) to an envelope position increment.
uint32_t envelopeRateLookup (uint16_t rateIndex) noexcept;
// Envelope curve value of a position: 0 at position 0, 65535 at 0xffffffff.
uint32_t envelopeCurveValue (uint32_t position) noexcept;

struct DigitalEngine
{
    bool isSnareHat = false;
    uint16_t sweepAmount = 0;
    int16_t pitch = 0;
    uint16_t fmAmount = 0;
    uint16_t ampDecay = 0;
    uint16_t pitchDecay = 0;
    uint16_t noiseMix = 0;
    uint16_t drive = 0;
    int16_t lastOut = 0;
    uint32_t oscPhase = 0;
    uint32_t pitchEnvPhase = 0;
    uint32_t ampEnvPhase = 0;
    uint32_t sweepPhase = 0;
    SharedNoiseLink sharedNoise;

    void setNoiseSource (uint32_t* state) noexcept { sharedNoise.set (state); }

    // Silences the engine until the next trigger. Leaves `isSnareHat` and `sweepPhase` alone.
    void reset() noexcept;
    // slots: simple (a, b, -, -: the morph controls) or expert (frequency, punch/tone, tone/snappy, decay).
    void setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept;
    // The simple mapping: morphs the preset rows by (a, b), then applies the result as expert slots.
    void morphPreset (uint16_t a, uint16_t b) noexcept;
    // The four expert slots that the morph of (a, b) stands for.
    static void morphSlots (const uint16_t (&rows)[5][8], uint16_t a, uint16_t b, uint16_t (&result)[4]) noexcept;

    int16_t render (uint8_t phase, int16_t* out16) noexcept;
};
