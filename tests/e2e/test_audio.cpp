#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AudioAnalysis.h"
#include "EditionsUnderTest.h"
#include "HostedPlugin.h"
#include "ScratchHome.h"

// The built plug-in as a host and a musician meet it: notes in, audio out on
// the right buses, the mixer switches, modulation that can be heard.
namespace
{
using namespace audio_analysis;

// 7 ms at 48 kHz: the send-to-main and output gain ramps.
constexpr int rampSamples48k = 336;

juce::MidiMessage noteOn (int note, int velocity = 127)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

// With the default algorithms, whether a voice sounds the same whenever it
// starts: the Classic snare draws the shared noise on every frame and the
// Classic hat's oscillators run freely, so voices 2 and 3 of module 1 depend
// on when.
bool startsAlike (int voice)
{
    return voice != 1 && voice != 2;
}

class AudioFixture : public ::testing::Test
{
protected:
    void SetUp() override { load (48000.0, 512); }

    virtual const EditionUnderTest& edition() const = 0;

    void load (double rate, int block)
    {
        plugin.reset();
        juce::String error;
        plugin = HostedPlugin::load (edition().bundle(), error, rate, block);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void enableAllBuses()
    {
        for (int bus = 1; bus < edition().busCount(); ++bus)
            ASSERT_TRUE (plugin->instance().getBus (false, bus)->enable (true)) << bus;
    }

    // The bus on which a voice can be heard alone: its own voice bus where
    // the edition has one, else the main output.
    int busOfVoice (int voice) const { return edition().twoModule() ? voice + 1 : 0; }

    // Sets a parameter the way a host does from text; `text` is the plug-in's
    // own display form, which the round trip checks.
    void setText (const std::string& id, const juce::String& text)
    {
        auto* p = plugin->findParameterById (id);
        ASSERT_NE (p, nullptr) << id;
        HostedPlugin::setNormalised (*p, p->getValueForText (text));
        ASSERT_EQ (p->getText (p->getValue(), 64), text) << id;
    }

    // An LFO rate as the edition shows it (its interval is 0.01 or 0.001 Hz).
    juce::String lfoRateText (double hz) const { return juce::String (hz, edition().twoModule() ? 2 : 3); }

    Samples channel (const juce::AudioBuffer<float>& out, int bus, int ch = 0, int from = 0, int count = -1) const
    {
        const int index = plugin->firstChannelOfOutputBus (bus) + ch;
        const int n = count < 0 ? out.getNumSamples() - from : count;
        return { out.getReadPointer (index) + from, (size_t) n };
    }

    ScratchHome home;
    std::unique_ptr<HostedPlugin> plugin;
};

class AudioTest : public AudioFixture, public ::testing::WithParamInterface<EditionUnderTest>
{
protected:
    const EditionUnderTest& edition() const override { return GetParam(); }
};

// What only the two-module edition has: voice buses and the send-to-main switch.
class VoiceBusAudioTest : public AudioTest
{
};
} // namespace

KORVALDA_FOR_EACH_EDITION (AudioTest);
INSTANTIATE_TEST_SUITE_P (TwoModule, VoiceBusAudioTest, ::testing::Values (twoModuleEdition()), editionName);

TEST_P (VoiceBusAudioTest, EachNoteSoundsOnItsOwnVoiceBusAndAtHalfThatLevelOnMain)
{
    enableAllBuses();

    for (int voice = 0; voice < edition().voiceCount(); ++voice)
    {
        const int note = edition().notes[(size_t) voice];
        const int ownBus = busOfVoice (voice);
        SCOPED_TRACE ("note " + std::to_string (note));
        plugin->prepare (48000.0, 512);
        const auto out = plugin->render (24, { { 0, noteOn (note) } });

        for (int bus = 1; bus < edition().busCount(); ++bus)
            for (int ch = 0; ch < 2; ++ch)
            {
                if (bus == ownBus)
                    EXPECT_GT (peak (channel (out, bus, ch)), 1.0e-3f) << "own bus " << bus;
                else
                    EXPECT_TRUE (exactlySilent (channel (out, bus, ch))) << "other bus " << bus;
            }

        // One sounding voice: Main carries a quarter of the voice and its bus a
        // half, so Main is exactly half the voice bus, on both channels.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto main = channel (out, 0, ch);
            const auto voiceBus = channel (out, ownBus, ch);
            int mismatches = 0;
            for (size_t i = 0; i < main.size(); ++i)
                mismatches += main[i] != 0.5f * voiceBus[i] ? 1 : 0;
            EXPECT_EQ (mismatches, 0) << "channel " << ch;
        }
    }
}

