#include "TomsEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "PreciseMath.h"

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr float stopLevel = 1.0e-7f;

inline float dec(float seconds) { return dsp::toms::decayCoefficient(seconds); }

// p - floor(p), plus 1 when negative.
inline float wrap(float p) { return precise::wrapPhase(p); }

// The same for a phase that has just moved on by less than a cycle: p lies in
// [0, 2), where floor(p) is 0 or 1 and p - floor(p) is never negative, so the
// wrap is p minus (p >= 1), the very subtraction the full form makes. That
// keeps the conversions out of the chain from one sample to the next; any
// other p takes the full form.
inline float wrapAdvanced(float p)
{
    if (__builtin_expect(p >= 0.0f && p < 2.0f, 1))
        return p >= 1.0f ? p - 1.0f : p - 0.0f;
    return wrap(p);
}

inline precise::Float4 wrapAdvanced4(precise::Float4 p)
{
    using Int4 = int32_t __attribute__((vector_size(16)));
    const Int4 inRange = (p >= 0.0f) & (p < 2.0f);
    if (__builtin_expect((inRange[0] & inRange[1] & inRange[2] & inRange[3]) != 0, 1))
    {
        const precise::Float4 one = { 1.0f, 1.0f, 1.0f, 1.0f };
        return p - std::bit_cast<precise::Float4>((p >= 1.0f) & std::bit_cast<Int4>(one));
    }
    return precise::wrapPhase4(p);
}

inline float sine2Pi(float phase) { return precise::sin(dsp::twoPi * phase); }

inline float finiteOr0(float x) { return dsp::finiteOrZero(x); }
} // namespace

TomsEngine::TomsEngine()
{
    map();
}

void TomsEngine::reset()
{
    active = false;
    for (int i = 0; i < 4; ++i)
    {
        partialPhase[i] = 0.0f;
        partialEnv[i] = 0.0f;
    }
    pitchEnv = bodyEnv = bodyPhase = pmEnv = modPhase = outState = 0.0f;
}

void TomsEngine::setModel(int32_t newModel)
{
    if (newModel == model)
        return;
    model = newModel;
    reset();
    for (auto& p : param)
        p = dsp::clampUnit(p);
    map();
}

void TomsEngine::setParameters(float p0, float p1, float p2, float p3)
{
    dsp::storeUnitParameters (param, p0, p1, p2, p3);
    map();
}

void TomsEngine::map()
{
    switch (model)
    {
        case modelLow: mapLow(); break;
        case modelMid: mapMid(); break;
        case modelHigh: mapHigh(); break;
        default: return;
    }

    modIncrement = modFreq / sampleRate;
    bodyIncrement = bodyFreq / sampleRate;
    for (int i = 0; i < 4; ++i)
        partialBaseFreq[i] = baseFreq * partialRatio[i];
}

void TomsEngine::mapLow()
{
    const float a = param[2], u = param[1];
    const float b = std::pow(param[3], 1.65f);
    const float c = std::pow(param[0], 1.3f);

    baseFreq = 118.0f * c + 55.0f;
    sweepAmount = 1.08f * std::pow(u, 1.25f) + 0.24f;
    pitchDecay = dec(0.07f * u + 0.026f);
    bodyDecay = dec(0.007f * (1.0f - a) + 0.0035f);
    bodyFreq = 2100.0f * a + 620.0f;
    bodyLevel = 0.16f * u + 0.08f;
    modFreq = (0.12f * a + 1.54f) * baseFreq;
    pmDepth = 0.02f * a * u + 0.005f;
    pmDecay = dec(0.08f * u + 0.03f);
    outCoef = dsp::toms::onePoleCoefficient(5200.0f * (a * a) + 420.0f);
    outMix = 0.24f * a + 0.08f;
    drive = 0.65f * u + 1.1f;
    outGain = 0.46f;

    partialRatio[0] = 1.0f;
    partialRatio[1] = 0.05f * a + 1.38f;
    partialRatio[2] = 0.18f * a + 1.92f;
    partialRatio[3] = 0.1f * a + 2.74f;
    partialAmp[0] = 0.9f;
    partialAmp[1] = 0.14f * a + 0.26f;
    partialAmp[2] = 0.12f * a + 0.12f;
    partialAmp[3] = 0.08f * a + 0.05f;
    sweepWeight[0] = 1.0f;
    sweepWeight[1] = 0.78f;
    sweepWeight[2] = 0.56f;
    sweepWeight[3] = 0.38f;

    const float t = 0.53f * b + 0.135f;
    partialDecay[0] = dec(t);
    partialDecay[1] = dec((0.14f * a + 0.74f) * t);
    partialDecay[2] = dec((0.18f * a + 0.52f) * t);
    partialDecay[3] = dec((0.18f * a + 0.38f) * t);
}

