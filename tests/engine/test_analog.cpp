/*
 * Tests the analog drum engine, in its bass, snare and hat models and its simple and expert
 * mappings. One group reads derived state through engineState and compares it with hand-computed
 * targets: mapped frequencies, levels, decay coefficients, reset seeds and phase offsets. Another
 * group renders audio and measures it, using zero crossings, a Hann-windowed Goertzel spectrum and
 * a hand-run of the snare's first two samples. Every engine is built by makeEngine, which sets the
 * model before reset so that the reset seeds for that model. Decays and filters are checked
 * through timeConstantCoefficient and onePole, which rebuild the engine's per-sample coefficients
 * at 48 kHz.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "AudioAnalysis.h"
#include "engines/AnalogEngine.h"
#include "EngineTestAccess.h"

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPiD = 6.283185307179586;

// ---------------------------------------------------------------------------
// Small audio analysis helpers

// Positions (in fractional samples) where the signal crosses zero going up
// (or down), linearly interpolated between the two samples around the crossing.
std::vector<double> zeroCrossings (const std::vector<float>& x, size_t from, size_t to, bool rising)
{
    std::vector<double> out;
    // Starts at index 1 or later because each step compares sample i with sample i-1, and it stops
    // at the vector's end even if to is larger.
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
    {
        const double a = x[i - 1], b = x[i];
        const bool crosses = rising ? (a < 0.0 && b >= 0.0) : (a > 0.0 && b <= 0.0);
        if (crosses)
            out.push_back (static_cast<double> (i - 1) + a / (a - b));
    }
    return out;
}

// The Hann-windowed spectrum of a whole signal, read at any frequency.
class Spectrum
{
public:
    // The window is applied once here, and each magnitude query then runs a Goertzel evaluation on
    // the stored windowed copy.
    explicit Spectrum (const std::vector<float>& x) : windowed (audio_analysis::hannWindowed (x)) {}

    double magnitude (double hz) const { return audio_analysis::goertzelMagnitude (windowed, hz, rate); }

private:
    std::vector<float> windowed;
};

struct Peak
{
    double hz;
    double magnitude;
};

// Spectrum scanned on a fixed grid; returns its local maxima, strongest first.
std::vector<Peak> spectralPeaks (const Spectrum& spectrum, double loHz, double hiHz, double stepHz)
{
    std::vector<double> mags;
    // With a fractional step, the floating-point sum can miss hiHz by a rounding error, so the
    // last grid point may be absent.
    for (double f = loHz; f <= hiHz; f += stepHz)
        mags.push_back (spectrum.magnitude (f));
    std::vector<Peak> peaks;
    for (size_t i = 1; i + 1 < mags.size(); ++i)
        if (mags[i] > mags[i - 1] && mags[i] >= mags[i + 1])
            peaks.push_back ({ loHz + stepHz * static_cast<double> (i), mags[i] });
    std::sort (peaks.begin(), peaks.end(), [] (const Peak& a, const Peak& b) { return a.magnitude > b.magnitude; });
    return peaks;
}

// Strongest frequency within +-span around an expected one, on a fine grid.
Peak strongestNear (const Spectrum& spectrum, double hz, double span, double stepHz)
{
    // The starting magnitude of -1 sits below any real magnitude, so the first grid point always
    // replaces it.
    Peak best { hz, -1.0 };
    for (double f = hz - span; f <= hz + span; f += stepHz)
    {
        const double m = spectrum.magnitude (f);
        if (m > best.magnitude)
            best = { f, m };
    }
    return best;
}

std::vector<float> renderSamples (AnalogEngine& e, size_t n)
{
    std::vector<float> out (n);
    for (auto& s : out)
        s = e.render();
    return out;
}

// Missing slots are padded to 0.5, so an empty list gives a mid-range engine. setModel comes
// before reset so that the reset seeds the noise for the chosen model and mapping.
AnalogEngine makeEngine (int model, bool expert, std::initializer_list<float> p)
{
    AnalogEngine e;
    e.setModel (model, expert);
    e.reset();
    std::vector<float> v (p);
    v.resize (6, 0.5f);
    e.setParameters (v[0], v[1], v[2], v[3], v[4], v[5]);
    return e;
}

// This is the per-sample multiplier that shrinks an envelope by a factor of e in the given time.
// For example, 0.13 s spans 6240 samples, so the coefficient is exp(-1/6240).
double timeConstantCoefficient (double seconds) { return std::exp (-1.0 / (seconds * rate)); }
// This is the coefficient of a one-pole low-pass filter with its corner at hz, at 48 kHz.
double onePole (double hz) { return 1.0 - std::exp (-twoPiD * hz / rate); }

} // namespace

// ---------------------------------------------------------------------------
// Parameter mapping

TEST (AnalogMapping, BassDerivedValues)
{
    auto simple = makeEngine (AnalogEngine::modelBass, false, { 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f });
    // The expected bass frequencies are 36, 52.5 and 102 Hz at p0 of 0, 0.5 and 1, which fits 36 +
    // 66 * p0 squared in simple mode.
    EXPECT_FLOAT_EQ (engineState (simple).bassFreq, 52.5f);
    EXPECT_FLOAT_EQ (engineState (simple).bassPitchDepth, 1.48f);
    EXPECT_FLOAT_EQ (engineState (simple).bassAmpDecay, static_cast<float> (timeConstantCoefficient (0.13)));
    EXPECT_FLOAT_EQ (engineState (simple).bassPitchDecay, static_cast<float> (timeConstantCoefficient (0.017)));
    EXPECT_FLOAT_EQ (engineState (simple).bassToneCoef, static_cast<float> (onePole (6720.0)));
    EXPECT_FLOAT_EQ (engineState (simple).bassNoiseLevel, 0.16f);
    EXPECT_FLOAT_EQ (engineState (simple).bassDrive, 1.53f);

    // The expert mapping reads decay from slot 5 and tone from slot 3, attack from slot 2.
    auto expert = makeEngine (AnalogEngine::modelBass, true, { 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f });
    EXPECT_FLOAT_EQ (engineState (expert).bassFreq, 127.0f);
    EXPECT_FLOAT_EQ (engineState (expert).bassPitchDepth, 0.2f);
    EXPECT_FLOAT_EQ (engineState (expert).bassAmpDecay, static_cast<float> (timeConstantCoefficient (0.08)));
    EXPECT_FLOAT_EQ (engineState (expert).bassNoiseDecay, static_cast<float> (timeConstantCoefficient (0.00065)));
    EXPECT_FLOAT_EQ (engineState (expert).bassClickDecay, static_cast<float> (timeConstantCoefficient (0.001)));
    EXPECT_FLOAT_EQ (engineState (expert).bassToneCoef, static_cast<float> (onePole (8620.0)));
    EXPECT_FLOAT_EQ (engineState (expert).bassNoiseLevel, 0.265f);
    EXPECT_FLOAT_EQ (engineState (expert).bassDrive, 3.28f);
}

TEST (AnalogMapping, SnareDerivedValues)
{
    auto simple = makeEngine (AnalogEngine::modelSnare, false, { 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (engineState (simple).snareFreq, 197.5f);
    EXPECT_FLOAT_EQ (engineState (simple).snareNoiseLevel, 0.24f);
    EXPECT_FLOAT_EQ (engineState (simple).snareBodyLevel, 0.58f);
    EXPECT_FLOAT_EQ (engineState (simple).snareDrive, 1.67f);
    EXPECT_FLOAT_EQ (engineState (simple).snareNoiseDecay, static_cast<float> (timeConstantCoefficient (0.052)));
    EXPECT_FLOAT_EQ (engineState (simple).snareSnapDecay, static_cast<float> (timeConstantCoefficient (0.0112)));
    EXPECT_FLOAT_EQ (engineState (simple).snareLowCoef, static_cast<float> (onePole (3320.0)));
    EXPECT_FLOAT_EQ (engineState (simple).snareBandCoef, static_cast<float> (onePole (8300.0)));
    // The second mode's level is 0.62 * 0.42 + 0.5, not a plain table value like the others.
    const float simpleAmps[5] = { 0.64f, 0.62f * 0.42f + 0.5f, 0.42f, 0.27f, 0.18f };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (engineState (simple).modeAmp[i], simpleAmps[i]) << "mode " << i;
        // Each higher mode decays faster: mode i uses 0.038 / (1 + 0.11 i) seconds, which is 0.038
        // s for mode 0 and about 0.0263 s for mode 4.
        EXPECT_FLOAT_EQ (engineState (simple).modeDecay[i], static_cast<float> (timeConstantCoefficient (0.038 / (1.0 + 0.11 * i))));
    }

    // Expert: snappy 0 silences the noise path altogether (a = 0).
    auto expert = makeEngine (AnalogEngine::modelSnare, true, { 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f });
    EXPECT_FLOAT_EQ (engineState (expert).snareFreq, 207.5f);
    EXPECT_EQ (engineState (expert).snareNoiseLevel, 0.0f);
    EXPECT_FLOAT_EQ (engineState (expert).snareDrive, 1.18f);
    EXPECT_FLOAT_EQ (engineState (expert).snareBodyLevel, 0.72f);
    EXPECT_FLOAT_EQ (engineState (expert).snareNoiseDecay, static_cast<float> (timeConstantCoefficient (0.022)));
    const float expertAmps[5] = { 0.64f, 0.62f * 0.42f + 0.5f, 0.62f, 0.44f, 0.32f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (engineState (expert).modeAmp[i], expertAmps[i]) << "mode " << i;

    // Below a tone of 0.28 only the two lowest modes sound.
    auto dark = makeEngine (AnalogEngine::modelSnare, false, { 0.5f, 0.28f });
    EXPECT_GT (engineState (dark).modeAmp[0], 0.0f);
    EXPECT_GT (engineState (dark).modeAmp[1], 0.0f);
    EXPECT_EQ (engineState (dark).modeAmp[2], 0.0f);
    EXPECT_EQ (engineState (dark).modeAmp[3], 0.0f);
    EXPECT_EQ (engineState (dark).modeAmp[4], 0.0f);
}

TEST (AnalogMapping, HatDerivedValues)
{
    auto simple = makeEngine (AnalogEngine::modelHat, false, { 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f });
    EXPECT_FLOAT_EQ (engineState (simple).hatSpread, 1.0f);
    EXPECT_FLOAT_EQ (engineState (simple).hatFreq, 1155.0f);
    EXPECT_FLOAT_EQ (engineState (simple).hatShRate, 11900.0f);
    EXPECT_FLOAT_EQ (engineState (simple).hatDecay, static_cast<float> (timeConstantCoefficient (0.026)));
    EXPECT_FLOAT_EQ (engineState (simple).hatFilterCoef, static_cast<float> (onePole (1500.0)));
    EXPECT_FLOAT_EQ (engineState (simple).hatNoiseMix, 0.84f);
    EXPECT_FLOAT_EQ (engineState (simple).hatSquareMix, 0.34f);
    EXPECT_FLOAT_EQ (engineState (simple).hatDrive, 1.47f);

    auto expert = makeEngine (AnalogEngine::modelHat, true, { 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f });
    EXPECT_FLOAT_EQ (engineState (expert).hatSpread, 1.05f);
    EXPECT_FLOAT_EQ (engineState (expert).hatFreq, 1570.0f);
    EXPECT_FLOAT_EQ (engineState (expert).hatShRate, 15100.0f);
    EXPECT_FLOAT_EQ (engineState (expert).hatDecay, static_cast<float> (timeConstantCoefficient (0.016)));
    EXPECT_FLOAT_EQ (engineState (expert).hatFilterCoef, static_cast<float> (onePole (900.0)));
    EXPECT_FLOAT_EQ (engineState (expert).hatDrive, 3.45f);
}

// The simple mappings read only slots 0..3; the expert ones use all six.
TEST (AnalogMapping, SlotsBeyondTheSimpleSetAreIgnoredInSimpleMode)
{
    // Models 0, 1 and 2 are all of the defined models. The first two engines differ only in slots
    // 4 and 5, so their rendered outputs must match sample for sample.
    for (int model = 0; model < 3; ++model)
    {
        auto a = makeEngine (model, false, { 0.3f, 0.6f, 0.2f, 0.7f, 0.0f, 0.0f });
        auto b = makeEngine (model, false, { 0.3f, 0.6f, 0.2f, 0.7f, 1.0f, 1.0f });
        a.trigger (1.0f);
        b.trigger (1.0f);
        const auto ya = renderSamples (a, 2000);
        const auto yb = renderSamples (b, 2000);
        EXPECT_EQ (ya, yb) << "model " << model;

        // In expert mode, raising slot 4 or slot 5 on its own must change the output, which shows
        // each slot is read.
        for (int slot = 4; slot < 6; ++slot)
        {
            std::vector<float> p { 0.3f, 0.6f, 0.2f, 0.7f, 0.0f, 0.0f };
            auto c = makeEngine (model, true, { p[0], p[1], p[2], p[3], p[4], p[5] });
            p[slot] = 1.0f;
            auto d = makeEngine (model, true, { p[0], p[1], p[2], p[3], p[4], p[5] });
            c.trigger (1.0f);
            d.trigger (1.0f);
            EXPECT_NE (renderSamples (c, 2000), renderSamples (d, 2000)) << "model " << model << " slot " << slot;
        }
    }
}

TEST (AnalogMapping, ParametersAreClampedToTheUnitRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and +infinity are both expected to clamp to 0, 2 clamps to 1, and -1 clamps to 0. With
    // p0 at 0, the simple bass then sits at 36 Hz.
    auto e = makeEngine (AnalogEngine::modelBass, false, { nan, 2.0f, -1.0f, std::numeric_limits<float>::infinity() });
    EXPECT_EQ (engineState (e).param[0], 0.0f);
    EXPECT_EQ (engineState (e).param[1], 1.0f);
    EXPECT_EQ (engineState (e).param[2], 0.0f);
    EXPECT_EQ (engineState (e).param[3], 0.0f);
    EXPECT_FLOAT_EQ (engineState (e).bassFreq, 36.0f);
}

// ---------------------------------------------------------------------------
// Reset, seeds and triggers

TEST (AnalogReset, SeedIsModelConstantXorMappingConstant)
{
    struct Case
    {
        int model;
        bool expert;
        uint32_t seed;
    };
    const Case cases[] = {
        { 0, false, 0x1f123bb5u ^ 0x4b766c64u },
        { 0, true, 0x1f123bb5u ^ 0xc899be07u },
        { 1, false, 0x9b87c4d3u ^ 0x4b766c64u },
        { 1, true, 0x9b87c4d3u ^ 0xc899be07u },
        { 2, false, 0x6a09e667u ^ 0x4b766c64u },
        { 2, true, 0x6a09e667u ^ 0xc899be07u },
    };
    for (const auto& c : cases)
    {
        AnalogEngine e;
        // Before any reset, a new engine's noise state holds the simple-mapping constant on its
        // own. The XOR with the model constant appears only after reset.
        EXPECT_EQ (engineState (e).noise.state, 0x4b766c64u);
        e.setModel (c.model, c.expert);
        e.reset();
        EXPECT_EQ (engineState (e).noise.state, c.seed) << "model " << c.model << " expert " << c.expert;
    }
}

TEST (AnalogReset, ResetPlacesPhaseOffsetsAndClearsState)
{
    AnalogEngine e = makeEngine (AnalogEngine::modelHat, false, {});
    e.trigger (1.0f);
    renderSamples (e, 100);
    e.reset();
    EXPECT_FALSE (engineState (e).active);
    for (int i = 0; i < 5; ++i)
    {
        // Reset spreads the mode phases 0.071 apart and the six hat phases 0.137 apart, instead of
        // starting them all at zero.
        EXPECT_FLOAT_EQ (engineState (e).modePhase[i], 0.071f * static_cast<float> (i));
        EXPECT_EQ (engineState (e).modeEnv[i], 0.0f);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (engineState (e).hatPhase[i], 0.137f * static_cast<float> (i));
    EXPECT_EQ (engineState (e).hatEnv, 0.0f);
    EXPECT_EQ (engineState (e).shPhase, 0.0f);
    EXPECT_EQ (engineState (e).shValue, 0.0f);
    EXPECT_EQ (engineState (e).hatSmooth, 0.0f);
}

TEST (AnalogReset, SetModelOnlyResetsOnChange)
{
    AnalogEngine e = makeEngine (AnalogEngine::modelSnare, false, {});
    e.trigger (1.0f);
    renderSamples (e, 50);
    const uint32_t running = engineState (e).noise.state;
    // Repeating the current model and mapping must not reset anything: the noise state keeps
    // running and the voice stays active.
    e.setModel (AnalogEngine::modelSnare, false);
    EXPECT_EQ (engineState (e).noise.state, running);
    EXPECT_TRUE (engineState (e).active);

    // Switching only the mapping counts as a change, so the engine is reseeded, stopped and
    // remapped in one call.
    e.setModel (AnalogEngine::modelSnare, true);
    EXPECT_EQ (engineState (e).noise.state, 0x9b87c4d3u ^ 0xc899be07u);
    EXPECT_FALSE (engineState (e).active);
    // The new mapping has been applied at once: expert snare frequency of p0 = 0.5.
    EXPECT_FLOAT_EQ (engineState (e).snareFreq, 207.5f);
}

TEST (AnalogTrigger, LevelScalesTheStartingEnvelopes)
{
    auto snare = makeEngine (AnalogEngine::modelSnare, false, {});
    snare.trigger (0.5f);
    // Mode envelopes start at 1, 0.92, 0.84, 0.76 and 0.68, scaled by the level of 0.5. On
    // trigger, the mode phases move to steps of 0.041, so mode 4 starts at 0.164.
    const float expected[5] = { 0.5f, 0.46f, 0.42f, 0.38f, 0.34f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (engineState (snare).modeEnv[i], expected[i]);
    EXPECT_FLOAT_EQ (engineState (snare).modePhase[4], 0.164f);
    // The noise envelope starts at (0.45 * p2 + 0.7) * level, with p2 at its default of 0.5.
    EXPECT_FLOAT_EQ (engineState (snare).snareNoiseEnv, (0.45f * 0.5f + 0.7f) * 0.5f);
    EXPECT_FLOAT_EQ (engineState (snare).snareSnapEnv, 0.5f);

    auto bass = makeEngine (AnalogEngine::modelBass, true, {});
    bass.trigger (0.5f);
    EXPECT_FLOAT_EQ (engineState (bass).bassPitchEnv, 0.925f);
    EXPECT_FLOAT_EQ (engineState (bass).bassNoiseEnv, 0.44f);
    EXPECT_FLOAT_EQ (engineState (bass).bassClickEnv, 0.41f);

    auto hat = makeEngine (AnalogEngine::modelHat, true, { 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 1.0f });
    hat.trigger (1.0f);
    EXPECT_FLOAT_EQ (engineState (hat).hatEnv, 1.0f);
}

TEST (AnalogTrigger, LevelZeroStaysInactiveButStartsTheBassPitchHigh)
{
    auto bass = makeEngine (AnalogEngine::modelBass, false, { 0.5f });
    bass.trigger (0.0f);
    EXPECT_FALSE (engineState (bass).active);
    // Even at level 0 the pitch envelope starts at 0.85, while the voice stays inactive and
    // renders silence.
    EXPECT_FLOAT_EQ (engineState (bass).bassPitchEnv, 0.85f);
    EXPECT_EQ (bass.render(), 0.0f);
    // The oscillator still advances while silent. One render adds bassFreq * (1 + depth * 0.85
    // squared) / 48000, and 0.85 squared is 0.7225, so the envelope is read before it decays.
    EXPECT_NEAR (engineState (bass).bassPhase * 48000.0f, 52.5f * (1.0f + 0.7225f * engineState (bass).bassPitchDepth), 1e-3f);

    bass.trigger (1.0f);
    EXPECT_TRUE (engineState (bass).active);
    bass.render();
    // At level 1 the pitch envelope starts at 1, so the first step uses bassFreq * (1 + depth).
    EXPECT_NEAR (engineState (bass).bassPhase * 48000.0f, 52.5f * (1.0f + engineState (bass).bassPitchDepth), 1e-3f);
}

TEST (AnalogTrigger, SnareAndHatStopThemselvesOnceDecayed)
{
    for (int model : { AnalogEngine::modelSnare, AnalogEngine::modelHat })
    {
        auto e = makeEngine (model, false, { 0.5f, 0.5f, 0.5f, 0.0f });
        e.trigger (1.0f);
        ASSERT_TRUE (engineState (e).active);
        int n = 0;
        // The cap of 48000 samples (one second) keeps the loop finite if the voice never stops.
        // The check that n is above 100 rules out stopping at once.
        while (engineState (e).active && n < 48000)
        {
            e.render();
            ++n;
        }
        EXPECT_FALSE (engineState (e).active) << "model " << model;
        EXPECT_GT (n, 100);
        // Once stopped, the output is silent.
        for (float y : renderSamples (e, 256))
            EXPECT_EQ (y, 0.0f);
    }
}

TEST (AnalogRender, DeterministicAfterReset)
{
    for (int model = 0; model < 3; ++model)
        for (bool expert : { false, true })
        {
            auto e = makeEngine (model, expert, { 0.4f, 0.7f, 0.6f, 0.3f, 0.5f, 0.4f });
            e.trigger (0.8f);
            const auto first = renderSamples (e, 4000);
            // Reset restores the seed and the phases, so the same trigger must reproduce the same
            // 4000 samples. An engine built from scratch must match them too.
            e.reset();
            e.trigger (0.8f);
            const auto second = renderSamples (e, 4000);
            EXPECT_EQ (first, second) << "model " << model << " expert " << expert;

            auto fresh = makeEngine (model, expert, { 0.4f, 0.7f, 0.6f, 0.3f, 0.5f, 0.4f });
            fresh.trigger (0.8f);
            EXPECT_EQ (first, renderSamples (fresh, 4000));
        }
}

TEST (AnalogRender, OutputStaysFiniteAndBoundedAtExtremes)
{
    for (int model = 0; model < 3; ++model)
        for (bool expert : { false, true })
            for (float p : { 0.0f, 1.0f })
            {
                // Every slot is set to 0 or to 1 at once, for each model and mapping, and half a
                // second (24000 samples) must stay finite and within [-1, 1].
                auto e = makeEngine (model, expert, { p, p, p, p, p, p });
                e.trigger (1.0f);
                for (float y : renderSamples (e, 24000))
                {
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_LE (std::fabs (y), 1.0f);
                }
            }
}

TEST (AnalogRender, UnknownModelIsSilent)
{
    AnalogEngine e;
    // 7 lies outside the defined models 0 to 2, and render then returns 0 even after a trigger.
    e.setModel (7, false);
    e.trigger (1.0f);
    EXPECT_EQ (e.render(), 0.0f);
}

// ---------------------------------------------------------------------------
// Pitch, measured on the rendered audio

TEST (AnalogPitch, BassSettlesOnItsMappedFrequency)
{
    struct Case
    {
        bool expert;
        float p0;
        double hz;
    };
    // In expert mode the bass frequency spans from 31 Hz at p0 = 0 to 127 Hz at p0 = 1.
    const Case cases[] = { { false, 0.5f, 52.5 }, { false, 1.0f, 102.0 }, { true, 0.0f, 31.0 }, { true, 1.0f, 127.0 } };
    for (const auto& c : cases)
    {
        // Long decay, bright tone, little punch: a clean sine once the sweep is over.
        auto e = c.expert ? makeEngine (AnalogEngine::modelBass, true, { c.p0, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f })
                          : makeEngine (AnalogEngine::modelBass, false, { c.p0, 0.0f, 1.0f, 1.0f });
        e.trigger (1.0f);
        const auto y = renderSamples (e, 48000);
        // The first 14400 samples (0.3 s) are skipped so the pitch sweep has settled. The
        // tolerance is 0.2 %, for example ±0.105 Hz at 52.5 Hz.
        const double measured = audio_analysis::zeroCrossingFrequency (audio_analysis::Samples (y).subspan (14400), rate);
        EXPECT_NEAR (measured, c.hz, c.hz * 0.002) << "expert " << c.expert << " p0 " << c.p0;
    }
}

TEST (AnalogPitch, BassSweepFollowsTheSquaredPitchEnvelope)
{
    auto e = makeEngine (AnalogEngine::modelBass, false, { 0.5f, 1.0f, 1.0f, 1.0f });
    e.trigger (1.0f);
    const auto y = renderSamples (e, 9600);

    // Predicted oscillator phase: f = bassFreq (1 + depth e^2), e falling from 1.
    const double base = 52.5, depth = 1.32 + 0.16;
    const double pitchDecay = timeConstantCoefficient (0.017);
    std::vector<double> predicted; // half-cycle instants (phase 0.5, 1.0, 1.5, ...)
    double phase = 0.0, env = 1.0;
    for (int n = 0; n < 9600 && predicted.size() < 6; ++n)
    {
        // The oscillator phase is integrated the way the engine does it, using the squared
        // envelope before the envelope decays for the next sample.
        const double next = phase + base * (1.0 + depth * env * env) / rate;
        const double target = 0.5 * static_cast<double> (predicted.size() + 1);
        if (next >= target)
            predicted.push_back (n - 1 + (target - phase) / (next - phase));
        phase = next;
        env *= pitchDecay;
    }
    ASSERT_EQ (predicted.size(), 6u);
    // The sweep starts near 130 Hz: the first half cycle is far shorter than at rest.
    EXPECT_LT (predicted[0], 0.5 * rate / base * 0.6);

    // Skip the first samples, where the attack noise may flip the sign.
    auto down = zeroCrossings (y, 20, y.size(), false);
    auto up = zeroCrossings (y, 20, y.size(), true);
    ASSERT_GE (down.size(), 3u);
    ASSERT_GE (up.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        // The tone filter delays the output by about one sample.
        EXPECT_NEAR (down[k], predicted[2 * k], 2.0) << "falling crossing " << k;
        EXPECT_NEAR (up[k], predicted[2 * k + 1], 2.0) << "rising crossing " << k;
    }
}

TEST (AnalogPitch, SnareBodyHasFiveModesAtTheirRatios)
{
    // Expert snare with snappy 0 has no noise path: the body alone is heard.
    // A quiet trigger keeps the output stage nearly linear.
    auto e = makeEngine (AnalogEngine::modelSnare, true, { 0.5f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f });
    e.trigger (0.01f);
    const auto y = renderSamples (e, 24000);

    // 207.5 Hz is the expert snare frequency at p0 = 0.5, so mode 4 is expected near 207.5 * 4.86
    // = 1008.45 Hz.
    const double base = 207.5;
    const double ratios[5] = { 1.0, 1.83, 2.57, 3.42, 4.86 };
    const Spectrum spectrum (y);
    const auto peaks = spectralPeaks (spectrum, 100.0, 1500.0, 1.0);
    ASSERT_GE (peaks.size(), 5u);
    std::vector<double> strongest;
    for (int i = 0; i < 5; ++i)
        strongest.push_back (peaks[i].hz);
    // The five strongest peaks are put in frequency order so that each one lines up with its
    // ratio. Each is then refined within ±1 Hz on a 0.05 Hz grid.
    std::sort (strongest.begin(), strongest.end());
    for (int i = 0; i < 5; ++i)
    {
        const auto refined = strongestNear (spectrum, strongest[i], 1.0, 0.05);
        EXPECT_NEAR (refined.hz, base * ratios[i], 1.0) << "mode " << i;
    }
}

TEST (AnalogPitch, HatSixSquareOscillators)
{
    struct Case
    {
        bool expert;
        float spread; // slot 1 in expert mode
        double base;
        double spreadFactor;
    };
    // Simple: p0 = 1 (3480 Hz), spread fixed at 1. Expert: p0 = 0.8 (3598 Hz), spread 1.1 * 0.2 + 0.5.
    const Case cases[] = { { false, 0.0f, 3480.0, 1.0 }, { true, 0.2f, 5200.0 * 0.64 + 270.0, 0.72 } };
    const double offsets[6] = { 0.0, 0.247, 0.533, 0.794, 1.011, 1.412 };
    for (const auto& c : cases)
    {
        // Mostly square, little noise, low filter corner so the fundamentals pass.
        auto e = c.expert ? makeEngine (AnalogEngine::modelHat, true, { 0.8f, c.spread, 0.0f, 0.0f, 0.0f, 1.0f })
                          : makeEngine (AnalogEngine::modelHat, false, { 1.0f, 0.0f, 0.0f, 1.0f });
        e.trigger (1.0f);
        const auto y = renderSamples (e, 12000);
        const Spectrum spectrum (y);
        for (int k = 0; k < 6; ++k)
        {
            const double hz = c.base * (1.0 + c.spreadFactor * offsets[k]);
            const auto peak = strongestNear (spectrum, hz, hz * 0.01, 0.5);
            EXPECT_NEAR (peak.hz, hz, 2.0) << "expert " << c.expert << " oscillator " << k;
            // A real partial: well above the spectrum a few percent away.
            const double beside = std::max (spectrum.magnitude (hz * 0.985), spectrum.magnitude (hz * 1.015));
            // A partial must be more than four times the stronger of the two spectrum readings
            // taken 1.5 % below and above it.
            EXPECT_GT (peak.magnitude, 4.0 * beside) << "expert " << c.expert << " oscillator " << k;
        }
    }
}

TEST (AnalogPitch, HatOscillatorsNeverRunAbove21600Hz)
{
    auto e = makeEngine (AnalogEngine::modelHat, true, { 1.0f, 1.0f });
    e.trigger (1.0f);
    // At 20000 Hz the first oscillator, with offset 0, is under the cap. Every other oscillator
    // would run above 21600 Hz, so each must advance by exactly 21600 / 48000 = 0.45.
    engineState (e).hatFreq = 20000.0f; // far beyond what the mapping can reach
    float before[6];
    std::copy (std::begin (engineState (e).hatPhase), std::end (engineState (e).hatPhase), before);
    e.render();
    EXPECT_NEAR (engineState (e).hatPhase[0] - before[0], 20000.0f / 48000.0f, 1e-6f);
    for (int k = 1; k < 6; ++k)
    {
        float step = engineState (e).hatPhase[k] - before[k];
        // A step of 0.45 can carry the phase past 1, so a negative difference is corrected by
        // adding one cycle.
        if (step < 0.0f)
            step += 1.0f;
        EXPECT_NEAR (step, 21600.0f / 48000.0f, 1e-6f) << "oscillator " << k;
    }
}

// The first two snare samples worked through by hand from the mapped values:
// the snap is shaped by the snap envelope before its decay, the click term by
// the envelope after it, and the noise by the noise envelope before its decay.
TEST (AnalogRender, SnareSamplesFollowTheEnvelopeOrder)
{
    for (bool expert : { false, true })
    {
        auto e = makeEngine (AnalogEngine::modelSnare, expert, { 0.4f, 0.7f, 0.6f, 0.3f, 0.5f, 0.4f });
        e.trigger (0.9f);

        const float ratio[5] = { 1.0f, 1.83f, 2.57f, 3.42f, 4.86f };
        // Trigger places the mode phases 0.041 apart and scales the starting envelopes by the
        // level of 0.9.
        float phase[5] = { 0.0f, 0.041f, 0.082f, 0.123f, 0.164f };
        const float envStart[5] = { 1.0f, 0.92f, 0.84f, 0.76f, 0.68f };
        float env[5];
        for (int i = 0; i < 5; ++i)
            env[i] = 0.9f * envStart[i];
        // In expert mode the noise and snap envelopes both start at p2 raised to 0.65, times the
        // level. Simple mode uses (0.45 * p2 + 0.7) * level for noise and the plain level for
        // snap.
        const float a = std::pow (0.6f, 0.65f);
        float noiseEnv = expert ? a * 0.9f : (0.45f * 0.6f + 0.7f) * 0.9f;
        float snapEnv = expert ? a * 0.9f : 0.9f;
        float rect = 0.0f, low = 0.0f, band = 0.0f;
        uint32_t state = AnalogEngine::seedFor (AnalogEngine::modelSnare, expert);

        for (int k = 0; k < 2; ++k)
        {
            float body = 0.0f;
            for (int i = 0; i < 5; ++i)
            {
                phase[i] += std::min (engineState (e).snareFreq * ratio[i], 21600.0f) / 48000.0f;
                if (phase[i] >= 1.0f)
                    phase[i] -= 1.0f;
                body += std::sin (6.2831855f * phase[i]) * engineState (e).modeAmp[i] * env[i];
                env[i] *= engineState (e).modeDecay[i];
            }
            // This is one linear congruential step. The top 24 bits, divided by 2 to the 23, give
            // 0 up to just under 2, and subtracting 1 gives noise in [-1, 1).
            state = state * 1664525u + 1013904223u;
            const float n = static_cast<float> (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
            const float r = std::max (n, 0.0f);
            rect += (r - rect) * engineState (e).snareSnapDecay;
            // The snap is half-wave rectified noise minus its smoothed copy, scaled by the snap
            // envelope before that envelope decays.
            const float snap = (r - rect) * snapEnv;
            low += (n - low) * engineState (e).snareLowCoef;
            band += (n - low - band) * engineState (e).snareBandCoef;
            float noise = snap * (expert ? 0.36f : 0.22f) + band;
            snapEnv *= engineState (e).snareSnapDecay;
            noise *= noiseEnv;
            noiseEnv *= engineState (e).snareNoiseDecay;
            // The click term uses snapEnv after its decay, and the noise was scaled by noiseEnv
            // before it decayed. Swapping either order changes both samples.
            const float x = (noise * engineState (e).snareNoiseLevel + body * engineState (e).snareBodyLevel + snapEnv * (expert ? 0.075f : 0.055f))
                            * engineState (e).snareDrive;
            // The output stage scales the soft-clipped sum by 0.72 and then clamps it to [-1, 1].
            const float expected = std::clamp (0.72f * dsp::softClip (x), -1.0f, 1.0f);
            EXPECT_FLOAT_EQ (e.render(), expected) << "expert " << expert << " sample " << k;
        }
    }
}
