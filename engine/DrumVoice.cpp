#include "DrumVoice.h"

#include "BlockOps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace
{
// Keeps NaN as it is (callers decide what NaN means for them).
inline float clampFloat (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

inline int16_t toInt16 (long v) noexcept
{
    return static_cast<int16_t> (v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Wood, ride, cowbell and cymbal strike at full force and take the velocity on
// their output instead.
inline float strikeLevel (float velocity) noexcept { return velocity > 0.0f ? 1.0f : 0.0f; }

inline float scaleByVelocity (float x, float velocity) noexcept
{
    return velocity < 0.999999f ? x * velocity : x;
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
    if (std::fabs (y) < 1.0e-20f)
        y = 0.0f;
    y1 = y;
    return y;
}

// A 16-bit engine sample at a trigger level below full scale.
inline int16_t scaleIntegerSample (int16_t s, float velocity) noexcept
{
    return velocity < 0.999999f ? toInt16 (roundHalfAway (static_cast<float> (s) * velocity)) : s;
}
} // namespace

DrumVoice::DrumVoice (int32_t initialEngineId) noexcept
    : engineId (initialEngineId)
{
    resetEngine();
}

void DrumVoice::trigger (float level) noexcept
{
    resting = false;
    triggerPending = true;
    velocity = clampFloat (level, 0.0f, 1.0f);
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

bool DrumVoice::setEngine (int32_t id) noexcept
{
    if (id == engineId)
        return false;

    // Taken before the reset, which clears `output`.
    const float last = output;
    engineId = id;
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
    const float p0 = normaliseParam (s[0]);
    const float p1 = normaliseParam (s[1]);
    const float p2 = normaliseParam (s[2]);
    const float p3 = normaliseParam (s[3]);
    const float p4 = normaliseParam (s[4]);
    const float p5 = normaliseParam (s[5]);
    const int32_t id = engineId;

    if (isAnalogEngine (id))
    {
        analog.setModel (analogModelOf (id), isAnalogExpert (id));
        analog.setParameters (p0, p1, p2, p3, p4, p5);
    }
    else if (isDigitalPlusEngine (id))
    {
        // setModel resets and re-applies the stored parameters only on a change.
        digitalPlus.setModel (digitalPlusModelOf (id), isDigitalPlusExpert (id));
        digitalPlus.setParameters (p0, p1, p2, p3, p4, p5);
    }
    else if (isTomsEngine (id))
    {
        toms.setModel (tomsModelOf (id));
        toms.setParameters (p0, p1, p2, p3);
    }
    else if (isWoodEngine (id))
    {
        wood.setVariant (woodVariantOf (id));
        wood.setParameters (p0, p1, p2, p3, p4, p5);
    }
    else if (isClapEngine (id))
    {
        clap.setParameters (p0, p1, p2, p3, p4, p5);
    }
    else if (isRideEngine (id))
    {
        ride.setParameters (p0, p1, p2, p3, p4, p5);
    }
    else if (isCowbellEngine (id))
    {
        cowbell.setParameters (p0, p1, p2, p3, p4, p5);
    }
    else if (isCymbalEngine (id))
    {
        cymbal.setParameters (p0, p1, p2, p3, p4, p5);
    }
    else if (id == 0)
    {
        classicBass.setParameters (s[0], s[1], s[2], s[3], params.simple);
    }
    else if (isDigitalEngine (id))
    {
        digital.isSnareHat = (id == 3);
        digital.setParameters (s[0], s[1], s[2], s[3], params.simple);
    }
    else if (id == 1)
    {
        updateHatMode (params);
        // The hat engine takes no parameters; the snare keeps its last ones.
        if (! hatMode)
            classicSnare.setParameters (s[0], s[1], s[2], s[3], params.simple);
    }
}

void DrumVoice::resetEngine() noexcept
{
    resting = false;
    const int32_t id = engineId;

    if (id == 0)
    {
        classicBass.reset();
    }
    else if (isDigitalEngine (id))
    {
        digital.reset();
        digital.isSnareHat = (id == 3);
    }
    else if (isAnalogEngine (id))
    {
        analog.setModel (analogModelOf (id), isAnalogExpert (id));
        analog.reset();
    }
    else if (isDigitalPlusEngine (id))
    {
        digitalPlus.setModel (digitalPlusModelOf (id), isDigitalPlusExpert (id));
        digitalPlus.reset();
    }
    else if (isTomsEngine (id))
    {
        toms.setModel (tomsModelOf (id));
        toms.reset();
    }
    else if (isWoodEngine (id))
    {
        wood.setVariant (woodVariantOf (id));
        wood.reset();
    }
    else if (isClapEngine (id))
    {
        clap.reset();
    }
    else if (isRideEngine (id))
    {
        ride.reset();
    }
    else if (isCowbellEngine (id))
    {
        cowbell.reset();
    }
    else if (isCymbalEngine (id))
    {
        cymbal.reset();
    }
    else
    {
        classicSnare.reset();
        classicHat.reset();
        hatMode = false;
    }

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
    const int32_t id = engineId;

    if (id == 0)
    {
        classicBass.reset();
    }
    else if (isDigitalEngine (id))
    {
        digital.reset();
        digital.isSnareHat = (id == 3);
    }
    else
    {
        classicSnare.reset();
        classicHat.reset();
        hatMode = false;
    }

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
    y = clampFloat (dsp::finiteOrZero (y), -1.0f, 1.0f);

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

void DrumVoice::renderIntegerEngine (int16_t* out16) noexcept
{
    advanceTriggerPhase();
    const uint8_t phase = triggerPhase;
    int16_t engineOut = 0;
    const int32_t id = engineId;

    if (id == 0)
        classicBass.render (phase, &engineOut);
    else if (isDigitalEngine (id))
        digital.render (phase, &engineOut);
    else if (hatMode)
        classicHat.render (phase, &engineOut);
    else
        classicSnare.render (phase, &engineOut);

    const int16_t s = scaleIntegerSample (engineOut, velocity);

    float x = static_cast<float> (s) * (1.0f / 32768.0f);
    x = blockDc (x);
    writeOutput (x, out16);
    watchStuckOutput (s);
}

void DrumVoice::startFloatTrigger() noexcept
{
    const int32_t id = engineId;

    if (isAnalogEngine (id))
        analog.trigger (dsp::clampUnit (velocity));
    else if (isDigitalPlusEngine (id))
        digitalPlus.trigger (dsp::clampUnit (velocity));
    else if (isTomsEngine (id))
        toms.trigger (dsp::clampUnit (velocity));
    else if (isWoodEngine (id))
        wood.trigger (strikeLevel (velocity));
    else if (isClapEngine (id))
        clap.trigger (velocity);
    else if (isRideEngine (id))
        ride.trigger (strikeLevel (velocity));
    else if (isCowbellEngine (id))
        cowbell.trigger (strikeLevel (velocity));
    else if (isCymbalEngine (id))
        cymbal.trigger (strikeLevel (velocity));

    ++triggerCount;
    triggerPending = false;
}

float DrumVoice::renderFloatEngine() noexcept
{
    if (triggerPending)
        startFloatTrigger();

    const int32_t id = engineId;

    if (isAnalogEngine (id))
        return analog.render();
    if (isDigitalPlusEngine (id))
        return digitalPlus.render(); // 0 when inactive; stops itself on a non-finite sample
    if (isTomsEngine (id))
        return toms.render();
    if (isWoodEngine (id))
        return scaleByVelocity (wood.render(), velocity);
    if (isClapEngine (id))
        return clap.render();
    if (isRideEngine (id))
        return scaleByVelocity (ride.render(), velocity);
    if (isCowbellEngine (id))
        return scaleByVelocity (cowbell.render(), velocity);
    if (isCymbalEngine (id))
        return scaleByVelocity (cymbal.render(), velocity);
    return 0.0f;
}

void DrumVoice::renderSample (int16_t* out16) noexcept
{
    resting = false; // rendered sample by sample, the voice is checked afresh by the next block

    if (isIntegerEngine (engineId))
    {
        renderIntegerEngine (out16);
        return;
    }

    float x = renderFloatEngine();
    if (usesDcBlocker (engineId))
        x = blockDc (x);
    writeOutput (x, out16);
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
                if (std::fabs (y1) < 1.0e-20f)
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
    (this->*blockRenderers[static_cast<size_t> (engineFamilyOf (engineId))]) (out, count);
    return true;
}

void DrumVoice::finishBlock (float* out, int count) noexcept
{
    int i = 0;
    for (; i < count && fadeLeft > 0; ++i)
    {
        const float y = clampFloat (dsp::finiteOrZero (out[i]), -1.0f, 1.0f);
        const float w = static_cast<float> (fadeLeft) / static_cast<float> (crossfadeLength);
        --fadeLeft;
        out[i] = (1.0f - w) * y + w * fadeFrom;
    }
    for (; i + 4 <= count; i += 4)
        lanes::store (out + i, lanes::clamp (lanes::finiteOrZero (lanes::load (out + i)), -1.0f, 1.0f));
    for (; i < count; ++i)
        out[i] = clampFloat (dsp::finiteOrZero (out[i]), -1.0f, 1.0f);
    output = out[count - 1];
}

template <bool removeDc, typename Sample>
void DrumVoice::renderFloatBlock (float* out, int count, Sample&& sample) noexcept
{
    if (triggerPending)
        startFloatTrigger();

    if constexpr (removeDc)
    {
        float x1 = dcX1, y1 = dcY1;
        for (int i = 0; i < count; ++i)
            out[i] = blockDcStep (sample(), x1, y1);
        dcX1 = x1;
        dcY1 = y1;
    }
    else
    {
        for (int i = 0; i < count; ++i)
            out[i] = sample();
    }
    finishBlock (out, count);
}

template <auto engine, bool removeDc, bool velocityOnOutput>
void DrumVoice::renderEngineBlock (float* out, int count) noexcept
{
    auto& e = this->*engine;
    if constexpr (requires { e.renderBlock (out, count); })
    {
        // Engines with a block render of their own: the voice's steps follow
        // as passes over the block.
        if (triggerPending)
            startFloatTrigger();
        e.renderBlock (out, count);
        if constexpr (velocityOnOutput)
            if (velocity < 0.999999f) // scaleByVelocity over the block
                block::scale (out, count, velocity);
        if constexpr (removeDc)
        {
            float x1 = dcX1, y1 = dcY1;
            for (int i = 0; i < count; ++i)
                out[i] = blockDcStep (out[i], x1, y1);
            dcX1 = x1;
            dcY1 = y1;
        }
        finishBlock (out, count);
        return;
    }
    renderFloatBlock<removeDc> (out, count, [this] {
        const float x = (this->*engine).render();
        if constexpr (velocityOnOutput)
            return scaleByVelocity (x, velocity);
        else
            return x;
    });
}

const DrumVoice::BlockRenderer DrumVoice::blockRenderers[engineFamilyCount] {
    &DrumVoice::renderIntegerBlock,                                         // EngineFamily::classicBass
    &DrumVoice::renderIntegerBlock,                                         // classicSnareHat
    &DrumVoice::renderIntegerBlock,                                         // digital
    &DrumVoice::renderEngineBlock<&DrumVoice::analog, true, false>,         // analog
    &DrumVoice::renderEngineBlock<&DrumVoice::digitalPlus, true, false>,    // digitalPlus
    &DrumVoice::renderEngineBlock<&DrumVoice::toms, true, false>,           // toms
    &DrumVoice::renderEngineBlock<&DrumVoice::wood, false, true>,           // wood
    &DrumVoice::renderEngineBlock<&DrumVoice::clap, false, false>,          // clap
    &DrumVoice::renderEngineBlock<&DrumVoice::ride, false, true>,           // ride
    &DrumVoice::renderEngineBlock<&DrumVoice::cowbell, false, true>,        // cowbell
    &DrumVoice::renderEngineBlock<&DrumVoice::cymbal, false, true>,         // cymbal
};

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

template <bool scaled, typename Engine>
void DrumVoice::renderIntegerRun (Engine& engine, float* out, int16_t* raw, int count) noexcept
{
    float x1 = dcX1, y1 = dcY1;
    const float level = velocity;
    const auto sample = [&] (int i, uint8_t phase) __attribute__ ((always_inline)) {
        int16_t s = engine.render (phase, nullptr);
        if constexpr (scaled)
            s = toInt16 (roundHalfAway (static_cast<float> (s) * level));
        out[i] = blockDcStep (static_cast<float> (s) * (1.0f / 32768.0f), x1, y1);
        raw[i] = s;
    };

    int i = 0;
    // A trigger runs the phase byte through 3 and 4; after that it stays 0.
    for (; i < count && (triggerPending || intTriggerLatch || triggerPhase != 0); ++i)
        sample (i, advanceTriggerPhase());
    for (; i < count; ++i)
        sample (i, 0);

    dcX1 = x1;
    dcY1 = y1;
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

void DrumVoice::renderIntegerBlock (float* out, int count) noexcept
{
    constexpr int maxRun = 256;
    int16_t raw[maxRun];

    for (int done = 0; done < count;)
    {
        const int run = std::min ({ count - done, maxRun, watchdogSafeRun() });
        float* o = out + done;
        const int32_t id = engineId;

        const bool scaled = velocity < 0.999999f;
        const auto runEngine = [&] (auto& engine) {
            if (scaled)
                renderIntegerRun<true> (engine, o, raw, run);
            else
                renderIntegerRun<false> (engine, o, raw, run);
        };
        if (id == 0)
            runEngine (classicBass);
        else if (isDigitalEngine (id))
            runEngine (digital);
        else if (hatMode)
            runEngine (classicHat);
        else
            runEngine (classicSnare);

        const int32_t fadeBefore = fadeLeft;
        finishBlock (o, run);
        watchIntegerRun (raw, run, fadeBefore);
        done += run;
    }
}

//==============================================================================
SharedNoiseLink& DrumVoice::selectedNoiseLink() noexcept
{
    return isDigitalEngine (engineId) ? digital.sharedNoise : classicSnare.sharedNoise;
}

bool DrumVoice::drawsSharedNoise() const noexcept
{
    return (engineId == 1 && ! hatMode) || (isDigitalEngine (engineId) && digital.noiseMix != 0);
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

bool DrumVoice::integerEngineRests (int16_t& sample) const noexcept
{
    const int32_t id = engineId;
    if (id == 0)
        return classicBass.restsAt (sample);
    if (isDigitalEngine (id))
    {
        sample = 0;
        return digital.restsSilent();
    }
    return hatMode ? classicHat.restsAt (sample) : classicSnare.restsAt (sample);
}

bool DrumVoice::checkResting() noexcept
{
    if (triggerPending || fadeLeft > 0)
        return false;

    bool engineRests = false;
    switch (engineFamilyOf (engineId))
    {
        case EngineFamily::classicBass:
        case EngineFamily::classicSnareHat:
        case EngineFamily::digital:
        {
            int16_t s = 0;
            if (triggerPhase != 0 || intTriggerLatch || ! integerEngineRests (s))
                return false;
            restSample = scaleIntegerSample (s, velocity);
            // The DC blocker's input has settled on the engine's constant
            // sample; its output decays on its own (see renderBlock).
            return dcX1 == static_cast<float> (restSample) * (1.0f / 32768.0f);
        }
        case EngineFamily::analog:
        {
            float sample = 0.0f;
            return analog.restsAt (sample) && dcX1 == sample;
        }
        case EngineFamily::digitalPlus: engineRests = digitalPlus.restsSilent(); break;
        case EngineFamily::toms:        engineRests = ! toms.active; break;
        // Without a DC blocker the voice is silent once the engine has stopped
        // and its last sample is out.
        case EngineFamily::wood:        return ! wood.isActive() && output == 0.0f;
        case EngineFamily::clap:        return ! clap.isActive() && output == 0.0f;
        case EngineFamily::ride:        return ! ride.isActive() && output == 0.0f;
        case EngineFamily::cowbell:     return ! cowbell.isActive() && output == 0.0f;
        case EngineFamily::cymbal:      return ! cymbal.isActive() && output == 0.0f;
    }
    return engineRests && dcX1 == 0.0f;
}

// Samples the voice can rest before its watchdog would re-initialise a stuck
// 16-bit engine (that sample is rendered).
int32_t DrumVoice::restLimit() const noexcept
{
    if (! isIntegerEngine (engineId) || ! ranSinceTrigger || restSample == 0)
        return INT32_MAX;
    const int32_t delayLeft = std::max (0, watchdogDelay - samplesSinceTrigger);
    const int32_t firstRepeat = delayLeft > 0 || restSample != watchValue ? 1 : watchRepeat + 1;
    return delayLeft + (watchdogRepeatLimit - firstRepeat);
}

void DrumVoice::rest (int count) noexcept
{
    if (count <= 0)
        return;

    switch (engineFamilyOf (engineId))
    {
        case EngineFamily::classicSnareHat:
            if (hatMode)
                classicHat.sleep (count);
            else
                classicSnare.sleep (count);
            break;
        case EngineFamily::digital:     digital.sleep (count); break;
        case EngineFamily::analog:      analog.sleep (count); break;
        case EngineFamily::digitalPlus: digitalPlus.sleep (count); break;
        default:                        break; // frozen
    }

    if (! isIntegerEngine (engineId))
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
