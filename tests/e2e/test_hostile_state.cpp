#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "ComponentState.h"
#include "CraftedInputs.h"
#include "BundleFixture.h"

// Component states built to crash or freeze the plug-in, handed to the built
// bundle the way a host restores a project. Each must restore cleanly: no
// crash, either refused with its log category and nothing changed, or
// restored with every value in range; and what the plug-in then saves must
// restore to the same values in a fresh instance.

namespace
{
using namespace crafted;

float valueOf (HostedPlugin& plugin, const std::string& id)
{
    auto* p = plugin.findParameterById (id);
    return p != nullptr ? p->getValue() : -1.0f;
}

struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& ownBlock, const EditionUnderTest&)> component;
    const char* skippedCategory; // nullptr: the state is restored
    std::function<void (HostedPlugin&, const EditionUnderTest&)> check;
    bool wrapperTakesTheTrailer = false; // the plug-in sees only ownBlockWithDecay
};

void PrintTo (const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

// The plug-in's block with voice 1's decay changed, so that a restore shows.
juce::MemoryBlock ownBlockWithDecay (const juce::MemoryBlock& own, const EditionUnderTest& edition)
{
    return stateBlock (withStoredValue (textOfStateBlock (own), edition.voiceId (0, "decay"), "0.0625"));
}

void expectDecayRestored (HostedPlugin& plugin, const EditionUnderTest& edition)
{
    EXPECT_FLOAT_EQ (valueOf (plugin, edition.voiceId (0, "decay")), 0.0625f);
}

const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases {
        { "nesting hidden behind a malformed reference in an attribute",
          [] (const juce::MemoryBlock&, const EditionUnderTest& e) { return stateBlock (nestingHiddenInAttribute (e.stateType)); }, "bad_xml", {} },

        { "nesting hidden behind a malformed reference before a comment",
          [] (const juce::MemoryBlock&, const EditionUnderTest& e) { return stateBlock (nestingHiddenBeforeComment (e.stateType)); }, "bad_xml", {} },

        { "a megabyte of invalid UTF-8 inside a comment",
          [] (const juce::MemoryBlock&, const EditionUnderTest& e) { return stateBlock (invalidUtf8InComment (e.stateType)); }, "bad_xml", {} },

        { "a duplicated attribute that would restore one value and save another",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) { return stateBlock (withDuplicatedAttributes (textOfStateBlock (own), e.voiceId (0, "decay"))); },
          "bad_xml", {} },

        { "a 31-byte state that is only a JUCEPrivateData trailer with a huge size",
          [] (const juce::MemoryBlock&, const EditionUnderTest&) { return privateDataTrailer ({}, 0x7fffffffffff0000ull); }, "bad_xml", {} },

        { "the plug-in's block followed by a trailer whose size points before the block",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              return joined ({ ownBlockWithDecay (own, e), privateDataTrailer (juce::MemoryBlock (4, true), 1ull << 40) });
          },
          nullptr, expectDecayRestored },

        { "private data of 300000 nested trees",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              const auto data = nestedPrivateData (300000);
              return joined ({ ownBlockWithDecay (own, e), privateDataTrailer (data, data.getSize()) });
          },
          nullptr, expectDecayRestored, true },

        { "private data announcing two billion children",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              const auto data = privateDataWithChildren (0x7fffffff);
              return joined ({ ownBlockWithDecay (own, e), privateDataTrailer (data, data.getSize()) });
          },
          nullptr, expectDecayRestored, true },

        { "four megabytes of entity-dense attribute text",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              return stateBlock (entityDenseAttribute (textOfStateBlock (ownBlockWithDecay (own, e)), 4000000));
          },
          nullptr, expectDecayRestored },

        { "a megabyte of non-ASCII text as the preset name",
          [] (const juce::MemoryBlock& own, const EditionUnderTest&) {
              return stateBlock (withUserPresetName (textOfStateBlock (own), repeated (juce::CharPointer_UTF8 ("\xC3\xA9"), 1 << 19)));
          },
          nullptr, {} },

        { "numbers whose exponents overflow an integer",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              return stateBlock (withOverflowingExponents (textOfStateBlock (own),
                                                           { e.voiceId (0, "decay"), e.voiceId (1, "decay"), e.voiceId (2, "decay") }));
          },
          nullptr,
          [] (HostedPlugin& plugin, const EditionUnderTest& e) {
              EXPECT_FLOAT_EQ (valueOf (plugin, e.voiceId (0, "decay")), 0.5f); // not finite: the default
              EXPECT_FLOAT_EQ (valueOf (plugin, e.voiceId (1, "decay")), 0.5f);
              EXPECT_FLOAT_EQ (valueOf (plugin, e.voiceId (2, "decay")), 0.0f); // zero
          } },
    };
    return cases;
}

