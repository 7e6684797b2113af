#include "ClapEngine.h"

#include "PreciseMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
constexpr float baseTimeMs[ClapEngine::maxBursts] = { 0.0f, 10.0f, 20.0f, 31.0f, 45.0f, 61.0f };
constexpr float baseGain[ClapEngine::maxBursts] = { 1.0f, 0.8f, 0.64f, 0.49f, 0.36f, 0.27f };

// The engine keeps running this many samples past its last burst before it
// may stop, so the delay-line tail always gets a chance to speak.
constexpr int32_t minimumTailSamples = 5312;
constexpr float autoStopLevel = 1.0e-7f;

inline bool isFinite (float x) noexcept
{
    return std::isfinite (x);
}

// Hyperbolic tangent for |z| <= 8, evaluated in double through one exp(): the
// float result is the correctly rounded tanh for all but a handful of inputs
// (the float library tanh is up to 2 ulp away from it) at well under half its
// cost. Near zero the series avoids the cancellation in e - 1.
inline float tanhOfClamped (float z) noexcept
{
    const double d = z;
    if (std::fabs (d) < 1.0e-4)
        return static_cast<float> (d - d * d * d * (1.0 / 3.0));
    const double e = std::exp (2.0 * d);
    return static_cast<float> ((e - 1.0) / (e + 1.0));
}
} // namespace

ClapEngine::ClapEngine() noexcept
{
    reset();
    setParameters (0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
}

void ClapEngine::reset() noexcept
{
    active = false;
    noise.state = 0x434c4150u;
    sampleCount = 0;
    nextBurst = 0;
    burstCount = 4;
    std::fill (std::begin (burstTime), std::end (burstTime), 0);
    std::fill (std::begin (burstGain), std::end (burstGain), 0.0f);
    envA = envB = tailEnv = 0.0f;
    noiseLp = outLp = prevHp = 0.0f;
    svf1.reset();
    svf2.reset();
    svf3.reset();
    svf4.reset();
    std::fill (std::begin (delay), std::end (delay), 0.0f);
    writePos = 0;
}

void ClapEngine::stop() noexcept
{
    active = false;
    envA = envB = tailEnv = 0.0f;
    noiseLp = outLp = prevHp = 0.0f;
    svf1.reset();
    svf2.reset();
    svf3.reset();
    svf4.reset();
    std::fill (std::begin (delay), std::end (delay), 0.0f);
}

void ClapEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    dsp::storeUnitParameters (param, p0, p1, p2, p3, p4, p5);
    p0 = param[0]; p1 = param[1]; p2 = param[2]; p3 = param[3]; p4 = param[4]; p5 = param[5];

    freq1 = 1450.0f * p0 + 760.0f + 860.0f * p2;
    freq2 = 5200.0f * (p2 * p2) + 1850.0f + 750.0f * p0;
    freq3 = 920.0f * p0 + 430.0f + 360.0f * p2;
    q1 = 2.3f * p2 + 0.75f;
    q2 = 2.1f * p2 + 0.55f;
    q3 = 1.1f * (1.0f - p2) + 0.48f + 0.35f * p5;
    noiseHpCoef = dsp::clap::onePoleCoefficient (270.0f * p2 + 310.0f);
    outLpCoef = dsp::clap::onePoleCoefficient (210.0f * p2 + 250.0f);
    decayA = dsp::clap::decayCoefficient (0.025f * p3 + 0.006f);
    decayB = dsp::clap::decayCoefficient (0.007f * p2 + 0.0012f);
    decayTail = dsp::clap::decayCoefficient (0.07f * p3 + 0.036f + 0.022f * p5);
    tailLevel = 0.72f * p5 + 0.16f;
    drive = 1.85f * p4 + 1.08f + 0.45f * p2;
    outGain = 0.12f * (1.0f - p4) + 0.5f;

    using Filter = dsp::clap::StateVariableFilter;
    svf1Coefficients = Filter::coefficientsFor (freq1, q1);
    svf2Coefficients = Filter::coefficientsFor (freq2, q2);
    svf3Coefficients = Filter::coefficientsFor (0.76f * freq2, 0.7f);
    svf4Coefficients = Filter::coefficientsFor (freq3, q3);
}

float ClapEngine::readDelay (int k) const noexcept
{
    return delay[static_cast<uint32_t> (writePos - k) & (delayLength - 1)];
}

//==============================================================================
void ClapEngine::trigger (float velocity) noexcept
{
    const float a = std::clamp (dsp::finiteOrZero (velocity), 0.0f, 1.0f);
    if (a == 0.0f)
        return; // a sounding clap carries on

    sampleCount = 0;
    nextBurst = 0;
    planBursts (a);

    tailEnv = std::max (tailEnv, (0.42f * tailLevel + 0.16f) * a);
    active = true;
}

