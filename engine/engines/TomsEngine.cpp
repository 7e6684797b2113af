#include "TomsEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "lanes/Lanes.h"
#include "lanes/LanePasses.h"
#include "lanes/PreciseMath.h"

namespace
{
// Where a hit starts the partials' and the modulator's phases.
constexpr float partialStartPhase[4] = { 0.0f, 0.147f, 0.318f, 0.533f };
constexpr float modStartPhase = 0.25f;

// The three toms' mappings differ only in their numbers and in which knob
// each value follows. A value is scale * knob * times + offset, evaluated in
// that order (times 1 where a single knob counts; a constant has scale 0 and
// the knob 1).
enum Knob
{
    tone,         // a = p2
    punch,        // u = p1 (snappy on the mid and high toms)
    oneMinusTone, // 1 - a
    toneSquared,  // a * a
    one,
    curvedFrequency, // c = p0 ^ frequencyExponent
    curvedDecay,     // b = p3 ^ decayExponent
    curvedPunch,     // u ^ sweepExponent
    knobCount
};

struct Term
{
    float scale;
    Knob knob;
    float offset;
    Knob times = one;

    float of (const float (&k)[knobCount]) const { return scale * k[knob] * k[times] + offset; }
};

constexpr Term constant (float value) { return { 0.0f, one, value }; }

// One tom's mapping; the fields that end in Time are decay times in seconds.
struct TomModel
{
    float frequencyExponent, decayExponent, sweepExponent;
    Term baseFreq, sweepAmount, pitchDecayTime;
    Term bodyFreq;
    float bodyFreqToneShare; // added as share * a
    Term bodyLevel, bodyDecayTime;
    Term modRatio; // of baseFreq
    Term pmDepth, pmDecayTime;
    Term outCutoff, outMix, drive;
    float outGain;
    Term partialRatio[4], partialAmp[4];
    float sweepWeight[4];
    Term partialTime;         // t
    Term partialTimeShare[4]; // partial i decays in share * t
};

constexpr TomModel tomModels[3] = {
    {
        // Low tom.
        .frequencyExponent = 1.3f,
        .decayExponent = 1.65f,
        .sweepExponent = 1.25f,
        .baseFreq = { 118.0f, curvedFrequency, 55.0f },
        .sweepAmount = { 1.08f, curvedPunch, 0.24f },
        .pitchDecayTime = { 0.07f, punch, 0.026f },
        .bodyFreq = { 2100.0f, tone, 620.0f },
        .bodyFreqToneShare = 0.0f,
        .bodyLevel = { 0.16f, punch, 0.08f },
        .bodyDecayTime = { 0.007f, oneMinusTone, 0.0035f },
        .modRatio = { 0.12f, tone, 1.54f },
        .pmDepth = { 0.02f, tone, 0.005f, punch },
        .pmDecayTime = { 0.08f, punch, 0.03f },
        .outCutoff = { 5200.0f, toneSquared, 420.0f },
        .outMix = { 0.24f, tone, 0.08f },
        .drive = { 0.65f, punch, 1.1f },
        .outGain = 0.46f,
        .partialRatio = { constant (1.0f), { 0.05f, tone, 1.38f }, { 0.18f, tone, 1.92f }, { 0.1f, tone, 2.74f } },
        .partialAmp = { constant (0.9f), { 0.14f, tone, 0.26f }, { 0.12f, tone, 0.12f }, { 0.08f, tone, 0.05f } },
        .sweepWeight = { 1.0f, 0.78f, 0.56f, 0.38f },
        .partialTime = { 0.53f, curvedDecay, 0.135f },
        .partialTimeShare = { constant (1.0f), { 0.14f, tone, 0.74f }, { 0.18f, tone, 0.52f }, { 0.18f, tone, 0.38f } },
    },
    {
        // Mid tom (no curve on the sweep).
        .frequencyExponent = 1.22f,
        .decayExponent = 1.45f,
        .sweepExponent = 1.0f,
        .baseFreq = { 225.0f, curvedFrequency, 92.0f },
        .sweepAmount = { 0.22f, punch, 0.07f },
        .pitchDecayTime = { 0.036f, punch, 0.018f },
        .bodyFreq = { 2500.0f, punch, 1100.0f },
        .bodyFreqToneShare = 1500.0f,
        .bodyLevel = { 0.34f, punch, 0.1f },
        .bodyDecayTime = { 0.008f, punch, 0.002f },
        .modRatio = { 0.25f, tone, 1.82f },
        .pmDepth = { 0.045f, punch, 0.012f, tone },
        .pmDecayTime = { 0.046f, punch, 0.018f },
        .outCutoff = { 7000.0f, toneSquared, 680.0f },
        .outMix = { 0.31f, tone, 0.1f },
        .drive = { 0.45f, punch, 1.05f },
        .outGain = 0.43f,
        .partialRatio = { constant (1.0f), { 0.04f, tone, 1.44f }, { 0.18f, tone, 1.82f }, { 0.22f, punch, 2.46f } },
        .partialAmp = { constant (0.76f), { 0.1f, tone, 0.42f }, { 0.1f, punch, 0.18f }, { 0.1f, tone, 0.08f } },
        .sweepWeight = { 1.0f, 0.66f, 0.48f, 0.32f },
        .partialTime = { 0.38f, curvedDecay, 0.095f },
        .partialTimeShare = { constant (1.0f), { 0.1f, tone, 0.82f }, { 0.14f, tone, 0.62f }, { 0.18f, tone, 0.44f } },
    },
    {
        // High tom.
        .frequencyExponent = 1.23f,
        .decayExponent = 1.35f,
        .sweepExponent = 1.2f,
        .baseFreq = { 520.0f, curvedFrequency, 185.0f },
        .sweepAmount = { 0.5f, curvedPunch, 0.06f },
        .pitchDecayTime = { 0.05f, punch, 0.012f },
        .bodyFreq = { 5200.0f, tone, 2600.0f },
        .bodyFreqToneShare = 0.0f,
        .bodyLevel = { 0.18f, tone, 0.07f },
        .bodyDecayTime = { 0.0045f, tone, 0.0016f },
        .modRatio = { 0.65f, punch, 1.9f },
        .pmDepth = { 0.155f, punch, 0.03f },
        .pmDecayTime = { 0.06f, punch, 0.012f },
        .outCutoff = { 10000.0f, toneSquared, 1200.0f },
        .outMix = { 0.38f, tone, 0.13f },
        .drive = { 0.58f, punch, 1.04f },
        .outGain = 0.39f,
        .partialRatio = { constant (1.0f), { 0.12f, punch, 1.58f }, { 0.24f, tone, 2.34f }, { 0.4f, punch, 3.18f } },
        .partialAmp = { constant (0.64f), { 0.1f, tone, 0.34f }, { 0.12f, punch, 0.18f }, { 0.12f, tone, 0.08f } },
        .sweepWeight = { 1.0f, 0.72f, 0.52f, 0.4f },
        .partialTime = { 0.27f, curvedDecay, 0.055f },
        .partialTimeShare = { constant (1.0f), { 0.12f, tone, 0.7f }, { 0.15f, tone, 0.5f }, { 0.15f, tone, 0.35f } },
    },
};
} // namespace

