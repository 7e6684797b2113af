#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "KorvaldaAudioProcessor.h"
#include "ProcessorParameters.h"
#include "ScratchHome.h"
#include "platform/Platform.h"

// What the user preset tests of the two-module edition share, on every
// system (test_presets.cpp, and the system's own cases under linux/ and
// windows/).
namespace preset_tests
{
using test_parameters::raw;
using test_parameters::rawValues;
using test_parameters::setRaw;
using test_parameters::Values;

inline const juce::File fixtures { KORVALDA_UNIT_FIXTURES };

inline Values defaultValues()
{
    KorvaldaAudioProcessor fresh;
    return rawValues (fresh);
}

inline void scramble (KorvaldaAudioProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}

inline bool hasHiddenFiles (const juce::File& folder)
{
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        if (f.getFileName().startsWith ("."))
            return true;
    return false;
}

class PresetTest : public ::testing::Test
{
protected:
    ScratchHome home;
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();

    juce::File folder() const { return KorvaldaAudioProcessor::getUserPresetFolder(); }

    // The names the preset menu lists, sorted.
    static juce::String listedNames()
    {
        juce::StringArray names;
        for (const auto& f : KorvaldaAudioProcessor::listUserPresetFiles())
            names.add (f.getFileName());
        names.sort (false);
        return names.joinIntoString ("|");
    }

    // Saves a preset typed as `typed`, which must be stored as `stored` (the
    // file name) with the whole name `whole` inside the file, and loads it
    // back under the stored name. The saved file, or none when that failed.
    juce::File saveAndLoadBack (const juce::String& typed, const juce::String& whole, const juce::String& stored)
    {
        juce::String storedName, error;
        EXPECT_TRUE (processor->saveUserPreset (typed, storedName, error)) << error;
        EXPECT_EQ (storedName, stored);
        EXPECT_EQ (processor->getCurrentPresetName(), stored);

        const auto file = folder().getChildFile (storedName + ".korvaldax2preset");
        const auto xml = juce::parseXML (file);
        if (xml == nullptr)
        {
            ADD_FAILURE() << "no preset file " << file.getFullPathName();
            return {};
        }
        EXPECT_EQ (xml->getStringAttribute ("name"), whole);

        EXPECT_TRUE (processor->loadUserPreset (file, error)) << error;
        EXPECT_EQ (processor->getCurrentPresetName(), stored);
        return file;
    }

    // Something of a preset's name made first (by `make`): saving that name
    // takes the next number and leaves the thing alone. The saved file.
    juce::File saveBesideSomethingOfTheName (const juce::String& name, const std::function<void (const juce::File&)>& make)
    {
        const auto taken = folder().getChildFile (name + ".korvaldax2preset");
        make (taken);
        processor->setCurrentFactoryPreset (4);

        juce::String stored, error;
        EXPECT_TRUE (processor->saveUserPreset (name, stored, error)) << error;
        EXPECT_EQ (stored, name + " 2");
        EXPECT_EQ (processor->getCurrentPresetName(), name + " 2");
        const auto saved = folder().getChildFile (name + " 2.korvaldax2preset");
        EXPECT_TRUE (platform::isRegularFile (saved));
        EXPECT_TRUE (platform::nameIsTaken (taken));
        return saved;
    }

    juce::File writeBytes (const juce::String& fileName, const juce::MemoryBlock& bytes)
    {
        folder().createDirectory();
        auto file = folder().getChildFile (fileName);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File writePresetFile (const juce::String& fileName, const juce::String& text)
    {
        folder().createDirectory();
        auto file = folder().getChildFile (fileName);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // A preset text with every attribute a save writes, with some removed or replaced.
    juce::String presetText (const std::map<juce::String, juce::String>& replaced = {},
                             const std::vector<juce::String>& removed = {}, const juce::String& root = "KorvaldaX2Preset")
    {
        KorvaldaAudioProcessor source;
        juce::String stored, error;
        EXPECT_TRUE (source.saveUserPreset ("Source", stored, error)) << error;
        auto file = folder().getChildFile (stored + ".korvaldax2preset");
        auto xml = juce::parseXML (file);
        file.deleteFile();
        EXPECT_NE (xml, nullptr);
        xml->setTagName (root);
        for (const auto& id : removed)
            xml->removeAttribute (id);
        for (const auto& [id, value] : replaced)
            xml->setAttribute (id, value);
        return xml->toString();
    }
};
} // namespace preset_tests
