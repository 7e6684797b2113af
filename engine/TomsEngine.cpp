/*
 * Synthesizes a tom hit. One of three models turns four unit parameters into frequencies, decay
 * multipliers, levels and filter settings, and trigger() loads the envelopes and phases that
 * render() or renderBlock() then advance. Each sample sums four frequency-swept partials,
 * phase-modulated by a decaying modulator sine, plus a decaying body sine. That sum goes through a
 * one-pole low/high blend with drive, then a saturator scaled by outGain and clamped to [-1, 1].
 * renderBlock hands chunks to renderChunk, which splits the same arithmetic into a scalar
 * recursion pass, eight-wide sine pass, filter pass and block saturation. The voice stops itself
 * once every envelope and the filter state reach stopLevel.
 */
#include "TomsEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "BlockOps.h"
#include "LanePasses.h"
#include "PreciseMath.h"

namespace
{
// Phase increments are frequency over this rate in cycles per sample, e.g. 110 Hz steps 110 /
// 48000 ≈ 0.00229 of a cycle.
constexpr float sampleRate = 48000.0f;
// The level at or below which an envelope, and the filter state, count as silent for stopping.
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
    // For example 1.3 becomes 0.3 here, while -0.1 falls through to the full wrap and becomes 0.9.
    if (__builtin_expect(p >= 0.0f && p < 2.0f, 1))
        return p >= 1.0f ? p - 1.0f : p - 0.0f;
    return wrap(p);
}

inline lanes::Float4 wrapAdvanced4(lanes::Float4 p)
{
    using Int4 = int32_t __attribute__((vector_size(16)));
    // Each comparison yields all bits set for true and 0 for false, so the four-lane AND is
    // nonzero only when every lane lies in [0, 2).
    const Int4 inRange = (p >= 0.0f) & (p < 2.0f);
    if (__builtin_expect((inRange[0] & inRange[1] & inRange[2] & inRange[3]) != 0, 1))
    {
        const lanes::Float4 one = { 1.0f, 1.0f, 1.0f, 1.0f };
        // ANDing the mask with the bit pattern of 1.0f gives 1.0f or 0.0f per lane, e.g. {0.2,
        // 1.5, 0.9, 1.0} subtracts {0, 1, 0, 1}.
        return p - std::bit_cast<lanes::Float4>((p >= 1.0f) & std::bit_cast<Int4>(one));
    }
    return precise::wrapPhase4(p);
}

inline float finiteOr0(float x) { return dsp::finiteOrZero(x); }
} // namespace

TomsEngine::TomsEngine()
{
    // Derives the coefficients from whatever model and param hold, so rendering never reads unset
    // values; an unknown model leaves them as they are.
    map();
}

void TomsEngine::reset()
{
    active = false;
    // Only the running state is cleared; the derived coefficients stay valid for the current
    // model.
    for (int i = 0; i < 4; ++i)
    {
        partialPhase[i] = 0.0f;
        partialEnv[i] = 0.0f;
    }
    pitchEnv = bodyEnv = bodyPhase = pmEnv = modPhase = outState = 0.0f;
}

void TomsEngine::setModel(int32_t newModel)
{
    // A repeated setModel with the same model returns early and does not cut off a sounding hit.
    if (newModel == model)
        return;
    model = newModel;
    // Silences the voice, because its running envelopes and phases belong to the old model's
    // coefficients.
    reset();
    for (auto& p : param)
        p = dsp::clampUnit(p);
    map();
}

void TomsEngine::setParameters(float p0, float p1, float p2, float p3)
{
    // Stores the four values into param, then remaps; a sounding hit keeps its phases and
    // envelopes and continues with the new coefficients.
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
        // An unknown model returns before the increments are touched, so they keep their earlier
        // values.
        default: return;
    }

    modIncrement = modFreq / sampleRate;
    bodyIncrement = bodyFreq / sampleRate;
    for (int i = 0; i < 4; ++i)
        partialBaseFreq[i] = baseFreq * partialRatio[i];
}