// Always draws eleven random values in a fixed order (burst 0: gain only; every
// later burst: jitter, then gain) so the generator advances identically whatever
// the snappy setting, and plans all six bursts even when fewer will play.
void ClapEngine::planBursts (float a) noexcept
{
    const float s = param[1];
    burstCount = 4 + (s > 0.86f ? 1 : 0) + (s > 0.62f ? 1 : 0);

    const float spread = 0.55f * s + 0.86f;
    const float gainScale = 0.96f + 0.12f * s;

    for (int i = 0; i < maxBursts; ++i)
    {
        float t = spread * baseTimeMs[i];
        if (i >= 1)
            t += 2.4f * s * noise.nextBipolar(); // jitter in ms

        const auto n = static_cast<int32_t> (std::lroundf (std::max (t, 0.0f) * 48000.0f * 0.001f));
        burstTime[i] = (i == 0) ? 0 : std::max (burstTime[i - 1] + 1, n);

        burstGain[i] = (0.9f + 0.18f * noise.nextUnipolar()) * (a * baseGain[i]) * gainScale;
    }
}

void ClapEngine::scheduleBursts() noexcept
{
    while (nextBurst < burstCount && sampleCount >= burstTime[nextBurst])
    {
        const float g = burstGain[nextBurst];
        ++nextBurst;
        envA += (0.34f * param[2] + 0.78f) * g;
        envB += (0.46f * param[2] + 0.16f) * g;
        tailEnv += (0.08f * tailLevel + 0.035f) * g;
    }
}

void ClapEngine::flushDenormals() noexcept
{
    // Fourteen states in four-lane groups: each is zeroed when below 1e-10 in
    // magnitude or not finite.
    using precise::Float4;
    Float4 a = { envA, envB, tailEnv, noiseLp };
    Float4 b = { outLp, prevHp, svf1.s1, svf1.s2 };
    Float4 c = { svf2.s1, svf2.s2, svf3.s1, svf3.s2 };
    Float4 d = { svf4.s1, svf4.s2, 0.0f, 0.0f };
    for (auto* v : { &a, &b, &c, &d })
        precise::flushDenormal4 (*v, 1.0e-10f);
    envA = a[0];
    envB = a[1];
    tailEnv = a[2];
    noiseLp = a[3];
    outLp = b[0];
    prevHp = b[1];
    svf1.s1 = b[2];
    svf1.s2 = b[3];
    svf2.s1 = c[0];
    svf2.s2 = c[1];
    svf3.s1 = c[2];
    svf3.s2 = c[3];
    svf4.s1 = d[0];
    svf4.s2 = d[1];
}

//==============================================================================
float ClapEngine::render() noexcept
{
    if (! active)
        return 0.0f;

    const float p2 = param[2];
    const float p4 = param[4];

    scheduleBursts();

    const float n = noise.nextBipolar();

    noiseLp += (n - noiseLp) * noiseHpCoef;
    const float h = n - noiseLp;
    const float x = 0.82f * h + 0.18f * prevHp;
    prevHp = h;

    const float b1 = svf1.bandPass (x, svf1Coefficients);
    const float b2 = svf2.bandPass (x, svf2Coefficients);
    const float hn = svf3.highPass (n, svf3Coefficients); // hiss from the raw noise

    const float bursts = (0.78f * b1 + 0.42f * b2) * envA * (1.0f + 0.16f * p4);
    const float hiss = hn * envB * (0.34f * p2 + 0.22f);

    const float tb = svf4.bandPass (0.7f * n + 0.3f * h, svf4Coefficients) * tailEnv;

    // Write first, then read the taps behind the write position.
    delay[writePos] = (0.42f * tailLevel + 0.6f) * tb + (0.12f * tailLevel + 0.08f) * bursts;
    const float d43 = readDelay (43);
    const float d97 = readDelay (97);
    const float d181 = readDelay (181);
    const float d317 = readDelay (317);
    writePos = (writePos + 1) & (delayLength - 1);

    const float tail = ((0.38f * d43 - 0.31f * d97 + 0.24f * d181 - 0.18f * d317) * 0.58f + 0.2f * tb) * tailLevel;

    const float y = tail + bursts + hiss;
    const float z = dsp::finiteOrZero ((y + 0.075f * drive * y * std::abs (y)) * drive);
    const float w = tanhOfClamped (std::clamp (z, -8.0f, 8.0f));

    ++sampleCount;

    outLp += (w - outLp) * outLpCoef;
    const float out = (w - outLp) * outGain;

    envA *= decayA;
    tailEnv *= decayTail;
    envB *= decayB;

    if (! isFinite (out))
    {
        stop();
        return 0.0f;
    }
    flushDenormals();

    const int32_t lastBurstTime = burstCount > 0 ? burstTime[burstCount - 1] : 0;
    if (nextBurst >= burstCount
        && sampleCount - lastBurstTime > minimumTailSamples
        && envA <= autoStopLevel && envB <= autoStopLevel && tailEnv <= autoStopLevel
        && std::abs (outLp) <= autoStopLevel)
        stop();

    return std::clamp (out, -1.0f, 1.0f);
}
