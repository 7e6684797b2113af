#pragma once

// Classic 16-bit fixed-point drum engines: a bass drum, a snare and a metallic hat built from
// integer pulse envelopes (Q12) and two-pole state-variable resonators (Q15).
//
// Each engine renders one signed 16-bit sample per 48 kHz frame from a phase byte handed down by
// the voice; bit value 2 of that byte starts a hit.

#include <cstdint>

#include "DrumEngine.h"
#include "DspBlocks.h"

// ---------------------------------------------------------------------------------------------
// Shared noise of the 16-bit engines. One generator word per processor instance; every engine that
// draws noise advances it once per draw, in rendering order.

// The generator's step and its jumps (NoiseStep) are the 32-bit LCG of the DSP building blocks.
using dsp::NoiseStep;

inline uint32_t nextSharedNoise (uint32_t& state) noexcept
{
    state = NoiseStep {}.apply (state);
    return state;
}

// Upper 16 bits of the advanced state, as a signed sample.
inline int16_t drawSharedNoise (uint32_t& state) noexcept
{
    return static_cast<int16_t> (static_cast<uint16_t> (nextSharedNoise (state) >> 16));
}

// The generator word an engine draws from. Until the processor hands over its own word the engine
// draws from a private fallback (seeded 33), so an engine used on its own still makes noise.
// Copies keep pointing at their own fallback rather than at the source object's.
//
// A module that renders its voices one after another, instead of frame by frame, hands each
// drawing voice a private cursor and a stride: with D voices drawing from one word, each voice
// takes every D-th value of the sequence, exactly the values it would have drawn in frame order.
struct SharedNoiseLink
{
    uint32_t fallback = 33;
    uint32_t* state = &fallback;
    NoiseStep step {};

    SharedNoiseLink() = default;
    SharedNoiseLink (const SharedNoiseLink& other) noexcept
        : fallback (other.fallback), state (other.state == &other.fallback ? &fallback : other.state), step (other.step) {}
    SharedNoiseLink& operator= (const SharedNoiseLink& other) noexcept
    {
        fallback = other.fallback;
        state = (other.state == &other.fallback) ? &fallback : other.state;
        step = other.step;
        return *this;
    }

    // nullptr goes back to the private fallback word.
    void set (uint32_t* source) noexcept { state = (source != nullptr) ? source : &fallback; }
    int16_t draw() noexcept
    {
        *state = step.apply (*state);
        return static_cast<int16_t> (static_cast<uint16_t> (*state >> 16));
    }
    // Moves on as `draws` draws would, in one step.
    void skip (uint32_t draws) noexcept { *state = step.repeated (draws).apply (*state); }
};

// ---------------------------------------------------------------------------------------------
// Lookup tables (unsigned 16-bit, 257 entries), indexed by bits 7..14 of a pitch or damping word.

// Resonator frequency coefficient (Q15) per MIDI note: about 2 sin(pi f / 48000) * 32768, held at
// 6 kHz from note 115 up.
extern const uint16_t pitchCoefficients[257];
// Resonator damping coefficient (Q15), strictly falling: a larger damping word damps less.
extern const uint16_t dampingCoefficients[257];

// Interpolated lookups: entry (w >> 7) & 0xff plus a 7-bit linear step toward the next entry
// (rounded toward minus infinity).
inline uint16_t lookupPitchCoefficient (int16_t word) noexcept;
inline uint16_t lookupDampingCoefficient (int16_t word) noexcept;

// 15-bit symmetric saturation: -32767..32767. Values are almost always in
// range: one predicted test keeps the two selects out of the resonators'
// sample-to-sample chain.
constexpr int32_t clamp15 (int64_t v) noexcept
{
    if (__builtin_expect (static_cast<uint64_t> (v) + 32767u <= 65534u, 1))
        return static_cast<int32_t> (v);
    return v > 0 ? 32767 : -32767;
}

// ---------------------------------------------------------------------------------------------
// Decaying pulse: after `delay` samples a pulse of |amp| lands on a Q12 exponential decay.
struct PulseEnvelope
{
    // Retriggers pile up on top of whatever is still ringing; the level is held below this ceiling
    // (about four times the largest single pulse) so that fast rolls stay bounded.
    static constexpr int32_t levelCeiling = 1 << 21;

