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

    // Back to the delay and decay of `start`, silent and not counting. The amplitude stays as it
    // is: the next trigger writes it before a pulse can land.
    void restart (const PulseEnvelope& start) noexcept
    {
        delay = start.delay;
        decay = start.decay;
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
    // No level left and no pulse pending.
    bool isSilent() const noexcept { return env == 0 && count == 0; }
};

// ---------------------------------------------------------------------------------------------
// Q15 two-pole state-variable resonator.
struct IntResonator
{
    bool dirty = true;   // the coefficients must be looked up again
    int16_t pitch = 0;   // pitch word
    int16_t damping = 0; // damping word: a larger word damps less
    int32_t punch = 0;   // level-dependent tuning amount (0 = none)
    int32_t coefF = 0;   // frequency coefficient, from pitchCoefficients
    int32_t coefQ = 0;   // damping coefficient, from dampingCoefficients
    int32_t lp = 0;      // low-pass state
    int32_t bp = 0;      // band-pass state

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
    // Start values: the state at construction, which reset() restores.
    static constexpr int32_t basePitch = 3968; // MIDI note 31
    static constexpr PulseEnvelope strikeStart { .delay = 0, .decay = 3340 };
    static constexpr PulseEnvelope attackDipStart { .delay = 48, .decay = 3072 };
    static constexpr PulseEnvelope pitchKickTimerStart { .delay = 192 };
    // Its pitch word, also the last pitch used at the start, is never heard: the resonator starts
    // dirty, so the first sample sets the word and the coefficients.
    static constexpr IntResonator bodyStart { .pitch = 4224, .damping = 30593, .punch = 255 };
    static constexpr int32_t toneCoefStart = 12800;

    PulseEnvelope strike = strikeStart;                 // the hit that sets the body ringing
    PulseEnvelope attackDip = attackDipStart;           // a negative pulse that ends the attack step
    PulseEnvelope pitchKickTimer = pitchKickTimerStart; // timer: only its countdown matters
    IntResonator body = bodyStart;                      // the drum's body, tuned by the pitch word
    int16_t lastPitch = bodyStart.pitch;                // the pitch word of the body's coefficients
    int16_t pitch = basePitch;
    int32_t toneCoef = toneCoefStart; // share per sample by which `out` follows the body
    int32_t out = 0;                  // output low-pass state
};

struct ClassicBassEngine : SixteenBitEngine<ClassicBassEngine>, private ClassicBassState
{
    using ClassicBassState::basePitch;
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
    // Start values: the state at construction, which reset() restores. The resonators' pitch
    // words are those of the tuning at its centre, their damping words those of the simple
    // controls.
    static constexpr PulseEnvelope bodyAStrikeStart { .delay = 0, .decay = 1536 };
    static constexpr PulseEnvelope bodyADipStart { .delay = 48, .decay = 3072 };
    static constexpr PulseEnvelope bodyBStrikeStart { .delay = 48, .decay = 1200 };
    static constexpr PulseEnvelope noiseEnvelopeStart { .delay = 0, .decay = 4094 };
    static constexpr IntResonator bodyAStart { .pitch = 6656, .damping = 30024 };     // MIDI note 52
    static constexpr IntResonator bodyBStart { .pitch = 8192, .damping = 27524 };     // MIDI note 64
    static constexpr IntResonator noiseBandStart { .pitch = 12800, .damping = 2000 }; // MIDI note 100
    static constexpr int32_t bodyGainStart = 22000;
    static constexpr uint16_t noiseLevelStart = 16896;

    PulseEnvelope bodyAStrike = bodyAStrikeStart;
    PulseEnvelope bodyADip = bodyADipStart; // a negative pulse that ends body A's step
    PulseEnvelope bodyBStrike = bodyBStrikeStart;
    PulseEnvelope noiseEnvelope = noiseEnvelopeStart;
    IntResonator bodyA = bodyAStart;
    IntResonator bodyB = bodyBStart;
    IntResonator noiseBand = noiseBandStart; // band of the shared noise
    int32_t gainA = bodyGainStart;           // body A's share of the mix
    int32_t gainB = bodyGainStart;           // body B's share of the mix
    uint16_t noiseLevel = noiseLevelStart;   // the noise envelope's pulse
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
    // Start values: the state at construction, which reset() restores (the oscillators run on).
    static constexpr IntResonator bandPassStart { .pitch = 13440, .damping = 24000 };
    static constexpr IntResonator highPassStart { .pitch = 14080, .damping = 0 };
    static constexpr PulseEnvelope envelopeStart { .delay = 0, .decay = 4093 };

