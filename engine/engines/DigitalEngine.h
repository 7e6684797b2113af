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

// Pitch word (1/128 semitone above MIDI note 0, 1536 per octave) to a 32-bit phase increment; words
// above 16383 count as 16383.
inline uint32_t pitchToIncrement (int32_t pitchWord) noexcept;
// Rate index (high byte selects, low byte interpolates) to an envelope position increment.
inline uint32_t envelopeRateLookup (uint16_t rateIndex) noexcept;
// Envelope curve value of a position: 0 at position 0, 65535 at 0xffffffff.
inline uint32_t envelopeCurveValue (uint32_t position) noexcept;

namespace digital_detail
{
// Where an envelope's position stops: the envelope has run its course.
constexpr uint32_t finishedPosition = 0xffffffffu;
} // namespace digital_detail

// Envelope positions run from 0 at the trigger to finishedPosition, where they stay.
struct DigitalState
{
    bool isSnareHat = false;    // the snare/hat voice's engine: its own preset rows
    uint16_t sweepAmount = 0;   // depth of the short pitch sweep, 0..1024
    int16_t pitch = 0;          // base pitch word
    uint16_t fmAmount = 0;      // depth of the long pitch sweep, 0..12287
    uint16_t ampDecay = 0;      // rate index of the amplitude envelope
    uint16_t pitchDecay = 0;    // rate index of the long pitch sweep
    uint16_t noiseMix = 0;      // share of noise, 0..65535
    uint16_t drive = 0;         // share of the wave-shaped signal, 0..65535
    int16_t lastOut = 0;        // previous output, fed back into the pitch
    uint32_t oscPhase = 0;      // oscillator phase, 2^32 a cycle
    uint32_t pitchEnvPhase = 0; // position of the long pitch sweep
    uint32_t ampEnvPhase = 0;   // position of the amplitude envelope
    uint32_t sweepPhase = 0;    // position of the short pitch sweep
    SharedNoiseLink sharedNoise;
};

struct DigitalEngine : SixteenBitEngine<DigitalEngine>, private DigitalState
{
    // The snare/hat voice's engine (EngineId 3) morphs over its own preset rows.
    void setSnareHat (bool snareHat) noexcept { isSnareHat = snareHat; }

    void setNoiseSource (uint32_t* state) noexcept { sharedNoise.set (state); }
    // The link to the shared noise word the engine draws from, every sample while it mixes noise in.
    SharedNoiseLink& noiseLink() noexcept { return sharedNoise; }
    bool drawsNoise() const noexcept { return noiseMix != 0; }

    // Silences the engine until the next trigger. Leaves `isSnareHat` and `sweepPhase` alone.
    void reset() noexcept;
    // slots: simple (a, b, -, -: the morph controls) or expert (frequency, punch/tone, tone/snappy, decay).
    void setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept;
    // The simple mapping: morphs the preset rows by (a, b), then applies the result as expert slots.
    void morphPreset (uint16_t a, uint16_t b) noexcept;
    // The four expert slots that the morph of (a, b) stands for.
    static void morphSlots (const uint16_t (&rows)[5][8], uint16_t a, uint16_t b, uint16_t (&result)[4]) noexcept;

    int16_t render (uint8_t phase = 0, int16_t* out16 = nullptr) noexcept;

    // True when all three envelopes have run out and the output is 0: the engine then plays 0
    // until the next trigger; only its oscillator keeps turning, at its resting pitch.
    bool restsAt (int16_t& sample) const noexcept
    {
        sample = 0;
        using digital_detail::finishedPosition;
        return ampEnvPhase == finishedPosition && pitchEnvPhase == finishedPosition && sweepPhase == finishedPosition && lastOut == 0;
    }
    // Those samples at rest, the oscillator and the noise it would draw advanced in one step each.
    void sleep (int samples) noexcept;

private:
    using State = DigitalState;
    friend struct EngineTestAccess;
};

// ---------------------------------------------------------------------------------------------
// The per-sample operations, inline so that a voice's block loop runs them without calls.

inline uint32_t envelopeRateLookup (uint16_t rateIndex) noexcept
{
    const uint32_t i = rateIndex >> 8;
    const uint32_t f = rateIndex & 0xffu;
    const uint32_t drop = envelopeRates[i] - envelopeRates[i + 1];
    return envelopeRates[i] - static_cast<uint32_t> ((static_cast<uint64_t> (drop) * f) >> 8);
}

