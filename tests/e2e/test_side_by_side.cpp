/*
 * Loads both editions into one process and checks that they stay apart. loadEdition prepares each
 * at 48 kHz with 512-sample blocks, and pattern spreads four notes over the first blocks. The
 * tests compare the two descriptions, render each alone and then both interleaved block by block
 * and demand identical samples, and check an exact factor of two between their levels. Finally
 * each is handed the other's state block, which must be refused and leave its values unchanged,
 * while both constructors log to the one scratch home.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AudioAnalysis.h"
#include "ComponentState.h"
#include "EditionsUnderTest.h"
#include "HostedPlugin.h"
#include "ScratchHome.h"

// Both bundles in one host process, as a project using both plug-ins loads
// them: each keeps its own identity, sound, state and log lines.
namespace
{
using namespace audio_analysis;

std::unique_ptr<HostedPlugin> loadEdition (const EditionUnderTest& edition)
{
    juce::String error;
    // EXPECT rather than ASSERT because gtest's ASSERT macros cannot return a value; the error is
    // recorded and null returned, and every caller asserts on it.
    auto plugin = HostedPlugin::loadPrepared (edition.bundle(), error, 48000.0, 512);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Offsets 0, 700, 1500 and 2000 fall in blocks 0, 1, 2 and 3 at 512 samples a block, so the
// interleaved test must split them across four calls.
const std::vector<HostedPlugin::NoteEvent> pattern {
    { 0, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127) },
    { 700, juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100) },
    { 1500, juce::MidiMessage::noteOn (1, 42, (juce::uint8) 90) },
    { 2000, juce::MidiMessage::noteOn (1, 35, (juce::uint8) 110) },
};

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Differing channel or sample counts count as different audio.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Exact float equality, no tolerance: any effect of the other plug-in on the samples fails.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

class SideBySide : public ::testing::Test
{
protected:
    // Both plug-ins log into this one home, which the last test reads.
    ScratchHome home;
};
} // namespace

TEST_F (SideBySide, TheTwoBundlesAreTwoDistinctPlugIns)
{
    auto x2 = loadEdition (twoModuleEdition());
    auto single = loadEdition (singleModuleEdition());
    ASSERT_TRUE (x2 != nullptr && single != nullptr);

    const auto& a = x2->getDescription();
    const auto& b = single->getDescription();
    EXPECT_EQ (a.name, "KorvaldaX2");
    EXPECT_EQ (b.name, "Korvalda");
    // The message gives why the ids must differ: each class id is derived from its plug-in code.
    EXPECT_NE (a.uniqueId, b.uniqueId) << "the class IDs differ by their plug-in codes";
    EXPECT_NE (a.createIdentifierString(), b.createIdentifierString());
    EXPECT_EQ (a.manufacturerName, b.manufacturerName);
    // The parameter counts tell the two-module edition (149) from the single-module one (76).
    EXPECT_EQ (x2->instance().getParameters().size(), 149);
    EXPECT_EQ (single->instance().getParameters().size(), 76);
}

TEST_F (SideBySide, EachPlaysAsItDoesAloneWhileTheOtherPlaysToo)
{
    // Alone, one after the other.
    juce::AudioBuffer<float> x2Alone, singleAlone;
    {
        // Each solo run has its own scope, so one instance is destroyed before the other loads and
        // the reference has no neighbour in the process.
        auto x2 = loadEdition (twoModuleEdition());
        ASSERT_NE (x2, nullptr);
        x2Alone = x2->render (12, pattern);
    }
    {
        auto single = loadEdition (singleModuleEdition());
        ASSERT_NE (single, nullptr);
        singleAlone = single->render (12, pattern);
    }
    // A silent render would make the equality checks below pass trivially.
    ASSERT_GT (x2Alone.getMagnitude (0, x2Alone.getNumSamples()), 1.0e-3f);
    ASSERT_GT (singleAlone.getMagnitude (0, singleAlone.getNumSamples()), 1.0e-3f);

    // Together, block by block in turn: neither module's statics, noise or
    // log lock reach into the other.
    auto x2 = loadEdition (twoModuleEdition());
    auto single = loadEdition (singleModuleEdition());
    ASSERT_TRUE (x2 != nullptr && single != nullptr);
    // Sized from the solo renders so sameAudio compares like with like.
    juce::AudioBuffer<float> x2Together (x2Alone.getNumChannels(), x2Alone.getNumSamples());
    juce::AudioBuffer<float> singleTogether (singleAlone.getNumChannels(), singleAlone.getNumSamples());
    for (int block = 0; block < 12; ++block)
    {
        std::vector<HostedPlugin::NoteEvent> events;
        // Events are re-based into the block: the note at 700 lands in block 1 at offset 700 - 512
        // = 188, the one at 2000 in block 3 at 464.
        for (const auto& e : pattern)
            if (e.sample >= block * 512 && e.sample < (block + 1) * 512)
                events.push_back ({ e.sample - block * 512, e.message });
        // The two instances alternate one block each, so any shared state between them would
        // change the second run's output.
        const auto a = x2->render (1, events);
        const auto b = single->render (1, events);
        // Copies 512 samples per block, the block size both instances were prepared with.
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            x2Together.copyFrom (ch, block * 512, a, ch, 0, 512);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            singleTogether.copyFrom (ch, block * 512, b, ch, 0, 512);
    }
    EXPECT_TRUE (sameAudio (x2Together, x2Alone));
    EXPECT_TRUE (sameAudio (singleTogether, singleAlone));
}

// The same voice with the same settings: KorvaldaX2 puts a quarter of it on its
// main bus, Korvalda half of it on its output, so Korvalda's output is exactly
// twice KorvaldaX2's main bus.
TEST_F (SideBySide, KorvaldaPlaysAVoiceAtTwiceTheTwoModuleMainLevel)
{
    auto x2 = loadEdition (twoModuleEdition());
    auto single = loadEdition (singleModuleEdition());
    ASSERT_TRUE (x2 != nullptr && single != nullptr);

    const std::vector<HostedPlugin::NoteEvent> kick { { 0, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127) } };
    // Eight blocks with one note at sample 0 give both the same voice start.
    const auto main = x2->render (8, kick);
    const auto output = single->render (8, kick);
    ASSERT_GT (main.getMagnitude (0, main.getNumSamples()), 1.0e-3f);
    for (int ch = 0; ch < 2; ++ch)
    {
        int mismatches = 0;
        for (int i = 0; i < output.getNumSamples(); ++i)
            mismatches += output.getSample (ch, i) != 2.0f * main.getSample (ch, i) ? 1 : 0;
        EXPECT_EQ (mismatches, 0) << "channel " << ch;
    }
}

TEST_F (SideBySide, NeitherTakesTheOthersStateAndBothLogToTheOneFile)
{
    auto x2 = loadEdition (twoModuleEdition());
    auto single = loadEdition (singleModuleEdition());
    ASSERT_TRUE (x2 != nullptr && single != nullptr);

    const auto x2State = x2->getState();
    const auto singleState = single->getState();
    const auto x2Block = ComponentState::of (x2State).block;
    const auto singleBlock = ComponentState::of (singleState).block;

    // Each plug-in's own block handed to the other: refused by its root.
    for (auto [target, foreign, own] : { std::tuple { x2.get(), &singleBlock, &x2State },
                                         std::tuple { single.get(), &x2Block, &singleState } })
    {
        const auto before = target->valuesByName();
        const auto from = home.logMessages().size();
        auto crossed = ComponentState::of (*own);
        // Only the block is swapped; replacing rebuilds the host state around it from the target's
        // own state.
        crossed.block = *foreign;
        target->setState (crossed.replacing (*own));
        const auto messages = home.logMessages();
        // Searching from from counts only lines written by this restore.
        EXPECT_TRUE (messages.indexOf ("state restore skipped category=wrong_tag", false, from) >= 0)
            << messages.joinIntoString ("\n");
        EXPECT_EQ (target->valuesByName(), before);
    }

    // Both constructors' lines, whole, in the one log.
    x2.reset();
    single.reset();
    EXPECT_GE (home.indexOfMessage ("processor constructor end product=KorvaldaX2"), 0);
    EXPECT_GE (home.indexOfMessage ("processor constructor end product=Korvalda"), 0);
    // Each constructor start logged in this home has a matching destructor end.
    EXPECT_EQ (home.countMessages ("processor constructor start"), home.countMessages ("processor destructor end"));
}