    uint32_t oscillatorPhases[6] {};       // free-running square oscillators
    IntResonator bandPass = bandPassStart; // band of the squares' sum
    IntResonator highPass = highPassStart; // output filter of the enveloped band
    PulseEnvelope envelope = envelopeStart;
    uint32_t staleSamples = 0; // samples slept since the band-pass was last brought up to date
};

struct ClassicHatEngine : SixteenBitEngine<ClassicHatEngine>, private ClassicHatState
{
    static constexpr uint32_t oscillatorIncrements[6] { 48318382u, 71582788u, 37044092u,
                                                        54313440u, 66214079u, 93952409u };

    // A rested hat's band-pass is rebuilt from at most this many samples of oscillator
    // signal: from any state it falls into step with the true one within about 1700 steps (two
    // per sample), so the rebuilt state is the true one.
    static constexpr uint32_t rebuildSamples = 3072;

    void reset() noexcept;
    int16_t render (uint8_t phase = 0, int16_t* out16 = nullptr) noexcept;

    // True when the envelope is closed and the high-pass rests: the engine then plays
    // `sample` until the next trigger, whatever the oscillators do.
    bool restsAt (int16_t& sample) const noexcept;
    // Those samples at rest: the oscillators advance in one step each; the band-pass, which they
    // drive, is brought up to date only when it is next needed.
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

    // The band-pass runs at twice the sample rate: two steps on the squares' sum x; returns the
    // sum of its two band-pass outputs.
    [[gnu::always_inline]] int64_t stepBandPass (int32_t x) noexcept
    {
        bandPass.step (x);
        int64_t y1 = bandPass.bp;
        bandPass.step (x);
        y1 += bandPass.bp;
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

// A Classic engine's output: clamp15 of its final value as a signed 16-bit sample, also written
// to out16 when given.
[[gnu::always_inline]] inline int16_t emitSample (int64_t value, int16_t* out16) noexcept
{
    const auto sample = static_cast<int16_t> (clamp15 (value));
    if (out16 != nullptr)
        *out16 = sample;
    return sample;
}

inline __attribute__ ((always_inline)) int16_t ClassicBassEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if ((phase & 2) != 0)
    {
        strike.trigger (275251);
        attackDip.trigger (-13763);
        pitchKickTimer.start();
    }

    strike.step();
    int64_t x = strike.signedValue();
    if (attackDip.count != 0) // attack step: the trigger sample and the 48 after it
        x += 16384;
    attackDip.step();
    x += attackDip.signedValue();

    pitchKickTimer.step();
    const int16_t p = static_cast<int16_t> (pitch + (pitchKickTimer.count != 0 ? pitchKick : 0));

    if (body.dirty || p != lastPitch)
    {
        body.pitch = p;
        body.updateCoefficients();
        lastPitch = p;
    }

    const int32_t input = static_cast<int32_t> (x);
    body.step (input);

    const int64_t target = static_cast<int64_t> (body.bp) + (input >> 4) - out;
    out = static_cast<int32_t> (out + ((target * toneCoef) >> 15));

    return emitSample (out, out16);
}

inline __attribute__ ((always_inline)) int16_t ClassicSnareEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if ((phase & 2) != 0)
    {
        bodyAStrike.trigger (491520);
        bodyADip.trigger (-32768);
        bodyBStrike.trigger (13107);
        noiseEnvelope.trigger (noiseLevel);
    }

    bodyA.updateIfDirty();
    bodyB.updateIfDirty();
    noiseBand.updateIfDirty();

    // Body A: pulse minus a delayed dip, with a step while the dip is pending.
    bodyAStrike.step();
    bodyADip.step();
    int32_t xa = bodyAStrike.signedValue() + bodyADip.signedValue();
    if (bodyADip.count != 0)
        xa += 2621;
    bodyA.step (xa);
    const int64_t ya = static_cast<int64_t> (bodyA.bp) + (xa >> 4);

    // Body B: delayed pulse with a step while it is pending.
    bodyBStrike.step();
    int32_t xb = bodyBStrike.signedValue();
    if (bodyBStrike.count != 0)
        xb += 13107;
    bodyB.step (xb);
    const int64_t yb = static_cast<int64_t> (bodyB.bp) + (xb >> 4);

