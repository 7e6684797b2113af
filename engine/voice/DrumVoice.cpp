#include "DrumVoice.h"

#include "lanes/Lanes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <utility>

namespace
{
inline int16_t toInt16 (long v) noexcept
{
    return static_cast<int16_t> (v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Wood, ride, cowbell and cymbal strike at full force and take the velocity on
// their output instead.
inline float strikeLevel (float velocity) noexcept { return velocity > 0.0f ? 1.0f : 0.0f; }

inline float scaleByVelocity (float x, float velocity) noexcept
{
    return velocity < DrumVoice::unityGainFloor ? x * velocity : x;
}

// lroundf for |x| < 2^23 (half away from zero), without the library call.
inline long roundHalfAway (float x) noexcept
{
    auto t = static_cast<int32_t> (x);
    const float rest = x - static_cast<float> (t);
    if (rest >= 0.5f)
        ++t;
    else if (rest <= -0.5f)
        --t;
    return t;
}

// One step of the voice's DC blocker.
inline float blockDcStep (float x, float& x1, float& y1) noexcept
{
    float y = x - x1 + DrumVoice::dcPole * y1;
    x1 = x;
    if (std::fabs (y) < DrumVoice::dcFlushFloor)
        y = 0.0f;
    y1 = y;
    return y;
}

// A 16-bit engine sample at a trigger level below full scale.
inline int16_t scaleIntegerSample (int16_t s, float velocity) noexcept
{
    return velocity < DrumVoice::unityGainFloor ? toInt16 (roundHalfAway (static_cast<float> (s) * velocity)) : s;
}

// How a latched trigger reaches a family's engine.
enum class Level
{
    phaseByte, // the 16-bit engines: through the phase byte; the velocity scales their 16-bit output
    unit,      // trigger (clampUnit (velocity))
    raw,       // trigger (velocity): the engine clamps it itself
    strike,    // trigger at full strike (1 for any velocity above 0); the velocity scales the output
};
} // namespace

static_assert (DrumEngine<ClassicBassEngine> && DrumEngine<ClassicSnareEngine> && DrumEngine<ClassicHatEngine> && DrumEngine<DigitalEngine> && DrumEngine<AnalogEngine> && DrumEngine<DigitalPlusEngine> && DrumEngine<TomsEngine> && DrumEngine<WoodEngine> && DrumEngine<ClapEngine> && DrumEngine<RideEngine> && DrumEngine<CowbellEngine> && DrumEngine<CymbalEngine>,
               "every engine meets the engine interface");

//==============================================================================
// The engine families. Each says which engine it runs (withEngine: the Classic
// snare/hat family runs one of two), how the engine kind selects the engine's
// model (reset, apply), how the parameters reach it, how a trigger's level
// reaches it and whether the voice's DC blocker follows it.
struct DrumVoice::Families
{
    struct ClassicSnareHat
    {
        static constexpr Level level = Level::phaseByte;
        static constexpr bool removeDc = true;
        static constexpr bool frozenAtRest = false;
        template <typename F>
        static decltype (auto) withEngine (DrumVoice& v, F&& f)
        {
            return v.hatMode ? f (v.classicHat) : f (v.classicSnare);
        }
        static void reset (DrumVoice& v) noexcept
        {
            v.classicSnare.reset();
            v.classicHat.reset();
            v.hatMode = false;
        }
        static void apply (DrumVoice& v, const VoiceParams& params, const float (&)[6]) noexcept
        {
            v.updateHatMode (params);
            // The hat engine takes no parameters; the snare keeps its last ones.
            const auto& s = params.slot;
            if (! v.hatMode)
                v.classicSnare.setParameters (s[0], s[1], s[2], s[3], params.simple);
        }
    };

    // How the engine kind selects an engine's model, before a reset and before
    // new parameters.
    static void noModel (DrumVoice&) noexcept {}
    static void digitalModel (DrumVoice& v) noexcept { v.digital.setSnareHat (engineModelOf (v.engineKind) == 1); }
    static void analogModel (DrumVoice& v) noexcept { v.analog.setModel (engineModelOf (v.engineKind), isExpertEngine (v.engineKind)); }
    static void digitalPlusModel (DrumVoice& v) noexcept
    {
        // setModel resets and re-applies the stored parameters only on a change.
        v.digitalPlus.setModel (engineModelOf (v.engineKind), isExpertEngine (v.engineKind));
    }
    static void tomsModel (DrumVoice& v) noexcept { v.toms.setModel (engineModelOf (v.engineKind)); }
    static void woodVariant (DrumVoice& v) noexcept { v.wood.setVariant (engineModelOf (v.engineKind)); }

    // A family of one engine: the engine, its model, how a trigger's level
    // reaches it, whether the voice's DC blocker follows it, how many of the
    // six parameters it takes (the 16-bit engines take the first four 16-bit
    // slots and the simple flag), and whether the voice takes a block of its
    // samples one at a time (an engine with no block render of its own: the
    // DC blocker then runs in the same loop, its recursion alongside the
    // engine's, instead of in a pass of its own after it).
    template <auto engine, void (*selectModel) (DrumVoice&) noexcept, Level triggerLevel, bool dcBlocker, int parameterCount = 6,
              bool bySample = false>
    struct OneEngineFamily
    {
        static constexpr Level level = triggerLevel;
        static constexpr bool removeDc = dcBlocker;
        static constexpr bool sampleBySample = bySample;
        static constexpr bool frozenAtRest = isFrozenAtRest<std::remove_cvref_t<decltype (std::declval<DrumVoice&>().*engine)>>;
        template <typename F>
        static decltype (auto) withEngine (DrumVoice& v, F&& f)
        {
            return f (v.*engine);
        }
        static void reset (DrumVoice& v) noexcept
        {
            selectModel (v);
            (v.*engine).reset();
        }
        static void apply (DrumVoice& v, const VoiceParams& params, const float (&p)[6]) noexcept
        {
            selectModel (v);
            const auto& s = params.slot;
            if constexpr (level == Level::phaseByte)
                (v.*engine).setParameters (s[0], s[1], s[2], s[3], params.simple);
            else if constexpr (parameterCount == 4)
                (v.*engine).setParameters (p[0], p[1], p[2], p[3]);
            else
                (v.*engine).setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
        }
    };

    using ClassicBass = OneEngineFamily<&DrumVoice::classicBass, noModel, Level::phaseByte, true, 4>;
    using Digital = OneEngineFamily<&DrumVoice::digital, digitalModel, Level::phaseByte, true, 4>;
    using Analog = OneEngineFamily<&DrumVoice::analog, analogModel, Level::unit, true, 6, true>;
    using DigitalPlus = OneEngineFamily<&DrumVoice::digitalPlus, digitalPlusModel, Level::unit, true>;
    using Toms = OneEngineFamily<&DrumVoice::toms, tomsModel, Level::unit, true, 4>;
    using Wood = OneEngineFamily<&DrumVoice::wood, woodVariant, Level::strike, false>;
    using Clap = OneEngineFamily<&DrumVoice::clap, noModel, Level::raw, false>;
    using Ride = OneEngineFamily<&DrumVoice::ride, noModel, Level::strike, false>;
    using Cowbell = OneEngineFamily<&DrumVoice::cowbell, noModel, Level::strike, false>;
    using Cymbal = OneEngineFamily<&DrumVoice::cymbal, noModel, Level::strike, false>;

    //==========================================================================
    // The voice's steps on a family's engine.

    template <typename Family>
    static void startTrigger (DrumVoice& v) noexcept
    {
        static_assert (Family::level != Level::phaseByte);
        float level = v.velocity;
        if constexpr (Family::level == Level::unit)
            level = dsp::clampUnit (v.velocity);
        else if constexpr (Family::level == Level::strike)
            level = strikeLevel (v.velocity);
        Family::withEngine (v, [level] (auto& engine) { engine.trigger (level); });
        ++v.triggerCount;
        v.triggerPending = false;
    }

    // One sample of a 16-bit engine through the trigger phase byte, the
    // level, the DC blocker, the output stage and the watchdog.
    template <typename Family>
    static void renderIntegerSample (DrumVoice& v, int16_t* out16) noexcept
    {
        const uint8_t phase = v.advanceTriggerPhase();
        const int16_t engineOut = Family::withEngine (v, [phase] (auto& engine) { return engine.render (phase); });
        const int16_t s = scaleIntegerSample (engineOut, v.velocity);
        v.writeOutput (v.blockDc (static_cast<float> (s) * (1.0f / 32768.0f)), out16);
        v.watchStuckOutput (s);
    }

    template <typename Family>
    static void renderSample (DrumVoice& v, int16_t* out16) noexcept
    {
        if constexpr (Family::level == Level::phaseByte)
        {
            renderIntegerSample<Family> (v, out16);
        }
        else
        {
            if (v.triggerPending)
                startTrigger<Family> (v);
            float x = Family::withEngine (v, [] (auto& engine) { return engine.render(); });
            if constexpr (Family::level == Level::strike)
                x = scaleByVelocity (x, v.velocity);
            if constexpr (Family::removeDc)
                x = v.blockDc (x);
            v.writeOutput (x, out16);
        }
    }

    // A float engine's block: the engine's block render, then the voice's
    // steps as passes over the block.
    template <typename Family>
    static void renderFloatBlock (DrumVoice& v, float* out, int count) noexcept
    {
        if (v.triggerPending)
            startTrigger<Family> (v);
        if constexpr (Family::sampleBySample)
        {
            static_assert (Family::removeDc && Family::level != Level::strike);
            float x1 = v.dcX1, y1 = v.dcY1;
            Family::withEngine (v, [&] (auto& engine) {
                for (int i = 0; i < count; ++i)
                    out[i] = blockDcStep (engine.render(), x1, y1);
            });
            v.dcX1 = x1;
            v.dcY1 = y1;
        }
        else
        {
            Family::withEngine (v, [out, count] (auto& engine) { engine.renderBlock (out, count); });
            if constexpr (Family::level == Level::strike)
                if (v.velocity < DrumVoice::unityGainFloor) // scaleByVelocity over the block
                    lanes::scale (out, count, v.velocity);
            if constexpr (Family::removeDc)
            {
                float x1 = v.dcX1, y1 = v.dcY1;
                for (int i = 0; i < count; ++i)
                    out[i] = blockDcStep (out[i], x1, y1);
                v.dcX1 = x1;
                v.dcY1 = y1;
            }
        }
        v.finishBlock (out, count);
    }

    // A run of a 16-bit engine's samples, each as renderIntegerSample takes
    // it up to the DC blocker; raw gets the scaled 16-bit samples.
    template <bool scaled, typename Engine>
    static void renderIntegerRun (DrumVoice& v, Engine& engine, float* out, int16_t* raw, int count) noexcept
    {
        float x1 = v.dcX1, y1 = v.dcY1;
        const float level = v.velocity;
        const auto sample = [&](int i, uint8_t phase) __attribute__ ((always_inline))
        {
            int16_t s = engine.render (phase);
            if constexpr (scaled)
                s = toInt16 (roundHalfAway (static_cast<float> (s) * level));
            out[i] = blockDcStep (static_cast<float> (s) * (1.0f / 32768.0f), x1, y1);
            raw[i] = s;
        };

        int i = 0;
        // A trigger runs the phase byte through 3 and 4; after that it stays 0.
        for (; i < count && (v.triggerPending || v.intTriggerLatch || v.triggerPhase != 0); ++i)
            sample (i, v.advanceTriggerPhase());
        for (; i < count; ++i)
            sample (i, 0);

        v.dcX1 = x1;
        v.dcY1 = y1;
    }

    template <typename Family>
    static void renderIntegerBlock (DrumVoice& v, float* out, int count) noexcept
    {
        constexpr int maxRun = 256;
        int16_t raw[maxRun];

        for (int done = 0; done < count;)
        {
            const int run = std::min ({ count - done, maxRun, v.watchdogSafeRun() });
            float* o = out + done;
            const bool scaled = v.velocity < DrumVoice::unityGainFloor;
            Family::withEngine (v, [&] (auto& engine) {
                if (scaled)
                    renderIntegerRun<true> (v, engine, o, raw, run);
                else
                    renderIntegerRun<false> (v, engine, o, raw, run);
            });
            const int32_t fadeBefore = v.fadeLeft;
            v.finishBlock (o, run);
            v.watchIntegerRun (raw, run, fadeBefore);
            done += run;
        }
    }

    template <typename Family>
    static void renderBlock (DrumVoice& v, float* out, int count) noexcept
    {
        if constexpr (Family::level == Level::phaseByte)
            renderIntegerBlock<Family> (v, out, count);
        else
            renderFloatBlock<Family> (v, out, count);
    }

    // Whether the engine rests and the voice's DC blocker (or, without one,
    // its output) has settled on its resting sample (see isResting).
    template <typename Family>
    static bool rests (DrumVoice& v) noexcept
    {
        if constexpr (Family::level == Level::phaseByte)
        {
            int16_t s = 0;
            if (v.triggerPhase != 0 || v.intTriggerLatch || ! Family::withEngine (v, [&s] (auto& engine) { return engine.restsAt (s); }))
                return false;
            v.restSample = scaleIntegerSample (s, v.velocity);
            // The DC blocker's input has settled on the engine's constant
            // sample; its output decays on its own (see renderBlock).
            return v.dcX1 == static_cast<float> (v.restSample) * (1.0f / 32768.0f);
        }
        else
        {
            float s = 0.0f;
            const bool engineRests = Family::withEngine (v, [&s] (auto& engine) { return engine.restsAt (s); });
            if constexpr (Family::removeDc)
                return engineRests && v.dcX1 == s;
            else // silent once the engine has stopped and its last sample is out
                return engineRests && s == 0.0f && v.output == 0.0f;
        }
    }

    template <typename Family>
    static void sleep (DrumVoice& v, int count) noexcept
    {
        Family::withEngine (v, [count] (auto& engine) { engine.sleep (count); });
    }

    template <typename Family>
    static void apply (DrumVoice& v, const VoiceParams& params, const float (&p)[6]) noexcept
    {
        Family::apply (v, params, p);
    }

    template <typename Family>
    static void reset (DrumVoice& v) noexcept
    {
        Family::reset (v);
    }
};

struct DrumVoice::FamilyEntry
{
    bool integer; // a 16-bit engine: phase byte, watchdog
    void (*reset) (DrumVoice&) noexcept;
    void (*apply) (DrumVoice&, const VoiceParams&, const float (&)[6]) noexcept;
    void (*renderSample) (DrumVoice&, int16_t*) noexcept;
    void (*renderBlock) (DrumVoice&, float*, int) noexcept;
    bool (*rests) (DrumVoice&) noexcept;
    // Null where nothing moves at rest: resting voices of several families
    // in turn then make no call here whose target changes from voice to voice.
    void (*sleep) (DrumVoice&, int) noexcept;

    template <typename Family>
    static constexpr FamilyEntry of() noexcept
    {
        return { Family::level == Level::phaseByte, &Families::reset<Family>, &Families::apply<Family>,
                 &Families::renderSample<Family>, &Families::renderBlock<Family>, &Families::rests<Family>,
                 Family::frozenAtRest ? nullptr : &Families::sleep<Family> };
    }
};

const DrumVoice::FamilyEntry& DrumVoice::familyOf (EngineKind kind) noexcept
{
    // In the order of EngineFamily.
    static constexpr FamilyEntry table[engineFamilyCount] {
        FamilyEntry::of<Families::ClassicBass>(),
        FamilyEntry::of<Families::ClassicSnareHat>(),
        FamilyEntry::of<Families::Digital>(),
        FamilyEntry::of<Families::Analog>(),
        FamilyEntry::of<Families::DigitalPlus>(),
        FamilyEntry::of<Families::Toms>(),
        FamilyEntry::of<Families::Wood>(),
        FamilyEntry::of<Families::Clap>(),
        FamilyEntry::of<Families::Ride>(),
        FamilyEntry::of<Families::Cowbell>(),
        FamilyEntry::of<Families::Cymbal>(),
    };
    return table[static_cast<size_t> (engineFamilyOf (kind))];
}

DrumVoice::DrumVoice (EngineKind initialKind) noexcept
    : engineKind (initialKind), family (&familyOf (initialKind))
{
    resetEngine();
}

void DrumVoice::trigger (float level) noexcept
{
    resting = false;
    triggerPending = true;
    velocity = lanes::clamp (level, 0.0f, 1.0f);
    watchValue = 0;
    watchRepeat = 0;
    samplesSinceTrigger = 0;
    ranSinceTrigger = false;
}

void DrumVoice::beginCrossfade() noexcept
{
    resting = false;
    fadeFrom = output;
    fadeLeft = crossfadeLength;
}

bool DrumVoice::setEngine (EngineKind kind) noexcept
{
    if (kind == engineKind)
        return false;

    // Taken before the reset, which clears `output`.
    const float last = output;
    engineKind = kind;
    family = &familyOf (kind);
    resetEngine();
    fadeFrom = last;
    fadeLeft = crossfadeLength;
    return true;
}

void DrumVoice::setNoiseSource (uint32_t* state) noexcept
{
    classicSnare.setNoiseSource (state);
    digital.setNoiseSource (state);
}

void DrumVoice::clearWatchdog() noexcept
{
    watchValue = 0;
    watchRepeat = 0;
    samplesSinceTrigger = 0;
    ranSinceTrigger = false;
}

//==============================================================================
void DrumVoice::updateHatMode (const VoiceParams& params) noexcept
{
    const uint16_t a = params.simple ? params.slot[0] : params.slot[1];
    const uint16_t b = params.simple ? params.slot[1] : params.slot[2];

    if (a >= 65000 && b >= 65000)
        hatMode = true;
    else if (a <= 64500 || b <= 64500)
        hatMode = false;
}

void DrumVoice::setParameters (const VoiceParams& params) noexcept
{
    resting = false;
    storedParams = params;
    paramsStored = true;

    const auto& s = params.slot;
    const float p[6] = { normaliseParam (s[0]), normaliseParam (s[1]), normaliseParam (s[2]),
                         normaliseParam (s[3]), normaliseParam (s[4]), normaliseParam (s[5]) };
    family->apply (*this, params, p);
}

void DrumVoice::resetEngine() noexcept
{
    resting = false;
    family->reset (*this);

    triggerPhase = 0;
    triggerPending = false;
    intTriggerLatch = false;
    output = 0.0f;
    fadeFrom = 0.0f;
    fadeLeft = 0;
    triggerCount = 0;
    dcX1 = 0.0f;
    dcY1 = 0.0f;
    clearWatchdog();
    velocity = 1.0f;
}

void DrumVoice::reinitIntegerEngine() noexcept
{
    resting = false;
    // The selected 16-bit engine's reset, as resetEngine() takes it.
    family->reset (*this);

    intTriggerLatch = false;
    triggerPhase = 0;
    triggerPending = false;

    if (paramsStored)
        setParameters (storedParams);

    clearWatchdog();
    dcX1 = 0.0f;
    dcY1 = 0.0f;
}

//==============================================================================
float DrumVoice::blockDc (float x) noexcept
{
    return blockDcStep (x, dcX1, dcY1);
}

void DrumVoice::writeOutput (float y, int16_t* out16) noexcept
{
    y = lanes::clamp (dsp::finiteOrZero (y), -1.0f, 1.0f);

    if (fadeLeft > 0)
    {
        // The weight is taken before the decrement, so the first faded sample
        // is exactly fadeFrom.
        const float w = static_cast<float> (fadeLeft) / static_cast<float> (crossfadeLength);
        --fadeLeft;
        y = (1.0f - w) * y + w * fadeFrom;
    }

    output = y;

    if (out16 != nullptr)
        *out16 = toInt16 (std::lroundf (y * 32767.0f));
}

void DrumVoice::watchStuckOutput (int16_t s) noexcept
{
    watchSample (s, fadeLeft);
}

// One sample of the watchdog, with the cross-fade count as it stands after the
// sample's output stage. Returns true when it re-initialised the engine.
bool DrumVoice::watchSample (int16_t s, int32_t fade) noexcept
{
    if (! (ranSinceTrigger && ! triggerPending && fade <= 0))
    {
        watchRepeat = 0;
        return false;
    }

    if (samplesSinceTrigger < watchdogDelay)
    {
        ++samplesSinceTrigger;
        watchRepeat = 0;
        return false;
    }

    if (s == 0)
    {
        watchValue = 0;
        watchRepeat = 0;
    }
    else if (s != watchValue)
    {
        watchValue = s;
        watchRepeat = 1;
    }
    else if (++watchRepeat >= watchdogRepeatLimit)
    {
        reinitIntegerEngine();
        beginCrossfade();
        return true;
    }
    return false;
}

//==============================================================================
uint8_t DrumVoice::advanceTriggerPhase() noexcept
{
    if (triggerPending)
    {
        triggerPhase = 0;
        triggerPending = false;
        intTriggerLatch = true;
    }

    // The engines start on bit value 2 of the phase byte; a trigger runs the
    // byte through 3, 4, 0, 0, ...
    const uint8_t odd = static_cast<uint8_t> (triggerPhase & 1u);
    if (intTriggerLatch)
        triggerPhase = odd != 0 ? 1 : 3;
    else
        triggerPhase = odd != 0 ? 4 : 0;
    intTriggerLatch = false;

    if ((triggerPhase & 2u) != 0 && odd == 0)
    {
        ++triggerCount;
        watchValue = 0;
        watchRepeat = 0;
        samplesSinceTrigger = 0;
        ranSinceTrigger = true;
    }
    return triggerPhase;
}

void DrumVoice::renderSample (int16_t* out16) noexcept
{
    resting = false; // rendered sample by sample, the voice is checked afresh by the next block
    family->renderSample (*this, out16);
}

//==============================================================================
// Block rendering. The engine is chosen once per block; the per-sample work is
// the same as renderSample's, split into passes: the engine with its DC
// blocker, then the output stage, then (16-bit engines) the watchdog.

bool DrumVoice::renderBlock (float* out, int count, bool writeRest) noexcept
{
    if (count <= 0)
        return false;
    bool wrote = false;
    if (isResting())
    {
        const int n = std::min (count, restLimit());
        rest (n);
        if (dcY1 == 0.0f && output == 0.0f)
        {
            if (n == count && ! writeRest)
                return false;
            std::fill (out, out + n, 0.0f);
        }
        else
        {
            // The engine rests, the DC blocker still decays toward 0: with its
            // input unchanged (x - x1 is 0) each step is the pole times the
            // last output, then the flush.
            // The decay never grows, so once flushed it stays 0: the loop
            // leaves at the flush, which keeps the test out of the chain of
            // multiplies.
            float y1 = dcY1;
            int i = 0;
            for (; i < n; ++i)
            {
                y1 *= dcPole;
                if (std::fabs (y1) < dcFlushFloor)
                    break;
                out[i] = y1;
            }
            if (i < n)
            {
                y1 = 0.0f;
                std::fill (out + i, out + n, 0.0f);
            }
            dcY1 = y1;
            finishBlock (out, n);
            wrote = true;
        }
        out += n;
        count -= n;
        if (count == 0)
            return wrote;
        // The watchdog acts on the next sample: render it.
        resting = false;
    }
    family->renderBlock (*this, out, count);
    return true;
}

void DrumVoice::finishBlock (float* out, int count) noexcept
{
    int i = 0;
    for (; i < count && fadeLeft > 0; ++i)
    {
        const float y = lanes::clamp (dsp::finiteOrZero (out[i]), -1.0f, 1.0f);
        const float w = static_cast<float> (fadeLeft) / static_cast<float> (crossfadeLength);
        --fadeLeft;
        out[i] = (1.0f - w) * y + w * fadeFrom;
    }
    for (; i + 4 <= count; i += 4)
        lanes::store (out + i, lanes::clamp (lanes::finiteOrZero (lanes::load (out + i)), -1.0f, 1.0f));
    for (; i < count; ++i)
        out[i] = lanes::clamp (dsp::finiteOrZero (out[i]), -1.0f, 1.0f);
    output = out[count - 1];
}

int32_t DrumVoice::watchdogSafeRun() const noexcept
{
    // A trigger about to start re-arms the watchdog from scratch.
    if (! ranSinceTrigger || triggerPending)
        return INT32_MAX;
    const int32_t delayLeft = std::max (0, watchdogDelay - samplesSinceTrigger);
    // The repeat count grows by at most one per sample and starts again from 0
    // once the delay has passed.
    if (delayLeft > 0)
        return delayLeft + watchdogRepeatLimit;
    return watchdogRepeatLimit - watchRepeat;
}

// The watchdog over a rendered run; fadeBefore is the cross-fade count before
// the run's output stage. The run is never longer than watchdogSafeRun(), so a
// firing can only come on its last sample.
void DrumVoice::watchIntegerRun (const int16_t* raw, int count, int32_t fadeBefore) noexcept
{
    // Triggers come only at a run's start, so whether the watchdog is armed
    // changes only where a cross-fade ends; the delay counts in one step.
    if (count <= 0)
        return;
    if (! (ranSinceTrigger && ! triggerPending))
    {
        watchRepeat = 0;
        return;
    }
    int i = std::clamp (fadeBefore - 1, 0, count);
    if (i > 0)
        watchRepeat = 0;
    if (i < count && samplesSinceTrigger < watchdogDelay)
    {
        const int steps = std::min (count - i, watchdogDelay - samplesSinceTrigger);
        samplesSinceTrigger += steps;
        watchRepeat = 0;
        i += steps;
    }
    for (; i < count; ++i)
        if (watchSample (raw[i], 0))
            return; // only ever on the run's last sample
}

//==============================================================================
SharedNoiseLink& DrumVoice::selectedNoiseLink() noexcept
{
    return engineFamilyOf (engineKind) == EngineFamily::digital ? digital.noiseLink() : classicSnare.noiseLink();
}

bool DrumVoice::drawsSharedNoise() const noexcept
{
    return (engineKind == EngineKind::classicSnareHat && ! hatMode)
           || (engineFamilyOf (engineKind) == EngineFamily::digital && digital.drawsNoise());
}

uint32_t* DrumVoice::sharedNoiseWord() noexcept
{
    return selectedNoiseLink().state;
}

void DrumVoice::beginNoiseStride (uint32_t cursor, NoiseStep stride) noexcept
{
    auto& link = selectedNoiseLink();
    noiseHome = link.state;
    noiseCursor = cursor;
    link.state = &noiseCursor;
    link.step = stride;
}

void DrumVoice::endNoiseStride() noexcept
{
    auto& link = selectedNoiseLink();
    if (noiseHome != nullptr)
        link.state = noiseHome;
    link.step = NoiseStep {};
    noiseHome = nullptr;
}

//==============================================================================
// Rest

bool DrumVoice::isResting() noexcept
{
    if (! resting)
        resting = checkResting();
    return resting;
}

bool DrumVoice::checkResting() noexcept
{
    if (triggerPending || fadeLeft > 0)
        return false;
    return family->rests (*this);
}

// Samples the voice can rest before its watchdog would re-initialise a stuck
// 16-bit engine (that sample is rendered).
int32_t DrumVoice::restLimit() const noexcept
{
    if (! family->integer || ! ranSinceTrigger || restSample == 0)
        return INT32_MAX;
    const int32_t delayLeft = std::max (0, watchdogDelay - samplesSinceTrigger);
    const int32_t firstRepeat = delayLeft > 0 || restSample != watchValue ? 1 : watchRepeat + 1;
    return delayLeft + (watchdogRepeatLimit - firstRepeat);
}

void DrumVoice::rest (int count) noexcept
{
    if (count <= 0)
        return;

    if (family->sleep != nullptr)
        family->sleep (*this, count);
    if (! family->integer)
        return;

    // The watchdog over `count` equal samples, as watchSample would count them.
    if (! ranSinceTrigger)
    {
        watchRepeat = 0;
        return;
    }
    const int32_t inDelay = std::min (count, std::max (0, watchdogDelay - samplesSinceTrigger));
    if (inDelay > 0)
    {
        samplesSinceTrigger += inDelay;
        watchRepeat = 0;
    }
    const int32_t after = count - inDelay;
    if (after <= 0)
        return;
    if (restSample == 0)
    {
        watchValue = 0;
        watchRepeat = 0;
        return;
    }
    watchRepeat = (restSample != watchValue ? 1 : watchRepeat + 1) + (after - 1);
    watchValue = restSample;
}
