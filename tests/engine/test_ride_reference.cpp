// The ride engine is written for speed (parallel mode arrays, folded constants,
// branch-free guards, a reordered sample loop). This file keeps a deliberately
// plain, step-by-step model of the same instrument, built only from the shared
// DSP blocks, and checks that the fast engine renders the same sound bit for
// bit: every rewrite keeps the operations and their order, so any difference
// at all points to a real change.

#include "engines/DspBlocks.h"
#include "EngineComparison.h"
#include "ReferenceModels.h"
#include "engines/RideEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Short wrappers keep the long formulas readable; ss takes the value first and hands the two edges
// to dsp::smoothstep in that function's own order.
float ss (float x, float a, float b) { return dsp::smoothstep (a, b, x); }
float cu (float x) { return dsp::clampUnit (x); }
// P gives the coefficient used as (input - state) * coefficient in render, and D gives the
// per-sample multiplier for an envelope; both come from the dsp::ride helpers rather than local
// formulas.
float P (float f) { return dsp::ride::onePoleCoefficient (f); }
float D (float T) { return dsp::ride::envelopeDecayCoefficient (T); }

// Per-mode tables indexed 0..7: gainRow scales each mode's amplitude, decayRow bends its decay
// time around decayScale (mode 1's 1.0 leaves it unchanged), and ratioRow sets its frequency
// relative to bodyBaseFrequency.
constexpr float gainRow[8] = { 0.78f, 0.63f, 0.5f, 0.42f, 0.33f, 0.25f, 0.19f, 0.15f };
constexpr float decayRow[8] = { 1.1f, 1.0f, 0.82f, 0.68f, 0.54f, 0.43f, 0.34f, 0.26f };
constexpr float ratioRow[8] = { 1.0f, 1.347f, 1.823f, 2.477f, 3.241f, 4.382f, 5.984f, 8.113f };
// Ratios of the six pulse oscillators to the base frequency worked out in setupOscillators.
constexpr float oscRatio[6] = { 2.071f, 2.743f, 3.628f, 4.919f, 6.621f, 9.067f };

