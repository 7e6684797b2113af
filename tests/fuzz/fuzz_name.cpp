// libFuzzer target: the name of a user preset file, whatever bytes it holds.
//
// A preset file of that name is written into a scratch preset folder, listed
// and loaded as the editor's menu lists and loads it (a name that is not
// UTF-8 is not listed). Its name, as the menu lists it and as
// the plug-in makes it current, must be the same clean text (well-formed
// UTF-8 of characters XML carries, no control characters, at most
// preset_files::maximumNameCharacters characters, unchanged by cleaning it
// again), and the state the plug-in then saves must restore in a second
// instance with that name: every state the plug-in saves, it restores.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "UserPresets.h"
#include "WellFormedUtf8.h"
#include "platform/Platform.h"

namespace
{
bool isClean (const juce::String& name)
{
    if (! juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), (int) name.getNumBytesAsUTF8())
        || name.length() > preset_files::maximumNameCharacters || preset_files::cleanPresetName (name) != name)
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A name the file system takes: no separator, no NUL, short enough with
    // the extension.
    const std::string name (reinterpret_cast<const char*> (data), size);
    const std::string extension (edition::presetExtension);
    if (name.empty() || name.size() + extension.size() > 255 || name.find ('/') != std::string::npos
        || name.find ('\0') != std::string::npos)
        return 0;

    fuzz_support::initialiseOnce();
    static auto* loaded = new KorvaldaAudioProcessor();
    static auto* reopened = new KorvaldaAudioProcessor();
    static const auto folder = []
    {
        auto f = juce::File::createTempFile ("presets");
        f.createDirectory();
        return f;
    }();
    static const auto content = []
    {
        juce::MemoryBlock block;
        juce::ValueTree preset (edition::presetRootWritten);
        preset.setProperty ("version", 1, nullptr);
        block.append (preset.toXmlString().toRawUTF8(), preset.toXmlString().getNumBytesAsUTF8());
        return block;
    }();

    const auto path = folder.getFullPathName().toStdString() + "/" + name + extension;
    std::FILE* out = std::fopen (path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    std::fwrite (content.getData(), 1, content.getSize(), out);
    std::fclose (out);

    // Found by listing the folder, as the editor's menu finds it; a name
    // that is not UTF-8 is left out of the listing.
    const auto found = platform::regularFilesIn (folder);
    const bool text = well_formed_utf8::isWellFormed (name);
    if (found.size() != (text ? 1 : 0))
    {
        std::remove (path.c_str());
        fuzz_support::fail ("the listing is wrong for a name:", juce::String (found.size()));
    }
    if (! text)
    {
        std::remove (path.c_str());
        return 0;
    }
    const auto file = found.getFirst();
    const auto listed = preset_files::presetNameOf (file);

    juce::String error;
    const bool ok = loaded->loadUserPreset (file, error);
    std::remove (path.c_str());
    if (! ok)
        fuzz_support::fail ("a preset file could not be loaded:", error);

    // A name that is empty once cleaned and trimmed is made "User Preset".
    const auto current = loaded->getCurrentPresetName();
    if (current != (listed.isNotEmpty() ? listed : juce::String ("User Preset")))
        fuzz_support::fail ("the menu and the current preset disagree:", listed + " / " + current);
    if (! isClean (current))
        fuzz_support::fail ("a preset name is not clean:", current.substring (0, 80));

    juce::MemoryBlock saved;
    loaded->getStateInformation (saved);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    if (! reopened->acceptedLastState())
        fuzz_support::fail ("the plug-in refused a state it saved with the preset name", current.substring (0, 80));
    fuzz_support::requireSameState (*loaded, *reopened);
    return 0;
}