TEST_P (AudioTest, EventsThatStrikeNoVoiceLeaveEveryBusExactlySilent)
{
    enableAllBuses();

    struct Case
    {
        const char* what;
        std::vector<HostedPlugin::NoteEvent> events;
    };
    std::vector<HostedPlugin::NoteEvent> foreignNotes;
    for (int note : edition().foreignNotes)
        foreignNotes.push_back ({ (int) foreignNotes.size() * 300, noteOn (note) });
    // clang-format off
    const std::vector<Case> cases {
        { "notes that match no voice of the edition", foreignNotes },
        { "velocity-0 note-ons", { { 0, noteOn (36, 0) }, { 10, noteOn (38, 0) }, { 600, noteOn (42, 0) }, { 700, noteOn (46, 0) } } },
        { "note-offs", { { 0, juce::MidiMessage::noteOff (1, 36, (juce::uint8) 127) },
                         { 5, juce::MidiMessage::noteOff (2, 42, (juce::uint8) 0) },
                         { 800, juce::MidiMessage::noteOff (16, 35, (juce::uint8) 64) } } },
        { "controllers, bends and pressure", { { 0, juce::MidiMessage::controllerEvent (1, 1, 127) },
                                               { 20, juce::MidiMessage::pitchWheel (1, 16383) },
                                               { 40, juce::MidiMessage::channelPressureChange (1, 100) },
                                               { 60, juce::MidiMessage::aftertouchChange (1, 36, 100) },
                                               { 80, juce::MidiMessage::programChange (1, 36) },
                                               { 100, juce::MidiMessage::allNotesOff (1) } } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plugin->prepare (48000.0, 512);
        const auto out = plugin->render (8, c.events);
        for (int bus = 0; bus < edition().busCount(); ++bus)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (exactlySilent (channel (out, bus, ch))) << "bus " << bus << " channel " << ch;
    }

    // The same instance does sound for a real note afterwards.
    plugin->prepare (48000.0, 512);
    EXPECT_GT (peak (channel (plugin->render (8, { { 0, noteOn (38) } }), busOfVoice (1))), 1.0e-3f);
}

TEST_P (VoiceBusAudioTest, MainIsTheSameWhateverVoiceBusesTheHostEnables)
{
    const std::vector<HostedPlugin::NoteEvent> events {
        { 0, noteOn (36) },
        { 3, noteOn (38) },
        { 300, noteOn (42) },
        { 700, noteOn (35) },
        { 701, noteOn (39) },
        { 1500, noteOn (46) },
    };
    auto& instance = plugin->instance();
    auto layoutWith = [this] (juce::AudioChannelSet main, const std::vector<int>& enabledVoiceBuses) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (main);
        for (int bus = 1; bus < edition().busCount(); ++bus)
            layout.outputBuses.add (std::find (enabledVoiceBuses.begin(), enabledVoiceBuses.end(), bus) != enabledVoiceBuses.end()
                                        ? juce::AudioChannelSet::stereo()
                                        : juce::AudioChannelSet::disabled());
        return layout;
    };

    // The Classic hat's free-running oscillators would make every render
    // differ; see RepeatedPrepareRendersTheSameMidiBitForBit.
    setText ("m1_voice3_algorithm", "Digital");
    // Past the first prepare, which fades the voices into their engines.
    plugin->prepare (48000.0, 512);
    plugin->render (1);

    plugin->prepare (48000.0, 512);
    const auto mainOnly = plugin->render (8, events);
    ASSERT_GT (peak (channel (mainOnly, 0)), 1.0e-3f);

    struct Case
    {
        const char* what;
        juce::AudioChannelSet main;
        std::vector<int> voiceBuses;
    };
    const Case cases[] { { "all voice buses", juce::AudioChannelSet::stereo(), { 1, 2, 3, 4, 5, 6 } },
                         { "some voice buses", juce::AudioChannelSet::stereo(), { 2, 6 } },
                         { "mono Main", juce::AudioChannelSet::mono(), {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plugin->release(); // hosts change the layout with audio stopped
        ASSERT_TRUE (instance.setBusesLayout (layoutWith (c.main, c.voiceBuses)));
        plugin->prepare (48000.0, 512);
        const auto out = plugin->render (8, events);
        ASSERT_EQ (out.getNumChannels(), c.main.size() + 2 * (int) c.voiceBuses.size());

        for (int ch = 0; ch < c.main.size(); ++ch)
        {
            const auto expected = channel (mainOnly, 0, ch);
            const auto main = channel (out, 0, ch);
            int differences = 0;
            for (size_t i = 0; i < main.size(); ++i)
                differences += main[i] != expected[i] ? 1 : 0;
            EXPECT_EQ (differences, 0) << "Main channel " << ch;
        }
        for (int bus : c.voiceBuses)
            EXPECT_GT (peak (channel (out, bus)), 1.0e-3f) << "voice bus " << bus;
    }
}

TEST_P (AudioTest, RepeatedPrepareRendersTheSameMidiBitForBit)
{
    const std::vector<HostedPlugin::NoteEvent> events {
        { 0, noteOn (36) },
        { 37, noteOn (38, 90) },
        { 512, noteOn (42, 30) },
        { 1000, noteOn (35) },
        { 1001, noteOn (39, 64) },
        { 3000, noteOn (46) },
        { 3300, noteOn (36, 1) },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        load (rate, 480);
        enableAllBuses();
        // The Classic hat's six oscillators run freely from construction on and
        // no prepare restarts them, so that voice plays "Digital" here, whose
        // noise comes from the shared generator that every prepare restarts.
        setText (edition().voiceId (2, "algorithm"), "Digital");
        // A running pitch LFO on one voice: its state must restart with prepare too.
        const int modulated = edition().voiceCount() - 2;
        setText (edition().lfoId (modulated, "enable"), "On");
        setText (edition().lfoId (modulated, "depth"), "0.500");
        setText (edition().lfoId (modulated, "rate"), lfoRateText (3.0));

        // The first block after a parameter change applies it; let that pass.
        plugin->prepare (rate, 480);
        plugin->render (1);

        plugin->prepare (rate, 480);
        const auto first = plugin->render (20, events);
        plugin->prepare (rate, 480);
        const auto second = plugin->render (20, events);

        ASSERT_EQ (first.getNumChannels(), 2 * edition().busCount());
        EXPECT_GT (peak (channel (first, 0)), 1.0e-3f);
        for (int ch = 0; ch < first.getNumChannels(); ++ch)
        {
            int differences = 0;
            for (int i = 0; i < first.getNumSamples(); ++i)
                differences += first.getSample (ch, i) != second.getSample (ch, i) ? 1 : 0;
            EXPECT_EQ (differences, 0) << "channel " << ch;
        }
    }
}

TEST_P (AudioTest, ANoteAtOffsetTenIsSilentBeforeSampleTenAndOtherwiseUnshifted)
{
    enableAllBuses();

    for (int v = 0; v < edition().voiceCount(); ++v)
    {
        const int note = edition().notes[(size_t) v];
        SCOPED_TRACE ("note " + std::to_string (note));
        plugin->prepare (48000.0, 512);
        const auto atZero = plugin->render (8, { { 0, noteOn (note) } });
        plugin->prepare (48000.0, 512);
        const auto atTen = plugin->render (8, { { 10, noteOn (note) } });

        for (int bus = 0; bus < edition().busCount(); ++bus)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (exactlySilent (channel (atTen, bus, ch, 0, 10))) << "bus " << bus;

        const auto voice = channel (atTen, busOfVoice (v));
        const long onset = firstNonZeroIndex (voice);
        EXPECT_GE (onset, 10);
        EXPECT_LT (onset, 10 + 48) << "the note should start within a millisecond";

        // At the internal rate the note is the same sound, ten samples later.
        if (! startsAlike (v))
            continue;
        const auto reference = channel (atZero, busOfVoice (v));
        int differences = 0;
        for (size_t i = 0; i + 10 < voice.size(); ++i)
            differences += voice[i + 10] != reference[i] ? 1 : 0;
        EXPECT_EQ (differences, 0);
    }
}

TEST_P (VoiceBusAudioTest, SendToMainOffFadesMainOutWhileTheVoiceBusesPlayOn)
{
    enableAllBuses();
    setText ("m1_voice1_decay", "1.0000000");
    plugin->prepare (48000.0, 512);
    plugin->render (1);

    plugin->render (2, { { 0, noteOn (36) } });
    setText ("send_voices_to_main", "Off");
    const auto out = plugin->render (3);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const auto main = channel (out, 0, ch);
        const auto voice = channel (out, 1, ch);

        // Within the ramp Main is the voice at a falling fraction of its half level.
        EXPECT_GT (peak (main.subspan (0, 64)), 1.0e-4f);
        double lastFraction = 2.0;
        for (int i = 0; i < rampSamples48k - 1; i += 16)
        {
            if (std::abs (voice[(size_t) i]) < 1.0e-4f)
                continue;
            const double fraction = main[(size_t) i] / (0.5 * voice[(size_t) i]);
            EXPECT_LE (fraction, lastFraction + 1.0e-6) << i;
            EXPECT_NEAR (fraction, 1.0 - (i + 1) / (double) rampSamples48k, 0.02) << i;
            lastFraction = fraction;
        }
        EXPECT_TRUE (exactlySilent (main.subspan (rampSamples48k))) << "Main after the ramp";
        EXPECT_GT (peak (voice.subspan (rampSamples48k)), 1.0e-3f) << "the voice bus plays on";
        EXPECT_GT (peak (voice.subspan (voice.size() - 512)), 1.0e-4f);
    }
}

TEST_P (AudioTest, OutputGainZeroSilencesEveryBusAfterTheRamp)
{
    enableAllBuses();
    // The first voice of each module, and the second of module 1.
    std::vector<int> voices { 0, 1 };
    if (edition().twoModule())
        voices.push_back (3);
    std::vector<HostedPlugin::NoteEvent> notes;
    for (int v : voices)
    {
        setText (edition().voiceId (v, "decay"), "1.0000000");
        notes.push_back ({ 0, noteOn (edition().notes[(size_t) v]) });
    }
    plugin->prepare (48000.0, 512);
    plugin->render (1);

    plugin->render (1, notes);
    setText (edition().globalId ("output_gain"), "0.00");
    const auto out = plugin->render (3);

    for (int bus = 0; bus < edition().busCount(); ++bus)
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("bus " + std::to_string (bus) + " channel " + std::to_string (ch));
            const auto x = channel (out, bus, ch);
            const bool sounding = bus == 0 || std::find (voices.begin(), voices.end(), bus - 1) != voices.end();
            if (sounding)
                EXPECT_GT (peak (x.subspan (0, 64)), 1.0e-4f) << "fades, does not jump";
            EXPECT_TRUE (exactlySilent (x.subspan (rampSamples48k)));
        }
}

