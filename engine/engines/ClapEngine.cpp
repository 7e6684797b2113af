#include "ClapEngine.h"

#include "lanes/Lanes.h"
#include "lanes/PreciseMath.h"

#include <algorithm>
#include <climits>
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
    if (std::fabs (d) < precise::tanhSeriesBound)
        return static_cast<float> (d - d * d * d * (1.0 / 3.0));
    const double e = precise::expDouble (2.0 * d);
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
    stop();
    noise.state = noiseSeed;
    sampleCount = 0;
    nextBurst = 0;
    burstCount = 4;
    std::fill (std::begin (burstTime), std::end (burstTime), 0);
    std::fill (std::begin (burstGain), std::end (burstGain), 0.0f);
    writePos = 0;
}

void ClapEngine::stop() noexcept
{
    active = false;
    envA = envB = tailEnv = 0.0f;
    noiseLp = outLp = prevHp = 0.0f;
    std::fill (std::begin (filterS1), std::end (filterS1), 0.0f);
    std::fill (std::begin (filterS2), std::end (filterS2), 0.0f);
    std::fill (std::begin (delay), std::end (delay), 0.0f);
}

void ClapEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    dsp::storeUnitParametersInPlace (param, p0, p1, p2, p3, p4, p5);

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
    const Filter::Coefficients filters[4] = { Filter::coefficientsFor (freq1, q1), Filter::coefficientsFor (freq2, q2),
                                              Filter::coefficientsFor (0.76f * freq2, 0.7f), Filter::coefficientsFor (freq3, q3) };
    for (int i = 0; i < 4; ++i)
    {
        filterG[i] = filters[i].g;
        filterK[i] = filters[i].k;
        filterDenominator[i] = filters[i].denominator;
    }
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

        const auto n = static_cast<int32_t> (std::lroundf (std::max (t, 0.0f) * dsp::internalRate * 0.001f));
        burstTime[i] = (i == 0) ? 0 : std::max (burstTime[i - 1] + 1, n);

        burstGain[i] = (0.9f + 0.18f * noise.nextUnipolar()) * (a * baseGain[i]) * gainScale;
    }
}

//==============================================================================
// Rendering. A piece of at most pieceLength samples runs in four passes; every
// sample is computed exactly as one step of the clap computes it:
//  1. sample by sample: due bursts, the noise and its pre-filtering, the
//     envelopes, the four state-variable filters (one lane each) and the
//     delay-line write;
//  2. four samples at a time: the delay taps, the tail and the saturator's
//     argument (the taps read at least 43 samples back, so every value they
//     need was written in pass 1 or before);
//  3. the saturator;
//  4. sample by sample: the output high-pass, the stop test and the limit.
// Pass 1 writes at most pieceLength samples ahead of the oldest tap it has
// not yet read (317 back), so the pieces stay shorter than 512 - 317.
float ClapEngine::render() noexcept
{
    return lanes::renderOneWhileActive (active, [this] (float* o, int n) { return renderPiece (o, n); });
}

void ClapEngine::renderBlock (float* out, int count) noexcept
{
    lanes::renderWhileActive (out, count, pieceLength, active, [this] (float* o, int n) { return renderPiece (o, n); });
}

