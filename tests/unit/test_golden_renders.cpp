// Golden renders: the whole processor plays a fixed score (notes, idle
// stretches, mixer moves, modulation) with every algorithm on all six voices at
// 44.1, 48 and 96 kHz, and the result is compared with renders recorded from an
// earlier build. The rendering code may be restructured for speed, but what the
// plug-in plays must stay the same: bit for bit, or, for the algorithms listed
// in allowedDeviation(), within 1e-6 per sample.
//
// The recorded data is small: per render and bus a hash of every sample, per
// quarter second a hash and the peak of the left channel, and the first 32
// samples of each voice's first note after the long idle stretch (where the
// time that passed while a voice was silent shows). A failing render names the
// bus and the first quarter second in which it differs.
//
// Two groups play the score with every sound knob of every voice at the
// bottom or the top of its range, where clamps, curves and saturators meet
// their ends.
//
// To record new golden files (only when the sound is meant to change), run the
// test binary with KORVALDA_GOLDEN_RECORD=1 (no other value records); the files
// are written into the source tree's tests/unit/golden folder. A checking run
// (CI, or the project's test command) never records: with the variable set
// there the test fails.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KorvaldaAudioProcessor.h"

namespace
{
constexpr int busCount = 7;
constexpr int voiceCount = 6;
constexpr int windowLength = 32;
constexpr double segmentSeconds = 0.25;
constexpr std::array<int, voiceCount> voiceNotes { 36, 38, 42, 35, 39, 46 };

// Deviation allowed per sample for an algorithm whose arithmetic changed
// since the recording; 0 means bit-identical.
//
// - The three Wood algorithms: their saturators are evaluated in double and
//   rounded once instead of by the float library's tanh (1 ulp apart on about
//   one sample in seven). The engine test against the literal Wood checks every
//   sample of both readings; here the recorded peaks and note windows.
double allowedDeviation (int algorithm)
{
    const bool wood = algorithm >= 9 && algorithm <= 11;
    return wood ? 1.0e-6 : 0.0;
}

//==============================================================================
// The score.

struct Note
{
    double seconds;
    int note;
    int velocity;
};

struct Move // a parameter set between blocks
{
    double seconds;
    const char* id;
    float value; // plain value; for the algorithm an offset added to the render's algorithm
};

struct Score
{
    double length;
    double idleEnd;      // the pattern after the long idle starts here
    std::vector<Note> notes;
    std::vector<Move> moves;
};

// Module 1 plays three notes and rests; module 2 stays silent. After the idle
// stretch a sixteenth-note pattern at 120 BPM plays all six voices, with two
// strokes of one voice a few samples apart, a volume ramp, a mute and unmute,
// an algorithm change on one voice, an output gain ramp and the main send
// switched off near the end.
Score standardScore()
{
    Score s;
    s.length = 4.0;
    s.idleEnd = 2.5;
    s.notes = { { 0.02, 36, 100 }, { 0.07, 38, 90 }, { 0.12, 42, 120 } };
    const std::vector<std::vector<int>> steps {
        { 36, 35 }, { 42 }, { 38, 46 }, { 39, 42 }, { 36 }, { 46, 42 }, { 38, 35 }, { 39, 36 },
    };
    const int velocities[] { 127, 64, 100, 40, 118, 85, 127, 72 };
    for (size_t k = 0; k < steps.size(); ++k)
        for (size_t j = 0; j < steps[k].size(); ++j)
            s.notes.push_back ({ s.idleEnd + 0.125 * (double) k + 0.003 * (double) j, steps[k][j],
                                 velocities[(k + j) % 8] });
    s.notes.push_back ({ s.idleEnd + 0.125 + 0.0001, 42, 50 });

    s.moves = {
        { 2.8, "m1_voice2_volume", 0.4f },
        { 3.0, "m2_voice1_mute", 1.0f },
        { 3.2, "m2_voice1_mute", 0.0f },
        { 3.3, "m2_voice3_algorithm", 5.0f },
        { 3.45, "korvaldax2_global_output_gain", 0.7f },
        { 3.8, "send_voices_to_main", 0.0f },
    };
    return s;
}

// The 16-bit engines after a long silence: long enough for the stuck-output
// watchdog's delay to pass.
Score longIdleScore()
{
    Score s;
    s.length = 14.0;
    s.idleEnd = 13.0;
    for (int k = 0; k < voiceCount; ++k)
    {
        s.notes.push_back ({ 0.01 + 0.02 * k, voiceNotes[(size_t) k], 110 });
        s.notes.push_back ({ s.idleEnd + 0.05 * k, voiceNotes[(size_t) k], 96 });
    }
    return s;
}

const std::array<int, 8> blockSizes { 512, 160, 1, 64, 333, 512, 97, 256 };

//==============================================================================

// The sound knobs of a voice (frequency, punch, tone, snappy, decay and the
// Analog and Digital+ controls), by voice within the module.
const std::array<std::array<const char*, 8>, 3> soundKnobWords { {
    { "frequency", "punch", "tone", "decay", "analog_attack", "analog_drive", "digitalplus_click", "digitalplus_feedback" },
    { "frequency", "tone", "snappy", "decay", "analog_modes", "analog_snap", "digitalplus_snap", "digitalplus_resonance" },
    { "frequency", "tone", "snappy", "decay", "analog_spread", "analog_drive", "digitalplus_spread", "digitalplus_grit" },
} };

struct RenderKey
{
    int algorithm;
    int rate;
    bool modulation;
    bool longIdle;
    int knobs = -1; // -1: the score's settings; 0 or 1: every sound knob there