    // The noise is drawn every sample, sounding or not, so the shared sequence stays in step.
    const int16_t n = sharedNoise.draw();
    noiseBand.step (n);

    noiseEnvelope.step();
    const int64_t en = noiseEnvelope.signedValue();

    return emitSample (((ya * gainA) >> 15) + ((yb * gainB) >> 15) + ((en * noiseBand.bp) >> 15), out16);
}

inline __attribute__ ((always_inline)) int16_t ClassicHatEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if (staleSamples != 0)
        catchUp();

    if ((phase & 2) != 0)
        envelope.trigger (491520);

    const int32_t x = stepSquares (oscillatorPhases);

    bandPass.updateIfDirty();
    highPass.updateIfDirty();

    // The resonators run at twice the sample rate.
    int64_t y1 = stepBandPass (x);
    y1 = y1 < 0 ? 0 : (y1 > 32767 ? 32767 : y1);

    envelope.step();
    const int32_t y2 = clamp15 (((static_cast<int64_t> (envelope.signedValue()) >> 4) * y1) >> 14);

    int64_t hp = highPass.step (y2);
    hp += highPass.step (y2);
    return emitSample (2 * hp, out16);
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
    if (! strike.isSilent() || ! attackDip.isSilent() || ! pitchKickTimer.isSilent())
        return false;
    int64_t hp = 0;
    if (body.dirty || lastPitch != pitch || ! body.restsUnder (0, 1, hp))
        return false;
    // With no input the tone filter moves toward the resonator's band-pass by a step that must round
    // to nothing.
    if ((((static_cast<int64_t> (body.bp) - out) * toneCoef) >> 15) != 0)
        return false;
    sample = emitSample (out, nullptr);
    return true;
}

inline bool ClassicSnareEngine::restsAt (int16_t& sample) const noexcept
{
    if (! bodyAStrike.isSilent() || ! bodyADip.isSilent() || ! bodyBStrike.isSilent() || ! noiseEnvelope.isSilent())
        return false;
    int64_t hp = 0;
    if (bodyA.dirty || bodyB.dirty || noiseBand.dirty || ! bodyA.restsUnder (0, 1, hp) || ! bodyB.restsUnder (0, 1, hp))
        return false;
    sample = emitSample (((static_cast<int64_t> (bodyA.bp) * gainA) >> 15) + ((static_cast<int64_t> (bodyB.bp) * gainB) >> 15), nullptr);
    return true;
}

inline void ClassicSnareEngine::sleep (int samples) noexcept
{
    // Local copies: the loop then keeps the word and the band in registers.
    noiseBand.updateIfDirty();
    IntResonator band = noiseBand;
    SharedNoiseLink noise;
    noise.fallback = *sharedNoise.state;
    noise.step = sharedNoise.step;
    for (int i = 0; i < samples; ++i)
        band.step (noise.draw());
    noiseBand = band;
    *sharedNoise.state = noise.fallback;
}

inline bool ClassicHatEngine::restsAt (int16_t& sample) const noexcept
{
    int64_t hp = 0;
    if (! envelope.isSilent() || highPass.dirty || ! highPass.restsUnder (0, 2, hp))
        return false;
    sample = emitSample (2 * hp, nullptr);
    return true;
}

inline void ClassicHatEngine::sleep (int samples) noexcept
{
    for (int k = 0; k < 6; ++k)
        oscillatorPhases[k] += static_cast<uint32_t> (samples) * oscillatorIncrements[k];
    const uint64_t stale = static_cast<uint64_t> (staleSamples) + static_cast<uint64_t> (samples);
    staleSamples = static_cast<uint32_t> (stale > rebuildSamples ? rebuildSamples + 1 : stale);
}

inline void ClassicHatEngine::catchUp() noexcept
{
    // Replays the slept samples on the band-pass, from the state it was left in; after a long
    // sleep only the last rebuildSamples, from rest.
    uint32_t replay = staleSamples;
    staleSamples = 0;
    bandPass.updateIfDirty();
    if (replay > rebuildSamples)
    {
        replay = rebuildSamples;
        bandPass.clearState();
    }
    uint32_t p[6];
    for (int k = 0; k < 6; ++k)
        p[k] = oscillatorPhases[k] - replay * oscillatorIncrements[k];
    for (uint32_t i = 0; i < replay; ++i)
        stepBandPass (stepSquares (p));
}