// setParameters clamps the knobs and derives macros, envelope multipliers, filter coefficients,
// modes and oscillators. trigger draws per-stroke random offsets, rebuilds modes and oscillators,
// raises the envelopes and excites the modes. render makes one sample and decays the envelopes
// afterwards. trigger and render draw from the same noise generator, so the count and order of n()
// calls shape every later sample.
struct PlainRide
{
    // Starting at 0.5 means a reset before any setParameters call maps the middle setting of every
    // knob.
    float p[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    // coupleModes reads and writes each mode's y1 and y2 directly.
    reference::StandardModalResonator mode[8];
    float inputGain[8] {};
    float phase[6] {}, increment[6] {}, oscGain[6] {};
    reference::DcBlocker dc1, dc2;
    // Fixed seed, so a fresh model always draws the same sequence; reset does not reseed it, so
    // the sequence runs on across resets.
    dsp::Lcg32 noise { 0x52494445u };
    // While false, render returns 0 without drawing noise or touching any filter.
    bool active = false;
    float bodyBaseFrequency = 0, decayScale = 0, washSeconds = 0;
    // Ten envelopes and their multipliers: trigger raises e, and render multiplies each e[i] by
    // ed[i] after the sample is built.
    float e[10] {}, ed[10] {};
    float split = 0, band = 0, dark = 0, splitC = 0, bandC = 0, darkC = 0;
    float a = 0, b = 0, c = 0, d = 0, aC = 0, bC = 0, cC = 0, dC = 0;
    float lowBand = 0, midBand = 0, upperBand = 0, highEmphasis = 0, pingBand = 0, washWeight = 0, coupling = 0, pulseCentre = 0, crossModDepth = 0;
    float body = 0, ping = 0, bell = 0, wash = 0, B = 0, air = 0, drive = 0, outputGain = 0, metal = 0, s0 = 0;
    // The stroke's random offsets.
    struct
    {
        // All zero until trigger draws them; reset clears them, so the setParameters call inside
        // reset maps without any stroke spread.
        float tuning = 0, decay = 0, stickLevel = 0, position = 0;
    } offsets;
    // Drawn in trigger but read only by the coupling formula in setParameters, so a stroke's value
    // reaches coupling when the parameters are next set.
    float strokeCouplingOffset = 0;

    // Each call advances the generator, so adding, removing or moving a call shifts every later
    // random value.
    float n() { return noise.nextSigned(); }

    // Fixed order: clamp the knobs, derive the macros (later ones read earlier ones, e.g. body
    // reads ping, wash and bell), then envelope multipliers, filter coefficients and mix weights,
    // then the modes and oscillators that read all of these.
    void setParameters (float q0, float q1, float q2, float q3, float q4, float q5)
    {
        // Copied into an array so one loop clamps all six; p keeps the clamped values, which reset
        // feeds back in.
        const float in[6] = { q0, q1, q2, q3, q4, q5 };
        for (int i = 0; i < 6; ++i)
            p[i] = cu (in[i]);
        const float p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5];

        // s0 and B come first because nearly every later line reads them; p2 = 0 gives B = 0 and
        // p2 = 1 gives B = 1.
        s0 = ss (p0, 0.62f, 1.0f);
        B = std::pow (p2, 0.72f);
        bell = ss (p1, 0.66f, 1.0f) * (0.64f * B + 0.36f) * (0.3f * s0 + 0.7f);
        wash = std::clamp ((1.0f - 0.48f * ss (p1, 0.76f, 1.0f)) * ss (p1, 0.3f, 0.72f), 0.0f, 1.0f);
        // The triangle term 1 - 3.2 * |p1 - 0.52| hits zero once p1 is below about 0.2075 or above
        // about 0.8325; ping then comes only from 0.54 * bell.
        ping = std::max (0.54f * bell, (0.75f * ss (p1, 0.18f, 0.68f) + 0.25f) * std::max (0.0f, 1.0f - 3.2f * std::fabs (p1 - 0.52f)));
        // The 0.18 floor keeps some body even when ping, wash and bell are all strong.
        body = std::clamp (1.0f - 0.42f * ping - 0.38f * wash - 0.24f * bell, 0.18f, 1.0f);
        metal = std::clamp (0.55f * p4 + 0.28f + 0.2f * wash, 0.15f, 1.0f);
        air = std::clamp (0.78f * p5 + 0.16f + 0.32f * B + 0.18f * wash + 0.16f * bell, 0.0f, 1.42f);
        drive = 2.15f * p4 + 1.02f + 0.46f * ping + 0.22f * bell;
        // The first term runs from 250 Hz at p0 = 0 to 910 Hz at p0 = 1; the s0 term adds more on
        // top, weighted by B and p1.
        bodyBaseFrequency = cu (std::pow (p0, 1.18f)) * 660.0f + 250.0f + (0.7f * B + 0.3f) * s0 * 520.0f * (0.52f * ss (p1, 0.6f, 1.0f) + 0.48f);
        decayScale = (2.25f * std::pow (p3, 1.65f) + 0.26f) * (0.3f * p5 + 0.92f + 0.18f * wash);
        washSeconds = (2.95f * std::pow (p3, 1.45f) + 0.18f) * (0.5f * p5 + 0.72f + 0.44f * wash);

        // Each multiplier comes from a time in seconds, e.g. ed[2] from washSeconds; e[0]'s time
        // is as short as 0.0038 s when B = 1 and ping = 0.
        ed[0] = D ((1.0f - B) * 0.02f + 0.0038f + 0.005f * ping);
        ed[1] = D (0.185f * p3 + 0.035f + 0.055f * ping + 0.025f * bell);
        ed[2] = D (washSeconds);
        ed[3] = D (1.6f * std::pow (p3, 1.38f) + 0.07f + 0.36f * p5);
        ed[4] = D (1.95f * std::pow (p3, 1.45f) + 0.12f + 0.65f * wash);
        ed[5] = D ((2.85f * std::pow (p3, 1.55f) + 0.34f) * (0.2f * body + 0.92f + 0.18f * p5));
        ed[6] = D (1.35f * std::pow (p3, 1.34f) + 0.135f + 0.16f * ping + 0.12f * wash);
        ed[7] = D (0.82f * std::pow (p3, 1.3f) + 0.052f + 0.26f * wash + 0.18f * p5);
        ed[8] = D (0.36f * p3 + 0.03f + 0.15f * bell);
        ed[9] = D (0.72f * p3 + 0.08f + 0.3f * wash);

        // Higher B pulls the corners down: split runs from 8200 Hz at B = 0 and bell = 0 to 3600
        // Hz at B = 1, less a further 700 Hz per unit of bell.
        splitC = P (8200.0f - 4600.0f * cu (B) - 700.0f * bell);
        bandC = P (11200.0f - 5000.0f * cu (B) - 500.0f * bell);
        darkC = P (cu (1.0f - B) * 1380.0f + 420.0f);
        // a and b form a band in render (b - a), so aC stays between 470 and 1570 Hz while bC
        // starts at 1700 Hz.
        aC = P ((1.0f - B) * 250.0f + cu (std::pow (p0, 1.18f)) * 850.0f + 470.0f);
        bC = P (900.0f * s0 + 3900.0f * cu (B) + 1700.0f);
        cC = P (7600.0f - 3800.0f * cu (B) - 900.0f * bell);
        dC = P (12500.0f - 5300.0f * cu (B) - 600.0f * bell);

        lowBand = std::clamp ((1.0f - B) * 0.52f + 0.18f + 0.12f * body - 0.18f * bell, 0.05f, 0.88f);
        midBand = std::clamp ((1.0f - 1.55f * std::fabs (p2 - 0.54f)) * 0.3f + 0.36f + 0.18f * body + 0.12f * ping, 0.16f, 0.88f);
        upperBand = std::clamp (0.72f * B + 0.1f + 0.22f * wash + 0.34f * bell, 0.08f, 1.25f);
        highEmphasis = std::clamp (0.58f * B + 0.36f + 0.28f * bell + 0.18f * p4, 0.18f, 1.25f);
        pingBand = std::clamp (0.34f * ping + 0.16f + 0.36f * bell + 0.22f * s0, 0.1f, 0.92f);
        washWeight = std::clamp (0.44f * wash + 0.12f + 0.18f * p5 + 0.14f * metal, 0.08f, 0.86f);
        // Clamped to 0..0.022 after scaling by the stroke offset; coupleModes further caps
        // coupling * e[9] at 0.02.
        coupling = std::clamp ((0.0105f * wash + 0.0018f + 0.0075f * bell + 0.004f * B + 0.0024f * p4) * (1.0f + strokeCouplingOffset), 0.0f, 0.022f);
        // Also reads a stroke value, offsets.position, which therefore reaches the pulse widths
        // only at the next setParameters.
        pulseCentre = std::clamp (0.48f - 0.1f * B + 0.08f * p1 + 0.025f * offsets.position, 0.3f, 0.66f);
        // Not clamped; with no ping or bell it falls from 0.31 at wash = 0 to 0.2 at wash = 1.
        outputGain = (1.0f - wash) * 0.11f + 0.2f + 0.055f * ping + 0.02f * bell;
        crossModDepth = std::clamp (0.085f * B + 0.02f + 0.05f * p4 + 0.035f * bell, 0.015f, 0.18f);

        // Last, because both read the macros and bodyBaseFrequency set above.
        setupModes();
        setupOscillators();
    }

