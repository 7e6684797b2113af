// Writes the fuzz targets' seed corpus into a folder:
//   state/   state blocks the plug-in writes itself (defaults, every factory
//            preset, random settings, a user preset with a non-ASCII name)
//            and the crafted blocks that crashed or froze it before;
//   preset/  preset files the plug-in writes itself and crafted ones;
//   name/    preset file names: plain, in other scripts, and ones holding
//            control characters or bytes that are not UTF-8;
//   trailer/ the private data the VST3 wrapper writes, and crafted data
//            built to fool a reader of it;
//   hostcalls/ host-call sequences (HostCallScript.h) for each edition: values
//            that are not numbers or out of range, states of the wrapper's
//            trailer alone, states read in pieces, set-ups and process calls
//            outside what the plug-in supports.
// The crafted inputs are the regression fixtures: tools/fuzz.sh replays every
// seed before it fuzzes.
//
// usage: korvalda_fuzz_seeds FOLDER

#include <cstring>
#include <limits>
#include <iostream>

#include "CraftedInputs.h"
#include "HostCallScript.h"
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
void writeHostCallSeeds (const juce::File& folder)
{
    using namespace host_call_script;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<juce::String, Writer>> scripts;
    auto add = [&] (const juce::String& name) -> Writer& {
        scripts.push_back ({ name, Writer {} });
        return scripts.back().second.setParameterCall (outputGain, 0.3);
    };

    int n = 0;
    for (double value : { nan, -nan, inf, -inf, 1.5, -0.5 })
    {
        add ("value-" + juce::String (n) + "-process").processCall (maximum, true, { { outputGain, value } });
        add ("value-" + juce::String (n++) + "-controller").setParameterCall (outputGain, value).processCall (maximum, true);
    }
    add ("nan-everywhere-process").processCall (maximum, true, { { everyParameter, nan } });
    add ("nan-everywhere-controller").setParameterCall (everyParameter, nan).processCall (maximum, true);

    add ("trailer-alone-bypass-on").stateRoundTripCall (0, true).byte (trailerAlone).byte (1).processCall (maximum, true);
    add ("trailer-alone-bypass-off")
        .setParameterCall (bypass, 1.0)
        .stateRoundTripCall (0, true)
        .byte (trailerAlone)
        .byte (0)
        .processCall (maximum, true);
    add ("own-block-bypass-on").byte (ownBlockTrailer).byte (1).processCall (maximum, true);

    for (int32_t bytesPerRead : { 0, 1, 7, 4096 })
        for (bool sizeable : { true, false })
            add ("reads-of-" + juce::String (bytesPerRead) + (sizeable ? "-sized" : "-unsized"))
                .setParameterCall (everyParameter, 0.7)
                .stateRoundTripCall (bytesPerRead, sizeable);

    for (double rate : { 1e-310, 1.0, 7999.0, 8000.0, 44100.0, 768000.0, 768001.0, 3e11, inf, nan, 0.0, -48000.0 })
        add ("rate-" + juce::String (rate)).setupCall (rate, 512).processCall (maximum, true);
    for (int32_t block : { 0x7fffffff, 1 << 24, 65537, 65536, 0, -1 })
        add ("block-" + juce::String (block)).setupCall (44100.0, block).processCall (maximum, true);

    for (auto count : { onePastMaximum, twiceMaximum, minusOne, smallest })
        add ("samples-" + juce::String ((int) count)).processCall (count, true).processCall (maximum, true);
    for (uint8_t kind = 0; kind < 4; ++kind)
        add ("missing-buffers-" + juce::String (kind)).byte (tamperedProcess).byte (kind).processCall (maximum, true);

    // Layouts changed between set-up and processing, around activations, and
    // arrangements with every speaker.
    const uint64_t mono = arrangements[0], stereo = arrangements[1], surround = arrangements[2];
    add ("layout-mono-setup-stereo")
        .arrangeCall (mono, stereo, deactivateFirst | setupAfter)
        .arrangeCall (stereo, stereo, 0)
        .processCall (maximum, true);
    add ("layout-mono-setup-surround").arrangeCall (mono, stereo, deactivateFirst | setupAfter).arrangeCall (surround, stereo, 0);
    add ("layout-mono-activated-stereo")
        .arrangeCall (mono, stereo, deactivateFirst | setupAfter | activateAfter)
        .arrangeCall (stereo, stereo, deactivateFirst)
        .processCall (maximum, true)
        .setupCall (48000.0, 512)
        .processCall (maximum, true);
    add ("layout-every-speaker").arrangeCall (~0ull, ~0ull, deactivateFirst).setupCall (48000.0, 512);
    add ("layout-top-speaker").arrangeCall (1ull << 63, 1ull << 63, deactivateFirst | setupAfter | activateAfter);
    add ("layout-while-active").arrangeCall (mono, mono, 0);

    // Every call that takes an index, at both ends of the int range.
    for (int32_t index : { -1, 149, 0x7fffffff, -0x7fffffff - 1 })
    {
        auto& script = add ("indices-" + juce::String (index));
        for (uint8_t kind = 0; kind < indexCallKinds; ++kind)
            script.indexCallCall ((IndexCallKind) kind, index);
        script.processCall (maximum, true);
    }

    // Floods of events of every kind, in each order.
    for (uint8_t order = 0; order < eventOrders; ++order)
        add ("events-" + juce::String (order))
            .eventFloodCall (1000, (EventOrder) order, noteOffs | polyPressure | dataEvents | offsetsOutside)
            .eventFloodCall (20000, (EventOrder) order, noteOffs | dataEvents);

    // Texts that are no values, and values that have no text.
    auto& textScript = add ("texts");
    for (uint8_t text = 0; text < (uint8_t) (sizeof (texts) / sizeof (texts[0])); ++text)
        textScript.valueTextCall (text % 2 == 0 ? outputGain : bypass, text, text % 3 == 0 ? nan : inf);

    // Every text with a number in it (with a point, with a decimal comma, and
    // ones whose number reads two ways) for number parameters (voice 1's
    // frequency and volume, the output gain), a choice (voice 1's algorithm)
    // and a switch (Bypass); a script for each (a script runs 32 calls).
    for (const uint8_t parameter : { (uint8_t) 0, (uint8_t) 4, (uint8_t) 5, outputGain, bypass })
    {
        auto& script = add ("number-texts-" + juce::String (parameter));
        for (uint8_t text = 0; text < (uint8_t) (sizeof (texts) / sizeof (texts[0])); ++text)
            if (std::strpbrk (texts[text], "0123456789") != nullptr)
                script.valueTextCall (parameter, text, 0.5);
    }

    // Every kind of message to each half: without attributes or an ID, texts
    // whole, with surrogates alone and filling their room without a zero, and
    // numbers given as the controller's address.
    for (const bool toComponent : { false, true })
    {
        auto& script = add (toComponent ? "messages-component" : "messages-controller");
        script.messageCall (toComponent, noMessage).messageCall (toComponent, withoutAttributes);
        script.messageCall (toComponent, withoutId);
        script.messageCall (toComponent, text).byte (16);
        script.messageCall (toComponent, text).rawText ({ 'a', 0xd800, 'z' });
        script.messageCall (toComponent, text).rawText ({ 0xdc00 });
        script.messageCall (toComponent, text).rawText ({ 'a', 'z', 0xdbff });
        script.messageCall (toComponent, unterminatedText).byte (17);
        for (uint8_t a = 0; a < (uint8_t) (sizeof (addresses) / sizeof (addresses[0])); ++a)
            script.messageCall (toComponent, address).byte (a);
    }

    // The view's sizes and content scales a host may give: pixels beyond an
    // int, the largest sides, a scale of 1000 (the view then asks for a size
    // that large), 0 and NaN, and the scales hosts use.
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    add ("view-sizes")
        .viewCallCall (onSize, 0, 0, 23200, 23200, 1.0f)
        .viewCallCall (onSize, 0, 0, 32767, 32767, 1.0f)
        .viewCallCall (onSize, -most - 1, -most - 1, most, most, 1.0f)
        .viewCallCall (checkSizeConstraint, most - 10, most - 10, most, most, 1.0f)
        .viewCallCall (checkSizeConstraint, 0, 0, 23200, 23200, 1.0f)
        .viewCallCall (contentScale, 0, 0, 0, 0, 1000.0f)
        .viewCallCall (onSize, 0, 0, 1160000, 760000, 1.0f)
        .viewCallCall (contentScale, 0, 0, 0, 0, 0.0f)
        .viewCallCall (contentScale, 0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN())
        .viewCallCall (contentScale, 0, 0, 0, 0, 1.25f)
        .viewCallCall (contentScale, 0, 0, 0, 0, 3.0f)
        .viewCallCall (onSize, 0, 0, 3480, 2280, 1.0f)
        .viewCallCall (contentScale, 0, 0, 0, 0, 1.0f)
        .processCall (maximum, true);

    // The host resizes the plug-in's window itself (beyond an int's worth of
    // pixels, and to the largest X window), at scale 1 and at a scale.
    add ("view-host-resizes")
        .viewCallCall (attach, 0, 0, 0, 0, 1.0f)
        .viewCallCall (hostResize, 0, 0, 400, 300, 1.0f)
        .viewCallCall (hostResize, 0, 0, 23200, 23200, 1.0f)
        .viewCallCall (contentScale, 0, 0, 0, 0, 1.5f)
        .viewCallCall (hostResize, 0, 0, 32767, 32767, 1.0f)
        .viewCallCall (hostResize, 0, 0, 1, 1, 1.0f)
        .processCall (maximum, true);

    // The host closes the view inside its resize request: removed only, and
    // removed and released, on a window and without one.
    add ("view-closed-during-resize")
        .viewCallCall (attach, 0, 0, 0, 0, 1.0f)
        .viewCallCall (closeDuringResize, 0, 0, 0, 0, 2.0f)
        .viewCallCall (attach, 0, 0, 0, 0, 1.0f)
        .viewCallCall (closeDuringResize, 1, 0, 0, 0, 1.5f)
        .viewCallCall (closeDuringResize, 1, 0, 0, 0, 2.0f)
        .viewCallCall (onSize, 0, 0, 1160, 760, 1.0f)
        .processCall (maximum, true);

    // Track names of every length around the attribute list's room (128),
    // handed over with and without their zero, cut in a pair, with
    // surrogates alone.
    auto& names = add ("track-names");
    for (const int32_t length : { 0, 127, 128, 129, 1000 })
        for (const int form : { 0, repeatedWithoutZero | pairCutAtTheEnd, pairCutAtTheEnd | surrogatesAlone })
            names.trackNameCall (length, (uint8_t) form);
    names.processCall (maximum, true);

    for (const auto& [name, script] : scripts)
        for (uint8_t edition = 0; edition < 2; ++edition)
        {
            juce::MemoryBlock bytes (&edition, 1);
            bytes.append (script.bytes.data(), script.bytes.size());
            write (folder.getChildFile ((edition == 0 ? "x2-" : "single-") + name), bytes);
        }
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
    const auto hostCalls = folder.getChildFile ("hostcalls");
    const auto home = folder.getChildFile ("home");
    for (const auto& f : { states, presets, names, trailers, hostCalls, home })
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

    for (int index = 0; index < KorvaldaAudioProcessor::getFactoryPresetNames().size(); ++index)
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
    // clang-format off
    const char* fileNames[] { "Kit", "Kick 2", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA5\x81", "A\x01" "b", "Bad\xFF\xFE",
                              "Lat\xE9", "Cont\x80x", "Trunc\xE6\x97", "Sur\xED\xA0\x80", "Tab\tbed", "  Spaced  ",
                              "<&\">", ".hidden", "x\xEF\xBF\xBE" };
    // clang-format on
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

    writeHostCallSeeds (hostCalls);

    home.deleteRecursively();
    return 0;
}