// Pass 1, the sources (see above), into the piece's bursts, hiss, direct
// tail band and stop tests; the engine's state moves on by the n samples.
[[gnu::always_inline]] inline void ClapEngine::runSources (int n, float* bursts, float* hiss, float* direct, bool* quiet) noexcept
{
    using lanes::Float4;
    using lanes::Int4;

    const float p2 = param[2];
    const float p4 = param[4];
    const int32_t writeBefore = writePos;
    const int32_t lastBurstTime = burstCount > 0 ? burstTime[burstCount - 1] : 0;

    // The three envelopes side by side (A, B, tail; the fourth lane stays 0).
    Float4 env = { envA, envB, tailEnv, 0.0f };
    const Float4 decay = { decayA, decayB, decayTail, 1.0f };
    const Float4 burstRise = { 0.34f * p2 + 0.78f, 0.46f * p2 + 0.16f, 0.08f * tailLevel + 0.035f, 0.0f };

    // The filters side by side: burst band 1, burst band 2, hiss high-pass, tail band.
    Float4 s1 = lanes::load (filterS1);
    Float4 s2 = lanes::load (filterS2);
    const Float4 g = lanes::load (filterG), k = lanes::load (filterK), denominator = lanes::load (filterDenominator);
    const Int4 highPassLane = { 0, 0, -1, 0 };

    const float burstScale = 1.0f + 0.16f * p4;
    const float hissScale = 0.34f * p2 + 0.22f;
    const float tailWrite = 0.42f * tailLevel + 0.6f;
    const float burstWrite = 0.12f * tailLevel + 0.08f;

    float lp = noiseLp, previous = prevHp;
    int32_t count = sampleCount;
    int32_t next = nextBurst;
    int32_t nextTime = next < burstCount ? burstTime[next] : INT32_MAX;
    dsp::XorShift32 generator = noise;

    for (int i = 0; i < n; ++i)
    {
        if (count >= nextTime)
        {
            do
            {
                env += burstRise * burstGain[next];
                ++next;
            } while (next < burstCount && count >= burstTime[next]);
            nextTime = next < burstCount ? burstTime[next] : INT32_MAX;
        }

        const float nv = generator.nextBipolar();
        lp += (nv - lp) * noiseHpCoef;
        const float h = nv - lp;
        const float x = 0.82f * h + 0.18f * previous;
        previous = h;
        lp = lanes::flushed (lp, lanes::flushFloor);
        previous = lanes::flushed (previous, lanes::flushFloor);

        // One step of the four filters.
        using Filter = dsp::clap::StateVariableFilter;
        const Float4 in = lanes::finiteOrZero (Float4 { x, x, nv, 0.7f * nv + 0.3f * h });
        Float4 band, low;
        Filter::stepStates (in, g, denominator, s1, s2, band, low);
        const Float4 f = lanes::finiteOrZero (lanes::select (highPassLane, Filter::highPassOf (in, k, band, low), band));
        s1 = lanes::flushed (s1, lanes::flushFloor);
        s2 = lanes::flushed (s2, lanes::flushFloor);

        const float b = (0.78f * f[0] + 0.42f * f[1]) * env[0] * burstScale;
        const float tb = f[3] * env[2];
        bursts[i] = b;
        hiss[i] = f[2] * env[1] * hissScale;
        direct[i] = tb;
        delay[(writeBefore + i) & (delayLength - 1)] = tailWrite * tb + burstWrite * b;

        ++count;
        env *= decay;
        env = lanes::flushed (env, lanes::flushFloor);
        quiet[i] = next >= burstCount && count - lastBurstTime > minimumTailSamples
                   && env[0] <= engineStopLevel && env[1] <= engineStopLevel && env[2] <= engineStopLevel;
    }

    noise = generator;
    envA = env[0];
    envB = env[1];
    tailEnv = env[2];
    noiseLp = lp;
    prevHp = previous;
    lanes::store (filterS1, s1);
    lanes::store (filterS2, s2);
    sampleCount = count;
    nextBurst = next;
    writePos = (writeBefore + n) & (delayLength - 1);
}

