#include "WoodEngine.h"

#include <algorithm>
#include <cmath>

#include "lanes/Lanes.h"
#include "lanes/PreciseMath.h"

namespace
{
constexpr float outputPole = dsp::DcBlocker::standardPole;

// The saturators: tanh evaluated in double and rounded once (the float
// library's tanh is up to 2 ulp away from that, and several times slower).
inline float saturate (float x) noexcept { return precise::tanhClamped (x); }

inline float cubicSaturate (float x) noexcept { return saturate (dsp::cubicPreShape (x)); }

// Per-sample factor of an exponential decay with time constant t seconds.
inline float decayOver (float t) noexcept
{
    return dsp::wood::timeDecayCoefficient (t);
}

struct VariantTuning
{
    float a, b, c; // base frequency of the first resonator at tune 0, 0.5 and 1
    float h, g;    // conga/tom only: second body ratio and decay scale
};

constexpr VariantTuning tunings[WoodEngine::variantCount] = {
    { 165.0f, 185.0f, 220.0f, 0.54f, 0.18f },
    { 250.0f, 280.0f, 310.0f, 0.50f, 0.10f },
    { 370.0f, 400.0f, 455.0f, 0.46f, 0.08f },
    { 330.0f, 455.0f, 660.0f, 0.0f, 0.0f },
    { 1120.0f, 2380.0f, 5400.0f, 0.0f, 0.0f },
};
} // namespace

//==============================================================================
void WoodEngine::setVariant (int newVariant) noexcept
{
    newVariant = std::clamp (newVariant, 0, variantCount - 1);
    if (newVariant == variant)
        return;

    variant = newVariant;
    clearRuntimeState();
    for (auto& value : p)
        value = dsp::clampUnit (value);
    mapParameters();
}

void WoodEngine::setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
{
    dsp::storeUnitParameters (p, p0, p1, p2, p3, p4, p5);
    mapParameters();
}

void WoodEngine::reset() noexcept
{
    clearRuntimeState();
}

void WoodEngine::clearRuntimeState() noexcept
{
    stop();
    outputDc.reset();
    secondDc.reset();
    accent = 0.0f;
    bodyDrift = secondBodyDrift = clickDrift = overtoneDrift = 0.0f;
}

void WoodEngine::stop() noexcept
{
    active = false;
    for (auto& res : resonator)
        res.reset();
    bendEnv.level = 0.0f;
    secondBodyEnv.level = 0.0f;
    clickEnv.level = 0.0f;
    edgeEnv.level = 0.0f;
    clickRingEnv.level = 0.0f;
    noiseEnv.level = 0.0f;
    snapEnv.level = 0.0f;
    lowPassState = 0.0f;
}

float WoodEngine::nextNoise() noexcept
{
    return noise.nextMantissa();
}

//==============================================================================
void WoodEngine::mapParameters() noexcept
{
    const auto& tuning = tunings[variant];
    bodyFrequency = dsp::lerp3 (p[0], tuning.a, tuning.b, tuning.c);

    if (variant <= 2)
        mapConga();
    else if (variant == 3)
        mapRimshot();
    else
        mapClave();
}