void TomsEngine::mapLow()
{
    // param[2] and param[1] act linearly; param[3] and param[0] are curved by powers, e.g.
    // param[0] = 1 gives baseFreq 173 Hz, param[0] = 0 gives 55 Hz.
    const float a = param[2], u = param[1];
    const float b = std::pow(param[3], 1.65f);
    const float c = std::pow(param[0], 1.3f);

    baseFreq = 118.0f * c + 55.0f;
    sweepAmount = 1.08f * std::pow(u, 1.25f) + 0.24f;
    pitchDecay = dec(0.07f * u + 0.026f);
    bodyDecay = dec(0.007f * (1.0f - a) + 0.0035f);
    bodyFreq = 2100.0f * a + 620.0f;
    bodyLevel = 0.16f * u + 0.08f;
    // The modulator tracks the pitch, e.g. a = 0 puts it at 1.54 × baseFreq.
    modFreq = (0.12f * a + 1.54f) * baseFreq;
    pmDepth = 0.02f * a * u + 0.005f;
    pmDecay = dec(0.08f * u + 0.03f);
    // Cutoff grows with a squared: a = 0.5 gives 5200 × 0.25 + 420 = 1720 Hz.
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

    // t is the fundamental's decay time; the upper partials decay over fractions of it, e.g.
    // param[3] = 1 and a = 0 give 0.665 s, then 0.74t, 0.52t and 0.38t.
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

    // The mid model's fundamental spans 92 Hz (param[0] = 0) to 317 Hz (param[0] = 1).
    baseFreq = 225.0f * c + 92.0f;
    sweepAmount = 0.22f * u + 0.07f;
    pitchDecay = dec(0.036f * u + 0.018f);
    bodyDecay = dec(0.008f * u + 0.002f);
    // Unlike the low model, the body frequency rises with both u and a: u = a = 1 gives 5100 Hz.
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
    // Here the top partial's ratio follows u rather than a.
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

    // The high model's fundamental spans 185 Hz to 705 Hz.
    baseFreq = 520.0f * c + 185.0f;
    sweepAmount = 0.5f * std::pow(u, 1.2f) + 0.06f;
    pitchDecay = dec(0.05f * u + 0.012f);
    bodyDecay = dec(0.0045f * a + 0.0016f);
    bodyFreq = 5200.0f * a + 2600.0f;
    bodyLevel = 0.18f * a + 0.07f;
    // u widens the modulator ratio, e.g. u = 1 gives 2.55 × baseFreq.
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
    // A level that clamps to zero or below stops the voice instead of retriggering.
    const float l = dsp::clampUnit(level);
    if (l <= 0.0f)
    {
        stop();
        return;
    }

    active = true;
    // The partials restart at staggered phases; the modulator starts a quarter cycle in, and
    // because phases step before the first sine, it begins just past the top of its sine.
    partialPhase[0] = 0.0f;
    partialPhase[1] = 0.147f;
    partialPhase[2] = 0.318f;
    partialPhase[3] = 0.533f;
    // Every envelope scales with the hit level, e.g. l = 0.5 and partialAmp[0] = 0.9 start partial
    // 0 at 0.45.
    pitchEnv = bodyEnv = pmEnv = l;
    bodyPhase = 0.0f;
    modPhase = 0.25f;
    outState = 0.0f;
    for (int i = 0; i < 4; ++i)
        partialEnv[i] = partialAmp[i] * l;
}

void TomsEngine::stop()
{
    // Phases are left where they are; only envelopes and the filter state are zeroed.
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
    // The sample just computed is still returned; the voice stops only when the envelopes and the
    // filter state are both quiet.
    if (envelopesQuiet && std::fabs(outState) <= stopLevel)
        stop();
    return out;
}

