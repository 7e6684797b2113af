#include <gtest/gtest.h>

#include <vector>

#include "EditionSettings.h"
#include "KorvaldaAudioProcessor.h"
#include "ScratchHome.h"
#include "UserPresets.h"

// The preset menu lists the user presets by name, letter case aside; names
// equal but for letter case follow in case order, so that the menu is the
// same whatever order the folder hands its files out in.
namespace
{
// Writes a preset file for each name, in the order given.
void writePresets (const std::vector<juce::String>& names)
{
    const auto folder = KorvaldaAudioProcessor::getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const auto& name : names)
        ASSERT_TRUE (folder.getChildFile (name + edition::presetExtension).replaceWithText ("<x/>"));
}

// The names the menu shows, in its order.
std::vector<juce::String> listedNames()
{
    std::vector<juce::String> names;
    for (const auto& file : KorvaldaAudioProcessor::listUserPresetFiles())
        names.push_back (preset_files::presetNameOf (file));
    return names;
}
} // namespace

TEST (UserPresetOrder, ByNameLetterCaseAside)
{
    const ScratchHome home;
    writePresets ({ "beta", "Gamma", "alpha 2", "Alpha", "delta", "Beta 3" });
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "Alpha", "alpha 2", "beta", "Beta 3", "delta", "Gamma" }));
}

TEST (UserPresetOrder, NamesEqualButForLetterCaseFollowInCaseOrder)
{
    const ScratchHome home;
    const std::vector<juce::String> names { "alpha", "alPha", "Alpha", "alphA", "ALPHA", "aLpha" };
    writePresets (names);
    // A file system that ignores letter case keeps one file of them all.
    if (listedNames().size() < names.size())
        GTEST_SKIP() << "the preset folder's file system ignores letter case";

    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "ALPHA", "Alpha", "aLpha", "alPha", "alphA", "alpha" }));
}