TEST_P (AudioTest, MutingFadesAVoiceOutAndUnmutingDoesNotBringItsNoteBack)
{
    constexpr int muteFadeSamples48k = 288; // 6 ms
    enableAllBuses();
    const int bus = busOfVoice (0);
    setText (edition().voiceId (0, "decay"), "1.0000000");
    setText (edition().voiceId (1, "decay"), "1.0000000");
    plugin->prepare (48000.0, 512);
    plugin->render (1);

    // Where the edition has voice buses, a second voice shows that only the
    // muted one stops; on a single output the muted voice plays alone.
    std::vector<HostedPlugin::NoteEvent> notes { { 0, noteOn (36) } };
    if (edition().twoModule())
        notes.push_back ({ 0, noteOn (38) });
    plugin->render (2, notes);
    setText (edition().voiceId (0, "mute"), "On");
    const auto muted = plugin->render (2);
    EXPECT_GT (peak (channel (muted, bus, 0, 0, 64)), 1.0e-4f) << "fades, does not jump";
    EXPECT_TRUE (exactlySilent (channel (muted, bus, 0, muteFadeSamples48k)));
    EXPECT_TRUE (exactlySilent (channel (muted, bus, 1, muteFadeSamples48k)));
    if (edition().twoModule())
    {
        EXPECT_GT (peak (channel (muted, 2, 0, muteFadeSamples48k)), 1.0e-3f) << "the other voice plays on";
        EXPECT_GT (peak (channel (muted, 0, 0, muteFadeSamples48k)), 1.0e-4f) << "and reaches Main";
    }

    // The muted voice was stopped: unmuting gives silence until the next note.
    setText (edition().voiceId (0, "mute"), "Off");
    const auto unmuted = plugin->render (2);
    EXPECT_TRUE (exactlySilent (channel (unmuted, bus, 0)));
    const auto again = plugin->render (2, { { 100, noteOn (36) } });
    EXPECT_GE (firstNonZeroIndex (channel (again, bus)), 100);
    EXPECT_GT (peak (channel (again, bus)), 1.0e-3f);
}