inline uint32_t envelopeCurveValue (uint32_t position) noexcept
{
    const uint32_t i = position >> 24;
    const uint32_t f = (position >> 8) & 0xffffu;
    const uint32_t rise = static_cast<uint32_t> (decayCurve[i + 1] - decayCurve[i]);
    return decayCurve[i] + ((rise * f) >> 16);
}

inline uint32_t pitchToIncrement (int32_t pitchWord) noexcept
{
    const int32_t p = pitchWord > 16383 ? 16383 : pitchWord;
    int32_t v = p - 14848;
    int32_t shift = 0;
    if (v < 0)
    {
        shift = (14847 - p) / 1536 + 1;
        v += 1536 * shift;
    }

    // Below about 2 Hz (32 octaves down) the increment has shifted away entirely.
    if (shift >= 32)
        return 0;

    const int32_t k = v >> 4;
    const uint32_t base = octaveIncrements[k];
    const uint32_t inc = base + (((octaveIncrements[k + 1] - base) * static_cast<uint32_t> (v & 15)) >> 4);
    return inc >> shift;
}

namespace digital_detail
{
constexpr uint32_t sweepRate = 4473924u; // a 20 ms short sweep

inline uint32_t saturatingAdd (uint32_t a, uint32_t b) noexcept
{
    const uint32_t sum = a + b;
    return sum < a ? finishedPosition : sum;
}

// 65535 at position 0, falling to 0 at the end of the envelope.
inline int32_t envelopeLevel (uint32_t position) noexcept
{
    return 65535 - static_cast<int32_t> (envelopeCurveValue (position));
}
} // namespace digital_detail

inline __attribute__ ((always_inline)) int16_t DigitalEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    const uint32_t ampEnvRate = envelopeRateLookup (ampDecay);
    const uint32_t pitchEnvRate = envelopeRateLookup (pitchDecay);

    if ((phase & 2) != 0)
    {
        oscPhase = (static_cast<uint32_t> (fmAmount) * 16383u) >> 16;
        pitchEnvPhase = 0;
        ampEnvPhase = 0;
        sweepPhase = 0;
    }

    pitchEnvPhase = digital_detail::saturatingAdd (pitchEnvPhase, pitchEnvRate);
    sweepPhase = digital_detail::saturatingAdd (sweepPhase, digital_detail::sweepRate);

    const auto sweep = static_cast<int32_t> ((static_cast<uint32_t> (digital_detail::envelopeLevel (sweepPhase)) * sweepAmount) >> 15);
    const auto fm = static_cast<int32_t> ((static_cast<uint32_t> (digital_detail::envelopeLevel (pitchEnvPhase)) * fmAmount) >> 16);
    oscPhase += pitchToIncrement (static_cast<int16_t> (pitch + sweep + fm + (lastOut >> 6)));

    const uint32_t i = oscPhase >> 22;
    const int32_t f = static_cast<int32_t> ((oscPhase >> 6) & 0xffffu);
    int32_t y = static_cast<int16_t> (sineTable[i] + (((sineTable[i + 1] - sineTable[i]) * f) >> 16));

    if (noiseMix != 0)
    {
        const int64_t n = sharedNoise.draw();
        y = static_cast<int32_t> ((n * noiseMix + static_cast<int64_t> (y) * (65535 - noiseMix)) >> 16);
    }

    ampEnvPhase = digital_detail::saturatingAdd (ampEnvPhase, ampEnvRate);
    int32_t out = static_cast<int16_t> ((static_cast<int64_t> (digital_detail::envelopeLevel (ampEnvPhase)) * y) >> 16);

    if (drive != 0)
    {
        const int32_t t = out + 32768;
        const int32_t j = t >> 6;
        const int32_t w = shaperCurve[j] + (((shaperCurve[j + 1] - shaperCurve[j]) * ((t & 63) << 10)) >> 16);
        out = static_cast<int32_t> ((static_cast<int64_t> (w) * drive + static_cast<int64_t> (out) * (65535 - drive)) >> 16);
    }

    lastOut = static_cast<int16_t> (out);
    if (out16 != nullptr)
        *out16 = lastOut;
    return lastOut;
}

inline void DigitalEngine::sleep (int samples) noexcept
{
    // At rest the sweep, the pitch envelope and the feedback all add 0.
    oscPhase += static_cast<uint32_t> (samples) * pitchToIncrement (pitch);
    // The noise mixed in at rest is never heard, but its draws are counted.
    if (noiseMix != 0)
        sharedNoise.skip (static_cast<uint32_t> (samples));
}