TomsEngine::TomsEngine() noexcept
{
    map();
}

void TomsEngine::reset() noexcept
{
    active = false;
    for (int i = 0; i < 4; ++i)
    {
        partialPhase[i] = 0.0f;
        partialEnv[i] = 0.0f;
    }
    pitchEnv = bodyEnv = bodyPhase = pmEnv = modPhase = outState = 0.0f;
}

void TomsEngine::setModel (int32_t newModel) noexcept
{
    if (newModel == model)
        return;
    model = newModel;
    reset();
    for (auto& p : param)
        p = dsp::clampUnit (p);
    map();
}

void TomsEngine::setParameters (float p0, float p1, float p2, float p3) noexcept
{
    dsp::storeUnitParameters (param, p0, p1, p2, p3);
    map();
}

void TomsEngine::map() noexcept
{
    if (model < modelLow || model > modelHigh)
        return;
    const TomModel& m = tomModels[model];
    const float a = param[2], u = param[1];
    float k[knobCount];
    k[tone] = a;
    k[punch] = u;
    k[oneMinusTone] = 1.0f - a;
    k[toneSquared] = a * a;
    k[one] = 1.0f;
    k[curvedFrequency] = libm_float::pow (param[0], m.frequencyExponent);
    k[curvedDecay] = libm_float::pow (param[3], m.decayExponent);
    k[curvedPunch] = libm_float::pow (u, m.sweepExponent);

    baseFreq = m.baseFreq.of (k);
    sweepAmount = m.sweepAmount.of (k);
    pitchDecay = dsp::toms::decayCoefficient (m.pitchDecayTime.of (k));
    bodyDecay = dsp::toms::decayCoefficient (m.bodyDecayTime.of (k));
    bodyFreq = m.bodyFreq.of (k) + m.bodyFreqToneShare * a;
    bodyLevel = m.bodyLevel.of (k);
    modFreq = m.modRatio.of (k) * baseFreq;
    pmDepth = m.pmDepth.of (k);
    pmDecay = dsp::toms::decayCoefficient (m.pmDecayTime.of (k));
    outCoef = dsp::toms::onePoleCoefficient (m.outCutoff.of (k));
    outMix = m.outMix.of (k);
    drive = m.drive.of (k);
    outGain = m.outGain;
    const float t = m.partialTime.of (k);
    for (int i = 0; i < 4; ++i)
    {
        partialRatio[i] = m.partialRatio[i].of (k);
        partialAmp[i] = m.partialAmp[i].of (k);
        sweepWeight[i] = m.sweepWeight[i];
        partialDecay[i] = dsp::toms::decayCoefficient (m.partialTimeShare[i].of (k) * t);
    }

    modIncrement = modFreq / dsp::internalRate;
    bodyIncrement = bodyFreq / dsp::internalRate;
    for (int i = 0; i < 4; ++i)
        partialBaseFreq[i] = baseFreq * partialRatio[i];
}