namespace
{
using lanes::Float4;
using lanes::Float8;

using lane_passes::chunkLength;

// Share of the modulator that each partial's phase takes.
constexpr float pmShareOf[4] = { 0.12f + 0.04f * 0.0f, 0.12f + 0.04f * 1.0f, 0.12f + 0.04f * 2.0f, 0.12f + 0.04f * 3.0f };

// Renders up to chunkLength samples of the tom in four passes that together do
// exactly what render() does sample by sample: the recursions (phases,
// envelopes) one sample after another; the sines, eight consecutive samples
// side by side; the output filter's short recursion; the saturator, eight
// samples at a time. Returns how many samples it rendered: fewer than n when
// the tom stopped, on the last of them.
[[gnu::always_inline]] inline int renderChunk(TomsEngine& e, float* out, int n)
{
    // Pass inputs, padded to whole groups of eight.
    const int padded = lane_passes::paddedLength(n);
    // Every buffer holds chunkLength floats, so n rounded up by paddedLength has to fit in
    // chunkLength.
    alignas(32) float modArg[chunkLength], bodyArg[chunkLength], pmAmount[chunkLength], bodyAmount[chunkLength];
    alignas(32) float phase[4][chunkLength], env[4][chunkLength];
    alignas(32) float modPhases[chunkLength], bodyPhases[chunkLength];
    alignas(32) float x[chunkLength], y[chunkLength];
    bool quiet[chunkLength];

    // The grouping (weight × sweepAmount) × pitchEnv matches sourceSample, so the rounding matches
    // too.
    const Float4 weightedSweep = Float4 { e.sweepWeight[0], e.sweepWeight[1], e.sweepWeight[2], e.sweepWeight[3] } * e.sweepAmount;
    const Float4 base = { e.partialBaseFreq[0], e.partialBaseFreq[1], e.partialBaseFreq[2], e.partialBaseFreq[3] };
    const Float4 decay = { e.partialDecay[0], e.partialDecay[1], e.partialDecay[2], e.partialDecay[3] };
    Float4 ph, en;
    float modPh, bodyPh, pe, pm, be;
    // The lambda reloads all state from e on entry and changes only locals, so each run starts
    // from the same point. Its result reports whether every phase stayed in [0, 1) and whether,
    // without flushes, no envelope came near the flush level.
    const bool shortWraps = lane_passes::runPhaseAndEnvelopePass([&]<bool shortWrap, bool flushes>() __attribute__((always_inline)) {
        ph = Float4 { e.partialPhase[0], e.partialPhase[1], e.partialPhase[2], e.partialPhase[3] };
        en = Float4 { e.partialEnv[0], e.partialEnv[1], e.partialEnv[2], e.partialEnv[3] };
        modPh = e.modPhase;
        bodyPh = e.bodyPhase;
        pe = e.pitchEnv;
        pm = e.pmEnv;
        be = e.bodyEnv;
        for (int i = 0; i < n; ++i)
        {
            // As in sourceSample, phases advance before they are used, so sample i sees the phase
            // after i + 1 steps.
            modPh = lane_passes::stepPhase<shortWrap>(modPh + e.modIncrement);
            bodyPh = lane_passes::stepPhase<shortWrap>(bodyPh + e.bodyIncrement);
            modPhases[i] = modPh;
            bodyPhases[i] = bodyPh;
            modArg[i] = dsp::twoPi * modPh;
            bodyArg[i] = dsp::twoPi * bodyPh;
            // The pre-decay envelope values are used here, as sourceSample reads pmEnv and bodyEnv
            // before multiplying them.
            pmAmount[i] = e.pmDepth * pm;
            bodyAmount[i] = be * e.bodyLevel;

            // Per partial: base × (1 + weighted sweep × pitch envelope), held within 20 to 16000
            // Hz.
            const Float4 f = lanes::clamp((weightedSweep * pe + 1.0f) * base, 20.0f, 16000.0f);
            ph = lane_passes::stepPhase<shortWrap>(ph + f / sampleRate);
            for (int k = 0; k < 4; ++k)
            {
                phase[k][i] = ph[k];
                env[k][i] = en[k];
            }
            // Envelopes decay after their value is recorded, so env[k][i] is the level applied to
            // sample i.
            en *= decay;
            be *= e.bodyDecay;
            pe *= e.pitchDecay;
            pm *= e.pmDecay;
            if constexpr (flushes)
            {
                en = lanes::flushed (en, 1.0e-10f);
                be = lanes::flushed (be, 1.0e-10f);
                pe = lanes::flushed (pe, 1.0e-10f);
                pm = lanes::flushed (pm, 1.0e-10f);
            }
            // Quietness is judged on the decayed values, matching sourceSample's envelopesQuiet.
            quiet[i] = pe <= stopLevel && be <= stopLevel && pm <= stopLevel && en[0] <= stopLevel && en[1] <= stopLevel
                       && en[2] <= stopLevel && en[3] <= stopLevel;
        }
        bool inUnit = true;
        for (float* p : { phase[0], phase[1], phase[2], phase[3], modPhases, bodyPhases })
        {
            // Zero phases fill the tail so the range check and the eight-wide sines see in-range
            // values there.
            std::fill(p + n, p + padded, 0.0f);
            inUnit = inUnit && lane_passes::allInUnit(p, padded);
        }
        if constexpr (! flushes)
        {
            // Run without the flushes, every envelope must have stayed clear of them.
            for (int k = 0; k < 4; ++k)
                inUnit = inUnit && lane_passes::fellUnflushed(e.partialEnv[k], decay[k], en[k], 1.0e-10f);
            inUnit = inUnit && lane_passes::fellUnflushed(e.bodyEnv, e.bodyDecay, be, 1.0e-10f)
                     && lane_passes::fellUnflushed(e.pitchEnv, e.pitchDecay, pe, 1.0e-10f)
                     && lane_passes::fellUnflushed(e.pmEnv, e.pmDecay, pm, 1.0e-10f);
        }
        return inUnit;
    });
    // With zero envelopes and amounts in the tail, the padded samples of x come out exactly 0.
    for (int i = n; i < padded; ++i)
    {
        modArg[i] = bodyArg[i] = pmAmount[i] = bodyAmount[i] = 0.0f;
        for (int k = 0; k < 4; ++k)
            env[k][i] = 0.0f;
    }

    // The modulator, the body sine and the partials of eight samples at once.
    const bool near = shortWraps && lane_passes::allWithin(pmAmount, n, 1.0f);
    const Float8 twoPi = lanes::splat<Float8>(dsp::twoPi);
    lane_passes::withFlag(near, [&]<bool nearWraps>() __attribute__((always_inline)) {
        for (int i = 0; i < padded; i += 8)
        {
            // The modulator's and the body's sines side by side.
            Float8 sines[2] = { lanes::load<lanes::Float8>(modArg + i), lanes::load<lanes::Float8>(bodyArg + i) };
            // Both sines are computed in one call, each vector in place.
            precise::sin8InPlace(sines);
            const Float8 m = sines[0] * lanes::load<lanes::Float8>(pmAmount + i);
            // The four partials' sines side by side (see precise::sinesInPlace).
            Float8 sine[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                // The modulation (at most 0.24 in magnitude) is added before the wrap.
                const Float8 h = lane_passes::wrapModulated<nearWraps>(lanes::load<lanes::Float8>(phase[k] + i) + pmShareOf[k] * m);
                sine[k] = twoPi * h;
            }
            precise::sinesInPlace(sine);
            Float8 sum {};
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                const Float8 weighted = sine[k] * lanes::load<lanes::Float8>(env[k] + i);
                // Partial 0 seeds the sum and 1 to 3 follow in order, the same order as
                // sourceSample's lane sum.
                sum = k == 0 ? weighted : sum + weighted;
            }
            // Body plus partial sum, in the order sourceSample returns body + sum.
            lanes::store(x + i, sines[1] * lanes::load<lanes::Float8>(bodyAmount + i) + sum);
        }
    });

