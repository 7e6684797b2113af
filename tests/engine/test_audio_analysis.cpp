/*
 * Checks the audio_analysis measuring tools against sine waves whose answers are known in advance.
 * The local sine helper builds a tone after an optional run of zeros. One test reads levels, onset
 * indices, silence and finiteness from it. The other runs four frequency estimators over one
 * second of tone at four pitches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioAnalysis.h"

// The measuring tools the audio tests rely on, checked against signals whose
// answers are known.
namespace
{
using namespace audio_analysis;

std::vector<float> sine (double hz, double rate, int n, float amplitude = 1.0f, int silentLead = 0)
{
    // The buffer holds silentLead zeros and then the n sine samples, so sample i of the tone lands
    // at index i + silentLead and its first value, sin 0, is still zero.
    std::vector<float> x ((size_t) (n + silentLead), 0.0f);
    for (int i = 0; i < n; ++i)
        x[(size_t) (i + silentLead)] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * hz * i / rate);
    return x;
}
} // namespace

TEST (AudioAnalysis, LevelsAndOnsetsOfAKnownSine)
{
    const auto x = sine (440.0, 48000.0, 4800, 0.5f, 37);
    EXPECT_NEAR (peak (x), 0.5f, 1.0e-3f);
    // RMS skips the 37 leading zeros: a sine of amplitude 0.5 gives 0.5 / sqrt 2, about 0.354,
    // only over whole stretches of tone.
    EXPECT_NEAR (rms (Samples (x).subspan (37)), 0.5 / std::sqrt (2.0), 1.0e-3);
    // The sine starts at sin(0) = 0, so its first non-zero sample is one later.
    EXPECT_EQ (firstNonZeroIndex (x), 38);
    EXPECT_EQ (lastNonZeroIndex (x), (long) x.size() - 1);
    EXPECT_TRUE (exactlySilent (Samples (x).subspan (0, 38)));
    EXPECT_FALSE (exactlySilent (x));
    EXPECT_TRUE (allFinite (x));
    EXPECT_EQ (firstNonZeroIndex (std::vector<float> (10, 0.0f)), -1);
}

TEST (AudioAnalysis, PitchEstimatesFindTheFrequency)
{
    for (const double hz : { 36.0, 102.0, 440.0, 3000.0 })
    {
        SCOPED_TRACE (hz);
        const auto x = sine (hz, 44100.0, 44100);
        EXPECT_NEAR (zeroCrossingFrequency (x, 44100.0), hz, hz * 1.0e-3);
        EXPECT_NEAR (dftPeakFrequency (Samples (x).subspan (0, 11025), 44100.0, 0.5 * hz, 2.0 * hz, 0.5), hz, 0.5);
        EXPECT_NEAR (goertzelMagnitude (x, hz, 44100.0), 0.5, 0.01);
        EXPECT_LT (goertzelMagnitude (x, hz * 1.5, 44100.0), 0.01);

        const auto track = zeroCrossingPitchTrack (x, 44100.0);
        ASSERT_FALSE (track.empty());
        for (const auto& p : track)
            ASSERT_NEAR (p.hz, hz, hz * 0.01) << p.seconds;
    }
}