void TomsEngine::mapMid()
{
    const float a = param[2], u = param[1];
    const float b = std::pow(param[3], 1.45f);
    const float c = std::pow(param[0], 1.22f);

    baseFreq = 225.0f * c + 92.0f;
    sweepAmount = 0.22f * u + 0.07f;
    pitchDecay = dec(0.036f * u + 0.018f);
    bodyDecay = dec(0.008f * u + 0.002f);
    bodyFreq = 2500.0f * u + 1100.0f + 1500.0f * a;
    bodyLevel = 0.34f * u + 0.1f;
    modFreq = (0.25f * a + 1.82f) * baseFreq;
    pmDepth = 0.045f * u * a + 0.012f;
    pmDecay = dec(0.046f * u + 0.018f);
    outCoef = dsp::toms::onePoleCoefficient(7000.0f * (a * a) + 680.0f);
    outMix = 0.31f * a + 0.1f;
    drive = 0.45f * u + 1.05f;
    outGain = 0.43f;

    partialRatio[0] = 1.0f;
    partialRatio[1] = 0.04f * a + 1.44f;
    partialRatio[2] = 0.18f * a + 1.82f;
    partialRatio[3] = 0.22f * u + 2.46f;
    partialAmp[0] = 0.76f;
    partialAmp[1] = 0.1f * a + 0.42f;
    partialAmp[2] = 0.1f * u + 0.18f;
    partialAmp[3] = 0.1f * a + 0.08f;
    sweepWeight[0] = 1.0f;
    sweepWeight[1] = 0.66f;
    sweepWeight[2] = 0.48f;
    sweepWeight[3] = 0.32f;

    const float t = 0.38f * b + 0.095f;
    partialDecay[0] = dec(t);
    partialDecay[1] = dec((0.1f * a + 0.82f) * t);
    partialDecay[2] = dec((0.14f * a + 0.62f) * t);
    partialDecay[3] = dec((0.18f * a + 0.44f) * t);
}

void TomsEngine::mapHigh()
{
    const float a = param[2], u = param[1];
    const float b = std::pow(param[3], 1.35f);
    const float c = std::pow(param[0], 1.23f);

    baseFreq = 520.0f * c + 185.0f;
    sweepAmount = 0.5f * std::pow(u, 1.2f) + 0.06f;
    pitchDecay = dec(0.05f * u + 0.012f);
    bodyDecay = dec(0.0045f * a + 0.0016f);
    bodyFreq = 5200.0f * a + 2600.0f;
    bodyLevel = 0.18f * a + 0.07f;
    modFreq = (0.65f * u + 1.9f) * baseFreq;
    pmDepth = 0.155f * u + 0.03f;
    pmDecay = dec(0.06f * u + 0.012f);
    outCoef = dsp::toms::onePoleCoefficient(10000.0f * (a * a) + 1200.0f);
    outMix = 0.38f * a + 0.13f;
    drive = 0.58f * u + 1.04f;
    outGain = 0.39f;

    partialRatio[0] = 1.0f;
    partialRatio[1] = 0.12f * u + 1.58f;
    partialRatio[2] = 0.24f * a + 2.34f;
    partialRatio[3] = 0.4f * u + 3.18f;
    partialAmp[0] = 0.64f;
    partialAmp[1] = 0.1f * a + 0.34f;
    partialAmp[2] = 0.12f * u + 0.18f;
    partialAmp[3] = 0.12f * a + 0.08f;
    sweepWeight[0] = 1.0f;
    sweepWeight[1] = 0.72f;
    sweepWeight[2] = 0.52f;
    sweepWeight[3] = 0.4f;

    const float t = 0.27f * b + 0.055f;
    partialDecay[0] = dec(t);
    partialDecay[1] = dec((0.12f * a + 0.7f) * t);
    partialDecay[2] = dec((0.15f * a + 0.5f) * t);
    partialDecay[3] = dec((0.15f * a + 0.35f) * t);
}

void TomsEngine::trigger(float level)
{
    const float l = dsp::clampUnit(level);
    if (l <= 0.0f)
    {
        stop();
        return;
    }

    active = true;
    partialPhase[0] = 0.0f;
    partialPhase[1] = 0.147f;
    partialPhase[2] = 0.318f;
    partialPhase[3] = 0.533f;
    pitchEnv = bodyEnv = pmEnv = l;
    bodyPhase = 0.0f;
    modPhase = 0.25f;
    outState = 0.0f;
    for (int i = 0; i < 4; ++i)
        partialEnv[i] = partialAmp[i] * l;
}

void TomsEngine::stop()
{
    active = false;
    for (auto& e : partialEnv)
        e = 0.0f;
    pitchEnv = bodyEnv = pmEnv = outState = 0.0f;
}

float TomsEngine::render()
{
    if (!active)
        return 0.0f;

    bool envelopesQuiet = false;
    const float x = sourceSample(envelopesQuiet);
    const float y = filterSample(x);
    const float out = saturate(y);
    if (envelopesQuiet && std::fabs(outState) <= stopLevel)
        stop();
    return out;
}