void WoodEngine::mapConga() noexcept
{
    const float p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5];
    const float h = tunings[variant].h;
    const float g = tunings[variant].g;

    secondBodyFrequency = ((1.0f - p0) * 0.12f + h + (1.0f - p1) * 0.08f) * bodyFrequency;
    overtoneFrequency = (3.45f * p2 + 3.95f + 1.1f * p5 + 0.65f * p1) * bodyFrequency;
    clickFrequency = 5200.0f * p2 + 2600.0f;

    bendDepth = 0.105f * (p1 * p1) + 0.026f;

    bendEnv.decay = decayOver (0.062f * p1 + 0.016f);
    secondBodyEnv.decay = decayOver (0.085f * p3 + 0.03f);
    clickEnv.decay = decayOver (0.007f * p2 + 0.0022f);
    clickRingEnv.decay = decayOver (0.0058f * p2 + 0.0012f);
    noiseEnv.decay = decayOver ((1.0f - p2) * 0.01f + 0.002f);
    accentDecay = decayOver (0.12f * p3 + 0.055f);

    lowPassCoefficient = dsp::wood::onePoleCoefficient (7600.0f * (p2 * p2) + 380.0f);
    brightness = 0.44f * p2 + 0.08f;
    secondBodyWeight = (1.0f - p0) * 0.34f + 0.18f + (1.0f - p1) * 0.2f;
    clickWeight = 0.26f * p2 + 0.1f + 0.13f * p1;
    productWeight = (1.0f - p1) * 0.18f + 0.08f + 0.08f * p5;
    drive = 1.7f * p4 + 1.0f + 0.34f * p1;
    outputGain = (1.0f - p2) * 0.075f + 0.3f;

    resonator[0].setup (bodyFrequency, (0.98f * p3 + 0.22f) * g * ((1.0f - p1) * 0.22f + 0.82f));
    resonator[2].setup (secondBodyFrequency, (1.58f * p3 + 0.42f) * g * ((1.0f - p0) * 0.25f + 1.0f));
    resonator[1].setup (overtoneFrequency, (1.0f - p2) * 0.036f + 0.0065f + 0.018f * p3);
    resonator[3].setup (clickFrequency, 0.01f * p2 + 0.006f);
}

void WoodEngine::mapRimshot() noexcept
{
    const float p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5];
    const float l = 0.034f * (p3 * p3) + 0.006f;

    secondBodyFrequency = ((1.0f - p0) * 0.08f + (1.0f - p1) * 0.24f + 0.38f) * bodyFrequency;
    overtoneFrequency = (1.92f * p1 + 2.72f + 0.28f * p5) * bodyFrequency;
    clickFrequency = 3800.0f * p2 + 3200.0f + 1800.0f * p5;

    snapEnv.decay = decayOver (0.03f * p3 + 0.0068f);
    secondBodyEnv.decay = decayOver (0.06f * p3 + 0.018f);
    edgeEnv.decay = decayOver ((p3 + p2) * 0.012f + 0.0025f);
    clickEnv.decay = decayOver (0.0048f * p2 + 0.0012f);
    clickRingEnv.decay = decayOver (0.0045f * p2 + 0.0009f);
    noiseEnv.decay = decayOver ((1.0f - p2) * 0.004f + 0.001f);
    accentDecay = decayOver (0.055f * p3 + 0.022f);

    secondBodyWeight = (1.0f - p1) * 0.36f + 0.16f + 0.1f * p3;
    clickWeight = 0.44f * p2 + 0.26f + 0.12f * p5;
    productWeight = 0.2f * p1 + 0.1f + 0.1f * p4;
    drive = 3.05f * p4 + 1.28f;
    outputGain = 0.285f;

    secondDcPole = dsp::wood::poleAt ((1.0f - p1) * 420.0f + 280.0f);

    resonator[0].setup (bodyFrequency, l);
    resonator[2].setup (secondBodyFrequency, ((1.0f - p1) * 0.28f + 0.72f) * 0.07f * p3 + 0.014f);
    resonator[1].setup (overtoneFrequency, (0.46f * p2 + 0.4f) * l);
    resonator[3].setup (clickFrequency, 0.006f * p2 + 0.0035f);
}