void TomsEngine::trigger (float level) noexcept
{
    const float l = dsp::clampUnit (level);
    if (l <= 0.0f)
    {
        stop();
        return;
    }

    active = true;
    pitchEnv = bodyEnv = pmEnv = l;
    bodyPhase = 0.0f;
    modPhase = modStartPhase;
    outState = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        partialPhase[i] = partialStartPhase[i];
        partialEnv[i] = partialAmp[i] * l;
    }
}

void TomsEngine::stop() noexcept
{
    active = false;
    for (auto& e : partialEnv)
        e = 0.0f;
    pitchEnv = bodyEnv = pmEnv = outState = 0.0f;
}

namespace
{
using lanes::Float4;
using lanes::Float8;

using lane_passes::chunkLength;

// Share of the modulator that each partial's phase takes.
constexpr float pmShareOf[4] = { 0.12f + 0.04f * 0.0f, 0.12f + 0.04f * 1.0f, 0.12f + 0.04f * 2.0f, 0.12f + 0.04f * 3.0f };
} // namespace

// A chunk of up to chunkLength samples of the tom (render() is a chunk of
// one) runs in four passes that work out each sample by the same operations
// whatever the chunk: the recursions (phases, envelopes) one sample after
// another; the sines, eight consecutive samples side by side; the output
// filter's short recursion; the saturator, eight samples at a time.
struct TomsEngine::Chunk
{
    // What the passes hand on, per sample, padded to whole groups of eight.
    struct Passes
    {
        alignas (32) float modArg[chunkLength], bodyArg[chunkLength], pmAmount[chunkLength], bodyAmount[chunkLength];
        alignas (32) float phase[4][chunkLength], env[4][chunkLength];
        alignas (32) float modPhases[chunkLength], bodyPhases[chunkLength];
        alignas (32) float x[chunkLength], y[chunkLength];
        bool quiet[chunkLength]; // every envelope below the stop level after the sample
    };

    // The tom's phases and envelopes, run one sample after another.
    struct Recursions
    {
        Float4 partialPhases, partialEnvs;
        float modPhase, bodyPhase, pitchEnv, pmEnv, bodyEnv;

