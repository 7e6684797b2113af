/*
 * Drives the single-module processor through its public and test-visible members. It checks the
 * bus layouts the processor declares and accepts, which parameter changes set settingsDirty, and
 * the order of its construction log messages. It also checks which notes trigger which voice, and
 * how algorithm, mute and output-gain changes show up in rendered blocks. Compile-time checks
 * require one module of three voices and the absence of the send-to-main smoother and
 * module-mirroring members. Tests call prepareToPlay before processBlock and pass buffers no
 * longer than the prepared block size.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DiagnosticsLog.h"
#include "KorvaldaAudioProcessor.h"
#include "ScratchHome.h"
#include "ProcessorParameters.h"

// The single-module processor: one module of three voices on one output.
namespace
{
using test_parameters::setRaw;
using Layout = juce::AudioProcessor::BusesLayout;

// The edition has no send-to-main step and its presets mirror nothing.
// clang-format off
template <typename P>
constexpr bool hasSendToMainSmoother = requires (P& p) { p.sendToMainSmoother; };
// Each trait is a requires-expression that is true only when P has a member of that name. The
// static_assert below therefore stops compilation if either member appears on the processor.
template <typename P>
constexpr bool hasModuleMirroring = requires (P& p) { p.mirrorModule1ToModule2; };
// clang-format on
static_assert (! hasSendToMainSmoother<KorvaldaAudioProcessor> && ! hasModuleMirroring<KorvaldaAudioProcessor>);
// The voice loops and note cases below assume three voices in one module, and this assert ties
// them to the class constants.
static_assert (KorvaldaAudioProcessor::moduleCount == 1 && KorvaldaAudioProcessor::voiceCount == 3);

// Builds one block of MIDI. Each number becomes a channel-1 note-on at velocity 100 at sample 0,
// so every note lands at the very start of the next processBlock.
juce::MidiBuffer notes (std::initializer_list<int> numbers)
{
    juce::MidiBuffer midi;
    for (int n : numbers)
        midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), 0);
    return midi;
}

class SingleModuleProcessor : public ::testing::Test
{
protected:
    ScratchHome home;
    // A const bool set by an immediately invoked lambda. Because it is declared before processor,
    // DiagnosticsLog::resetOnceFlagsForTesting runs before each processor's constructor.
    const bool freshModule = [] { DiagnosticsLog::resetOnceFlagsForTesting(); return true; }();
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
};
} // namespace

// The expected defaults are no input bus and exactly one enabled output bus named "Output",
// carrying two channels.
TEST_F (SingleModuleProcessor, OneStereoOutputNamedOutputAndNoInput)
{
    EXPECT_EQ (processor->getName(), juce::String ("Korvalda"));
    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabled());
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);

    struct Case
    {
        const char* what;
        juce::AudioChannelSet output, input;
        bool supported;
    };
    // Stereo and mono outputs are accepted when the input is disabled. A 5.1 output, a disabled
    // output, and a stereo output paired with a live input are all refused.
    const Case cases[] {
        { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), true },
        { "mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled(), true },
        { "5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::disabled(), false },
        { "disabled", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
        { "with an input", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false },
    };
    // Each layout gets exactly one output entry and one input entry; a disabled input entry stands
    // for having no input.
    for (const auto& c : cases)
    {
        Layout layout;
        layout.outputBuses.add (c.output);
        layout.inputBuses.add (c.input);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported) << c.what;
    }
}

// For every parameter the dirty flag is cleared first, then the value is flipped to the far end of
// 0..1 (above 0.5 goes to 0, otherwise to 1) so a real change is notified. Only the 27 listened
// IDs may set the flag.
TEST_F (SingleModuleProcessor, ListensToTheTwentySevenSoundIdsOnly)
{
    const auto listened = listenedVoiceIds (moduleVoiceIds (0));
    const std::set<std::string> listenedSet (listened.begin(), listened.end());
    // Counting a set rather than the vector also proves the listened IDs are all distinct.
    ASSERT_EQ (listenedSet.size(), 27u);

    processor->prepareToPlay (48000.0, 256);
    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID().toStdString();
        processor->applyPendingVoiceParams(); // clears the flag
        ASSERT_FALSE (processor->settingsDirty.load());
        ranged->setValueNotifyingHost (ranged->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (processor->settingsDirty.load(), listenedSet.count (id) == 1) << id;
    }
}

// The start line, the cpu vendor line and the end line must be consecutive log entries, and
// parameter creation must have ended before the start line. The start index is asserted to be
// found before start + 1 and start + 2 are compared.
TEST_F (SingleModuleProcessor, LogsItsProductNameAroundTheConstruction)
{
    const auto start = home.indexOfMessage ("processor constructor start product=Korvalda");
    ASSERT_GE (start, 0);
    EXPECT_EQ (home.indexOfMessage ("cpu vendor="), start + 1);
    EXPECT_EQ (home.indexOfMessage ("processor constructor end product=Korvalda"), start + 2);
    EXPECT_LT (home.indexOfMessage ("parameter creation end"), start);
}

// Only notes 36, 38 and 42 trigger voices 0, 1 and 2. The neighbouring notes 35, 37, 39 and 46
// must leave every count unchanged. Counts are compared as differences from a snapshot because
// they accumulate across blocks.
TEST_F (SingleModuleProcessor, NotesThirtySixThirtyEightAndFortyTwoPlayTheThreeVoicesAndNoOthers)
{
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    struct Case
    {
        int note;
        int voice;
    };
    for (const auto& c : { Case { 36, 0 }, Case { 38, 1 }, Case { 42, 2 }, Case { 35, -1 }, Case { 39, -1 },
                           Case { 46, -1 }, Case { 37, -1 } })
    {
        // The published counts only ever grow: each note adds one to its voice's.
        const std::array<int, 3> before { processor->getVoiceTriggerCount (0), processor->getVoiceTriggerCount (1),
                                          processor->getVoiceTriggerCount (2) };
        auto midi = notes ({ c.note });
        processor->processBlock (buffer, midi);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ (processor->getVoiceTriggerCount (v) - before[(size_t) v], v == c.voice ? 1 : 0)
                << "note " << c.note << " voice " << v;
    }

    // Nothing but a played note sounds: the three foreign notes leave the output silent.
    processor->prepareToPlay (48000.0, 256);
    // After a second prepareToPlay, the three foreign notes in one block must leave channel 0
    // exactly zero. Note 38 in the next block then proves the output can sound at all.
    auto foreign = notes ({ 35, 39, 46 });
    processor->processBlock (buffer, foreign);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    auto played = notes ({ 38 });
    processor->processBlock (buffer, played);
    EXPECT_GT (buffer.getMagnitude (0, 256), 1.0e-3f);
}

// Algorithm changes reach the voices once a block is processed. After one empty block the
// read-back indices are 1 for the untouched voice 1, then 9 and 12.
TEST_F (SingleModuleProcessor, VolumesMutesAndAlgorithmsTakeEffectThroughTheBlocksMix)
{
    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer none;

    setRaw (*processor, "korvalda_voice2_algorithm", 9.0f); // "Clap"
    setRaw (*processor, "korvalda_voice3_algorithm", 12.0f);
    processor->processBlock (buffer, none);
    EXPECT_EQ (processor->getVoiceAlgorithmIndex (0), 1);
    EXPECT_EQ (processor->getVoiceAlgorithmIndex (1), 9);
    EXPECT_EQ (processor->getVoiceAlgorithmIndex (2), 12);

    // A muted voice plays nothing: after the 6 ms fade the output is silent.
    setRaw (*processor, "korvalda_voice1_mute", 1.0f);
    // A decay of 1 lengthens the hit the mute must hide. A short hit could die away in silence,
    // and the test would then pass whether or not the mute worked.
    setRaw (*processor, "korvalda_voice1_decay", 1.0f);
    EXPECT_TRUE (processor->settingsDirty.load()) << "the decay is listened to";
    // Ten empty blocks of 64 samples (640 samples, about 13 ms at 48 kHz) let the 6 ms mute fade
    // finish before any note is played.
    for (int block = 0; block < 10; ++block)
        processor->processBlock (buffer, none);
    float loudest = 0.0f;
    // Twenty blocks each retrigger note 36 on the muted voice. The loudest sample over all of them
    // must be exactly zero.
    for (int block = 0; block < 20; ++block)
    {
        auto midi = notes ({ 36 });
        processor->processBlock (buffer, midi);
        loudest = std::max (loudest, buffer.getMagnitude (0, 64));
    }
    EXPECT_EQ (loudest, 0.0f);
}

TEST_F (SingleModuleProcessor, AMonoOutputGetsTheMixOnItsOneChannel)
{
    Layout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // setBusesLayout must accept the mono layout before prepareToPlay. The one-channel buffer then
    // has to carry an audible, finite mix.
    ASSERT_TRUE (processor->setBusesLayout (mono));
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    auto midi = notes ({ 36 });
    processor->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 1.0e-3f);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST_F (SingleModuleProcessor, OutputGainAloneFollowsTheRender)
{
    // With no send-to-main switch the voices are always in the output; the
    // output gain ramps it to silence in 7 ms.
    processor->prepareToPlay (48000.0, 512);
    // Decay 1 keeps voice 1 sounding into the next block, so silence there can only come from the
    // gain ramp.
    setRaw (*processor, "korvalda_voice1_decay", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    auto midi = notes ({ 36 });
    processor->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 1.0e-3f);

    // Gain drops to 0 after one loud block. The first 64 samples must still be audible, and from
    // sample 336 on (7 ms at 48 kHz) the block must be exactly zero.
    setRaw (*processor, "korvalda_global_output_gain", 0.0f);
    juce::MidiBuffer none;
    processor->processBlock (buffer, none);
    EXPECT_GT (buffer.getMagnitude (0, 0, 64), 1.0e-4f) << "fades, does not jump";
    EXPECT_EQ (buffer.getMagnitude (0, 336, 512 - 336), 0.0f);
}