    // Each mode's frequency is ratioRow stretched by spread around bodyBaseFrequency, raised on
    // upper modes by the bell weight w and shifted by the stroke tuning offset; amplitude slides
    // from g0 at mode 0 to g1 at mode 7 times gainRow; decay time bends decayScale by decayRow.
    // trigger reruns this with each stroke's offsets.
    void setupModes()
    {
        const float q = 0.48f * s0 + 0.52f;
        const float spread = 0.2f * p[1] + 0.91f + 0.08f * B + 0.14f * bell;
        const float g0 = 1.0f - 0.34f * B + 0.18f * body;
        const float g1 = 0.78f * B + 0.56f + 0.48f * wash + 0.38f * bell;
        for (int i = 0; i < 8; ++i)
        {
            const float t = static_cast<float> (i) / 7.0f;
            const float w = ss (t, 0.45f, 1.0f) * bell;
            // For mode 0 ratioRow is 1, so spread has no effect and the mode sits at
            // bodyBaseFrequency times the bell and tuning factors.
            const float f = ((0.38f * t + 0.22f) * w * q + 1.0f) * ((ratioRow[i] - 1.0f) * spread + 1.0f) * bodyBaseFrequency
                            * ((0.11f * static_cast<float> (i) + 0.35f) * offsets.tuning + 1.0f);
            // Ping weight by mode: 0.92 for modes 1 and 3, 0.36 for modes 0 and 2, 0.22 for the
            // rest.
            const float k = (i == 1 || i == 3) ? 0.92f : (i == 0 || i == 2) ? 0.36f
                                                                            : 0.22f;
            const float amp = (cu (t) * (g1 - g0) + g0) * gainRow[i] * ((1.34f * t + 0.46f) * w + k * ping + 1.0f)
                              * ((0.95f * t + 0.2f) * wash + 1.0f);
            // cu(0.2 * B + 0.72) sets how strongly decayRow applies: for mode 7 (0.26) at B = 0
            // the factor is 0.72 * (0.26 - 1) + 1, about 0.47.
            const float T = (1.0f - 0.32f * cu (w)) * (cu (0.2f * B + 0.72f) * (decayRow[i] - 1.0f) + 1.0f) * decayScale
                            * ((0.7f - 0.06f * static_cast<float> (i)) * offsets.decay + 1.0f);
            mode[i].setup (f, T, amp);
            inputGain[i] = std::clamp ((0.01f * metal + 0.018f) * amp, 0.002f, 0.045f);
        }
    }