void WoodEngine::mapClave() noexcept
{
    const float p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5];
    const float t0 = libm_float::pow (p3, 1.22f) * 0.055f + 0.006f;

    secondBodyFrequency = ((1.0f - p1) * 0.24f + 0.43f + 0.08f * p5) * bodyFrequency;
    overtoneFrequency = (0.92f * p1 + 1.46f) * bodyFrequency;
    clickFrequency = 7000.0f * p2 + 4800.0f + 1100.0f * p1;

    bendDepth = 0.03f * p5 + 0.004f;

    bendEnv.decay = decayOver (0.016f * p2 + 0.0035f);
    secondBodyEnv.decay = decayOver (0.026f * p3 + 0.005f);
    clickEnv.decay = decayOver (0.0032f * p2 + 0.0008f);
    clickRingEnv.decay = decayOver (0.0034f * p2 + 0.00045f);
    noiseEnv.decay = decayOver ((1.0f - p1) * 0.0034f + 0.0007f);
    accentDecay = decayOver (0.038f * p3 + 0.012f);

    lowPassCoefficient = dsp::wood::onePoleCoefficient (11800.0f * p1 + 2300.0f);
    brightness = 0.6f * p1 + 0.22f;
    secondBodyWeight = (1.0f - p1) * 0.36f + 0.12f + 0.18f * p5;
    clickWeight = 0.48f * p2 + 0.3f;
    productWeight = (1.0f - p1) * 0.18f + 0.06f;
    drive = 2.25f * p4 + 0.92f;
    outputGain = 0.235f;

    secondDcPole = dsp::wood::poleAt (220.0f * p1 + 570.0f);

    resonator[0].setup (bodyFrequency, t0);
    resonator[2].setup (secondBodyFrequency, (1.0f - 0.28f * p1) * 0.035f * p3 + 0.0045f);
    resonator[1].setup (overtoneFrequency, (0.4f * p1 + 0.28f) * t0);
    resonator[3].setup (clickFrequency, 0.0045f * p2 + 0.0025f);
}

//==============================================================================
void WoodEngine::trigger (float level) noexcept
{
    const float L = dsp::clampUnit (level);
    if (L <= 0.0f)
    {
        stop();
        return;
    }

    accent = lanes::clamp (0.38f * L + 0.58f * accent, 0.0f, 1.0f);
    active = true;

    randomiseOnTrigger (L);

    if (variant <= 2)
        exciteConga (L);
    else if (variant == 3)
        exciteRimshot (L);
    else
        exciteClave (L);
}

void WoodEngine::randomiseOnTrigger (float L) noexcept
{
    const float w1 = nextNoise();
    const float w2 = nextNoise();
    const float w3 = nextNoise();
    const float w4 = nextNoise();

    bodyDrift = lanes::clamp (0.58f * w1 + 0.42f * bodyDrift, -1.0f, 1.0f);
    secondBodyDrift = lanes::clamp (0.46f * w2 + 0.54f * secondBodyDrift, -1.0f, 1.0f);
    clickDrift = lanes::clamp (0.56f * w3 + 0.36f * clickDrift + 0.2f * (L - 0.5f), -1.0f, 1.0f);
    overtoneDrift = lanes::clamp (0.52f * w4 + 0.48f * overtoneDrift, -1.0f, 1.0f);
}

// Envelopes are set first, then the bodies are struck in the order 0, 2, 1, 3.
// Nothing is cleared beforehand, so a retrigger adds to bodies still ringing.
void WoodEngine::exciteConga (float L) noexcept
{
    const float p0 = p[0], p1 = p[1], p2 = p[2], p4 = p[4];
    const float k = lanes::clamp (1.0f + 0.055f * clickDrift, 0.88f, 1.12f);
    const float A = (0.18f * accent + 1.0f) * L;
    const float secondBodyLevel = (1.0f - p0) * 0.3f + 0.72f + 0.08f * overtoneDrift;

    bendEnv.level = (0.06f * bodyDrift + 0.92f) * L;
    secondBodyEnv.level = secondBodyLevel * L;
    clickEnv.level = (0.42f * p2 + 0.42f + 0.1f * p1) * L;
    clickRingEnv.level = (0.38f * p2 + 0.42f) * L * k;
    noiseEnv.level = (0.17f * p2 + 0.08f) * L;

    resonator[0].excite (((1.0f - p1) * 0.1f + 0.22f * p4 + 0.86f) * A);
    resonator[2].excite (((1.0f - p2) * 0.28f + 0.34f) * A * secondBodyLevel);
    resonator[1].excite ((0.38f * p2 + 0.15f + 0.1f * p1) * A);
    resonator[3].excite ((0.26f * p2 + 0.12f) * L * clickEnv.level);
}