// The block runs the same three steps as render(), each over the whole block
// in its own loop: the sources (the bulk of the work) and the saturator have no
// dependency from one sample to the next, so consecutive samples overlap; only
// the output filter's short recursion stays sample by sample.
void TomsEngine::renderBlock(float* out, int count)
{
    constexpr int piece = 64;
    float x[piece], y[piece];
    bool envelopesQuiet[piece];
    float phases[piece][6];

    int done = 0;
    while (done < count && active)
    {
        const int n = std::min(piece, count - done);
        for (int i = 0; i < n; ++i)
        {
            x[i] = sourceSample(envelopesQuiet[i]);
            phases[i][0] = modPhase;
            phases[i][1] = bodyPhase;
            for (int k = 0; k < 4; ++k)
                phases[i][2 + k] = partialPhase[k];
        }

        int last = n - 1;
        bool stopped = false;
        for (int i = 0; i < n; ++i)
        {
            y[i] = filterSample(x[i]);
            if (envelopesQuiet[i] && std::fabs(outState) <= stopLevel)
            {
                last = i;
                stopped = true;
                break;
            }
        }

        for (int i = 0; i <= last; ++i)
            out[done + i] = saturate(y[i]);
        done += last + 1;

        if (stopped)
        {
            // Stopped on sample `last`: nothing after it ran.
            modPhase = phases[last][0];
            bodyPhase = phases[last][1];
            for (int k = 0; k < 4; ++k)
                partialPhase[k] = phases[last][2 + k];
            stop();
        }
    }
    std::fill(out + done, out + count, 0.0f);
}

float TomsEngine::sourceSample(bool& envelopesQuiet)
{
    const auto flushDenormal = [](float& v) { precise::flushDenormal(v, 1.0e-10f); };

    using precise::Float4;

    // The modulator and the body sine are independent: one sine pair.
    modPhase = wrapAdvanced(modPhase + modIncrement);
    bodyPhase = wrapAdvanced(bodyPhase + bodyIncrement);
    float modSine, bodySine;
    precise::sin2(dsp::twoPi * modPhase, dsp::twoPi * bodyPhase, modSine, bodySine);
    const float m = modSine * (pmDepth * pmEnv);

    // The four partials run as one four-lane bank, each lane computing exactly
    // the scalar formula.
    const Float4 weight = { sweepWeight[0], sweepWeight[1], sweepWeight[2], sweepWeight[3] };
    const Float4 base = { partialBaseFreq[0], partialBaseFreq[1], partialBaseFreq[2], partialBaseFreq[3] };
    const Float4 f = precise::clamp4((weight * sweepAmount * pitchEnv + 1.0f) * base, 20.0f, 16000.0f);
    Float4 phase = { partialPhase[0], partialPhase[1], partialPhase[2], partialPhase[3] };
    phase = wrapAdvanced4(phase + f / sampleRate);
    // The modulation is added before the wrap.
    constexpr Float4 pmShare = { 0.12f + 0.04f * 0.0f, 0.12f + 0.04f * 1.0f, 0.12f + 0.04f * 2.0f, 0.12f + 0.04f * 3.0f };
    const Float4 sine = precise::sin4(precise::splat4(dsp::twoPi) * precise::wrapPhase4(phase + pmShare * m));

    Float4 env = { partialEnv[0], partialEnv[1], partialEnv[2], partialEnv[3] };
    const Float4 weighted = sine * env;
    const float sum = weighted[0] + weighted[1] + weighted[2] + weighted[3];
    env *= Float4 { partialDecay[0], partialDecay[1], partialDecay[2], partialDecay[3] };
    precise::flushDenormal4(env, 1.0e-10f);
    for (int i = 0; i < 4; ++i)
    {
        partialPhase[i] = phase[i];
        partialEnv[i] = env[i];
    }
    const float body = bodySine * (bodyEnv * bodyLevel);

    bodyEnv *= bodyDecay;
    pitchEnv *= pitchDecay;
    pmEnv *= pmDecay;
    flushDenormal(bodyEnv);
    flushDenormal(pitchEnv);
    flushDenormal(pmEnv);

    bool quiet = pitchEnv <= stopLevel && bodyEnv <= stopLevel && pmEnv <= stopLevel;
    for (int i = 0; i < 4; ++i)
        quiet = quiet && partialEnv[i] <= stopLevel;
    envelopesQuiet = quiet;

    return body + sum;
}

float TomsEngine::filterSample(float x)
{
    outState += (x - outState) * outCoef;
    precise::flushDenormal(outState, 1.0e-10f);
    return ((x - outState) * outMix + outState) * drive;
}

float TomsEngine::saturate(float y) const
{
    return std::clamp(finiteOr0(precise::tanhClamped(finiteOr0(y)) * outGain), -1.0f, 1.0f);
}
