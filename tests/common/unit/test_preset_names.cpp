#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CraftedInputs.h"
#include "EditionSettings.h"
#include "KorvaldaAudioProcessor.h"
#include "PresetSelection.h"
#include "RawFileNames.h"
#include "ScratchHome.h"
#include "UserPresets.h"

// Preset names come from file names (the menu, a loaded preset) and from the
// host's state. Whatever bytes a file name holds, the plug-in must restore
// every state it saves: a name is made valid once, where it enters, so that
// the menu, the current preset, the saved state and its restore all agree.

namespace
{
const juce::String replacement = juce::CharPointer_UTF8 ("\xEF\xBF\xBD");

juce::String utf8 (const char* bytes)
{
    return juce::CharPointer_UTF8 (bytes);
}

juce::MemoryBlock stateOf (KorvaldaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Writes a preset file whose name is exactly this (plus the edition's
// extension) with the content of a preset the plug-in saved itself, and
// returns it as the menu lists it.
juce::File presetFileNamed (const raw_file_names::Name& rawName)
{
    KorvaldaAudioProcessor source;
    juce::String stored, error;
    EXPECT_TRUE (source.saveUserPreset ("Source", stored, error)) << error;
    const auto saved = KorvaldaAudioProcessor::getUserPresetFolder().getChildFile (stored + edition::presetExtension);
    juce::MemoryBlock content;
    EXPECT_TRUE (saved.loadFileAsData (content));
    saved.deleteFile();

    const auto folder = saved.getParentDirectory();
    EXPECT_TRUE (raw_file_names::write (folder, rawName, content));
    for (const auto& file : KorvaldaAudioProcessor::listUserPresetFiles())
        if (raw_file_names::isNamed (file, folder, rawName))
            return file;
    ADD_FAILURE() << "not listed";
    return {};
}
} // namespace

TEST (PresetNameCleaning, KeepsWhatANameCanCarryAndReplacesTheRest)
{
    const std::string longAscii (300, 'a');
    std::string longAccented;
    for (int i = 0; i < 300; ++i)
        longAccented += "\xC3\xA9";
    std::string longAstral;
    for (int i = 0; i < 300; ++i)
        longAstral += "\xF0\x9F\xA5\x81";

    struct Case
    {
        const char* what;
        std::string bytes;
        juce::String cleaned;
    };
    // clang-format off
    const std::vector<Case> cases {
        { "plain", "Kick 1", "Kick 1" },
        { "other scripts", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA5\x81", utf8 ("Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA5\x81") },
        { "markup characters", "a&b<c>\"d'", "a&b<c>\"d'" },
        { "a control character", "A\x01" "b", "A" + replacement + "b" },
        { "tab and line ends", "a\tb\nc\rd", "a" + replacement + "b" + replacement + "c" + replacement + "d" },
        { "a lone byte above ASCII", "Lat\xE9", "Lat" + replacement },
        { "two bytes that start nothing", "Bad\xFF\xFE", "Bad" + replacement + replacement },
        { "a continuation byte alone", "Cont\x80x", "Cont" + replacement + "x" },
        { "a sequence cut short", "Trunc\xE6\x97", "Trunc" + replacement },
        { "an encoded surrogate", "Sur\xED\xA0\x80", "Sur" + replacement },
        { "an overlong slash", "a\xC0\xAF" "b", "a" + replacement + "b" },
        { "beyond U+10FFFF", "x\xF4\x90\x80\x80", "x" + replacement },
        { "noncharacters U+FFFE and U+FFFF", "x\xEF\xBF\xBEy\xEF\xBF\xBF", "x" + replacement + "y" + replacement },
        { "white space around", "  Padded \t", "Padded " + replacement },
        { "300 ASCII letters", longAscii, juce::String (std::string (255, 'a')) },
        { "300 accented letters", longAccented, juce::String::repeatedString (utf8 ("\xC3\xA9"), 255) },
        { "300 characters beyond 16 bits", longAstral, juce::String::repeatedString (utf8 ("\xF0\x9F\xA5\x81"), 255) },
        { "255 letters after blanks", std::string (10, ' ') + longAscii.substr (0, 255), juce::String (std::string (255, 'a')) },
        { "cut before a blank", std::string (254, 'a') + "  b", juce::String (std::string (254, 'a')) },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto cleaned = preset_files::cleanPresetName (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (cleaned, c.cleaned);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (cleaned.toRawUTF8(), (int) cleaned.getNumBytesAsUTF8()));
        EXPECT_EQ (preset_files::cleanPresetName (cleaned), cleaned) << "cleaning twice changes nothing";
    }
}

// A file whose name holds what a name shown as text can't (a control
// character, say) is listed and loads under its cleaned name; that name is
// saved in the state, and a fresh instance restores the state, name and all.
TEST (PresetNameCleaning, EveryNameAPresetFileGivesSurvivesTheStateRoundTrip)
{
    for (const auto& c : raw_file_names::listedNames (replacement))
    {
        SCOPED_TRACE (c.what);
        const ScratchHome home;
        const auto file = presetFileNamed (c.fileName);
        ASSERT_NE (file, juce::File());

        // The menu's entry and the loaded preset's name are the same clean text.
        EXPECT_EQ (preset_files::presetNameOf (file), c.name);
        KorvaldaAudioProcessor processor;
        juce::String error;
        ASSERT_TRUE (processor.loadUserPreset (file, error)) << error;
        EXPECT_EQ (processor.getCurrentPresetName(), c.name);
        EXPECT_EQ (currentPresetKind (processor), "user");

        const auto saved = stateOf (processor);
        KorvaldaAudioProcessor reopened;
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (reopened.acceptedLastState());
        EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore end");
        EXPECT_EQ (reopened.getCurrentPresetName(), c.name);
        EXPECT_EQ (currentPresetKind (reopened), "user");
        EXPECT_EQ (stateOf (reopened), saved);
    }
}

// A file whose name is not text (not UTF-8 on Linux, with an unpaired
// surrogate on Windows) is not listed: no text the plug-in holds names it
// (the framework's own listing overran its buffer on such names on Linux).
// The files beside it still are.
TEST (PresetNameCleaning, FilesWhoseNamesAreNotTextAreLeftOut)
{
    const ScratchHome home;
    const auto folder = KorvaldaAudioProcessor::getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    if (! raw_file_names::canHoldNamesThatAreNotText (folder))
        GTEST_SKIP() << "this file system cannot hold such names";

    const juce::MemoryBlock content ("<x/>", 4);
    const auto names = raw_file_names::namesThatAreNotText();
    for (const auto& name : names)
        ASSERT_TRUE (raw_file_names::write (folder, name, content));
    ASSERT_TRUE (folder.getChildFile (juce::String ("Good") + edition::presetExtension).replaceWithData (content.getData(), 4));

    const auto listed = KorvaldaAudioProcessor::listUserPresetFiles();
    EXPECT_EQ (listed.size(), 1);
    if (listed.size() == 1)
        EXPECT_EQ (listed[0].getFileName(), juce::String ("Good") + edition::presetExtension);

    for (const auto& name : names)
        EXPECT_TRUE (raw_file_names::remove (folder, name));
}

// A current preset name longer than any file name names no preset: it is
// restored cut to the longest a name can be, and kept as a user preset's
// name shown as free text.
TEST (PresetNameCleaning, AStateWithAHugePresetNameRestoresItBounded)
{
    const ScratchHome home;
    KorvaldaAudioProcessor processor;
    const auto own = crafted::textOfStateBlock (stateOf (processor));

    for (const auto& piece : { juce::String ("n"), utf8 ("\xE6\x97\xA5"), utf8 ("\xF0\x9F\xA5\x81") })
    {
        SCOPED_TRACE (piece.toStdString());
        // Three megabytes of text, within what a state may hold.
        const auto block = crafted::stateBlock (
            crafted::withUserPresetName (own, crafted::repeated (piece, (size_t) (3 << 20) / piece.getNumBytesAsUTF8())));
        KorvaldaAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (restored.acceptedLastState());

        EXPECT_EQ (currentPresetKind (restored), "user");
        EXPECT_EQ (restored.getCurrentPresetName(), juce::String::repeatedString (piece, preset_files::maximumNameCharacters));

        // What it saves now restores to the same.
        const auto saved = stateOf (restored);
        KorvaldaAudioProcessor again;
        again.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (again.acceptedLastState());
        EXPECT_EQ (again.getCurrentPresetName(), restored.getCurrentPresetName());
    }
}

// Windows opens a device for a file name it keeps for one ("CON", "com1",
// also with an extension after it): a preset of such a name is stored as the
// name with " User", as a factory preset's name is, on every system, since
// the files travel between systems.
TEST (PresetDeviceNames, ANameWindowsKeepsForADeviceGetsTheUserSuffix)
{
    const ScratchHome home;
    KorvaldaAudioProcessor processor;

    struct Case
    {
        const char* typed;
        const char* stored;
    };
    // (Names that differ in letter case only are one name on Windows: each
    // case here is another name.)
    // clang-format off
    const Case cases[] {
        { "CON", "CON User" },     { "nul", "nul User" },     { "Aux", "Aux User" },   { "prn", "prn User" },
        { "COM1", "COM1 User" },   { "lpt9", "lpt9 User" },   { "COM0", "COM0 User" }, { " Com7 ", "Com7 User" },
        { "COM10", "COM10" },      { "CONSOLE", "CONSOLE" },  { "Con Kit", "Con Kit" }, { "LPT", "LPT" },
        { "nul.mid", "nul_mid" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        juce::String stored, error;
        ASSERT_TRUE (processor.saveUserPreset (c.typed, stored, error)) << error;
        EXPECT_EQ (stored, c.stored);

        const auto file = KorvaldaAudioProcessor::getUserPresetFolder().getChildFile (stored + edition::presetExtension);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (processor.loadUserPreset (file, error)) << error;
        EXPECT_EQ (processor.getCurrentPresetName(), stored);
    }
}