    int32_t delay = 0;    // samples between the trigger and the pulse
    int32_t decay = 4096; // Q12 factor per sample
    int32_t count = 0;    // countdown to the pulse
    int32_t env = 0;      // current level (never negative)
    int32_t amp = 0;      // pulse amplitude; its sign is the sign of the contribution

    void configure (int32_t delaySamples, int32_t decayQ12) noexcept
    {
        delay = delaySamples;
        decay = decayQ12;
    }
    void clear() noexcept
    {
        count = 0;
        env = 0;
    }

    // Starts the countdown only (used as a timer).
    void start() noexcept { count = delay + 1; }
    void trigger (int32_t amplitude) noexcept
    {
        count = delay + 1;
        amp = amplitude;
    }

    // One sample: decay, then the pulse lands when the countdown reaches 0.
    void step() noexcept;

    int32_t signedValue() const noexcept { return amp >= 0 ? env : -env; }
};

// ---------------------------------------------------------------------------------------------
// Q15 two-pole state-variable resonator.
struct IntResonator
{
    bool dirty = true;
    int16_t pitch = 0;
    int16_t damping = 0;
    int32_t punch = 0; // level-dependent tuning amount (0 = none)
    int32_t coefF = 0;
    int32_t coefQ = 0;
    int32_t lp = 0; // low-pass state
    int32_t bp = 0; // band-pass state

    void setWords (int16_t pitchWord, int16_t dampingWord) noexcept
    {
        pitch = pitchWord;
        damping = dampingWord;
        dirty = true;
    }
    void clearState() noexcept
    {
        lp = 0;
        bp = 0;
    }
    void updateCoefficients() noexcept;
    void updateIfDirty() noexcept
    {
        if (dirty)
            updateCoefficients();
    }

    // One step with input x; returns the high-pass output (band-pass is left in `bp`).
    int32_t step (int32_t x) noexcept;

    // True when `steps` steps with input x leave the state exactly as it is; hp receives the sum of
    // their outputs.
    bool restsUnder (int32_t x, int steps, int64_t& hp) const noexcept;
};

// ---------------------------------------------------------------------------------------------
struct ClassicBassState
{
    PulseEnvelope P0 { 0, 3340, 0, 0, 0 };
    PulseEnvelope P1 { 48, 3072, 0, 0, 0 };
    PulseEnvelope P2 { 192, 4096, 0, 0, 0 }; // timer: only its countdown matters
    IntResonator R { true, 4224, 30593, 255, 0, 0, 0, 0 };
    int16_t lastPitch = 4224;
    int16_t pitch = 3968; // ClassicBassEngine::basePitch
    int32_t toneCoef = 12800;
    int32_t out = 0;
};

struct ClassicBassEngine : SixteenBitEngine<ClassicBassEngine>, private ClassicBassState
{
    static constexpr int32_t basePitch = 3968; // MIDI note 31
    static constexpr int32_t pitchKick = 2176; // 17 semitones above the base during the timer

    void reset() noexcept;
    // slots: simple (tone, decay, -, -) or expert (frequency, punch, tone, decay).
    void setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept;
    int16_t render (uint8_t phase = 0, int16_t* out16 = nullptr) noexcept;

    // True when rendering without a trigger leaves the engine exactly as it is: it then plays
    // `sample` until the next trigger, and nothing needs to run to get there.
    bool restsAt (int16_t& sample) const noexcept;
    // Those samples at rest: nothing moves.
    void sleep (int) noexcept {}
    static constexpr bool frozenAtRest = true;

private:
    using State = ClassicBassState;
    friend struct EngineTestAccess;
};

// ---------------------------------------------------------------------------------------------
struct ClassicSnareState
{
    PulseEnvelope P0 { 0, 1536, 0, 0, 0 };
    PulseEnvelope P1 { 48, 3072, 0, 0, 0 };
    PulseEnvelope P2 { 48, 1200, 0, 0, 0 };
    PulseEnvelope P3 { 0, 4094, 0, 0, 0 };               // noise envelope
    IntResonator A { true, 6656, 30024, 0, 0, 0, 0, 0 }; // body, MIDI note 52
    IntResonator B { true, 8192, 27524, 0, 0, 0, 0, 0 }; // body, MIDI note 64
    IntResonator N { true, 12800, 2000, 0, 0, 0, 0, 0 }; // noise band, MIDI note 100
    int32_t gainA = 22000;
    int32_t gainB = 22000;
    uint16_t noiseLevel = 16896;
    SharedNoiseLink sharedNoise;
};