        // From the engine's state over n samples, into the passes' inputs;
        // afterwards the values after the last sample. Returns whether the
        // short wraps held (every phase lies in +0..1).
        [[gnu::always_inline]] bool run (const TomsEngine& e, int n, Passes& p)
        {
            const int padded = lanes::paddedCount<Float8> (n);
            const Float4 weightedSweep = Float4 { e.sweepWeight[0], e.sweepWeight[1], e.sweepWeight[2], e.sweepWeight[3] } * e.sweepAmount;
            const Float4 base = { e.partialBaseFreq[0], e.partialBaseFreq[1], e.partialBaseFreq[2], e.partialBaseFreq[3] };
            const Float4 decay = { e.partialDecay[0], e.partialDecay[1], e.partialDecay[2], e.partialDecay[3] };
            const bool shortWraps = lane_passes::runPhaseAndEnvelopePass ([&]<bool shortWrap, bool flushes>() __attribute__ ((always_inline)) {
                partialPhases = Float4 { e.partialPhase[0], e.partialPhase[1], e.partialPhase[2], e.partialPhase[3] };
                partialEnvs = Float4 { e.partialEnv[0], e.partialEnv[1], e.partialEnv[2], e.partialEnv[3] };
                modPhase = e.modPhase;
                bodyPhase = e.bodyPhase;
                pitchEnv = e.pitchEnv;
                pmEnv = e.pmEnv;
                bodyEnv = e.bodyEnv;
                for (int i = 0; i < n; ++i)
                {
                    modPhase = lane_passes::stepPhase<shortWrap> (modPhase + e.modIncrement);
                    bodyPhase = lane_passes::stepPhase<shortWrap> (bodyPhase + e.bodyIncrement);
                    p.modPhases[i] = modPhase;
                    p.bodyPhases[i] = bodyPhase;
                    p.modArg[i] = dsp::twoPi * modPhase;
                    p.bodyArg[i] = dsp::twoPi * bodyPhase;
                    p.pmAmount[i] = e.pmDepth * pmEnv;
                    p.bodyAmount[i] = bodyEnv * e.bodyLevel;

                    const Float4 f = lanes::clamp ((weightedSweep * pitchEnv + 1.0f) * base, 20.0f, 16000.0f);
                    partialPhases = lane_passes::stepPhase<shortWrap> (partialPhases + f / dsp::internalRate);
                    for (int k = 0; k < 4; ++k)
                    {
                        p.phase[k][i] = partialPhases[k];
                        p.env[k][i] = partialEnvs[k];
                    }
                    partialEnvs *= decay;
                    bodyEnv *= e.bodyDecay;
                    pitchEnv *= e.pitchDecay;
                    pmEnv *= e.pmDecay;
                    if constexpr (flushes)
                    {
                        partialEnvs = lanes::flushed (partialEnvs, lanes::flushFloor);
                        bodyEnv = lanes::flushed (bodyEnv, lanes::flushFloor);
                        pitchEnv = lanes::flushed (pitchEnv, lanes::flushFloor);
                        pmEnv = lanes::flushed (pmEnv, lanes::flushFloor);
                    }
                    p.quiet[i] = pitchEnv <= engineStopLevel && bodyEnv <= engineStopLevel && pmEnv <= engineStopLevel
                                 && partialEnvs[0] <= engineStopLevel && partialEnvs[1] <= engineStopLevel
                                 && partialEnvs[2] <= engineStopLevel && partialEnvs[3] <= engineStopLevel;
                }
                bool inUnit = true;
                for (float* phases : { p.phase[0], p.phase[1], p.phase[2], p.phase[3], p.modPhases, p.bodyPhases })
                {
                    std::fill (phases + n, phases + padded, 0.0f);
                    inUnit = inUnit && lane_passes::allInUnit (phases, padded);
                }
                if constexpr (! flushes)
                {
                    // Run without the flushes, every envelope must have stayed clear of them.
                    for (int k = 0; k < 4; ++k)
                        inUnit = inUnit && lane_passes::fellUnflushed (e.partialEnv[k], decay[k], partialEnvs[k], lanes::flushFloor);
                    inUnit = inUnit && lane_passes::fellUnflushed (e.bodyEnv, e.bodyDecay, bodyEnv, lanes::flushFloor)
                             && lane_passes::fellUnflushed (e.pitchEnv, e.pitchDecay, pitchEnv, lanes::flushFloor)
                             && lane_passes::fellUnflushed (e.pmEnv, e.pmDecay, pmEnv, lanes::flushFloor);
                }
                return inUnit;
            });
            for (int i = n; i < padded; ++i)
            {
                p.modArg[i] = p.bodyArg[i] = p.pmAmount[i] = p.bodyAmount[i] = 0.0f;
                for (int k = 0; k < 4; ++k)
                    p.env[k][i] = 0.0f;
            }
            return shortWraps;
        }

        void storeInto (TomsEngine& e) const
        {
            e.modPhase = modPhase;
            e.bodyPhase = bodyPhase;
            for (int k = 0; k < 4; ++k)
            {
                e.partialPhase[k] = partialPhases[k];
                e.partialEnv[k] = partialEnvs[k];
            }
            e.pitchEnv = pitchEnv;
            e.pmEnv = pmEnv;
            e.bodyEnv = bodyEnv;
        }
    };

