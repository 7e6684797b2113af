// Writes the fuzz targets' seed corpus into a folder:
//   state/   state blocks the plug-in writes itself (defaults, every factory
//            preset, random settings, a user preset with a non-ASCII name)
//            and the crafted blocks that crashed or froze it before;
//   preset/  preset files the plug-in writes itself and crafted ones;
//   name/    preset file names: plain, in other scripts, and ones holding
//            control characters or bytes that are not UTF-8;
//   trailer/ the private data the VST3 wrapper writes, and crafted data
//            built to fool a reader of it.
// The crafted inputs are the regression fixtures: tools/fuzz.sh replays every
// seed before it fuzzes.
//
// usage: korvalda_fuzz_seeds FOLDER

#include <cstring>
#include <iostream>

#include "CraftedInputs.h"
#include "KorvaldaAudioProcessor.h"

namespace
{
void write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        std::exit (1);
    }
}

juce::MemoryBlock stateOf (KorvaldaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock presetOf (KorvaldaAudioProcessor& processor, const juce::String& name)
{
    juce::String stored, error;
    if (! processor.saveUserPreset (name, stored, error))
    {
        std::cerr << "could not save a preset: " << error << "\n";
        std::exit (1);
    }
    juce::MemoryBlock bytes;
    KorvaldaAudioProcessor::getUserPresetFolder().getChildFile (stored + edition::presetExtension).loadFileAsData (bytes);
    return bytes;
}

void scramble (KorvaldaAudioProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: korvalda_fuzz_seeds FOLDER\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto states = folder.getChildFile ("state");
    const auto presets = folder.getChildFile ("preset");
    const auto names = folder.getChildFile ("name");
    const auto trailers = folder.getChildFile ("trailer");
    const auto home = folder.getChildFile ("home");
    for (const auto& f : { states, presets, names, trailers, home })
    {
        f.deleteRecursively();
        f.createDirectory();
    }
    // Saving presets writes into the per-user folder: a scratch one.
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    juce::ScopedJuceInitialiser_GUI juce;

    using namespace crafted;
    const juce::String extension (edition::presetExtension);
    // Voices 1 to 3's decay IDs of the edition's first module.
    const auto voiceIds = moduleVoiceIds (0);
    const std::string decay1 = voiceIds[voice_id_slot::decay],
                      decay2 = voiceIds[voice_id_slot::perVoice + voice_id_slot::decay],
                      decay3 = voiceIds[2 * voice_id_slot::perVoice + voice_id_slot::decay];
    const juce::String stateRoot (edition::stateType), presetRoot (edition::presetRootWritten);

    // ---- written by the plug-in itself ----------------------------------------------
    KorvaldaAudioProcessor processor;
    const auto ownState = stateOf (processor);
    write (states.getChildFile ("own-default.bin"), ownState);
    write (presets.getChildFile ("own-default" + extension), presetOf (processor, "Default"));

    for (int index = 0; index < edition::factoryPresetCount; ++index)
    {
        processor.loadFactoryPreset (index);
        write (states.getChildFile ("own-factory-" + juce::String (index) + ".bin"), stateOf (processor));
        write (presets.getChildFile ("own-factory-" + juce::String (index) + extension), presetOf (processor, "Factory"));
    }

    for (int seed = 1; seed <= 3; ++seed)
    {
        scramble (processor, seed);
        write (states.getChildFile ("own-random-" + juce::String (seed) + ".bin"), stateOf (processor));
        write (presets.getChildFile ("own-random-" + juce::String (seed) + extension), presetOf (processor, "Random"));
    }

    processor.setEditorSkinLight (true);
    processor.setCurrentUserPreset (juce::CharPointer_UTF8 ("Caf\xC3\xA9 \"<&>\" \xE6\x97\xA5\xF0\x9F\xA5\x81"));
    write (states.getChildFile ("own-user-preset.bin"), stateOf (processor));

    // ---- crafted: inputs that crashed or froze the plug-in before -----------------------
    const auto ownText = textOfStateBlock (ownState);
    write (states.getChildFile ("crafted-nesting-in-attribute.bin"), stateBlock (nestingHiddenInAttribute (stateRoot)));
    write (states.getChildFile ("crafted-nesting-before-comment.bin"), stateBlock (nestingHiddenBeforeComment (stateRoot)));
    write (states.getChildFile ("crafted-invalid-utf8.bin"), stateBlock (invalidUtf8InComment (stateRoot)));
    write (states.getChildFile ("crafted-duplicated-attributes.bin"), stateBlock (withDuplicatedAttributes (ownText, decay1)));
    write (states.getChildFile ("crafted-entity-dense.bin"), stateBlock (entityDenseAttribute (ownText, 4000000)));
    write (states.getChildFile ("crafted-non-ascii-name.bin"),
           stateBlock (withUserPresetName (ownText, repeated (juce::CharPointer_UTF8 ("\xC3\xA9"), 1 << 19))));
    write (states.getChildFile ("crafted-exponents.bin"),
           stateBlock (withOverflowingExponents (ownText, { decay1, decay2, decay3 })));
    write (states.getChildFile ("crafted-private-data-trailer.bin"), privateDataTrailer ({}, 0x7fffffffffff0000ull));

    juce::MemoryBlock ownPreset;
    presets.getChildFile ("own-default" + extension).loadFileAsData (ownPreset);
    const auto presetText = ownPreset.toString();
    write (presets.getChildFile ("crafted-nesting-in-attribute" + extension), nestingHiddenInAttribute (presetRoot));
    write (presets.getChildFile ("crafted-nesting-before-comment" + extension), nestingHiddenBeforeComment (presetRoot));
    write (presets.getChildFile ("crafted-invalid-utf8" + extension), invalidUtf8InComment (presetRoot, 900000));
    write (presets.getChildFile ("crafted-duplicated-attributes" + extension),
           bytesOf ("<" + presetRoot + " " + decay1 + "=\"0.25\" " + decay1 + "=\"7\"/>"));
    write (presets.getChildFile ("crafted-entity-dense" + extension), entityDenseAttribute (presetText, 1000000));
    write (presets.getChildFile ("crafted-exponents" + extension),
           bytesOf (withOverflowingExponents (presetText, { decay1, decay2, decay3 })));

    write (states.getChildFile ("crafted-three-megabyte-name.bin"),
           stateBlock (withUserPresetName (ownText, repeated ("n", 3 << 20))));
    {
        const auto bypass = privateDataOf (true);
        write (states.getChildFile ("crafted-refused-block-with-bypass.bin"),
               joined ({ stateBlock ("<unfinished"), privateDataTrailer (bypass, bypass.getSize()) }));
    }

    // ---- preset file names ------------------------------------------------------------
    const char* fileNames[] { "Kit", "Kick 2", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA5\x81", "A\x01" "b", "Bad\xFF\xFE",
                              "Lat\xE9", "Cont\x80x", "Trunc\xE6\x97", "Sur\xED\xA0\x80", "Tab\tbed", "  Spaced  ",
                              "<&\">", ".hidden", "x\xEF\xBF\xBE" };
    int n = 0;
    for (auto* name : fileNames)
        write (names.getChildFile ("name-" + juce::String (n++)), juce::MemoryBlock (name, std::strlen (name)));
    write (names.getChildFile ("name-long"), bytesOf (juce::String::repeatedString ("n", 230)));

    // ---- the wrapper's private data -------------------------------------------------------
    write (trailers.getChildFile ("own-bypass-on.bin"), privateDataOf (true));
    write (trailers.getChildFile ("own-bypass-off.bin"), privateDataOf (false));
    write (trailers.getChildFile ("crafted-nested-trees.bin"), nestedPrivateData (1000));
    write (trailers.getChildFile ("crafted-child-count.bin"), privateDataWithChildren (0x7fffffff));
    write (trailers.getChildFile ("crafted-hidden-nesting.bin"), privateDataHiding (nestedChildren (1000)));
    write (trailers.getChildFile ("crafted-hidden-child-count.bin"), privateDataHiding (childCount (1400000000)));
    {
        // A property name that is "Bypass" only to a lenient reading of the
        // bytes after it.
        juce::MemoryOutputStream out;
        out.writeString ("JUCEPrivateData");
        out.writeCompressedInt (1);
        out << "Bypass";
        out.writeRepeatedByte ((char) 0xF0, 62);
        out.writeByte (0);
        out.writeCompressedInt (1);
        out.writeByte (2); // true
        out.writeCompressedInt (0);
        write (trailers.getChildFile ("crafted-name-not-text.bin"), out.getMemoryBlock());
    }

    home.deleteRecursively();
    return 0;
}