struct ClassicSnareEngine : SixteenBitEngine<ClassicSnareEngine>, private ClassicSnareState
{
    void setNoiseSource (uint32_t* state) noexcept { sharedNoise.set (state); }
    // The link to the shared noise word the snare draws from, every sample.
    SharedNoiseLink& noiseLink() noexcept { return sharedNoise; }

    void reset() noexcept;
    void setTuning (int16_t t) noexcept;
    // slots: simple (tone, snappy, -, -) or expert (frequency, tone, snappy, decay).
    void setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept;
    int16_t render (uint8_t phase = 0, int16_t* out16 = nullptr) noexcept;

    // True when rendering without a trigger leaves everything but the noise band exactly as it is,
    // with the noise envelope closed: the engine then plays `sample` until the next trigger.
    bool restsAt (int16_t& sample) const noexcept;
    // Those samples at rest: only the noise band runs on, on the noise it draws.
    void sleep (int samples) noexcept;

private:
    using State = ClassicSnareState;
    friend struct EngineTestAccess;
};

// ---------------------------------------------------------------------------------------------
struct ClassicHatState
{
    uint32_t phases[6] {}; // free-running square oscillators
    IntResonator S1 { true, 13440, 24000, 0, 0, 0, 0, 0 };
    IntResonator S2 { true, 14080, 0, 0, 0, 0, 0, 0 };
    PulseEnvelope E { 0, 4093, 0, 0, 0 };
    uint32_t staleSamples = 0; // samples slept since S1 was last brought up to date
};

struct ClassicHatEngine : SixteenBitEngine<ClassicHatEngine>, private ClassicHatState
{
    static constexpr uint32_t oscillatorIncrements[6] { 48318382u, 71582788u, 37044092u,
                                                        54313440u, 66214079u, 93952409u };

    // A rested hat's first resonator is rebuilt from at most this many samples of oscillator
    // signal: from any state it falls into step with the true one within about 1700 steps (two
    // per sample), so the rebuilt state is the true one.
    static constexpr uint32_t rebuildSamples = 3072;

    void reset() noexcept;
    int16_t render (uint8_t phase = 0, int16_t* out16 = nullptr) noexcept;

    // True when the envelope is closed and the output resonator rests: the engine then plays
    // `sample` until the next trigger, whatever the oscillators do.
    bool restsAt (int16_t& sample) const noexcept;
    // Those samples at rest: the oscillators advance in one step each; the first resonator, which
    // they drive, is brought up to date only when it is next needed.
    void sleep (int samples) noexcept;

private:
    using State = ClassicHatState;
    friend struct EngineTestAccess;

    // The six free-running squares one sample on: their sum, each adding 4096 while its phase has
    // the top bit set.
    [[gnu::always_inline]] static int32_t stepSquares (uint32_t (&phase)[6]) noexcept
    {
        int32_t x = 0;
        for (int k = 0; k < 6; ++k)
        {
            phase[k] += oscillatorIncrements[k];
            x += static_cast<int32_t> (phase[k] >> 31) << 12;
        }
        return x;
    }

    // The first resonator runs at twice the sample rate: two steps on the squares' sum x; returns
    // the sum of its two band-pass outputs.
    [[gnu::always_inline]] int64_t stepFirstResonator (int32_t x) noexcept
    {
        S1.step (x);
        int64_t y1 = S1.bp;
        S1.step (x);
        y1 += S1.bp;
        return y1;
    }
    void catchUp() noexcept;
};

// ---------------------------------------------------------------------------------------------
// The per-sample operations, inline so that a voice's block loop runs them without calls.

// Interpolated 7-bit lookup. The step toward the next entry is an arithmetic shift of a signed
// product, so a falling table rounds toward minus infinity.
inline uint16_t interpolatedLookup (const uint16_t* table, int16_t word) noexcept
{
    const int32_t i = (static_cast<int32_t> (word) >> 7) & 0xff;
    const int32_t f = static_cast<int32_t> (word) & 0x7f;
    const int32_t a = table[i];
    const int32_t b = table[i + 1];
    return static_cast<uint16_t> (a + (((b - a) * f) >> 7));
}

inline uint16_t lookupPitchCoefficient (int16_t word) noexcept { return interpolatedLookup (pitchCoefficients, word); }
inline uint16_t lookupDampingCoefficient (int16_t word) noexcept { return interpolatedLookup (dampingCoefficients, word); }

