// User preset files moving between systems: one build writes a set of
// presets (each with every parameter set from a seed), the other build of
// the same edition lists and loads them and checks every value. Run by
// tools/test-windows.sh in both directions, Linux to Windows and back; the
// script also compares the files both sides wrote, byte for byte.
//
//   preset_exchange_<edition> write [FOLDER]  presets into FOLDER as the per-user
//                                              folder (without FOLDER: the system's)
//   preset_exchange_<edition> check [FOLDER]  the presets there load as written

#include <iostream>
#include <limits>

#include <juce_events/juce_events.h>

#include "EditionSettings.h"
#include "KorvaldaAudioProcessor.h"
#include "platform/Platform.h"

namespace
{
struct Entry
{
    const char* typed;  // the name as a user types it
    const char* stored; // the preset's name once saved
    int seed;
};

// Accents, another script, a character the name cleaning replaces and a
// name Windows keeps for a device.
const Entry entries[] {
    { "Exchange Kit", "Exchange Kit", 1 },
    { "\xC3\x89" "change For\xC3\xAA" "t", "\xC3\x89" "change For\xC3\xAA" "t", 2 },
    { "\xE6\x97\xA5\xE6\x9C\xAC Kit", "\xE6\x97\xA5\xE6\x9C\xAC Kit", 3 },
    { "Drums \xF0\x9F\xA5\x81", "Drums _", 4 },
    { "CON", "CON User", 5 },
};

void setFromSeed (KorvaldaAudioProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}

int write()
{
    for (const auto& entry : entries)
    {
        KorvaldaAudioProcessor processor;
        setFromSeed (processor, entry.seed);
        juce::String stored, error;
        if (! processor.saveUserPreset (juce::CharPointer_UTF8 (entry.typed), stored, error))
        {
            std::cerr << "saving " << entry.typed << " failed: " << error << "\n";
            return 1;
        }
        if (stored != juce::CharPointer_UTF8 (entry.stored))
        {
            std::cerr << "saved " << entry.typed << " as " << stored << ", not " << entry.stored << "\n";
            return 1;
        }
        std::cout << "wrote " << stored << "\n";
    }
    return 0;
}

int check()
{
    const auto listed = KorvaldaAudioProcessor::listUserPresetFiles();
    int failures = 0;
    for (const auto& entry : entries)
    {
        const juce::String name (juce::CharPointer_UTF8 (entry.stored));
        juce::File file;
        for (const auto& f : listed)
            if (f.getFileName() == name + edition::presetExtension)
                file = f;
        if (file == juce::File())
        {
            std::cerr << name << ": not listed\n";
            ++failures;
            continue;
        }

        KorvaldaAudioProcessor expected, loaded;
        setFromSeed (expected, entry.seed);
        setFromSeed (loaded, entry.seed + 1000);
        juce::String error;
        if (! loaded.loadUserPreset (file, error))
        {
            std::cerr << name << ": " << error << "\n";
            ++failures;
            continue;
        }
        if (loaded.getCurrentPresetName() != name)
        {
            std::cerr << name << ": loaded as " << loaded.getCurrentPresetName() << "\n";
            ++failures;
        }

        int differing = 0;
        for (auto* p : expected.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
            const auto nan = std::numeric_limits<float>::quiet_NaN();
            if (expected.readRawParameter (id, nan) != loaded.readRawParameter (id, nan))
            {
                if (differing++ == 0)
                    std::cerr << name << ": " << id << " is " << loaded.readRawParameter (id, nan) << ", written as "
                              << expected.readRawParameter (id, nan) << "\n";
            }
        }
        if (differing > 0)
        {
            std::cerr << name << ": " << differing << " parameters differ\n";
            ++failures;
        }
        else
        {
            std::cout << "loaded " << name << ": every parameter as written\n";
        }
    }
    if (listed.size() != (int) std::size (entries))
    {
        std::cerr << listed.size() << " presets listed, " << std::size (entries) << " written\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray arguments (argv, argc);
    if (arguments.size() < 2 || arguments.size() > 3 || (arguments[1] != "write" && arguments[1] != "check")
        || (arguments.size() == 3 && ! juce::File::isAbsolutePath (arguments[2])))
    {
        std::cerr << "usage: preset_exchange write|check [FOLDER]\n";
        return 2;
    }

    // The per-user folder is the one given (every file lands below it), else
    // the system's, as in the plug-ins.
    if (arguments.size() == 3)
        platform::useApplicationDataFolderForTesting (juce::File (arguments[2]));
    return arguments[1] == "write" ? write() : check();
}
