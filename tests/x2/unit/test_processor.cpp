/*
 * Checks the plugin processor's host-facing behaviour with GoogleTest: the properties it reports,
 * its output buses and which layouts it accepts, its state after construction, how prepareToPlay
 * handles sample rates and block sizes, which parameters mark the settings dirty, silent output
 * when no voice plays, and the order of its diagnostic log lines. Each test gets a fresh fixture:
 * a scratch home whose log the tests read back, reset DiagnosticsLog once-flags, then a new
 * processor. Tests read processor members such as prepared, settingsDirty, the smoothers and the
 * routings directly, so renaming those members breaks them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "DiagnosticsLog.h"
#include "KorvaldaAudioProcessor.h"
#include "KorvaldaAudioProcessorEditor.h"
#include "ScratchHome.h"
#include "ProcessorParameters.h"

namespace
{
using test_parameters::setRaw;
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout with the main output first and then exactly six voice outputs. Missing
// voiceBuses entries become disabled and entries past six are ignored, so {stereo, off, stereo}
// gives voice buses 1 and 3 stereo and 4 to 6 disabled. No input bus is added; tests that need one
// add it afterwards.
Layout layoutWith (juce::AudioChannelSet main, std::vector<juce::AudioChannelSet> voiceBuses = {})
{
    Layout layout;
    layout.outputBuses.add (main);
    for (int i = 0; i < 6; ++i)
        layout.outputBuses.add (i < (int) voiceBuses.size() ? voiceBuses[(size_t) i] : juce::AudioChannelSet::disabled());
    return layout;
}

// Steps a smoother needs to reach a new target (0 when it jumps there).
int rampSteps (juce::SmoothedValue<float>& smoother, float target)
{
    // Counts getNextValue calls until the smoother stops smoothing. The one-million cap stops a
    // smoother that never settles from hanging the test; that case returns the cap. The count is 0
    // when the target equals the current value or the ramp length is zero.
    smoother.setTargetValue (target);
    int steps = 0;
    while (smoother.isSmoothing() && steps < 1000000)
    {
        smoother.getNextValue();
        ++steps;
    }
    return steps;
}

// Members are initialised in declaration order. So the scratch home exists first, then the
// once-flags are reset, and only then is the processor built, which makes its constructor log as
// the first instance of a freshly loaded module.
class ProcessorTest : public ::testing::Test
{
protected:
    ScratchHome home;
    // Every test starts as if the module had just been loaded.
    const bool freshModule = [] { DiagnosticsLog::resetOnceFlagsForTesting(); return true; }();
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
};
} // namespace

TEST_F (ProcessorTest, ReportsItsHostProperties)
{
    EXPECT_EQ (processor->getName(), juce::String ("KorvaldaX2"));
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), juce::String());
    // Any parameter added or removed changes this count.
    EXPECT_EQ (processor->getParameters().size(), 148);
}

TEST_F (ProcessorTest, DeclaresMainAndSixDisabledVoiceOutputs)
{
    const char* names[] { "Main", "M1 Voice 1", "M1 Voice 2", "M1 Voice 3", "M2 Voice 1", "M2 Voice 2", "M2 Voice 3" };
    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 7);
    for (int i = 0; i < 7; ++i)
    {
        auto* bus = processor->getBus (false, i);
        EXPECT_EQ (bus->getName(), juce::String (names[i]));
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (bus->isEnabled(), i == 0) << names[i];
    }
    // Only the main bus is enabled at construction, so the total is its two stereo channels.
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorTest, AcceptsOnlyMonoOrStereoMainAndStereoVoiceBuses)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();

    struct Case
    {
        const char* what;
        Layout layout;
        bool supported;
    };
    std::vector<Case> cases {
        { "stereo main alone", layoutWith (stereo), true },
        { "mono main alone", layoutWith (mono), true },
        { "main disabled", layoutWith (off), false },
        { "main 5.1", layoutWith (juce::AudioChannelSet::create5point1()), false },
        { "all voice buses stereo", layoutWith (stereo, { stereo, stereo, stereo, stereo, stereo, stereo }), true },
        { "mono main with voice buses", layoutWith (mono, { stereo, off, stereo }), true },
    };
    // For each of the six voice positions, two cases: that bus alone stereo must be accepted and
    // that bus alone mono rejected. So every enabled voice bus must be stereo, whatever its
    // position.
    for (int k = 0; k < 6; ++k)
    {
        std::vector<juce::AudioChannelSet> only (6, off);
        only[(size_t) k] = stereo;
        cases.push_back ({ "one voice bus stereo", layoutWith (stereo, only), true });
        only[(size_t) k] = mono;
        cases.push_back ({ "one voice bus mono", layoutWith (stereo, only), false });
    }
    // Any enabled input bus is rejected, but a disabled input bus is accepted, so hosts that
    // declare an unused input still load the plugin.
    auto withInput = layoutWith (stereo);
    withInput.inputBuses.add (stereo);
    cases.push_back ({ "main input enabled", withInput, false });
    auto withDisabledInput = layoutWith (stereo);
    withDisabledInput.inputBuses.add (off);
    cases.push_back ({ "main input disabled", withDisabledInput, true });

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (processor->isBusesLayoutSupported (cases[i].layout), cases[i].supported)
            << cases[i].what << " (case " << i << ")";

    // A host enables the voice buses one after another.
    for (int k = 1; k <= 6; ++k)
    {
        // Each voice bus adds two channels: after k buses are enabled the total is 2 * (k + 1),
        // e.g. 14 with all six.
        EXPECT_TRUE (processor->getBus (false, k)->enable (true)) << k;
        EXPECT_EQ (processor->getTotalNumOutputChannels(), 2 * (k + 1));
    }
}

TEST_F (ProcessorTest, StartsUnpreparedWithTheConstructedMonitorAndEditorState)
{
    EXPECT_FALSE (processor->prepared.load());
    EXPECT_FALSE (processor->settingsDirty.load());
    EXPECT_FALSE (processor->resetRequested.load());
    for (int v = 0; v < 6; ++v)
    {
        EXPECT_EQ (processor->getVoiceAlgorithmIndex (v), 1);
        EXPECT_EQ (processor->getVoicePeakLevel (v), 0.0f);
        EXPECT_EQ (processor->getVoiceTriggerCount (v), 0);
    }
    EXPECT_EQ (processor->sharedNoiseState, 33u);
    EXPECT_FALSE (processor->editorSkinLight);
    EXPECT_EQ (processor->currentFactoryPresetIndex, 0);
    EXPECT_EQ (processor->currentPresetKind, juce::String ("factory"));
    EXPECT_EQ (processor->currentPresetName, juce::String ("Classic Advanced View"));
    EXPECT_EQ (processor->outputGainTarget, 1.0f);
    // Both smoothers start at 0 even though the gain target is 1; prepareToPlay later jumps them
    // to the parameter values.
    EXPECT_EQ (processor->outputGainSmoother.getCurrentValue(), 0.0f);
    EXPECT_EQ (processor->sendToMainSmoother.getCurrentValue(), 0.0f);
    EXPECT_FALSE (processor->mirrorModule1ToModule2);
    EXPECT_FALSE (processor->modulationActive[0] || processor->modulationActive[1]);
    for (const auto& lfo : processor->lfos)
        EXPECT_EQ (lfo.sampleRate, 48000.0);
}

TEST_F (ProcessorTest, GainRampsLastSevenMillisecondsOfTheRawRate)
{
    struct Case
    {
        double rate;
        int ramp;
        double modulatorRate;
    };
    // The ramp is 7 ms of the given rate, truncated to whole steps: 44100 * 0.007 = 308.7 gives
    // 308, and 22050 * 0.007 = 154.35 gives 154. A rate of 0 or below gives no ramp, while the
    // LFOs and envelopes fall back to 48000 Hz.
    const Case cases[] {
        { 44100.0, 308, 44100.0 },
        { 48000.0, 336, 48000.0 },
        { 96000.0, 672, 96000.0 },
        { 22050.0, 154, 22050.0 },
        { 0.0, 0, 48000.0 },
        { -44100.0, 0, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        processor->prepareToPlay (c.rate, 512);
        EXPECT_TRUE (processor->prepared.load());
        // rampSteps leaves the smoother at 0.25. This only works if the next case's prepare jumps
        // it back to the parameter value; otherwise the next ramp to 0.25 would count 0.
        EXPECT_EQ (rampSteps (processor->outputGainSmoother, 0.25f), c.ramp);
        EXPECT_EQ (rampSteps (processor->sendToMainSmoother, 0.0f), c.ramp);
        for (const auto& lfo : processor->lfos)
            EXPECT_EQ (lfo.sampleRate, c.modulatorRate);
        for (const auto& envelope : processor->envelopes)
            EXPECT_EQ (envelope.sampleRate, c.modulatorRate);
    }
}

// A rate or a block the modules cannot run soundly leaves the processor
// unprepared: it writes "prepareToPlay refused", outputs silence at once
// (no hang, no huge allocation), and a later usable prepare plays again.
// No rate (0 or below) is the internal rate, as above.
TEST_F (ProcessorTest, RefusesRatesAndBlocksItCannotRunAndRecovers)
{
    struct Case
    {
        double rate;
        int block;
        bool accepted;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Accepted rates run from 8000 to 768000 Hz inclusive; a denormal rate and infinity are
    // refused. NaN and 0 count as "no rate" and are accepted. Blocks up to 65536 are accepted,
    // 65537 and above are refused, and 0 is accepted.
    const Case cases[] {
        { 1.0e-310, 512, false },
        { 1.0, 512, false },
        { 7999.0, 512, false },
        { 8000.0, 512, true },
        { 768000.0, 512, true },
        { 768001.0, 512, false },
        { 3.0e11, 512, false },
        { inf, 512, false },
        { std::nan (""), 512, true },
        { 0.0, 512, true },
        { 48000.0, 65536, true },
        { 48000.0, 65537, false },
        { 48000.0, std::numeric_limits<int>::max(), false },
        { 48000.0, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        processor->prepareToPlay (c.rate, c.block);
        EXPECT_EQ (processor->prepared.load(), c.accepted);
        EXPECT_EQ (home.logMessages().contains ("prepareToPlay refused"), ! c.accepted);

        // The buffer follows the processor's current channel count. Note 36 is in module 1's
        // routing, so accepted cases may produce sound; only refused ones must stay silent.
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
        processor->processBlock (buffer, midi);
        bool finite = true;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
        EXPECT_TRUE (finite);
        if (! c.accepted)
            EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);

        // Re-preparing at 44100 Hz shows the processor recovers. Deleting the log makes sure a
        // refusal message from this case cannot satisfy the next case's check.
        processor->prepareToPlay (44100.0, 512);
        EXPECT_TRUE (processor->prepared.load());
        home.logFile().deleteFile();
    }
}

TEST_F (ProcessorTest, PrepareJumpsTheGainsToTheCurrentParameterValues)
{
    // The parameter is set before prepare, so prepare must place the smoother exactly at 0.5 with
    // no ramp left. The send smoother sits at its default of 1.0.
    setRaw (*processor, "korvaldax2_global_output_gain", 0.5f);
    processor->prepareToPlay (48000.0, 256);
    EXPECT_FLOAT_EQ (processor->outputGainSmoother.getCurrentValue(), 0.5f);
    EXPECT_FALSE (processor->outputGainSmoother.isSmoothing());
    EXPECT_EQ (processor->sendToMainSmoother.getCurrentValue(), 1.0f);

    setRaw (*processor, "send_voices_to_main", 0.0f);
    processor->prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor->sendToMainSmoother.getCurrentValue(), 0.0f);
    EXPECT_FALSE (processor->sendToMainSmoother.isSmoothing());
}

TEST_F (ProcessorTest, EveryPrepareRestartsTheSharedNoise)
{
    processor->prepareToPlay (44100.0, 512);
    // Whatever it held before, each prepare reseeds the noise word to the same fixed value; a
    // freshly constructed instance holds 33.
    EXPECT_EQ (processor->sharedNoiseState, 0x4b6f7276u);
    processor->sharedNoiseState = 12345u;
    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor->sharedNoiseState, 0x4b6f7276u);

    // Each instance owns its word.
    KorvaldaAudioProcessor other;
    // This instance is built after the first was prepared and still holds its constructor value,
    // so the word is not shared between instances.
    EXPECT_EQ (other.sharedNoiseState, 33u);
}

TEST_F (ProcessorTest, PrepareClearsTheFlagsAndPreparesTheModules)
{
    // requestVoiceReset raises both flags, and prepareToPlay clears both.
    processor->requestVoiceReset();
    EXPECT_TRUE (processor->resetRequested.load());
    EXPECT_TRUE (processor->settingsDirty.load());

    processor->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (processor->prepared.load());
    EXPECT_FALSE (processor->resetRequested.load());
    EXPECT_FALSE (processor->settingsDirty.load());
    for (const auto& module : processor->modules)
        EXPECT_TRUE (module.isPrepared());
    // Prepare binds each routing to its module; before any prepare the pointer is null.
    EXPECT_EQ (processor->routings[0].module, &processor->modules[0]);
    EXPECT_EQ (processor->routings[1].module, &processor->modules[1]);

    processor->releaseResources();
    // releaseResources keeps the processor prepared.
    EXPECT_TRUE (processor->prepared.load());
}

TEST_F (ProcessorTest, RoutingsCarryTheirModulesNotesAndIds)
{
    EXPECT_EQ (processor->routings[0].module, nullptr);
    EXPECT_EQ (processor->routings[0].note, (std::array<int32_t, 3> { 36, 38, 42 }));
    EXPECT_EQ (processor->routings[1].note, (std::array<int32_t, 3> { 35, 39, 46 }));
    // Comparing data() pointers checks that each routing refers to the storage returned by
    // moduleVoiceIds itself, not to a copy.
    EXPECT_EQ (processor->routings[0].voiceIds.data(), moduleVoiceIds (0).data());
    EXPECT_EQ (processor->routings[1].voiceIds.data(), moduleVoiceIds (1).data());
}

TEST_F (ProcessorTest, OnlySoundAndAlgorithmChangesMarkTheSettingsDirty)
{
    processor->prepareToPlay (48000.0, 512);

    struct Case
    {
        const char* id;
        float value;
        bool marks;
    };
    // Level, mute, LFO, envelope, output gain and send changes leave the settings clean. Tone,
    // snappy, algorithm and per-algorithm parameters mark them dirty.
    const Case cases[] {
        { "m1_voice1_volume", 0.3f, false },
        { "m2_voice3_mute", 1.0f, false },
        { "m1_voice1_lfo_rate", 5.0f, false },
        { "voice4_env_decay", 100.0f, false },
        { "korvaldax2_global_output_gain", 0.2f, false },
        { "send_voices_to_main", 0.0f, false },
        { "m1_voice1_tone", 0.1f, true },
        { "m2_voice2_snappy", 0.1f, true },
        { "m1_voice3_algorithm", 5.0f, true },
        { "m2_voice1_analog_attack", 0.9f, true },
        { "m2_voice3_digitalplus_grit", 0.9f, true },
    };

    for (const auto& c : cases)
    {
        // Clearing the flag first keeps one case's mark from carrying into the next.
        processor->settingsDirty.store (false);
        setRaw (*processor, c.id, c.value);
        EXPECT_EQ (processor->settingsDirty.load(), c.marks) << c.id;
    }
}

TEST_F (ProcessorTest, UnplayedBlocksOverwriteTheHostBufferAndTheFirstOneIsReportedLater)
{
    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.7f, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 127), 0); // no voice plays note 37

    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    // Nothing is logged from inside processBlock; the first block is reported at the next
    // prepareToPlay, just before that call's start line.
    EXPECT_EQ (home.countMessages ("first processBlock observed"), 0);

    processor->prepareToPlay (48000.0, 64);
    EXPECT_EQ (home.countMessages ("first processBlock observed"), 1);
    const int firstPrepare = home.indexOfMessage ("prepareToPlay start");
    const int secondPrepare = home.indexOfMessage ("prepareToPlay start", firstPrepare + 1);
    EXPECT_EQ (home.indexOfMessage ("first processBlock observed"), secondPrepare - 1);
}

TEST_F (ProcessorTest, LogsItsLifecycleInOrder)
{
    processor->prepareToPlay (44100.0, 512);
    processor.reset();

    const juce::StringArray expected {
        "parameter creation start",
        "parameter creation end",
        "processor constructor start product=KorvaldaX2",
        "processor constructor end product=KorvaldaX2",
        "prepareToPlay start sampleRate=44100.0 block=512",
        "prepareToPlay end",
        "processor destructor start",
        "processor destructor end",
    };

    auto messages = home.logMessages();
    // Besides the expected lines the log holds exactly one CPU line. Only its prefix is checked,
    // and it is removed before the exact comparison.
    ASSERT_EQ (messages.size(), expected.size() + 1);
    EXPECT_TRUE (messages[3].startsWith ("cpu vendor=")) << messages[3];
    messages.remove (3);
    EXPECT_EQ (messages, expected);
}

TEST_F (ProcessorTest, AnUnpreparedInstanceStillLogsItsDestruction)
{
    // The processor is destroyed without ever being prepared; the destructor pair must still be
    // the last two log lines.
    processor.reset();
    const auto messages = home.logMessages();
    ASSERT_GE (messages.size(), 2);
    EXPECT_EQ (messages[messages.size() - 2], juce::String ("processor destructor start"));
    EXPECT_EQ (messages[messages.size() - 1], juce::String ("processor destructor end"));
}

TEST_F (ProcessorTest, WritesOneProcessorInformationLinePerModule)
{
    // The fixture's processor has already written the CPU line.
    ASSERT_TRUE (DiagnosticsLog::hasLoggedCpuInfo());
    {
        // Both extra instances live in an inner scope, so they are destroyed before the counts are
        // taken.
        KorvaldaAudioProcessor second, third;
    }

    // Three instances: three constructor pairs, one CPU line, right after
    // the first constructor's start line.
    EXPECT_EQ (home.countMessages ("processor constructor start product=KorvaldaX2"), 3);
    EXPECT_EQ (home.countMessages ("processor constructor end product=KorvaldaX2"), 3);
    EXPECT_EQ (home.countMessages ("cpu vendor="), 1);
    EXPECT_EQ (home.indexOfMessage ("cpu vendor="), home.indexOfMessage ("processor constructor start") + 1);
    // Index 3 matches the lifecycle test: two parameter-creation lines, the first constructor
    // start, then the CPU line.
    EXPECT_EQ (home.indexOfMessage ("cpu vendor="), 3);
}

TEST_F (ProcessorTest, CreatesThePluginsOwnEditor)
{
    // The caller owns the returned editor, so it is held in a unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (dynamic_cast<KorvaldaAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (home.countMessages ("createEditor start"), 1);
    EXPECT_EQ (home.countMessages ("createEditor end"), 1);
    EXPECT_EQ (home.countMessages ("createEditor exception"), 0);
    // The processor is told about the deletion before the unique_ptr destroys the editor at the
    // end of the scope.
    processor->editorBeingDeleted (editor.get());
}