TEST_P (AudioTest, VelocityShapesTheLevelOnlyWithSensitivityOn)
{
    auto renderAt = [&] (int velocity) {
        plugin->prepare (48000.0, 512);
        return plugin->render (6, { { 0, noteOn (36, velocity) }, { 0, noteOn (38, velocity) }, { 0, noteOn (39, velocity) } });
    };
    auto sameAudio = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    };

    plugin->prepare (48000.0, 512);
    plugin->render (1);

    // Off (the default): every note plays at full level.
    const auto loud = renderAt (127);
    EXPECT_TRUE (sameAudio (loud, renderAt (1)));
    EXPECT_TRUE (sameAudio (loud, renderAt (64)));

    setText (edition().globalId ("velocity_sensitivity"), "1.00");
    plugin->prepare (48000.0, 512);
    plugin->render (1);
    EXPECT_TRUE (sameAudio (loud, renderAt (64))) << "an amount without the switch changes nothing";

    setText (edition().globalId ("velocity_sensitivity_enabled"), "On");
    plugin->prepare (48000.0, 512);
    plugin->render (1);
    EXPECT_TRUE (sameAudio (loud, renderAt (127))) << "full velocity stays at full level";
    const auto soft = renderAt (32);
    EXPECT_LT (rms (channel (soft, 0)), 0.8 * rms (channel (loud, 0)));
    EXPECT_GT (rms (channel (soft, 0)), 0.05 * rms (channel (loud, 0))) << "quieter, not gone";
}

