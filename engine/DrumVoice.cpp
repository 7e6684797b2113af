#include "DrumVoice.h"

#include <cmath>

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
} // namespace

DrumVoice::DrumVoice (int32_t initialEngineId) noexcept
    : engineId (initialEngineId)
{
    resetEngine();
}

void DrumVoice::trigger (float level) noexcept
{
    triggerPending = true;
    velocity = clampFloat (level, 0.0f, 1.0f);
    watchValue = 0;
    watchRepeat = 0;
    samplesSinceTrigger = 0;
    ranSinceTrigger = false;
}

void DrumVoice::beginCrossfade() noexcept
{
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
    float y = x - dcX1 + dcPole * dcY1;
    dcX1 = x;
    if (std::fabs (y) < 1.0e-20f)
        y = 0.0f;
    dcY1 = y;
    return y;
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
    if (! (ranSinceTrigger && ! triggerPending && fadeLeft <= 0))
    {
        watchRepeat = 0;
        return;
    }

    if (samplesSinceTrigger < watchdogDelay)
    {
        ++samplesSinceTrigger;
        watchRepeat = 0;
        return;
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
    }
}

//==============================================================================
void DrumVoice::renderIntegerEngine (int16_t* out16) noexcept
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

    int16_t s = engineOut;
    if (velocity < 0.999999f)
        s = toInt16 (std::lroundf (static_cast<float> (s) * velocity));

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