// Pass 2: the tail from the delay line's taps and the tail band, then the
// saturator's argument (see above), four samples at a time or one.
// writeBefore is where pass 1 began to write.
[[gnu::always_inline]] inline void ClapEngine::formSaturatorInput (int n, int32_t writeBefore, const float* bursts, const float* hiss,
                                                                   const float* direct, float* saturatorIn) const noexcept
{
    using lanes::Float4;

    const float driveShape = 0.075f * drive;
    const auto argument = [&](auto tap43, auto tap97, auto tap181, auto tap317, auto tailBand, auto burst,
                              auto hissBand) __attribute__ ((always_inline))
    {
        const auto tail = ((0.38f * tap43 - 0.31f * tap97 + 0.24f * tap181 - 0.18f * tap317) * 0.58f + 0.2f * tailBand) * tailLevel;
        const auto y = tail + burst + hissBand;
        const auto z = lanes::finiteOrZero ((y + driveShape * y * lanes::abs (y)) * drive);
        return lanes::clamp (z, -8.0f, 8.0f);
    };
    const auto tap = [this, writeBefore] (int i, int back) {
        return delay[static_cast<uint32_t> (writeBefore + i - back) & (delayLength - 1)];
    };
    const auto taps4 = [&] (int i, int back) {
        const auto at = static_cast<uint32_t> (writeBefore + i - back) & (delayLength - 1);
        return at + 4 <= delayLength ? lanes::load (delay + at)
                                     : Float4 { tap (i, back), tap (i + 1, back), tap (i + 2, back), tap (i + 3, back) };
    };
    // How far back the four taps read; pass 1 writes a piece before they read.
    constexpr int back[4] { 43, 97, 181, 317 };
    static_assert (pieceLength <= delayLength - back[3], "the piece must not overwrite a tap it still reads");
    int i = 0;
    for (; i + 4 <= n; i += 4)
        lanes::store (saturatorIn + i, argument (taps4 (i, back[0]), taps4 (i, back[1]), taps4 (i, back[2]), taps4 (i, back[3]),
                                                 lanes::load (direct + i), lanes::load (bursts + i), lanes::load (hiss + i)));
    for (; i < n; ++i)
        saturatorIn[i] = argument (tap (i, back[0]), tap (i, back[1]), tap (i, back[2]), tap (i, back[3]), direct[i], bursts[i], hiss[i]);
}

int ClapEngine::renderPiece (float* out, int n) noexcept
{
    // What the passes hand on, per sample.
    float bursts[pieceLength], hiss[pieceLength], direct[pieceLength], saturatorIn[pieceLength];
    bool quiet[pieceLength]; // all bursts played, the tail's time up and every envelope below the stop level

    const Position before { noise.state, sampleCount, nextBurst, writePos };
    runSources (n, bursts, hiss, direct, quiet);
    formSaturatorInput (n, before.writePos, bursts, hiss, direct, saturatorIn);

    // Pass 3: the saturator's input is reused for its output.
    float* const saturated = saturatorIn;
    for (int i = 0; i < n; ++i)
        saturated[i] = tanhOfClamped (saturatorIn[i]);

    // Pass 4: the output high-pass, the stop test and the limit.
    float lp = outLp;
    for (int i = 0; i < n; ++i)
    {
        const float w = saturated[i];
        lp += (w - lp) * outLpCoef;
        const float y = (w - lp) * outGain;
        const bool finite = isFinite (y);
        if (finite)
            lp = lanes::flushed (lp, lanes::flushFloor);
        if (! finite || (quiet[i] && std::abs (lp) <= engineStopLevel))
        {
            out[i] = finite ? std::clamp (y, -1.0f, 1.0f) : 0.0f;
            stopAfter (i, before);
            return i + 1;
        }
        out[i] = std::clamp (y, -1.0f, 1.0f);
    }
    outLp = lp;
    return n;
}

// The engine stopped on sample i of a piece: the counters and the generator go
// back to where that sample left them, everything else falls silent.
void ClapEngine::stopAfter (int i, const Position& before) noexcept
{
    noise.state = before.noise;
    for (int j = 0; j <= i; ++j)
        noise.next();
    sampleCount = before.sampleCount + i + 1;
    nextBurst = before.nextBurst;
    while (nextBurst < burstCount && before.sampleCount + i >= burstTime[nextBurst])
        ++nextBurst;
    writePos = (before.writePos + i + 1) & (delayLength - 1);
    stop();
}