inline __attribute__ ((always_inline)) void PulseEnvelope::step() noexcept
{
    // The product is taken wide: a roll of retriggers stacks pulses, and a 32-bit product of the
    // stacked level and the decay factor would wrap.
    const uint64_t decayed = (static_cast<uint64_t> (static_cast<uint32_t> (env))
                              * static_cast<uint64_t> (static_cast<uint32_t> (decay)))
                             >> 12;
    int64_t level = static_cast<int64_t> (decayed);

    if (count > 0)
    {
        count -= 1;
        if (count == 0)
            level += (amp < 0) ? -static_cast<int64_t> (amp) : static_cast<int64_t> (amp);
    }

    env = static_cast<int32_t> (level > levelCeiling ? levelCeiling : level);
}

inline void IntResonator::updateCoefficients() noexcept
{
    coefF = lookupPitchCoefficient (pitch);
    coefQ = lookupDampingCoefficient (damping);
    dirty = false;
}

inline __attribute__ ((always_inline)) int32_t IntResonator::step (int32_t x) noexcept
{
    int64_t f = coefF;
    int64_t q = coefQ;

    if (punch != 0)
    {
        const int64_t u = (lp > 4096) ? lp : 2048;
        f += ((u >> 4) * punch) >> 9;
        q += (u - 2048) >> 3;
    }

    // Wide intermediates: with punch the damping coefficient can exceed Q15 unity, and stacked
    // inputs can be far beyond 16 bits.
    const int64_t h = static_cast<int64_t> (x) - ((static_cast<int64_t> (bp) * q) >> 15);
    lp = clamp15 (static_cast<int64_t> (lp) + ((static_cast<int64_t> (bp) * f) >> 15));
    const int64_t hp = h - lp;
    bp = clamp15 (static_cast<int64_t> (bp) + ((f * hp) >> 15));

    if (hp > INT32_MAX)
        return INT32_MAX;
    if (hp < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t> (hp);
}

inline __attribute__ ((always_inline)) int16_t ClassicBassEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if ((phase & 2) != 0)
    {
        P0.trigger (275251);
        P1.trigger (-13763);
        P2.start();
    }

    P0.step();
    int64_t x = P0.signedValue();
    if (P1.count != 0) // attack step: the trigger sample and the 48 after it
        x += 16384;
    P1.step();
    x += P1.signedValue();

    P2.step();
    const int16_t p = static_cast<int16_t> (pitch + (P2.count != 0 ? pitchKick : 0));

    if (R.dirty || p != lastPitch)
    {
        R.pitch = p;
        R.updateCoefficients();
        lastPitch = p;
    }

    const int32_t input = static_cast<int32_t> (x);
    R.step (input);

    const int64_t target = static_cast<int64_t> (R.bp) + (input >> 4) - out;
    out = static_cast<int32_t> (out + ((target * toneCoef) >> 15));

    const auto sample = static_cast<int16_t> (clamp15 (out));
    if (out16 != nullptr)
        *out16 = sample;
    return sample;
}

inline __attribute__ ((always_inline)) int16_t ClassicSnareEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if ((phase & 2) != 0)
    {
        P0.trigger (491520);
        P1.trigger (-32768);
        P2.trigger (13107);
        P3.trigger (noiseLevel);
    }

    A.updateIfDirty();
    B.updateIfDirty();
    N.updateIfDirty();

    // Body 1: pulse minus a delayed dip, with a step while the dip is pending.
    P0.step();
    P1.step();
    int32_t xa = P0.signedValue() + P1.signedValue();
    if (P1.count != 0)
        xa += 2621;
    A.step (xa);
    const int64_t ya = static_cast<int64_t> (A.bp) + (xa >> 4);

    // Body 2: delayed pulse with a step while it is pending.
    P2.step();
    int32_t xb = P2.signedValue();
    if (P2.count != 0)
        xb += 13107;
    B.step (xb);
    const int64_t yb = static_cast<int64_t> (B.bp) + (xb >> 4);

    // The noise is drawn every sample, sounding or not, so the shared sequence stays in step.
    const int16_t n = sharedNoise.draw();
    N.step (n);

    P3.step();
    const int64_t en = P3.signedValue();

    const int64_t mix = ((ya * gainA) >> 15) + ((yb * gainB) >> 15) + ((en * N.bp) >> 15);
    const auto sample = static_cast<int16_t> (clamp15 (mix));
    if (out16 != nullptr)
        *out16 = sample;
    return sample;
}

