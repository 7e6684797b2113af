#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

// Small measurements on rendered audio for tests: level, onset and pitch.
// Header-only and free of JUCE so that engine, unit and end-to-end tests can
// all use it. Every function takes a plain span of samples.
namespace audio_analysis
{
using Samples = std::span<const float>;

inline float peak (Samples x)
{
    float p = 0.0f;
    for (float s : x)
        p = std::max (p, std::abs (s));
    return p;
}

inline double rms (Samples x)
{
    if (x.empty())
        return 0.0;
    double sum = 0.0;
    for (float s : x)
        sum += (double) s * (double) s;
    return std::sqrt (sum / (double) x.size());
}

inline bool allFinite (Samples x)
{
    return std::all_of (x.begin(), x.end(), [] (float s) { return std::isfinite (s); });
}

// True when every sample is exactly 0 (not merely quiet).
inline bool exactlySilent (Samples x)
{
    return std::all_of (x.begin(), x.end(), [] (float s) { return s == 0.0f; });
}

// Index of the first sample that is not exactly 0, or -1.
inline long firstNonZeroIndex (Samples x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (long) i;
    return -1;
}

// Index of the last sample that is not exactly 0, or -1.
inline long lastNonZeroIndex (Samples x)
{
    for (size_t i = x.size(); i-- > 0;)
        if (x[i] != 0.0f)
            return (long) i;
    return -1;
}

// Times (in samples, linearly interpolated) at which the signal crosses zero
// upwards. Crossings whose neighbourhood stays below `minimumLevel` in
// magnitude are ignored so that noise around silence does not count.
inline std::vector<double> risingZeroCrossings (Samples x, float minimumLevel = 0.0f)
{
    std::vector<double> times;
    for (size_t i = 1; i < x.size(); ++i)
    {
        const float a = x[i - 1], b = x[i];
        if (a < 0.0f && b >= 0.0f && std::max (-a, b) >= minimumLevel)
            times.push_back ((double) (i - 1) + (double) (-a) / (double) (b - a));
    }
    return times;
}

// Frequency from the mean period between rising zero crossings; 0 when there
// are fewer than two crossings.
inline double zeroCrossingFrequency (Samples x, double sampleRate, float minimumLevel = 0.0f)
{
    const auto t = risingZeroCrossings (x, minimumLevel);
    if (t.size() < 2)
        return 0.0;
    return sampleRate * (double) (t.size() - 1) / (t.back() - t.front());
}

// One point of a pitch track: the time (seconds) between two rising zero
// crossings and the frequency their distance gives.
struct PitchPoint
{
    double seconds;
    double hz;
};

inline std::vector<PitchPoint> zeroCrossingPitchTrack (Samples x, double sampleRate, float minimumLevel = 0.0f)
{
    const auto t = risingZeroCrossings (x, minimumLevel);
    std::vector<PitchPoint> track;
    for (size_t i = 1; i < t.size(); ++i)
        track.push_back ({ 0.5 * (t[i] + t[i - 1]) / sampleRate, sampleRate / (t[i] - t[i - 1]) });
    return track;
}

// Magnitude of the DFT of x at one frequency (Goertzel), normalised so that a
// full-scale sine at that frequency gives about 0.5.
inline double goertzelMagnitude (Samples x, double frequency, double sampleRate)
{
    if (x.empty())
        return 0.0;
    const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        const double s0 = (double) v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return std::sqrt (std::max (power, 0.0)) / (double) x.size();
}

// x under a Hann window, which keeps a strong component's leakage from
// masking a peak beside it: goertzelMagnitude of the result is the windowed
// spectrum at any frequency.
inline std::vector<float> hannWindowed (Samples x)
{
    std::vector<float> windowed (x.begin(), x.end());
    const size_t n = windowed.size();
    for (size_t i = 0; i < n && n > 1; ++i)
        windowed[i] *= (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * (double) i / (double) (n - 1)));
    return windowed;
}

// Frequency of the strongest DFT component between lowHz and highHz, searched
// on a grid of stepHz (Hann-windowed).
inline double dftPeakFrequency (Samples x, double sampleRate, double lowHz, double highHz, double stepHz)
{
    const auto windowed = hannWindowed (x);
    double best = lowHz, bestMagnitude = -1.0;
    for (double f = lowHz; f <= highHz; f += stepHz)
    {
        const double m = goertzelMagnitude (windowed, f, sampleRate);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}
} // namespace audio_analysis