    // Frequencies follow bodyBaseFrequency; each increment is the frequency clamped to 120..19000
    // Hz divided by 48000, so between 0.0025 and about 0.396 cycles per sample.
    void setupOscillators()
    {
        const float base = (0.26f * p[1] + 0.8f + 0.18f * bell) * bodyBaseFrequency;
        const float dd = 0.78f * B + 0.54f + 0.34f * wash;
        for (int k = 0; k < 6; ++k)
        {
            const float fk = static_cast<float> (k);
            increment[k] = std::clamp ((offsets.tuning * (0.18f + 0.08f * fk) + 1.0f) * base * oscRatio[k], 120.0f, 19000.0f) / 48000.0f;
            // The last factor falls from 0.18 at k = 0 to 0.11 at k = 5.
            oscGain[k] = (0.46f * bell * (0.35f + 0.2f * fk) + dd) * (0.18f - 0.014f * fk);
        }
    }

    // Clears phases, filters, envelopes and stroke offsets, then reruns setParameters on the
    // stored knobs so every coefficient is rebuilt without stroke spread; the noise generator is
    // not reseeded.
    void reset()
    {
        for (auto& m : mode)
            m.reset();
        std::fill (std::begin (phase), std::end (phase), 0.0f);
        dc1.reset();
        dc2.reset();
        active = false;
        std::fill (std::begin (e), std::end (e), 0.0f);
        split = band = dark = a = b = c = d = 0.0f;
        offsets = {};
        strokeCouplingOffset = 0.0f;
        setParameters (p[0], p[1], p[2], p[3], p[4], p[5]);
    }