void WoodEngine::exciteRimshot (float L) noexcept
{
    const float p1 = p[1], p2 = p[2], p4 = p[4];
    const float k = lanes::clamp (1.0f + 0.075f * clickDrift, 0.84f, 1.16f);
    const float A = (0.25f * accent + 1.0f) * L;

    secondBodyEnv.level = ((1.0f - p1) * 0.34f + 0.3f + 0.08f * secondBodyDrift) * L;
    clickEnv.level = (0.4f * p2 + 0.52f) * L;
    edgeEnv.level = (0.34f * p1 + 0.6f) * L;
    clickRingEnv.level = (0.44f * p2 + 0.54f) * L * k;
    noiseEnv.level = (0.2f * p4 + 0.08f) * L;
    snapEnv.level = (0.18f * p1 + 0.82f) * L;

    resonator[0].excite (((1.0f - p2) * 0.24f + 0.54f + 0.12f * p1) * A);
    resonator[2].excite (((1.0f - p1) * 0.3f + 0.24f) * A);
    resonator[1].excite ((0.48f * p2 + 0.48f + 0.12f * p1) * A);
    resonator[3].excite (L * clickEnv.level * (0.48f * p2 + 0.18f));
}

void WoodEngine::exciteClave (float L) noexcept
{
    const float p1 = p[1], p2 = p[2], p5 = p[5];
    const float k = lanes::clamp (1.0f + 0.085f * clickDrift, 0.82f, 1.18f);
    const float A = (0.12f * accent + 1.0f) * L;

    bendEnv.level = (0.07f * bodyDrift + 0.8f) * L;
    secondBodyEnv.level = (0.1f * p5 + 0.36f * (1.0f - p1) + 0.24f) * L;
    clickEnv.level = (0.42f * p2 + 0.56f) * L * k;
    clickRingEnv.level = (0.66f * p2 + 0.3f) * L * k;
    noiseEnv.level = (0.105f * p2 + 0.025f) * L;

    resonator[0].excite ((0.26f * p2 + 0.72f + 0.08f * (1.0f - p1)) * A);
    resonator[2].excite (A * secondBodyEnv.level * (0.36f * (1.0f - p1) + 0.26f));
    resonator[1].excite ((0.46f * p1 + 0.22f + 0.08f * overtoneDrift) * A);
    resonator[3].excite (L * clickEnv.level * (0.28f * p2 + 0.1f));
}

//==============================================================================
// Rendering. The four bodies run side by side, one lane each (resonator 0, 1,
// 2, 3), every lane taking the resonator's steps (dsp::wood); the
// rest of a sample follows the variant's steps in order. The state lives in
// locals for a whole run of samples and goes back into the members at its end.
namespace
{
using lanes::Float4;

// Everything a run computes is finite: the parameters and the trigger level
// are clamped, the random offsets lie in -1..1, the envelopes only decay from
// finite starts, the resonators and DC blockers are clamped to -4..4 and the
// low-pass averages finite values. The guards that map non-finite values to 0
// would never act, so the run leaves them out; its clamps and flushes are the
// finite forms (lanes::clamp, and dsp::wood::flushFinite, the flush of values
// known to be finite: 0 below the flush floor), which give exactly what the
// guarded ones give.
using dsp::wood::flushFinite;

struct Bank
{
    Float4 frequency, r, r2, coefficient, y1, y2;