    // The modulator, the body sine and the partials of eight samples at once,
    // summed into x. With nearWraps every modulated phase lies in -1..2.
    template <bool nearWraps>
    [[gnu::always_inline]] static void renderSines (Passes& p, int padded)
    {
        const Float8 twoPi = lanes::splat<Float8> (dsp::twoPi);
        for (int i = 0; i < padded; i += 8)
        {
            // The modulator's and the body's sines side by side.
            Float8 sines[2] = { lanes::load<lanes::Float8> (p.modArg + i), lanes::load<lanes::Float8> (p.bodyArg + i) };
            precise::sin8InPlace (sines);
            const Float8 m = sines[0] * lanes::load<lanes::Float8> (p.pmAmount + i);
            // The four partials' sines side by side (see precise::sinesInPlace).
            Float8 sine[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                // The modulation (at most 0.24 in magnitude) is added before the wrap.
                const Float8 h = lane_passes::wrapModulated<nearWraps> (lanes::load<lanes::Float8> (p.phase[k] + i) + pmShareOf[k] * m);
                sine[k] = twoPi * h;
            }
            precise::sinesInPlace (sine);
            Float8 sum {};
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                const Float8 weighted = sine[k] * lanes::load<lanes::Float8> (p.env[k] + i);
                sum = k == 0 ? weighted : sum + weighted;
            }
            lanes::store (p.x + i, sines[1] * lanes::load<lanes::Float8> (p.bodyAmount + i) + sum);
        }
    }

    // The output filter over x into y, its state running in `state`. Returns
    // how many samples it filtered: up to the one the tom stops on, if it
    // stops (then `stops` is set).
    [[gnu::always_inline]] static int filterOutput (const TomsEngine& e, Passes& p, int n, float& state, bool& stops)
    {
        for (int i = 0; i < n; ++i)
        {
            state += (p.x[i] - state) * e.outCoef;
            lanes::flushOnBranch (state, lanes::flushFloor);
            p.y[i] = ((p.x[i] - state) * e.outMix + state) * e.drive;
            if (p.quiet[i] && std::fabs (state) <= engineStopLevel)
            {
                stops = true;
                return i + 1;
            }
        }
        return n;
    }

    // Renders up to n samples and returns how many it rendered: fewer than n
    // when the tom stopped, on the last of them.
    [[gnu::always_inline]] static int render (TomsEngine& e, float* out, int n)
    {
        const int padded = lanes::paddedCount<Float8> (n);
        Passes p;
        Recursions r;
        const bool shortWraps = r.run (e, n, p);

        lane_passes::withFlag (
            shortWraps && lane_passes::allWithin (p.pmAmount, n, 1.0f),
            [&]<bool nearWraps>() __attribute__ ((always_inline)) { renderSines<nearWraps> (p, padded); });

        float state = e.outState;
        bool stops = false;
        const int rendered = filterOutput (e, p, n, state, stops);
        std::fill (p.y + rendered, p.y + padded, 0.0f);

        const float outGain = e.outGain;
        lane_passes::saturateBlocks (
            p.y, padded, [](Float8 v) __attribute__ ((always_inline)) { return v; },
            [outGain](Float8 t) __attribute__ ((always_inline)) {
                return lanes::clamp (lanes::finiteOrZero (t * outGain), -1.0f, 1.0f);
            });
        std::copy (p.y, p.y + rendered, out);

        if (stops)
        {
            // Nothing after the stopping sample ran.
            const int last = rendered - 1;
            e.modPhase = p.modPhases[last];
            e.bodyPhase = p.bodyPhases[last];
            for (int k = 0; k < 4; ++k)
                e.partialPhase[k] = p.phase[k][last];
            e.stop();
            return rendered;
        }
        r.storeInto (e);
        e.outState = state;
        return n;
    }

    // The chunk in the two forms of a lane kernel (see lanes::run).
    template <lanes::Isa>
    [[gnu::always_inline]] static int run (TomsEngine& e, float* out, int n)
    {
        return render (e, out, n);
    }
};

float TomsEngine::render() noexcept { return lane_passes::renderOneSample<Chunk> (*this, active); }

void TomsEngine::renderBlock (float* out, int count) noexcept { lane_passes::renderChunks<Chunk> (*this, active, out, count); }
