#pragma once

#include "DrumEngine.h"
#include "DspBlocks.h"

#include <cstdint>

// Hand clap: a trigger plans four to six short, jittered noise bursts; each burst
// raises two band-limited noise envelopes, and a diffuse tail is built from
// band-passed noise through a 512-sample delay line with four taps. The sum is
// saturated, high-passed and scaled. 48 kHz, one sample per render() call;
// everything (delay line included) lives inside the object.
class ClapEngine : public RestsSilentWhenStopped<ClapEngine>
{
public:
    static constexpr int maxBursts = 6;
    static constexpr int delayLength = 512;
    static constexpr uint32_t noiseSeed = 0x434c4150u; // "CLAP"

    ClapEngine() noexcept;

    void reset() noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float velocity) noexcept;
    float render() noexcept;
    // count samples, each exactly as render() gives it.
    void renderBlock (float* out, int count) noexcept;
    void stop() noexcept;

    bool isActive() const noexcept { return active; }

    // The delay-line sample k positions behind the write position.
    float readDelay (int k) const noexcept;

private:
    friend struct EngineTestAccess;

    static constexpr int pieceLength = 64;

    // Where a piece started: enough to find where any of its samples left the
    // generator and the counters.
    struct Position
    {
        uint32_t noise;
        int32_t sampleCount, nextBurst, writePos;
    };

    void planBursts (float level) noexcept;
    // Renders n <= pieceLength samples of a running clap; returns how many it
    // rendered (fewer when the clap stopped).
    int renderPiece (float* out, int n) noexcept;
    // The passes of a piece (ClapEngine.cpp).
    void runSources (int n, float* bursts, float* hiss, float* direct, bool* quiet) noexcept;
    void formSaturatorInput (int n, int32_t writeBefore, const float* bursts, const float* hiss, const float* direct,
                             float* saturatorIn) const noexcept;
    void stopAfter (int i, const Position& before) noexcept;

    float param[6] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    dsp::XorShift32 noise { noiseSeed };
    bool active = false;
    int32_t sampleCount = 0;
    int32_t nextBurst = 0;
    int32_t burstCount = 4;
    int32_t burstTime[maxBursts] {};
    float burstGain[maxBursts] {};

    float freq1 = 0.0f, freq2 = 0.0f, freq3 = 0.0f;
    float q1 = 0.0f, q2 = 0.0f, q3 = 0.0f;
    float noiseHpCoef = 0.0f;
    float outLpCoef = 0.0f;
    float decayA = 0.0f, decayB = 0.0f, decayTail = 0.0f;
    float tailLevel = 0.0f;
    float drive = 0.0f;
    float outGain = 0.0f;

    float envA = 0.0f, envB = 0.0f, tailEnv = 0.0f;
    float noiseLp = 0.0f, outLp = 0.0f, prevHp = 0.0f;

    // The four state-variable filters side by side, one filter a lane (burst
    // band 1, burst band 2, hiss high-pass, tail band), as the render steps
    // them: their states, and their coefficients, which follow the
    // parameters only and are formed when the parameters are set.
    alignas (16) float filterS1[4] {}, filterS2[4] {};
    alignas (16) float filterG[4] {}, filterK[4] {}, filterDenominator[4] {};

    float delay[delayLength] {};
    int32_t writePos = 0;
};
