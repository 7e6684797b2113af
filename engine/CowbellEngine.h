#pragma once

// Cowbell: three detuned oscillators (sine/pulse/triangle blends, each smoothed
// by a low-pass) and filtered noise drive five modal resonators; five envelopes
// (stick, tone, ring, clang, body), a cubic drive and a rational saturator.
// Parameters (all 0..1): Tune, Shape, Tone, Decay, Drive, Shell. 48 kHz.

#include "DspBlocks.h"

#include <cstdint>

class CowbellEngine
{
public:
    static constexpr std::uint32_t noiseSeed = 0x434f5742u; // "COWB"
    static constexpr int resonatorCount = 5;
    static constexpr int oscillatorCount = 3;
    static constexpr int envelopeCount = 5;

    void reset() noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;
    void stop() noexcept;

    bool isActive() const noexcept { return active; }
    float parameter (int i) const noexcept { return p[i]; }
    float baseFrequencyHz() const noexcept { return baseFrequency; }
    float secondPartialRatioValue() const noexcept { return secondPartialRatio; }
    float oscillatorIncrement (int k) const noexcept { return oscIncrement[k]; }
    float envelopeLevel (int i) const noexcept { return envelope[i]; }
    std::uint32_t noiseState() const noexcept { return noise.state; }

private:
    void randomiseOnTrigger (float L) noexcept;
    void setupOscillators() noexcept;
    void setupResonators() noexcept;
    float renderOscillators() noexcept;
    void flushDenormals() noexcept;
    float nextNoise() noexcept { return noise.nextSigned(); }

    float p[6] = { 0.5f, 0.5f, 0.5f, 0.45f, 0.5f, 0.5f };

    dsp::cowbell::ModalResonator resonators[resonatorCount] {};
    float resonatorInputGain[resonatorCount] {};

    float oscPhase[oscillatorCount] {};
    float oscIncrement[oscillatorCount] {};
    float oscGain[oscillatorCount] {};
    float oscLowPass[oscillatorCount] {};

    dsp::DcBlocker dcFirst, dcSecond;

    dsp::Lcg32 noise { noiseSeed };
    bool active = false;

    float baseFrequency = 0.0f;
    float secondPartialRatio = 0.0f;
    float shortRingTime = 0.0f;
    float longRingTime = 0.0f;

    // e0 stick, e1 tone, e2 ring, e3 clang, e4 body.
    float envelope[envelopeCount] {};
    float envelopeDecay[envelopeCount] {};

    float noiseSplit = 0.0f, noiseBand = 0.0f;
    float splitCoefficient = 0.0f, bandCoefficient = 0.0f;
    float noiseDark = 0.0f, darkCoefficient = 0.0f;
    float oscLowPassCoefficient = 0.0f;

    float blend = 0.0f; // sine towards pulse
    float brightness = 0.0f;
    float shell = 0.0f;
    float clang = 0.0f;
    float drive = 1.0f;
    float outputGain = 0.0f;

    float r1 = 0.0f; // tuning
    float r2 = 0.0f; // second-partial detune
    float r3 = 0.0f; // stick level and strike position
    float r4 = 0.0f; // ring length
};