    // A level that clamps to zero or below returns before any noise draw, leaving a ringing stroke
    // untouched. Otherwise five noise values are drawn in a fixed order, modes and oscillators are
    // rebuilt with them, envelopes are raised and each mode is excited.
    void trigger (float level)
    {
        const float L = cu (level);
        if (L <= 0.0f)
            return;
        // The tuning spread scales with level: 0.01 times the noise at L = 1, 0.0045 times it as L
        // nears 0.
        offsets.tuning = (0.55f * std::sqrt (L) + 0.45f) * 0.01f * n();
        offsets.decay = 0.075f * n();
        offsets.stickLevel = 0.12f * n();
        offsets.position = (0.2f * p[1] + 0.1f) * n();
        strokeCouplingOffset = 0.16f * n();
        setupModes();
        setupOscillators();
        active = true;
        // Stroke gain: 1.0 at L = 1 and 0.78 * 0.5 + 0.22 = 0.61 for the 0.25 stroke in the tests.
        const float g = 0.78f * std::sqrt (L) + 0.22f;
        const float strike[10] = {
            (0.34f * ping + 1.05f) * g * std::clamp (0.45f * B + 0.7f + offsets.stickLevel, 0.35f, 1.45f),
            (0.48f * ping + 0.62f + 0.18f * body + 0.2f * bell) * g,
            (0.32f * metal + 0.62f * wash + 0.24f) * g,
            (0.54f * air + 0.2f + 0.28f * B) * g,
            (0.78f * wash + 0.18f) * g,
            ((1.0f - B) * 0.18f + 0.48f * body + 0.3f) * g,
            (0.34f * body + 0.38f + 0.22f * ping) * g,
            (0.56f * B + 0.2f + 0.34f * wash + 0.3f * bell) * g,
            (0.52f * ping + 0.12f + 0.64f * bell) * g,
            (0.52f * wash + 0.2f + 0.44f * bell) * g,
        };
        // max rather than assignment, so a soft stroke on a louder ringing one never cuts its
        // envelopes short.
        for (int i = 0; i < 10; ++i)
            e[i] = std::max (e[i], strike[i]);
        for (int i = 0; i < 8; ++i)
        {
            const float t = static_cast<float> (i) / 7.0f;
            const float k = (i == 1 || i == 3) ? 0.7f : (i == 0 || i == 2) ? 0.32f
                                                                           : 0.24f;
            // cos peaks where t equals the clamped position offset, giving 1.02 there; the result
            // is held to 0.25..1.15.
            const float position = std::clamp (0.3f * std::cos (dsp::pi * (t - std::clamp (offsets.position, -0.4f, 0.4f))) + 0.72f, 0.25f, 1.15f);
            const float x = (ss (t, 0.42f, 1.0f) * bell * (0.92f * t + 0.24f) + k * ping + 0.038f * body + 0.03f
                             + (0.62f * t + 0.12f) * wash)
                            * g * position;
            mode[i].excite (x);
        }
    }

    // Phases are updated in place, so oscillators 0 to 4 see their neighbour's previous phase
    // while oscillator 5 sees phase[0] already advanced this sample; reordering the loop changes
    // the sound.
    float renderOscillators()
    {
        float sum = 0.0f;
        for (int k = 0; k < 6; ++k)
        {
            const float nb = phase[(k + 1) % 6];
            // 2|2nb - 1| - 1 is a triangle: 1 at nb = 0, -1 at nb = 0.5. Depth is at most 0.18 *
            // 0.95 = 0.171, so mod + 1 stays positive and phases only move forward.
            const float mod = (2.0f * std::fabs (2.0f * nb - 1.0f) - 1.0f) * crossModDepth * (0.55f + 0.08f * static_cast<float> (k));
            const float next = phase[k] + (mod + 1.0f) * increment[k];
            phase[k] = next - std::floor (next);
            // Widths fan out around pulseCentre by 0.016 per oscillator, from pulseCentre - 0.04
            // at k = 0 to + 0.04 at k = 5.
            const float width = std::clamp (0.016f * (static_cast<float> (k) - 2.5f) + pulseCentre, 0.2f, 0.78f);
            const float pulse = phase[k] < width ? 1.0f : -1.0f;
            const float nbSquare = nb < 0.5f ? 1.0f : -1.0f;
            const float s = 2.0f * phase[k] - 1.0f;
            sum += ((2.0f * std::fabs (s) - 1.0f - 0.35f * s) * 0.18f + 0.24f * nbSquare * pulse + 0.58f * pulse) * oscGain[k];
        }
        return std::clamp (sum, -1.5f, 1.5f);
    }