    explicit Bank (const dsp::wood::WoodResonator (&res)[4]) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            frequency[k] = res[k].frequency;
            r[k] = res[k].r;
            r2[k] = res[k].r2;
            coefficient[k] = res[k].coefficient;
            y1[k] = res[k].y1;
            y2[k] = res[k].y2;
        }
    }

    void storeInto (dsp::wood::WoodResonator (&res)[4]) const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            res[k].frequency = frequency[k];
            res[k].coefficient = coefficient[k];
            res[k].y1 = y1[k];
            res[k].y2 = y2[k];
        }
    }

    // One tick of the four resonators at the frequencies f; returns their
    // outputs. A lane whose frequency moved by more than 0.01 Hz takes a new
    // cosine first.
    Float4 tick (Float4 f) noexcept
    {
        const Float4 fc = lanes::clamp (f, 20.0f, 18000.0f);
        for (int moved = lanes::laneBits (dsp::wood::glideMoved (fc, frequency)); moved != 0; moved &= moved - 1)
        {
            const int k = __builtin_ctz (static_cast<unsigned> (moved));
            frequency[k] = fc[k];
            coefficient[k] = dsp::wood::resonatorCoefficient (r[k], fc[k]);
        }
        return dsp::wood::resonatorStep (coefficient, r2, y1, y2);
    }

    // (|y1| + |y2|) of resonator 0, 1, 2, 3, summed in that order.
    float energy() const noexcept
    {
        const Float4 e = lanes::abs (y1) + lanes::abs (y2);
        return ((e[0] + e[1]) + e[2]) + e[3];
    }
};

// The Wood DC blocker's step with its state in locals.
using dsp::wood::dcBlockStep;

inline void decayEnvelope (float& level, float factor) noexcept { level = flushFinite (level * factor); }
} // namespace

float WoodEngine::render() noexcept
{
    return lanes::renderOneWhileActive (active, [this] (float* o, int n) { return renderRun (o, n); });
}

void WoodEngine::renderBlock (float* out, int count) noexcept
{
    const int done = active ? renderRun (out, count) : 0;
    std::fill (out + done, out + count, 0.0f);
}

int WoodEngine::renderRun (float* out, int n) noexcept
{
    if (variant <= 2)
        return renderVariantRun<0> (out, n);
    if (variant == 3)
        return renderVariantRun<3> (out, n);
    return renderVariantRun<4> (out, n);
}