namespace
{
struct PitchLfoCase
{
    const char* what;
    bool sync;
    double hostBpm;          // 0: the host gives no tempo
    double modulationPeriod; // seconds; 0 when the pitch must not move
};

void PrintTo (const PitchLfoCase& c, std::ostream* out)
{
    *out << (c.sync ? "synced" : "free") << ", host tempo " << c.hostBpm << " BPM, period " << c.modulationPeriod << " s";
}

// A long "Analog" bass note whose pitch a square LFO throws between the two
// ends of the frequency range: its pitch track is a square wave with the
// LFO's period.
class PitchLfoTest : public AudioFixture, public ::testing::WithParamInterface<std::tuple<EditionUnderTest, PitchLfoCase>>
{
protected:
    const EditionUnderTest& edition() const override { return std::get<0> (GetParam()); }
};
} // namespace

TEST_P (PitchLfoTest, SquareLfoOnPitchSwitchesThePitchAtTheLfoRate)
{
    const auto& c = std::get<1> (GetParam());
    constexpr double rate = 48000.0;
    const auto& e = edition();

    setText (e.voiceId (0, "algorithm"), "Analog");
    setText (e.voiceId (0, "decay"), "1.0000000");
    setText (e.lfoId (0, "enable"), "On");
    setText (e.lfoId (0, "depth"), c.modulationPeriod > 0.0 ? "1.000" : "0.000");
    setText (e.lfoId (0, "shape"), "Square");
    setText (e.lfoId (0, "destination"), "Pitch/Tune");
    setText (e.lfoId (0, "reset"), "On");
    setText (e.lfoId (0, "rate"), lfoRateText (2.0));
    setText (e.lfoId (0, "division"), "1/4");
    setText (e.lfoId (0, "sync"), c.sync ? "On" : "Off");
    if (c.hostBpm > 0.0)
        plugin->setHostTempo (c.hostBpm);

    plugin->prepare (rate, 512);
    plugin->render (1);
    const auto out = plugin->render (282, { { 0, noteOn (36) } }); // about 3 s

    // Past the note's own pitch sweep.
    const auto track = zeroCrossingPitchTrack (channel (out, 0), rate, 1.0e-5f);
    std::vector<PitchPoint> settled;
    for (const auto& p : track)
        if (p.seconds > 0.3)
            settled.push_back (p);
    ASSERT_GT (settled.size(), 50u);

    if (c.modulationPeriod <= 0.0)
    {
        // Frequency knob at its middle: one steady pitch.
        const auto [lo, hi] = std::minmax_element (settled.begin(), settled.end(),
                                                   [] (const PitchPoint& a, const PitchPoint& b) { return a.hz < b.hz; });
        EXPECT_GT (lo->hz, 45.0);
        EXPECT_LT (hi->hz, 60.0);
        EXPECT_LT (hi->hz - lo->hz, 2.0);
        return;
    }

    // Depth 1 drives the knob to both ends of its range: a high and a low pitch,
    // far apart, and the switches between them come every half period.
    constexpr double split = 69.0;
    std::vector<double> switches;
    double highest = 0.0, lowest = 1.0e9;
    for (size_t i = 0; i < settled.size(); ++i)
    {
        highest = std::max (highest, settled[i].hz);
        lowest = std::min (lowest, settled[i].hz);
        if (i > 0 && (settled[i].hz > split) != (settled[i - 1].hz > split))
            switches.push_back (settled[i].seconds);
    }
    EXPECT_GT (highest, 90.0);
    EXPECT_LT (lowest, 45.0);

    ASSERT_GE (switches.size(), 3u);
    const double halfPeriod = (switches.back() - switches.front()) / (double) (switches.size() - 1);
    EXPECT_NEAR (halfPeriod, 0.5 * c.modulationPeriod, 0.05 * c.modulationPeriod);
    for (size_t i = 1; i < switches.size(); ++i)
        EXPECT_NEAR (switches[i] - switches[i - 1], 0.5 * c.modulationPeriod, 0.04) << "switch " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Rates, PitchLfoTest,
    ::testing::Combine (::testing::ValuesIn (editionsUnderTest()),
                        ::testing::Values (PitchLfoCase { "depth0", false, 0.0, 0.0 },
                                           PitchLfoCase { "free2Hz", false, 0.0, 0.5 },
                                           PitchLfoCase { "free2HzIgnoresTempo", false, 240.0, 0.5 },
                                           PitchLfoCase { "quarterAt60Bpm", true, 60.0, 1.0 },
                                           PitchLfoCase { "quarterAt240Bpm", true, 240.0, 0.25 },
                                           PitchLfoCase { "quarterWithoutTempoFollows120Bpm", true, 0.0, 0.5 })),
    [] (const auto& info) { return std::get<0> (info.param).product + "_" + std::get<1> (info.param).what; });