    // Skipped once e[9] is below 1e-7 or coupling is zero. Pairs run upward and mode i + 1 is
    // written before it serves as the lower mode of the next pair, so the order matters; every
    // step loses a factor 0.9993 and is held to ±4.
    void coupleModes()
    {
        if (! (e[9] >= 1.0e-7f && coupling > 0.0f))
            return;
        const float cc = std::clamp (coupling * e[9], 0.0f, 0.02f);
        for (int i = 0; i < 7; ++i)
        {
            const float t = static_cast<float> (i) / 7.0f;
            auto& lo = mode[i];
            auto& hi = mode[i + 1];
            const float d1 = (lo.y1 - hi.y1) * cc * (0.09f * t + 0.2f);
            const float d2 = (lo.y2 - hi.y2) * cc * (0.04f * t + 0.08f);
            lo.y1 = std::clamp (0.9993f * (lo.y1 - d1), -4.0f, 4.0f);
            hi.y1 = std::clamp (0.9993f * (hi.y1 + d1 * (0.2f * B + 0.58f + 0.18f * t)), -4.0f, 4.0f);
            lo.y2 = std::clamp (0.9993f * (lo.y2 - d2), -4.0f, 4.0f);
            hi.y2 = std::clamp (0.9993f * (hi.y2 + d2 * (0.1f * B + 0.62f)), -4.0f, 4.0f);
        }
    }

    // Envelopes decay only after the sample is built, so the first sample after a trigger hears
    // the full strike values.
    float render()
    {
        if (! active)
            return 0.0f;
        // The only noise draw per active sample.
        const float v = n();
        split += (v - split) * splitC;
        // hN is the noise above the split corner; band smooths it, and dark keeps the raw noise
        // below darkC.
        const float hN = v - split;
        band += (hN - band) * bandC;
        const float bN = band;
        dark += (v - dark) * darkC;

        const float osc = renderOscillators();
        const float m = std::clamp (0.72f * osc + 0.18f * hN + 0.1f * bN, -2.0f, 2.0f);
        a += (m - a) * aC;
        b += (m - b) * bC;
        // Difference of two low-passes: the band between the aC and bC corners.
        const float ab = b - a;
        c += (m - c) * cC;
        const float hC = m - c;
        d += (m - d) * dC;
        const float hD = m - d;
        const float s = std::clamp (ab * e[6] * midBand + a * e[5] * lowBand + hC * e[7] * upperBand + (0.18f * air + 0.08f) * hD * e[3], -2.0f, 2.0f);
        const float x = (0.3f * osc + 0.46f * hN + 0.24f * hC) * e[0] * (0.052f * e[1] + 0.04f) + (0.02f * metal + 0.013f + 0.012f * highEmphasis) * s
                        + (0.36f * osc + 0.44f * bN + 0.2f * ab) * e[2] * (0.011f * metal + 0.004f);

        // Coupling runs before tick, so each mode's update starts from the coupled state.
        coupleModes();
        float sumAll = 0.0f, sumHigh = 0.0f, energy = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            const float yi = mode[i].tick (x * inputGain[i]);
            sumAll += yi;
            if (i >= 4)
                sumHigh += yi;
        }
        // Summed after every tick, for the silence check below.
        for (const auto& md : mode)
            energy += md.energy();

        const float mode1 = mode[1].y1, mode3 = mode[3].y1, mode5 = mode[5].y1, mode6 = mode[6].y1, mode7 = mode[7].y1;
        const float y = drive
                        * ((0.24f * mode6 + 0.34f * mode5 + 0.16f * mode7) * bell * (0.26f * e[1] + 0.12f + 0.36f * e[8])
                           + (0.62f * mode3 + mode1 + 0.32f * mode5) * ping * (0.22f * e[1] + 0.16f + 0.16f * e[8]) + e[8] * hC * pingBand
                           + (0.34f * body + 0.4f) * sumAll + (0.26f * osc + 0.44f * bN + 0.3f * s) * e[2] * (washWeight + 0.08f + 0.12f * metal)
                           + (0.54f * hD + 0.46f * hN) * e[3] * (0.095f * air + 0.025f)
                           + (0.14f * sumHigh + 0.18f * bN + 0.3f * hC + 0.12f * osc) * e[4] * (0.36f * wash + 0.16f + 0.14f * highEmphasis)
                           + (0.016f * lowBand + 0.01f) * e[5] * dark);
        const float z = dc2.process (dc1.process (dsp::padeTanh (y) * outputGain));
        const float out = std::clamp (dsp::finiteOrZero (z), -0.98f, 0.98f);