// kind: 0 conga/tom, 3 rimshot, 4 clave. Renders up to n samples of a sounding
// engine and returns how many it rendered: fewer when it stopped itself on the
// last of them.
template <int kind>
int WoodEngine::renderVariantRun (float* out, int n) noexcept
{
    constexpr bool conga = kind == 0, rimshot = kind == 3;
    const float p1 = p[1], p2 = p[2], p4 = p[4];

    Bank bank (resonator);
    dsp::Lcg32 generator = noise;

    // The resonators' frequencies are ((m * e + 1) + c) * base per lane, e
    // being the lane's envelope (the bend for the body, the second body's
    // envelope for the second body; m is 0 in the other lanes): exactly each
    // variant's formula.
    const Float4 base = { bodyFrequency, overtoneFrequency, secondBodyFrequency, clickFrequency };
    Float4 m, c;
    if constexpr (conga)
    {
        m = Float4 { bendDepth, 0.0f, 0.014f, 0.0f };
        c = Float4 { 0.004f * bodyDrift, 0.004f * overtoneDrift, -(0.006f * secondBodyDrift), 0.0f };
    }
    else if constexpr (rimshot)
    {
        m = Float4 { 0.0f, 0.0f, -0.006f, 0.0f };
        c = Float4 { 0.003f * bodyDrift, 0.016f * overtoneDrift, 0.0f, 0.02f * clickDrift };
    }
    else
    {
        m = Float4 { bendDepth, 0.0f, 0.01f, 0.0f };
        c = Float4 { 0.006f * bodyDrift, 0.012f * overtoneDrift, 0.004f * overtoneDrift, 0.018f * clickDrift };
    }

    // Four of the envelopes side by side: the bend (the snap for the
    // rimshot), the click, the second body, the click's ring.
    Envelope& first = rimshot ? snapEnv : bendEnv;
    Float4 env = { first.level, clickEnv.level, secondBodyEnv.level, clickRingEnv.level };
    const Float4 decay = { first.decay, clickEnv.decay, secondBodyEnv.decay, clickRingEnv.decay };
    float edgeLevel = edgeEnv.level, noiseLevel = noiseEnv.level;
    float lp = lowPassState, acc = accent;
    float outX1 = outputDc.x1, outY1 = outputDc.y1, secondX1 = secondDc.x1, secondY1 = secondDc.y1;
    const float secondPole = dsp::wood::dcPole (secondDcPole);

    // Envelopes this variant leaves alone only take part in the stop test.
    const float q = engineStopLevel;
    const bool othersQuiet = rimshot ? bendEnv.level <= q : snapEnv.level <= q && edgeLevel <= q;

    int i = 0;
    bool stopped = false;
    for (; i < n && ! stopped; ++i)
    {
        const Float4 y = bank.tick (((m * env + 1.0f) + c) * base);
        // The outputs of the body, the overtone, the second body and the click.
        const float y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
        const float clickLevel = env[1], secondBodyLevel = env[2], clickRingLevel = env[3];

        float sample;
        if constexpr (conga)
        {
            const float ring = y2 * y0 * productWeight * secondBodyLevel;
            const float mix = ((1.0f - secondBodyWeight) * 0.12f + 0.78f) * y0 + secondBodyWeight * y2 + (0.2f * p2 + 0.18f) * y1
                              + y3 * clickRingLevel * clickWeight * clickLevel + ring + generator.nextMantissa() * noiseLevel * (0.06f * p2 + 0.03f);
            lp = flushFinite (lp + (mix - lp) * lowPassCoefficient);
            const float sat = saturate ((lp + (mix - lp) * brightness + 0.35f * ring) * drive);
            sample = dcBlockStep (sat * outputGain, outputPole, outX1, outY1);
        }
        else if constexpr (rimshot)
        {
            const float snap = env[0];
            const float body = (((1.0f - p2) * 0.18f + 0.46f) * y0 + (0.34f * p1 + 0.42f) * y1 + secondBodyWeight * y2) * snap;
            const float edge = (y1 - y2) * edgeLevel * productWeight;
            const float click = (0.075f * generator.nextMantissa() * noiseLevel + (0.32f * p2 + 0.12f) * clickWeight * y3) * clickLevel;
            const float h = dcBlockStep (cubicSaturate ((body + edge + click) * drive), secondPole, secondX1, secondY1);
            const float u = saturate ((0.35f * p4 + 1.0f) * h);
            decayEnvelope (edgeLevel, edgeEnv.decay);
            sample = dcBlockStep (u * outputGain, outputPole, outX1, outY1);
        }
        else
        {
            const float mix = y2 * secondBodyWeight * secondBodyLevel + (0.18f * p2 + 0.7f) * y0 + (0.42f * p1 + 0.16f) * y1
                              + y3 * clickRingLevel * clickWeight * clickLevel + 0.18f * y1 * y0 * productWeight
                              + generator.nextMantissa() * noiseLevel * (0.02f * p2 + 0.03f);
            lp = flushFinite (lp + (mix - lp) * lowPassCoefficient);
            const float sat = saturate ((lp + (mix - lp) * brightness) * drive);
            const float h = dcBlockStep (sat, secondPole, secondX1, secondY1);
            sample = dcBlockStep (h * outputGain, outputPole, outX1, outY1);
        }
        env = flushFinite (env * decay);
        decayEnvelope (noiseLevel, noiseEnv.decay);
        decayEnvelope (acc, accentDecay);

        // Silent: the bodies, every envelope, the low-pass and both DC blockers.
        if (lanes::allLanes (env <= q))
            stopped = othersQuiet && noiseLevel <= q && (! rimshot || edgeLevel <= q) && std::abs (lp) <= q && std::abs (outY1) <= q
                      && std::abs (secondY1) <= q && bank.energy() <= q;

        out[i] = std::clamp (sample, -1.0f, 1.0f);
    }

    bank.storeInto (resonator);
    noise = generator;
    first.level = env[0];
    clickEnv.level = env[1];
    secondBodyEnv.level = env[2];
    clickRingEnv.level = env[3];
    edgeEnv.level = edgeLevel;
    noiseEnv.level = noiseLevel;
    lowPassState = lp;
    accent = acc;
    outputDc.x1 = outX1;
    outputDc.y1 = outY1;
    secondDc.x1 = secondX1;
    secondDc.y1 = secondY1;
    if (stopped)
        stop(); // the DC blockers and the accent keep their values
    return i;
}