    int rendered = n;
    bool stops = false;
    // The filter runs scalar because each sample depends on the previous state; the formula is
    // filterSample's.
    float state = e.outState;
    for (int i = 0; i < n; ++i)
    {
        state += (x[i] - state) * e.outCoef;
        lanes::flushOnBranch(state, 1.0e-10f);
        y[i] = ((x[i] - state) * e.outMix + state) * e.drive;
        // The stopping sample itself is counted in rendered, as render() returns it before
        // stopping.
        if (quiet[i] && std::fabs(state) <= stopLevel)
        {
            rendered = i + 1;
            stops = true;
            break;
        }
    }
    // Samples past a stop are zeroed so saturation works only on silence there.
    for (int i = rendered; i < padded; ++i)
        y[i] = 0.0f;

    const float outGain = e.outGain;
    lane_passes::saturateBlocks(
        y, padded, [](Float8 v) __attribute__((always_inline)) { return v; },
        [outGain](Float8 t) __attribute__((always_inline)) {
            // Non-finite results become 0 before the clamp to [-1, 1].
            return lanes::clamp(lanes::finiteOrZero(t * outGain), -1.0f, 1.0f);
        });
    // Only the rendered samples reach out; the padding and anything after a stop are dropped.
    std::copy(y, y + rendered, out);

    if (stops)
    {
        // Nothing after the stopping sample ran.
        const int last = rendered - 1;
        // On a stop the phases are kept from the stopping sample, then stop() zeroes envelopes and
        // filter state.
        e.modPhase = modPhases[last];
        e.bodyPhase = bodyPhases[last];
        for (int k = 0; k < 4; ++k)
            e.partialPhase[k] = phase[k][last];
        e.stop();
        return rendered;
    }

    // Without a stop, the lambda's locals hold the state after sample n - 1 and are written back
    // whole.
    e.modPhase = modPh;
    e.bodyPhase = bodyPh;
    for (int k = 0; k < 4; ++k)
    {
        e.partialPhase[k] = ph[k];
        e.partialEnv[k] = en[k];
    }
    e.pitchEnv = pe;
    e.pmEnv = pm;
    e.bodyEnv = be;
    e.outState = state;
    return n;
}