inline __attribute__ ((always_inline)) int16_t ClassicHatEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if (staleSamples != 0)
        catchUp();

    if ((phase & 2) != 0)
        E.trigger (491520);

    const int32_t x = stepSquares (phases);

    S1.updateIfDirty();
    S2.updateIfDirty();

    // The resonators run at twice the sample rate.
    int64_t y1 = stepFirstResonator (x);
    y1 = y1 < 0 ? 0 : (y1 > 32767 ? 32767 : y1);

    E.step();
    const int32_t y2 = clamp15 (((static_cast<int64_t> (E.signedValue()) >> 4) * y1) >> 14);

    int64_t hp = S2.step (y2);
    hp += S2.step (y2);
    const auto sample = static_cast<int16_t> (clamp15 (2 * hp));
    if (out16 != nullptr)
        *out16 = sample;
    return sample;
}

inline bool IntResonator::restsUnder (int32_t x, int steps, int64_t& hp) const noexcept
{
    IntResonator r = *this;
    hp = 0;
    for (int i = 0; i < steps; ++i)
        hp += r.step (x);
    return r.lp == lp && r.bp == bp;
}

inline bool ClassicBassEngine::restsAt (int16_t& sample) const noexcept
{
    for (const auto* p : { &P0, &P1, &P2 })
        if (p->env != 0 || p->count != 0)
            return false;
    int64_t hp = 0;
    if (R.dirty || lastPitch != pitch || ! R.restsUnder (0, 1, hp))
        return false;
    // With no input the tone filter moves toward the resonator's band-pass by a step that must round
    // to nothing.
    if ((((static_cast<int64_t> (R.bp) - out) * toneCoef) >> 15) != 0)
        return false;
    sample = static_cast<int16_t> (clamp15 (out));
    return true;
}

inline bool ClassicSnareEngine::restsAt (int16_t& sample) const noexcept
{
    for (const auto* p : { &P0, &P1, &P2, &P3 })
        if (p->env != 0 || p->count != 0)
            return false;
    int64_t hp = 0;
    if (A.dirty || B.dirty || N.dirty || ! A.restsUnder (0, 1, hp) || ! B.restsUnder (0, 1, hp))
        return false;
    const int64_t mix = ((static_cast<int64_t> (A.bp) * gainA) >> 15) + ((static_cast<int64_t> (B.bp) * gainB) >> 15);
    sample = static_cast<int16_t> (clamp15 (mix));
    return true;
}

inline void ClassicSnareEngine::sleep (int samples) noexcept
{
    // Local copies: the loop then keeps the word and the band in registers.
    N.updateIfDirty();
    IntResonator band = N;
    SharedNoiseLink noise;
    noise.fallback = *sharedNoise.state;
    noise.step = sharedNoise.step;
    for (int i = 0; i < samples; ++i)
        band.step (noise.draw());
    N = band;
    *sharedNoise.state = noise.fallback;
}

inline bool ClassicHatEngine::restsAt (int16_t& sample) const noexcept
{
    int64_t hp = 0;
    if (E.env != 0 || E.count != 0 || S2.dirty || ! S2.restsUnder (0, 2, hp))
        return false;
    sample = static_cast<int16_t> (clamp15 (2 * hp));
    return true;
}

inline void ClassicHatEngine::sleep (int samples) noexcept
{
    for (int k = 0; k < 6; ++k)
        phases[k] += static_cast<uint32_t> (samples) * oscillatorIncrements[k];
    const uint64_t stale = static_cast<uint64_t> (staleSamples) + static_cast<uint64_t> (samples);
    staleSamples = static_cast<uint32_t> (stale > rebuildSamples ? rebuildSamples + 1 : stale);
}

inline void ClassicHatEngine::catchUp() noexcept
{
    // Replays the slept samples on S1, from the state it was left in; after a long sleep only the
    // last rebuildSamples, from rest.
    uint32_t replay = staleSamples;
    staleSamples = 0;
    S1.updateIfDirty();
    if (replay > rebuildSamples)
    {
        replay = rebuildSamples;
        S1.clearState();
    }
    uint32_t p[6];
    for (int k = 0; k < 6; ++k)
        p[k] = phases[k] - replay * oscillatorIncrements[k];
    for (uint32_t i = 0; i < replay; ++i)
        stepFirstResonator (stepSquares (p));
}
