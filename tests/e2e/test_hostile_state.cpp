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

float valueOf (HostedPlugin& plugin, const char* id)
{
    auto* p = plugin.findParameterById (id);
    return p != nullptr ? p->getValue() : -1.0f;
}

struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& ownBlock)> component;
    const char* skippedCategory; // nullptr: the state is restored
    std::function<void (HostedPlugin&)> check;
    bool wrapperTakesTheTrailer = false; // the plug-in sees only ownBlockWithDecay
};

void PrintTo (const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

// The plug-in's block with m1_voice1_decay changed, so that a restore shows.
juce::MemoryBlock ownBlockWithDecay (const juce::MemoryBlock& own)
{
    return stateBlock (withStoredValue (textOfStateBlock (own), "m1_voice1_decay", "0.0625"));
}

void expectDecayRestored (HostedPlugin& plugin)
{
    EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice1_decay"), 0.0625f);
}

const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases {
        { "nesting hidden behind a malformed reference in an attribute",
          [] (const juce::MemoryBlock&) { return stateBlock (nestingHiddenInAttribute ("KorvaldaX2State")); }, "bad_xml", {} },

        { "nesting hidden behind a malformed reference before a comment",
          [] (const juce::MemoryBlock&) { return stateBlock (nestingHiddenBeforeComment ("KorvaldaX2State")); }, "bad_xml", {} },

        { "a megabyte of invalid UTF-8 inside a comment",
          [] (const juce::MemoryBlock&) { return stateBlock (invalidUtf8InComment ("KorvaldaX2State")); }, "bad_xml", {} },

        { "a duplicated attribute that would restore one value and save another",
          [] (const juce::MemoryBlock& own) { return stateBlock (withDuplicatedAttributes (textOfStateBlock (own), "m1_voice1_decay")); },
          "bad_xml", {} },

        { "a 31-byte state that is only a JUCEPrivateData trailer with a huge size",
          [] (const juce::MemoryBlock&) { return privateDataTrailer ({}, 0x7fffffffffff0000ull); }, "bad_xml", {} },

        { "the plug-in's block followed by a trailer whose size points before the block",
          [] (const juce::MemoryBlock& own) {
              return joined ({ ownBlockWithDecay (own), privateDataTrailer (juce::MemoryBlock (4, true), 1ull << 40) });
          },
          nullptr, expectDecayRestored },

        { "private data of 300000 nested trees",
          [] (const juce::MemoryBlock& own) {
              const auto data = nestedPrivateData (300000);
              return joined ({ ownBlockWithDecay (own), privateDataTrailer (data, data.getSize()) });
          },
          nullptr, expectDecayRestored, true },

        { "private data announcing two billion children",
          [] (const juce::MemoryBlock& own) {
              const auto data = privateDataWithChildren (0x7fffffff);
              return joined ({ ownBlockWithDecay (own), privateDataTrailer (data, data.getSize()) });
          },
          nullptr, expectDecayRestored, true },

        { "four megabytes of entity-dense attribute text",
          [] (const juce::MemoryBlock& own) { return stateBlock (entityDenseAttribute (textOfStateBlock (ownBlockWithDecay (own)), 4000000)); },
          nullptr, expectDecayRestored },

        { "a megabyte of non-ASCII text as the preset name",
          [] (const juce::MemoryBlock& own) {
              return stateBlock (withUserPresetName (textOfStateBlock (own), repeated (juce::CharPointer_UTF8 ("\xC3\xA9"), 1 << 19)));
          },
          nullptr, {} },

        { "numbers whose exponents overflow an integer",
          [] (const juce::MemoryBlock& own) {
              return stateBlock (withOverflowingExponents (textOfStateBlock (own), { "m1_voice1_decay", "m1_voice2_decay", "m1_voice3_decay" }));
          },
          nullptr,
          [] (HostedPlugin& plugin) {
              EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice1_decay"), 0.5f); // not finite: the default
              EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice2_decay"), 0.5f);
              EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice3_decay"), 0.0f); // zero
          } },
    };
    return cases;
}

class HostileState : public ::testing::TestWithParam<HostileCase>, protected BundleFixture
{
};

std::string caseName (const ::testing::TestParamInfo<HostileCase>& info)
{
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c != 0; ++c)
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
    const auto& c = GetParam();
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto before = plugin->getState();
    const auto ownBlock = ComponentState::of (before).block;
    const auto valuesBefore = plugin->valuesByName();
    const auto crafted = c.component (ownBlock);

    const auto from = home.logMessages().size();
    const auto started = std::chrono::steady_clock::now();
    plugin->setState (ComponentState::withComponentBytes (before, crafted));
    const auto restoreTime = std::chrono::steady_clock::now() - started;
    plugin->render (1);

    const auto messages = home.logMessages();
    ASSERT_GT (messages.size(), from);
    const auto received = c.wrapperTakesTheTrailer ? ownBlockWithDecay (ownBlock).getSize() : crafted.getSize();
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
            c.check (*plugin);
    }

    // What it saves now restores to the same values and saves the same bytes.
    const auto started2 = std::chrono::steady_clock::now();
    const auto saved = plugin->getState();
    auto fresh = load();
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

INSTANTIATE_TEST_SUITE_P (CraftedInputs, HostileState, ::testing::ValuesIn (hostileCases()), caseName);