// The chunk in the two forms of a lane kernel (see lanes::run).
struct Chunk
{
    // Both instruction-set forms run the same renderChunk body.
    template <lanes::Isa>
    [[gnu::always_inline]] static int run(TomsEngine& e, float* out, int n) { return renderChunk(e, out, n); }
};
} // namespace

void TomsEngine::renderBlock(float* out, int count)
{
    const lanes::Isa isa = lanes::loadedIsa();
    // The callback returns how many samples it rendered, which is fewer than n when the voice
    // stopped inside the chunk.
    block::renderWhileActive(out, count, chunkLength, active, [this, isa](float* o, int n) { return lanes::run<Chunk>(isa, *this, o, n); });
}

float TomsEngine::sourceSample(bool& envelopesQuiet)
{
    // Values below 1e-10 are flushed so decaying envelopes do not linger as tiny values.
    const auto flushDenormal = [](float& v) { v = lanes::flushed (v, 1.0e-10f); };

    using lanes::Float4;

    // The modulator and the body sine are independent: one sine pair.
    modPhase = wrapAdvanced(modPhase + modIncrement);
    bodyPhase = wrapAdvanced(bodyPhase + bodyIncrement);
    float modSine, bodySine;
    // One call computes both sines.
    precise::sin2(dsp::twoPi * modPhase, dsp::twoPi * bodyPhase, modSine, bodySine);
    const float m = modSine * (pmDepth * pmEnv);

    // The four partials run as one four-lane bank, each lane computing exactly
    // the scalar formula.
    const Float4 weight = { sweepWeight[0], sweepWeight[1], sweepWeight[2], sweepWeight[3] };
    const Float4 base = { partialBaseFreq[0], partialBaseFreq[1], partialBaseFreq[2], partialBaseFreq[3] };
    const Float4 f = lanes::clamp((weight * sweepAmount * pitchEnv + 1.0f) * base, 20.0f, 16000.0f);
    Float4 phase = { partialPhase[0], partialPhase[1], partialPhase[2], partialPhase[3] };
    phase = wrapAdvanced4(phase + f / sampleRate);
    // The modulation is added before the wrap.
    constexpr Float4 pmShare = { 0.12f + 0.04f * 0.0f, 0.12f + 0.04f * 1.0f, 0.12f + 0.04f * 2.0f, 0.12f + 0.04f * 3.0f };
    // The modulated phase gets the full wrap, since adding pmShare × m can push it below 0 or past
    // 1.
    const Float4 sine = precise::sin4(lanes::splat(dsp::twoPi) * precise::wrapPhase4(phase + pmShare * m));

    Float4 env = { partialEnv[0], partialEnv[1], partialEnv[2], partialEnv[3] };
    const Float4 weighted = sine * env;
    // Lanes are summed 0 to 3 in order, which renderChunk's accumulation reproduces.
    const float sum = weighted[0] + weighted[1] + weighted[2] + weighted[3];
    env *= Float4 { partialDecay[0], partialDecay[1], partialDecay[2], partialDecay[3] };
    // Envelopes are flushed after decaying and before they are stored, as in renderChunk's
    // flushing run.
    env = lanes::flushed (env, 1.0e-10f);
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

    // Judged after decay, so a voice is quiet when the next sample's envelopes are all at or below
    // stopLevel.
    bool quiet = pitchEnv <= stopLevel && bodyEnv <= stopLevel && pmEnv <= stopLevel;
    for (int i = 0; i < 4; ++i)
        quiet = quiet && partialEnv[i] <= stopLevel;
    envelopesQuiet = quiet;

    return body + sum;
}

float TomsEngine::filterSample(float x)
{
    // One-pole low-pass: the state moves outCoef of the way toward x each sample.
    outState += (x - outState) * outCoef;
    outState = lanes::flushed (outState, 1.0e-10f);
    // Blends the high part (x - state) with the low part: outMix 0.08 gives (0.08x + 0.92 state) ×
    // drive.
    return ((x - outState) * outMix + outState) * drive;
}

float TomsEngine::saturate(float y) const
{
    // Non-finite values are zeroed both before tanhClamped and after scaling by outGain, then the
    // result is clamped to [-1, 1].
    return std::clamp(finiteOr0(precise::tanhClamped(finiteOr0(y)) * outGain), -1.0f, 1.0f);
}