class HostileState : public ::testing::TestWithParam<std::tuple<EditionUnderTest, HostileCase>>, protected BundleFixture
{
};

std::string caseName (const ::testing::TestParamInfo<std::tuple<EditionUnderTest, HostileCase>>& info)
{
    std::string name = std::get<0> (info.param).product + "_";
    bool upper = true;
    for (const char* c = std::get<1> (info.param).name; *c != 0; ++c)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (*c))
        {
            name += upper ? (char) juce::CharacterFunctions::toUpperCase (*c) : *c;
            upper = false;
        }
        else
        {
            upper = true;
        }
    }
    return name;
}
} // namespace

TEST_P (HostileState, RestoresCleanlyAndWhatItThenSavesRestoresTheSame)
{
    const auto& [edition, c] = GetParam();
    auto plugin = load (edition);
    ASSERT_NE (plugin, nullptr);

    const auto before = plugin->getState();
    const auto ownBlock = ComponentState::of (before).block;
    const auto valuesBefore = plugin->valuesByName();
    const auto crafted = c.component (ownBlock, edition);

    const auto from = home.logMessages().size();
    const auto started = std::chrono::steady_clock::now();
    plugin->setState (ComponentState::withComponentBytes (before, crafted));
    const auto restoreTime = std::chrono::steady_clock::now() - started;
    plugin->render (1);

    const auto messages = home.logMessages();
    ASSERT_GT (messages.size(), from);
    const auto received = c.wrapperTakesTheTrailer ? ownBlockWithDecay (ownBlock, edition).getSize() : crafted.getSize();
    EXPECT_EQ (messages[from], "state restore start bytes=" + juce::String ((int) received));

    if (c.skippedCategory != nullptr)
    {
        EXPECT_EQ (messages[from + 1], juce::String ("state restore skipped category=") + c.skippedCategory);
        EXPECT_EQ (plugin->valuesByName(), valuesBefore);
        EXPECT_EQ (ComponentState::of (plugin->getState()).block, ownBlock);
    }
    else
    {
        EXPECT_EQ (messages[messages.size() - 1], "state restore end");
        for (const auto& [name, value] : plugin->valuesByName())
        {
            EXPECT_GE (value, 0.0f) << name;
            EXPECT_LE (value, 1.0f) << name;
        }
        if (c.check)
            c.check (*plugin, edition);
    }

    // What it saves now restores to the same values and saves the same bytes.
    const auto started2 = std::chrono::steady_clock::now();
    const auto saved = plugin->getState();
    auto fresh = load (edition);
    ASSERT_NE (fresh, nullptr);
    fresh->setState (saved);
    const auto roundTripTime = std::chrono::steady_clock::now() - started2;
    fresh->render (1);

    EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore end");
    EXPECT_EQ (fresh->valuesByName(), plugin->valuesByName());
    EXPECT_EQ (ComponentState::of (fresh->getState()).block, ComponentState::of (saved).block);

    using ms = std::chrono::duration<double, std::milli>;
    std::cout << "[ measured ] restore " << ms (restoreTime).count() << " ms, save and restore in a fresh instance "
              << ms (roundTripTime).count() << " ms (" << crafted.getSize() << " bytes crafted, "
              << ComponentState::componentBytesOf (saved).getSize() << " bytes saved)\n";
}

INSTANTIATE_TEST_SUITE_P (CraftedInputs, HostileState,
                          ::testing::Combine (::testing::ValuesIn (editionsUnderTest()), ::testing::ValuesIn (hostileCases())),
                          caseName);