    std::string name() const
    {
        return std::string (edition::algorithmNames[(size_t) algorithm]) + " at " + std::to_string (rate) + " Hz"
               + (modulation ? ", modulated" : "") + (longIdle ? ", long idle" : "")
               + (knobs >= 0 ? ", every knob at " + std::to_string (knobs) : "");
    }
};

struct RenderPrint
{
    std::array<uint64_t, busCount> hash {};
    std::vector<std::array<uint32_t, busCount>> segmentHash;
    std::vector<std::array<float, busCount>> segmentPeak;
    std::array<std::array<float, windowLength>, voiceCount> window {};
};

uint64_t fnv (uint64_t h, float x)
{
    // -0 and +0 sound the same; count them as one value.
    const auto bits = std::bit_cast<uint32_t> (x == 0.0f ? 0.0f : x);
    for (int b = 0; b < 4; ++b)
    {
        h ^= (bits >> (8 * b)) & 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

constexpr uint64_t fnvStart = 14695981039346656037ull;

class GoldenRig
{
public:
    explicit GoldenRig (const RenderKey& key) : key (key), score (key.longIdle ? longIdleScore() : standardScore())
    {
        auto& p = processor;
        juce::AudioProcessor::BusesLayout layout;
        for (int i = 0; i < busCount; ++i)
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
        p.setBusesLayout (layout);

        for (int m = 1; m <= 2; ++m)
            for (int v = 1; v <= 3; ++v)
                set (voiceId (m, v, "algorithm"), (float) key.algorithm);

        // Module 2 plays away from the defaults.
        const char* words[3][4] { { "frequency", "punch", "tone", "decay" },
                                  { "frequency", "tone", "snappy", "decay" },
                                  { "frequency", "tone", "snappy", "decay" } };
        const float values[4] { 0.3f, 0.7f, 0.2f, 0.8f };
        for (int v = 1; v <= 3; ++v)
            for (int w = 0; w < 4; ++w)
                set (voiceId (2, v, words[v - 1][w]), values[w] + 0.05f * (float) v);
        for (const char* id : { "m2_voice1_analog_attack", "m2_voice2_analog_snap", "m2_voice3_analog_drive",
                                "m2_voice1_digitalplus_click", "m2_voice2_digitalplus_resonance",
                                "m2_voice3_digitalplus_grit" })
            set (id, 0.8f);
        for (const char* id : { "m2_voice1_analog_drive", "m2_voice2_analog_modes", "m2_voice3_analog_spread",
                                "m2_voice1_digitalplus_feedback", "m2_voice2_digitalplus_snap",
                                "m2_voice3_digitalplus_spread" })
            set (id, 0.25f);

        if (key.knobs >= 0)
            for (int m = 1; m <= 2; ++m)
                for (int v = 1; v <= 3; ++v)
                    for (const char* word : soundKnobWords[(size_t) v - 1])
                        set (voiceId (m, v, word), (float) key.knobs);

        set (edition::velocitySensitivityEnabledId, 1.0f);
        set (edition::velocitySensitivityId, 0.7f);

        if (key.modulation)
            setModulation();

        p.prepareToPlay ((double) key.rate, 512);
    }

    RenderPrint render()
    {
        const auto total = (int) std::lround (score.length * key.rate);
        const auto segment = (int) std::lround (segmentSeconds * key.rate);
        RenderPrint print;
        print.hash.fill (fnvStart);
        print.segmentHash.resize ((size_t) ((total + segment - 1) / segment));
        print.segmentPeak.resize (print.segmentHash.size());
        for (auto& h : print.segmentHash)
            h.fill ((uint32_t) (fnvStart & 0xffffffffu));

        // The first note of each voice after the idle stretch opens its window.
        std::array<int, voiceCount> windowStart {};
        windowStart.fill (-1);
        for (const auto& n : score.notes)
            for (int v = 0; v < voiceCount; ++v)
                if (n.note == voiceNotes[(size_t) v] && n.seconds >= score.idleEnd && windowStart[(size_t) v] < 0)
                    windowStart[(size_t) v] = at (n.seconds);

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 1024);
        juce::MidiBuffer midi;
        size_t blockIndex = 0, moveIndex = 0;
        for (int start = 0; start < total;)
        {
            const int n = std::min (blockSizes[blockIndex++ % blockSizes.size()], total - start);
            while (moveIndex < score.moves.size() && at (score.moves[moveIndex].seconds) <= start)
                applyMove (score.moves[moveIndex++]);

            midi.clear();
            for (const auto& note : score.notes)
            {
                const int position = at (note.seconds);
                if (position >= start && position < start + n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note.note, (juce::uint8) note.velocity), position - start);
            }
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            processor.processBlock (buffer, midi);

            for (int b = 0; b < busCount; ++b)
            {
                const float* left = buffer.getReadPointer (2 * b);
                const float* right = buffer.getReadPointer (2 * b + 1);
                for (int i = 0; i < n; ++i)
                {
                    const int t = start + i;
                    auto& seg = print.segmentHash[(size_t) (t / segment)][(size_t) b];
                    print.hash[(size_t) b] = fnv (fnv (print.hash[(size_t) b], left[i]), right[i]);
                    seg = (uint32_t) fnv (fnv (seg, left[i]), right[i]);
                    auto& peak = print.segmentPeak[(size_t) (t / segment)][(size_t) b];
                    peak = std::max (peak, std::fabs (left[i]));
                    if (b >= 1)
                    {
                        const int w = t - windowStart[(size_t) (b - 1)];
                        if (windowStart[(size_t) (b - 1)] >= 0 && w >= 0 && w < windowLength)
                            print.window[(size_t) (b - 1)][(size_t) w] = left[i];
                    }
                }
            }
            start += n;
        }
        return print;
    }

private:
    static std::string voiceId (int m, int v, const char* word)
    {
        return "m" + std::to_string (m) + "_voice" + std::to_string (v) + "_" + word;
    }

    int at (double seconds) const { return (int) std::lround (seconds * key.rate); }

    void set (const std::string& id, float plainValue)
    {
        auto* param = processor.getParameterTree().getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    void applyMove (const Move& move)
    {
        const std::string id (move.id);
        if (id.find ("algorithm") != std::string::npos)
            set (id, (float) ((key.algorithm + (int) move.value) % 16));
        else
            set (id, move.value);
    }

    // Every voice modulated differently: each LFO shape family, free and
    // tempo-synced rates, the envelope, every destination.
    void setModulation()
    {
        struct Lfo { int m, v; float rate; float depth; int shape; bool sync; int destination; bool reset; };
        for (const auto& l : { Lfo { 1, 1, 3.0f, 0.4f, 0, false, 1, false },
                               Lfo { 1, 2, 1.0f, -0.5f, 5, true, 3, false },
                               Lfo { 2, 1, 7.0f, 0.3f, 1, false, 4, true },
                               Lfo { 2, 3, 11.0f, 0.25f, 4, false, 1, false } })
        {
            set (voiceId (l.m, l.v, "lfo_enable"), 1.0f);
            set (voiceId (l.m, l.v, "lfo_rate"), l.rate);
            set (voiceId (l.m, l.v, "lfo_depth"), l.depth);
            set (voiceId (l.m, l.v, "lfo_shape"), (float) l.shape);
            set (voiceId (l.m, l.v, "lfo_sync"), l.sync ? 1.0f : 0.0f);
            set (voiceId (l.m, l.v, "lfo_destination"), (float) l.destination);
            set (voiceId (l.m, l.v, "lfo_reset"), l.reset ? 1.0f : 0.0f);
        }
        struct Envelope { int voice; float attack, decay, depth; int destination; };
        for (const auto& e : { Envelope { 3, 5.0f, 300.0f, 0.6f, 2 }, Envelope { 5, 0.0f, 120.0f, -0.8f, 5 } })
        {
            const auto prefix = "voice" + std::to_string (e.voice) + "_";
            set (prefix + "mod_type", 1.0f);
            set (prefix + "env_attack", e.attack);
            set (prefix + "env_decay", e.decay);
            set (prefix + "env_depth", e.depth);
            set (prefix + "env_destination", (float) e.destination);
        }
    }

    RenderKey key;
    Score score;
    KorvaldaAudioProcessor processor;
};

//==============================================================================
// Golden files: one per group of renders, little-endian binary.

struct Group
{
    int rate;
    bool modulation;
    bool longIdle;
    int knobs = -1;

    std::string fileName() const
    {
        return std::string (longIdle ? "long-" : "") + std::to_string (rate) + (modulation ? "-modulated" : "")
               + (knobs >= 0 ? "-knobs" + std::to_string (knobs) : "") + ".bin";
    }

    std::vector<int> algorithms() const
    {
        if (longIdle)
            return { 0, 1, 2, 3 }; // the 16-bit engines and their shared noise
        std::vector<int> all;
        for (int a = 0; a < 16; ++a)
            all.push_back (a);
        return all;
    }
};

std::string goldenPath (const Group& g)
{
    return std::string (KORVALDA_GOLDEN_DIR) + "/" + g.fileName();
}

template <typename T>
void put (std::ostream& out, const T& v)
{
    out.write (reinterpret_cast<const char*> (&v), sizeof (T));
}

template <typename T>
bool get (std::istream& in, T& v)
{
    return static_cast<bool> (in.read (reinterpret_cast<char*> (&v), sizeof (T)));
}

void write (std::ostream& out, const RenderPrint& p)
{
    put (out, p.hash);
    put (out, (uint32_t) p.segmentHash.size());
    for (size_t s = 0; s < p.segmentHash.size(); ++s)
    {
        put (out, p.segmentHash[s]);
        put (out, p.segmentPeak[s]);
    }
    put (out, p.window);
}

bool read (std::istream& in, RenderPrint& p)
{
    uint32_t segments = 0;
    if (! get (in, p.hash) || ! get (in, segments) || segments > 4096)
        return false;
    p.segmentHash.resize (segments);
    p.segmentPeak.resize (segments);
    for (size_t s = 0; s < segments; ++s)
        if (! get (in, p.segmentHash[s]) || ! get (in, p.segmentPeak[s]))
            return false;
    return get (in, p.window);
}

const char* busName (int b) { return edition::outputBusNames[(size_t) b]; }

// Compares one render with its golden print; returns an empty string when it
// matches, else a description of the first difference on each bus.
std::string compare (const RenderKey& key, const RenderPrint& got, const RenderPrint& golden)
{
    std::ostringstream msg;
    if (got.segmentHash.size() != golden.segmentHash.size())
        return key.name() + ": render length changed";

    const double tolerance = allowedDeviation (key.algorithm);
    for (int b = 0; b < busCount; ++b)
    {
        if (got.hash[(size_t) b] == golden.hash[(size_t) b])
            continue;
        size_t s = 0;
        while (s < got.segmentHash.size() && got.segmentHash[s][(size_t) b] == golden.segmentHash[s][(size_t) b])
            ++s;
        const float peak = s < got.segmentPeak.size() ? got.segmentPeak[s][(size_t) b] : 0.0f;
        const float goldenPeak = s < golden.segmentPeak.size() ? golden.segmentPeak[s][(size_t) b] : 0.0f;

        if (tolerance > 0.0)
        {
            // Reordered arithmetic: every recorded value within the tolerance.
            bool within = true;
            for (size_t k = 0; k < got.segmentPeak.size(); ++k)
                within = within && std::fabs (got.segmentPeak[k][(size_t) b] - golden.segmentPeak[k][(size_t) b]) <= tolerance;
            if (b >= 1)
                for (int i = 0; i < windowLength; ++i)
                    within = within && std::fabs (got.window[(size_t) (b - 1)][(size_t) i]
                                                  - golden.window[(size_t) (b - 1)][(size_t) i]) <= tolerance;
            if (within)
                continue;
        }

        msg << key.name() << ": bus \"" << busName (b) << "\" differs from " << s * segmentSeconds << " s on (peak "
            << peak << ", golden " << goldenPeak << ")";
        if (b >= 1)
            for (int i = 0; i < windowLength; ++i)
                if (got.window[(size_t) (b - 1)][(size_t) i] != golden.window[(size_t) (b - 1)][(size_t) i])
                {
                    msg << "; its first note after the idle stretch differs at sample " << i << " ("
                        << got.window[(size_t) (b - 1)][(size_t) i] << ", golden "
                        << golden.window[(size_t) (b - 1)][(size_t) i] << ")";
                    break;
                }
        msg << "\n";
    }
    return msg.str();
}

class GoldenRenderTest : public ::testing::TestWithParam<Group>
{
};

// True when the golden files are to be recorded: KORVALDA_GOLDEN_RECORD=1.
// Unset, empty or 0 compares; any other value, or the variable set in a
// checking run (CI, the project's test command), fails the test instead of
// recording or comparing by accident.
::testing::AssertionResult goldenRecording (bool& record)
{
    record = false;
    const char* value = std::getenv ("KORVALDA_GOLDEN_RECORD");
    if (value == nullptr)
        return ::testing::AssertionSuccess();

    for (const char* checkingRun : { "CI", "KORVALDA_TEST_COMMAND" })
        if (const char* set = std::getenv (checkingRun); set != nullptr && *set != 0)
            return ::testing::AssertionFailure() << "KORVALDA_GOLDEN_RECORD is set in a checking run (" << checkingRun
                                                 << "=" << set << "): golden files are recorded by hand only";

    const std::string text (value);
    if (text == "1")
        record = true;
    else if (! text.empty() && text != "0")
        return ::testing::AssertionFailure() << "KORVALDA_GOLDEN_RECORD=" << text << ": only 1 records (0 or unset compares)";
    return ::testing::AssertionSuccess();
}

TEST_P (GoldenRenderTest, EveryAlgorithmSoundsAsRecorded)
{
    const auto group = GetParam();
    bool record = false;
    ASSERT_TRUE (goldenRecording (record));

    std::vector<std::pair<RenderKey, RenderPrint>> renders;
    for (int a : group.algorithms())
    {
        const RenderKey key { a, group.rate, group.modulation, group.longIdle, group.knobs };
        GoldenRig rig (key);
        renders.emplace_back (key, rig.render());

        // A render that stays silent after the idle stretch would prove nothing.
        const auto& print = renders.back().second;
        const auto firstPatternSegment = (size_t) ((group.longIdle ? 13.0 : 2.5) / segmentSeconds);
        float loudest = 0.0f;
        for (size_t s = firstPatternSegment; s < print.segmentPeak.size(); ++s)
            for (int b = 1; b < busCount; ++b)
                loudest = std::max (loudest, print.segmentPeak[s][(size_t) b]);
        EXPECT_GT (loudest, 1.0e-3f) << key.name();
    }

    if (record)
    {
        std::ofstream out (goldenPath (group), std::ios::binary | std::ios::trunc);
        ASSERT_TRUE (out.good()) << goldenPath (group);
        put (out, (uint32_t) renders.size());
        for (const auto& [key, print] : renders)
        {
            put (out, (int32_t) key.algorithm);
            write (out, print);
        }
        GTEST_SKIP() << "recorded " << goldenPath (group);
    }

    std::ifstream in (goldenPath (group), std::ios::binary);
    ASSERT_TRUE (in.good()) << "missing golden file " << goldenPath (group);
    uint32_t count = 0;
    ASSERT_TRUE (get (in, count));
    ASSERT_EQ (count, renders.size()) << goldenPath (group);
    std::string failures;
    for (const auto& [key, print] : renders)
    {
        int32_t algorithm = -1;
        RenderPrint golden;
        ASSERT_TRUE (get (in, algorithm) && read (in, golden)) << "truncated " << goldenPath (group);
        ASSERT_EQ (algorithm, key.algorithm);
        failures += compare (key, print, golden);
    }
    EXPECT_TRUE (failures.empty()) << failures;
}

std::string groupName (const ::testing::TestParamInfo<Group>& info)
{
    const auto& g = info.param;
    return std::string (g.longIdle ? "LongIdle" : "") + "Rate" + std::to_string (g.rate)
           + (g.modulation ? "Modulated" : "Plain") + (g.knobs >= 0 ? "KnobsAt" + std::to_string (g.knobs) : "");
}

INSTANTIATE_TEST_SUITE_P (Groups, GoldenRenderTest,
                          ::testing::Values (Group { 44100, false, false }, Group { 48000, false, false },
                                             Group { 96000, false, false }, Group { 44100, true, false },
                                             Group { 48000, true, false }, Group { 96000, true, false },
                                             Group { 48000, false, true }, Group { 44100, false, true },
                                             Group { 48000, false, false, 0 }, Group { 48000, false, false, 1 },
                                             Group { 96000, true, false, 0 }, Group { 44100, true, false, 1 }),
                          groupName);
} // namespace