        for (int i = 0; i < 10; ++i)
            e[i] *= ed[i];
        // Envelopes and filter states go through reference::flushDenormal with a 1e-12 threshold;
        // modes and DC blockers are not passed here.
        for (float* st : { &e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7], &e[8], &e[9], &split, &band, &dark, &a, &b, &c, &d })
            reference::flushDenormal (*st, 1.0e-12f);
        float envelopeSum = 0.0f;
        for (const float ei : e)
            envelopeSum += ei;
        // Stops when envelopes and mode energy together fall under 1e-7; split, band, dark, the DC
        // blockers and the oscillator phases keep their values into the next stroke.
        if (envelopeSum + energy < 1.0e-7f)
        {
            active = false;
            std::fill (std::begin (e), std::end (e), 0.0f);
            a = b = c = d = 0.0f;
            for (auto& md : mode)
                md.reset();
        }
        return out;
    }
};

using engine_comparison::Comparison;
using engine_comparison::Knobs;

// Plays the same strokes and parameter changes on both models.
Comparison compare (const Knobs& k, const engine_comparison::Strokes& strokes, int samples, int retuneAt = -1,
                    const Knobs& retune = {})
{
    return engine_comparison::compare<RideEngine, PlainRide> (k, strokes, samples, retuneAt, retune);
}

TEST (RideAgainstPlainModel, StruckRideRendersTheSameSound)
{
    struct Case
    {
        const char* name;
        Knobs knobs;
    };
    // In "dark, short" p1 = 0.1 zeroes ping's triangle term.
    const Case cases[] = {
        { "middle", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { "wash, long", { 0.3f, 0.7f, 0.4f, 1.0f, 0.7f, 0.8f } },
        { "bell, bright", { 0.9f, 0.95f, 1.0f, 0.6f, 1.0f, 0.3f } },
        { "ping", { 0.6f, 0.52f, 0.2f, 0.4f, 0.2f, 0.0f } },
        { "dark, short", { 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f } },
    };
    // A full stroke, a quiet one while it rings, and a hard one on top.
    const std::vector<std::pair<int, float>> strokes { { 0, 1.0f }, { 30000, 0.25f }, { 72000, 1.0f } };
    // Four seconds per case; the peak check keeps two silent models from passing, and the
    // difference must be exactly zero.
    for (const auto& c : cases)
    {
        const auto r = compare (c.knobs, strokes, 4 * 48000);
        EXPECT_GT (r.peak, 0.02) << c.name;
        EXPECT_EQ (r.maxDifference, 0.0) << c.name;
        EXPECT_TRUE (r.sameStop) << c.name;
    }
}

TEST (RideAgainstPlainModel, ParameterChangeWhileRingingAndSilenceAfterwards)
{
    const std::vector<std::pair<int, float>> strokes { { 0, 1.0f }, { 20000, 0.6f } };
    // Knobs change at sample 10000 while the first stroke rings; the second stroke at 20000 plays
    // with the new mapping, and six seconds leave room for both to fall silent.
    const auto r = compare ({ 0.5f, 0.6f, 0.5f, 0.3f, 0.5f, 0.5f }, strokes, 6 * 48000, 10000, { 0.8f, 0.85f, 0.9f, 0.2f, 0.9f, 0.6f });
    EXPECT_GT (r.peak, 0.02);
    EXPECT_EQ (r.maxDifference, 0.0);
    EXPECT_TRUE (r.sameStop);
}
} // namespace
