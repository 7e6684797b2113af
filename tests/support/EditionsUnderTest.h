#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "HostedPlugin.h"

// The two built bundles as end-to-end tests meet them: what a test needs to
// drive either edition the same way (its bundle, notes, buses and parameter
// IDs). Tests of shared behaviour are parameterised over editionsUnderTest().
struct EditionUnderTest
{
    std::string product;    // "KorvaldaX2", "Korvalda"
    int modules = 0;        // 2, 1
    std::vector<int> notes; // voice 0.. in order
    std::vector<std::string> busNames;
    std::string stateType;    // root of the plug-in's state block
    std::string globalPrefix; // of the output gain and velocity IDs
    // MIDI notes that play no voice of this edition.
    std::vector<int> foreignNotes;
    // What the main bus carries of one voice's engine output at volume 1.
    float mainLevelOfOneVoice = 0.0f;

    bool twoModule() const { return modules == 2; }
    int voiceCount() const { return 3 * modules; }
    int busCount() const { return (int) busNames.size(); }

    juce::File bundle() const
    {
        return HostedPlugin::bundleOfBinary (juce::File (twoModule() ? KORVALDA_X2_BINARY : KORVALDA_SINGLE_BINARY));
    }

    // A voice's sound, volume, mute or algorithm ID (voice 0..voiceCount-1
    // across the modules; word as in "decay", "algorithm", "analog_drive").
    std::string voiceId (int voice, const std::string& word) const
    {
        const auto number = std::to_string (voice % 3 + 1);
        if (twoModule())
            return "m" + std::to_string (voice / 3 + 1) + "_voice" + number + "_" + word;
        return "korvalda_voice" + number + "_" + word;
    }

    // A voice's LFO ID (word as in "enable", "rate").
    std::string lfoId (int voice, const std::string& word) const
    {
        if (twoModule())
            return "m" + std::to_string (voice / 3 + 1) + "_voice" + std::to_string (voice % 3 + 1) + "_lfo_" + word;
        return "voice" + std::to_string (voice + 1) + "_lfo_" + word;
    }

    // A voice's Function or envelope ID (word as in "mod_type", "env_decay"):
    // both editions number these voices across the modules.
    std::string modulationId (int voice, const std::string& word) const
    {
        return "voice" + std::to_string (voice + 1) + "_" + word;
    }

    std::string globalId (const std::string& word) const { return globalPrefix + word; }
};

inline const std::vector<EditionUnderTest>& editionsUnderTest()
{
    // clang-format off
    static const std::vector<EditionUnderTest> editions {
        { "KorvaldaX2", 2, { 36, 38, 42, 35, 39, 46 },
          { "Main", "M1 Voice 1", "M1 Voice 2", "M1 Voice 3", "M2 Voice 1", "M2 Voice 2", "M2 Voice 3" },
          "KorvaldaX2State", "korvaldax2_global_", { 37, 60, 34, 47 }, 0.25f },
        { "Korvalda", 1, { 36, 38, 42 }, { "Output" },
          "KorvaldaState", "korvalda_global_", { 35, 39, 46, 37, 60 }, 0.5f },
    };
    // clang-format on
    return editions;
}

inline const EditionUnderTest& twoModuleEdition() { return editionsUnderTest()[0]; }
inline const EditionUnderTest& singleModuleEdition() { return editionsUnderTest()[1]; }

inline void PrintTo (const EditionUnderTest& edition, std::ostream* out)
{
    *out << edition.product;
}

// Test name suffix of a test parameterised by edition.
inline std::string editionName (const ::testing::TestParamInfo<EditionUnderTest>& info)
{
    return info.param.product;
}

// clang-format off
#define KORVALDA_FOR_EACH_EDITION(suite) \
    INSTANTIATE_TEST_SUITE_P (Editions, suite, ::testing::ValuesIn (editionsUnderTest()), editionName)
// clang-format on
