/*
 * Checks the built plug-in as a host meets it, for each edition: how it describes itself, its
 * parameter list in host order with default texts and VST3 ids, its output buses and the layouts
 * it accepts, a prepare, render and state round trip, and the log lines it writes over its
 * lifecycle. Each test gets a freshly loaded HostedPlugin from HostTest. expectedParameters builds
 * the parameter list from two tables of rows, so the counts and order checked by
 * ExposesTheParametersInOrderWithTheirDefaults follow from how those tables are walked.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "EditionsUnderTest.h"
#include "HostedPlugin.h"
#include "ScratchHome.h"

namespace
{
// One parameter as the host should see it: the plug-in's own id, which vst3IdOf turns into the
// host's id, the display name, and the text of its default value.
struct ExpectedParameter
{
    std::string id;
    std::string name;
    std::string defaultText;
};

// The edition's parameters in host order with the text the host shows for
// each default value.
std::vector<ExpectedParameter> expectedParameters (const EditionUnderTest& edition)
{
    // The LFO rate's interval differs (0.01 and 0.001), and with it the digits shown.
    const char* lfoRateText = edition.twoModule() ? "1.00" : "1.000";

    // A voice parameter without its module prefix; a null defaultText marks the algorithm, whose
    // default text depends on the module and is passed to addVoices instead.
    struct Row
    {
        const char* word;
        const char* text;
        const char* defaultText;
    };
    // The groups sit in a fixed order (sound 0..17, Analog 18..23, Digital+ 24..29, mutes 30..32),
    // and the split constants below index these positions, so inserting a row means moving them
    // too.
    const Row voiceRows[] {
        { "voice1_frequency", "Voice 1 Frequency", "0.5000000" },
        { "voice1_punch", "Voice 1 Punch", "0.5000000" },
        { "voice1_tone", "Voice 1 Tone", "0.5000000" },
        { "voice1_decay", "Voice 1 Decay", "0.5000000" },
        { "voice1_volume", "Voice 1 Volume", "1.00" },
        { "voice1_algorithm", "Voice 1 Algorithm", nullptr },
        { "voice2_frequency", "Voice 2 Frequency", "0.5000000" },
        { "voice2_tone", "Voice 2 Tone", "0.5000000" },
        { "voice2_snappy", "Voice 2 Snappy", "0.5000000" },
        { "voice2_decay", "Voice 2 Decay", "0.5000000" },
        { "voice2_volume", "Voice 2 Volume", "1.00" },
        { "voice2_algorithm", "Voice 2 Algorithm", nullptr },
        { "voice3_frequency", "Voice 3 Frequency", "1.0000000" },
        { "voice3_tone", "Voice 3 Tone", "1.0000000" },
        { "voice3_snappy", "Voice 3 Snappy", "1.0000000" },
        { "voice3_decay", "Voice 3 Decay", "1.0000000" },
        { "voice3_volume", "Voice 3 Volume", "1.00" },
        { "voice3_algorithm", "Voice 3 Algorithm", nullptr },
        { "voice1_analog_attack", "Voice 1 Analog Attack", "0.5000000" },
        { "voice1_analog_drive", "Voice 1 Analog Drive", "0.5000000" },
        { "voice2_analog_modes", "Voice 2 Analog Modes", "0.5000000" },
        { "voice2_analog_snap", "Voice 2 Analog Snap", "0.5000000" },
        { "voice3_analog_spread", "Voice 3 Analog Spread", "0.5000000" },
        { "voice3_analog_drive", "Voice 3 Analog Drive", "0.5000000" },
        { "voice1_digitalplus_click", "Voice 1 Digital+ Click", "0.5000000" },
        { "voice1_digitalplus_feedback", "Voice 1 Digital+ Feedback", "0.5000000" },
        { "voice2_digitalplus_snap", "Voice 2 Digital+ Snap", "0.5000000" },
        { "voice2_digitalplus_resonance", "Voice 2 Digital+ Resonance", "0.5000000" },
        { "voice3_digitalplus_spread", "Voice 3 Digital+ Spread", "0.5000000" },
        { "voice3_digitalplus_grit", "Voice 3 Digital+ Grit", "0.5000000" },
        { "voice1_mute", "Voice 1 Mute", "Off" },
        { "voice2_mute", "Voice 2 Mute", "Off" },
        { "voice3_mute", "Voice 3 Mute", "Off" },
    };
    // Rows with lfo true get ids "<prefix>voiceN_lfo_<suffix>" and an " LFO " name. The other rows
    // get an unprefixed id whose voice number is offset by module, e.g. module 2 voice 1 Function
    // becomes id "voice4_mod_type", named "Module 2 Voice 1 Function".
    struct ModRow
    {
        const char* suffix;
        const char* text;
        const char* defaultText;
        bool lfo;
    };
    // The rate row's "1.00" is replaced by lfoRateText in addModulation, since its digits depend
    // on the edition.
    const ModRow modRows[] {
        { "enable", "Enable", "Off", true },
        { "rate", "Rate", "1.00", true },
        { "depth", "Depth", "0.000", true },
        { "shape", "Shape", "Sine", true },
        { "sync", "Sync", "Off", true },
        { "division", "Division", "1/4", true },
        { "destination", "Destination", "Pitch/Tune", true },
        { "reset", "Reset", "Off", true },
        { "mod_type", "Function", "LFO", false },
        { "env_attack", "Envelope Attack", "0.0", false },
        { "env_decay", "Envelope Decay", "250.0", false },
        { "env_depth", "Envelope Depth", "0.000", false },
        { "env_destination", "Envelope Destination", "Pitch/Tune", false },
    };

    std::vector<ExpectedParameter> rows;
    // For each of the three voices this appends all 13 rows in table order, so every call adds 39
    // rows.
    auto addModulation = [&] (const std::string& lfoPrefix, int firstVoice, const std::string& namePrefix) {
        for (int v = 1; v <= 3; ++v)
            for (const auto& r : modRows)
                rows.push_back ({ r.lfo ? lfoPrefix + "voice" + std::to_string (v) + "_lfo_" + r.suffix
                                        : "voice" + std::to_string (firstVoice + v) + "_" + r.suffix,
                                  namePrefix + "Voice " + std::to_string (v) + (r.lfo ? " LFO " : " ") + r.text,
                                  r.lfo && std::string (r.suffix) == "rate" ? lfoRateText : r.defaultText });
    };
    // Appends voiceRows[from, to) with the given id and name prefixes, so one edition can split
    // the table around its global parameters.
    auto addVoices = [&] (const std::string& idPrefix, const std::string& namePrefix, const char* algorithmText,
                          size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
        {
            const auto& r = voiceRows[i];
            rows.push_back ({ idPrefix + r.word, namePrefix + r.text, r.defaultText != nullptr ? r.defaultText : algorithmText });
        }
    };
    // The group boundaries inside voiceRows; each range end is exclusive.
    constexpr size_t soundEnd = 18, analogEnd = 24, digitalPlusEnd = 30, muteEnd = 33;
    const auto global = [&] (const char* word) { return edition.globalId (word); };

    // Per module, all 33 voice rows and then its 39 modulation rows; the four globals follow both
    // modules: 2 × 72 + 4 = 148 rows.
    if (edition.twoModule())
    {
        for (int m = 1; m <= 2; ++m)
        {
            const std::string prefix = "m" + std::to_string (m) + "_";
            const std::string moduleName = "Module " + std::to_string (m) + " ";
            addVoices (prefix, moduleName, m == 1 ? "Classic Expert" : "Toms", 0, muteEnd);
            addModulation (prefix, 3 * (m - 1), moduleName);
        }
        rows.push_back ({ global ("output_gain"), "Output Gain", "1.00" });
        rows.push_back ({ global ("velocity_sensitivity"), "Velocity Sensitivity", "0.00" });
        rows.push_back ({ global ("velocity_sensitivity_enabled"), "Velocity Sensitivity On", "Off" });
        rows.push_back ({ "send_voices_to_main", "Send voices to Main Out", "On" });
        return rows;
    }

    // One flat list: the globals between the algorithms and the Analog
    // parameters, the switch between Digital+ and the mutes.
    addVoices ("korvalda_", "", "Classic Expert", 0, soundEnd);
    rows.push_back ({ global ("output_gain"), "Output Gain", "1.00" });
    rows.push_back ({ global ("velocity_sensitivity"), "Velocity Sensitivity", "0.00" });
    addVoices ("korvalda_", "", "Classic Expert", soundEnd, digitalPlusEnd);
    rows.push_back ({ global ("velocity_sensitivity_enabled"), "Velocity Sensitivity On", "Off" });
    addVoices ("korvalda_", "", "Classic Expert", digitalPlusEnd, muteEnd);
    // Empty prefixes give ids such as "voice1_lfo_rate" and "voice1_mod_type"; the flat edition
    // has 33 + 39 + 3 = 75 rows.
    addModulation ("", 0, "");
    // Checked at compile time: the Analog range ends after the sound range does.
    static_assert (analogEnd > soundEnd);
    return rows;
}

// Loads the edition's plug-in with HostedPlugin's default rate and block size, and fails the test
// in SetUp if loading returns null.
class HostTest : public ::testing::TestWithParam<EditionUnderTest>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = HostedPlugin::load (GetParam().bundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // Drops the plug-in while home still exists; the lifecycle test also reads home's log after
    // resetting plugin itself.
    void TearDown() override { plugin.reset(); }

    ScratchHome home;
    std::unique_ptr<HostedPlugin> plugin;
};

using Layout = juce::AudioProcessor::BusesLayout;

// The main bus and, of the edition's voice buses, the one numbered
// enabledVoiceBus (1..) in voiceSet.
Layout outputLayout (const EditionUnderTest& edition, juce::AudioChannelSet main, int enabledVoiceBus = -1,
                     juce::AudioChannelSet voiceSet = juce::AudioChannelSet::stereo())
{
    // With a busCount of 4 and enabledVoiceBus 2, the buses are main, disabled, voiceSet,
    // disabled. The default of -1 matches no bus, so every voice bus is disabled.
    Layout layout;
    layout.outputBuses.add (main);
    for (int i = 1; i < edition.busCount(); ++i)
        layout.outputBuses.add (i == enabledVoiceBus ? voiceSet : juce::AudioChannelSet::disabled());
    return layout;
}
} // namespace

TEST_P (HostTest, DescribesItselfAsItsEditionsInstrument)
{
    const auto& d = plugin->getDescription();
    EXPECT_EQ (d.name, juce::String (GetParam().product));
    EXPECT_EQ (d.manufacturerName, juce::String ("BrisvaneDSP"));
    EXPECT_EQ (d.version, juce::String ("1.1.2"));
    EXPECT_EQ (d.category, juce::String ("Instrument|Synth"));
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, juce::String ("VST3"));

    auto& instance = plugin->instance();
    EXPECT_EQ (instance.getName(), juce::String (GetParam().product));
    // The tail the plug-in reports must be 3 s, within 1e-9.
    EXPECT_NEAR (instance.getTailLengthSeconds(), 3.0, 1.0e-9);
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_TRUE (instance.hasEditor());

    // A single program needs no program list: the host sees none, or one named "".
    EXPECT_LE (instance.getNumPrograms(), 1);
    if (instance.getNumPrograms() == 1)
        EXPECT_EQ (instance.getProgramName (0), juce::String());
}

TEST_P (HostTest, ExposesTheParametersInOrderWithTheirDefaults)
{
    const auto expected = expectedParameters (GetParam());
    // Guards the tables themselves: 148 for two modules and 75 for one, as counted in
    // expectedParameters.
    EXPECT_EQ (expected.size(), GetParam().twoModule() ? 148u : 75u);
    const auto& params = plugin->instance().getParameters();
    // At least as many, not equal: the wrapper may append its own parameters after the plug-in's.
    ASSERT_GE ((size_t) params.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (std::to_string (i) + " " + e.id);
        auto* p = params[(int) i];
        EXPECT_EQ (p->getName (1024).toStdString(), e.name);
        EXPECT_EQ (p->getCurrentValueAsText().toStdString(), e.defaultText);
        EXPECT_TRUE (p->getLabel().isEmpty());

        // Only a HostedAudioProcessorParameter exposes the id the host uses; a failed cast ends
        // the test here.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (HostedPlugin::vst3IdOf (e.id)));
        // The lookup by the plug-in's id must land on the same parameter object the host lists at
        // this index.
        EXPECT_EQ (plugin->findParameterById (e.id), p);
    }

    // Anything after the plug-in's own parameters is the wrapper's bypass switch.
    for (int i = (int) expected.size(); i < params.size(); ++i)
        EXPECT_EQ (params[i]->getName (1024), juce::String ("Bypass"));
}

TEST_P (HostTest, DeclaresItsOutputBuses)
{
    auto& instance = plugin->instance();
    const auto& names = GetParam().busNames;

    // An instrument declares no input buses. Every output bus remembers stereo, only Main starts
    // enabled, and so only two channels are open at first.
    EXPECT_EQ (instance.getBusCount (true), 0);
    ASSERT_EQ (instance.getBusCount (false), (int) names.size());
    for (int i = 0; i < (int) names.size(); ++i)
    {
        auto* bus = instance.getBus (false, i);
        EXPECT_EQ (bus->getName(), juce::String (names[(size_t) i]));
        EXPECT_EQ (bus->isEnabled(), i == 0) << names[(size_t) i];
        EXPECT_EQ (bus->getLastEnabledLayout(), juce::AudioChannelSet::stereo()) << names[(size_t) i];
    }
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);
}

TEST_P (HostTest, AcceptsTheBusLayoutsOfTheRule)
{
    const auto& edition = GetParam();
    auto& instance = plugin->instance();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    // Main may be stereo or mono, but no other set such as 5.1.
    EXPECT_TRUE (instance.checkBusesLayoutSupported (outputLayout (edition, stereo)));
    EXPECT_TRUE (instance.checkBusesLayoutSupported (outputLayout (edition, mono)));
    EXPECT_FALSE (instance.checkBusesLayoutSupported (outputLayout (edition, juce::AudioChannelSet::create5point1())));
    auto withInput = outputLayout (edition, stereo);
    withInput.inputBuses.add (stereo);
    EXPECT_FALSE (instance.checkBusesLayoutSupported (withInput)) << "an instrument takes no audio in";

    // A voice bus is accepted only as stereo, whichever one k names.
    for (int k = 1; k < edition.busCount(); ++k)
    {
        EXPECT_TRUE (instance.checkBusesLayoutSupported (outputLayout (edition, stereo, k, stereo))) << k;
        EXPECT_FALSE (instance.checkBusesLayoutSupported (outputLayout (edition, stereo, k, mono))) << k;
    }

    // Hosts switch the voice outputs on one at a time.
    ASSERT_TRUE (instance.setBusesLayout (outputLayout (edition, stereo)));
    // Each newly enabled voice bus adds two channels: for k = 1 there are 4 in total, for k = 3
    // there are 8.
    for (int k = 1; k < edition.busCount(); ++k)
    {
        EXPECT_TRUE (instance.getBus (false, k)->enable (true)) << k;
        EXPECT_EQ (instance.getTotalNumOutputChannels(), 2 * (k + 1));
    }

    // With every bus now enabled, a render must give each bus its two channels.
    plugin->prepare (48000.0, 256);
    const auto out = plugin->render (2, { { 10, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100) } });
    EXPECT_EQ (out.getNumChannels(), 2 * edition.busCount());
}

TEST_P (HostTest, PreparesRendersAndKeepsItsState)
{
    plugin->prepare (44100.0, 512);
    const auto out = plugin->render (4, { { 0, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127) },
                                          { 700, juce::MidiMessage::noteOn (1, 35, (juce::uint8) 64) } });
    // Four blocks of 512 samples each give 2048.
    EXPECT_EQ (out.getNumSamples(), 2048);
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));

    // The state must not be empty, and restoring it must complete; its contents are not compared.
    const auto state = plugin->getState();
    EXPECT_GT (state.getSize(), 0u);
    plugin->setState (state);
}

TEST_P (HostTest, LogsItsLifecycleInOrder)
{
    // Runs one whole lifecycle so that the log holds every stage before it is read.
    plugin->prepare (44100.0, 512);
    plugin->render (2);
    plugin->release();
    plugin.reset();

    // The CPU line and "first processBlock observed" are written once per
    // loaded module. The host keeps the module loaded between tests of one
    // process, so they appear only when this test loaded it first.
    const bool moduleLoadedHere = home.countMessages ("cpu vendor=") == 1;
    EXPECT_LE (home.countMessages ("cpu vendor="), 1);

    juce::StringArray order {
        "parameter creation start",
        "parameter creation end",
        juce::String ("processor constructor start product=") + GetParam().product,
        juce::String ("processor constructor end product=") + GetParam().product,
        "prepareToPlay start sampleRate=44100.0 block=512",
        "prepareToPlay end",
        "processor destructor start",
        "processor destructor end",
    };
    if (moduleLoadedHere)
    {
        // When present, the first-processBlock line must come before destruction starts.
        order.insert (order.indexOf ("processor destructor start"), "first processBlock observed");
        // The CPU line must come right after the constructor start.
        EXPECT_EQ (home.indexOfMessage ("cpu vendor="), home.indexOfMessage ("processor constructor start") + 1);
    }

    // Each message is searched for from just after the previous match, so the list must appear as
    // an ordered subsequence of the log; other lines may sit between its entries.
    int from = 0;
    for (const auto& message : order)
    {
        const int at = home.indexOfMessage (message, from);
        ASSERT_GE (at, 0) << "missing after line " << from << ": " << message << "\n"
                          << home.logMessages().joinIntoString ("\n");
        from = at + 1;
    }

    EXPECT_EQ (home.countMessages ("first processBlock observed"), moduleLoadedHere ? 1 : 0);
    // Each constructed processor must also have finished destruction.
    EXPECT_EQ (home.countMessages ("processor constructor start"), home.countMessages ("processor destructor end"));

    // Every line starts with a millisecond timestamp ending in Z or a ±hh:mm offset, then " | "
    // and text that does not begin with a space.
    const std::regex lineShape (R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) \| \S.*$)");
    for (const auto& line : home.logLines())
        EXPECT_TRUE (std::regex_match (line.toStdString(), lineShape)) << line;
}

KORVALDA_FOR_EACH_EDITION (HostTest);
