#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "PresetSelection.h"
#include "StoredNonNumbers.h"

// What the fuzz targets share: one-time set-up of the framework, and the
// checks every input must pass. A failed check aborts, which libFuzzer
// reports as a crash with the input that caused it.
namespace fuzz_support
{
// JUCE initialised once per process; HOME pointed at a folder that does not
// exist, so that nothing is written to the real user folders and the
// diagnostics log (two lines per restore) is dropped instead of slowing
// every run down.
inline void initialiseOnce()
{
    static const auto initialised = [] {
        ::setenv ("HOME", "/nonexistent/korvalda-fuzz-home", 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        // Never shut down: the processors live as long as the process, and the
        // framework's shutdown at exit would run after its own statics are gone.
        static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
        return framework != nullptr;
    }();
    (void) initialised;
}

// A file in the temporary folder, deleted when the process ends.
struct TemporaryFile
{
    explicit TemporaryFile (const juce::String& suffix) : file (juce::File::createTempFile (suffix)) {}
    ~TemporaryFile() { file.deleteFile(); }
    const juce::File file;
};

[[noreturn]] inline void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "fuzz check failed: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

// Every parameter holds a finite value inside its range.
inline void requireParametersInRange (KorvaldaAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto& range = ranged->getNormalisableRange();
        const float value = processor.getParameterTree().getRawParameterValue (ranged->getParameterID())->load();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail ("parameter out of range:", ranged->getParameterID() + " = " + juce::String (value));
    }
}

// Every parameter's raw value and the current preset's name and kind.
inline juce::StringArray snapshot (KorvaldaAudioProcessor& processor)
{
    juce::StringArray values { processor.getCurrentPresetName(), currentPresetKind (processor) };
    for (auto* p : processor.getParameters())
        values.add (juce::String (p->getValue(), 9));
    return values;
}

// Both processors hold the same parameter values and editor state.
inline void requireSameState (KorvaldaAudioProcessor& a, KorvaldaAudioProcessor& b)
{
    for (auto* p : a.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        const float first = a.getParameterTree().getRawParameterValue (id)->load();
        const float second = b.getParameterTree().getRawParameterValue (id)->load();
        if (first != second)
            fail ("restoring the saved state changed", id + ": " + juce::String (first) + " -> " + juce::String (second));
    }
    if (a.getCurrentPresetName() != b.getCurrentPresetName() || currentPresetKind (a) != currentPresetKind (b)
        || currentFactoryPresetIndex (a) != currentFactoryPresetIndex (b) || a.isEditorSkinLight() != b.isEditorSkinLight())
        fail ("restoring the saved state changed the editor state", a.getCurrentPresetName().substring (0, 80));
}
// Every parameter's raw value, by ID.
inline std::map<juce::String, float> rawValues (KorvaldaAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        values[id] = processor.getParameterTree().getRawParameterValue (id)->load();
    }
    return values;
}

// The state a processor holds, with the value of one of its PARAM nodes
// (number `pick`, modulo their count) replaced by a text that is not a
// finite number, must restore in `target` that parameter to its default (the
// value of a fresh instance) and every other parameter to its value in
// `source`.
inline void requireNonNumberGivesTheDefault (KorvaldaAudioProcessor& source, KorvaldaAudioProcessor& target, size_t pick)
{
    static const auto defaults = [] {
        KorvaldaAudioProcessor fresh;
        return rawValues (fresh);
    }();
    juce::StringArray parameters;
    for (const auto& [id, value] : defaults)
        parameters.add (id);

    const auto tree = source.getParameterTree().copyState();
    const auto ids = stored_non_numbers::replaceableIds (tree, parameters);
    if (ids.isEmpty())
        return;
    const auto id = ids[(int) (pick % (size_t) ids.size())];
    const char* text = stored_non_numbers::texts[(pick / (size_t) ids.size()) % (size_t) stored_non_numbers::count];

    auto expected = rawValues (source);
    expected[id] = defaults.at (id);
    const auto block = stored_non_numbers::blockWithStoredText (tree, id, text);
    target.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto& [name, value] : rawValues (target))
        if (value != expected[name])
            fail ("a value that is not a number did not restore the default:",
                  id + " = " + text + "; " + name + " is " + juce::String (value) + ", expected " + juce::String (expected[name]));
}
} // namespace fuzz_support
