/*
 * Tests preset naming, saving, loading and the factory presets through the processor and the
 * preset_tests fixture helpers. Naming tests cover file-name sanitising, recognition of Windows
 * device names, and default names built from a clock reading. Saving tests cover unique and
 * case-distinct names, the exact bytes and CR LF layout of a written file, create-only writes and
 * concurrent saves. Loading tests check that bad files are refused with the state unchanged, and
 * that missing, odd or out-of-range values are replaced or clamped. Factory tests compare each
 * preset's result with the defaults plus its listed differences, after a scramble so that no value
 * survives by chance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <thread>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClockReadings.h"
#include "CraftedInputs.h"
#include "FactoryPresets.h"
#include "PresetSelection.h"
#include "PresetTestFixture.h"
#include "StateValues.h"
#include "UserPresets.h"
#include "WindowsDeviceNames.h"

using namespace preset_tests;

namespace
{
// Sets the C library's locale for the lifetime of the object, as a host may
// leave it, and puts the one before back afterwards: later tests in the
// process must not run in a locale they did not choose.
class ScopedLocale
{
public:
    // The current locale name is copied into a std::string before the second setlocale call,
    // because the C library may reuse the buffer its returned pointer refers to.
    explicit ScopedLocale (const char* name) : previous (std::setlocale (LC_ALL, nullptr))
    {
        // An unavailable locale fails the test through EXPECT but still builds the object, so the
        // destructor restores the old locale in any case.
        EXPECT_NE (std::setlocale (LC_ALL, name), nullptr) << name;
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    ScopedLocale (const ScopedLocale&) = delete;
    ScopedLocale& operator= (const ScopedLocale&) = delete;

private:
    const std::string previous;
};

} // namespace

// ---------------------------------------------------------------------------
// Names

TEST (PresetNames, SanitisingKeepsLettersOfAnyScriptEvenInTheCLocale)
{
    // Under the "C" locale the C library classifies no non-ASCII byte as a letter, so the UTF-8
    // cases that come back unchanged show the sanitiser does not depend on that classification.
    const ScopedLocale hostLocale ("C");

    // Surrounding blanks are trimmed, and separators, reserved characters and a tab become '_' one
    // character at a time: "../../" gives six underscores. A leading dot is replaced as well. A
    // name that is empty after trimming becomes "User Preset", and " + " trims to "+", which
    // becomes "_". Hyphens, underscores and inner spaces are kept.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "Kit", "Kit" },
        { "  Padded  ", "Padded" },
        { "a/b\\c:d?e*f", "a_b_c_d_e_f" },
        { "Digital+", "Digital_" },
        { "../../etc/passwd", "______etc_passwd" },
        { ".hidden", "_hidden" },
        { "   ", "User Preset" },
        { "", "User Preset" },
        { "Tab\tinside", "Tab_inside" },
        { juce::CharPointer_UTF8 ("Caf\xc3\xa9 Cr\xc3\xa8me"), juce::CharPointer_UTF8 ("Caf\xc3\xa9 Cr\xc3\xa8me") },
        { juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xd9\xa1\xd9\xa2"), juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xd9\xa1\xd9\xa2") },
        { juce::CharPointer_UTF8 ("5\xe2\x82\xac off"), "5_ off" },
        { juce::CharPointer_UTF8 ("x\xe2\x80\xaey"), "x_y" },
        { "-_ _-", "-_ _-" },
        { " + ", "_" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (sanitisePresetFileName (in), out) << in;
}

TEST (PresetNames, LoadedNameComesFromTheFileNameOnly)
{
    // Only the file's name is examined, so the temp folder is used and nothing needs to exist on
    // disk.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Only the last extension is removed ("a.b.korvaldax2preset" gives "a.b"). A name that is
    // nothing but the extension, or has no extension, is kept whole.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "Bass.korvaldax2preset", "Bass" },
        { ".korvaldax2preset", ".korvaldax2preset" },
        { "a.b.korvaldax2preset", "a.b" },
        { "NoExtension", "NoExtension" },
    };
    for (const auto& [fileName, name] : cases)
        EXPECT_EQ (preset_files::presetNameOf (folder.getChildFile (fileName)), name) << fileName;
}

// The names Windows keeps for devices, as it reads them: the part before
// any dot or colon, trailing blanks ignored, in any letter case.
TEST (PresetNames, WindowsDeviceNamesAreRecognisedAsWindowsReadsThem)
{
    // clang-format off
    const std::vector<std::pair<juce::String, bool>> cases {
        { "CON", true },           { "con.korvaldax2preset", true }, { "Con .txt", true },    { "NUL:stream", true },
        { "aux", true },           { "prn.a.b", true },              { "COM1", true },        { "com9.log", true },
        { "LPT0", true },          { "CONIN$", true },               { "conout$.x", true },
        { juce::CharPointer_UTF8 ("COM\xc2\xb9"), true },  { juce::CharPointer_UTF8 ("lpt\xc2\xb2.x"), true },
        { juce::CharPointer_UTF8 ("LPT\xc2\xb3"), true },
        { "", false },             { "CONX", false },                { "xCON", false },       { "COM", false },
        { "COM10", false },        { "NULL", false },                { "CON_", false },
        { "LPTA", false },         { juce::CharPointer_UTF8 ("COM\xe2\x81\xb4"), false },
    };
    // clang-format on
    for (const auto& [name, device] : cases)
        EXPECT_EQ (windows_device_names::isDeviceName (name), device) << name;
}

TEST (PresetNames, DefaultNameCarriesTheLocalDateAndTime)
{
    // Local clock readings (month 0 is January): every field but the year
    // padded to two digits.
    struct Case
    {
        juce::Time now;
        const char* name;
    };
    // The month argument is zero-based, so month 2 is written "03" and month 11 is written "12".
    // Hour, minute and second are padded, so 9, 7 and 3 give "09-07-03". The year is written as
    // given.
    const Case cases[] {
        { juce::Time (2026, 2, 1, 14, 5, 9), "User Preset 2026-03-01 14-05-09" },
        { juce::Time (2026, 0, 1, 0, 0, 0), "User Preset 2026-01-01 00-00-00" },
        { juce::Time (2025, 11, 31, 23, 59, 59), "User Preset 2025-12-31 23-59-59" },
        { juce::Time (2024, 1, 29, 9, 7, 3), "User Preset 2024-02-29 09-07-03" },
        { juce::Time (2031, 9, 10, 10, 10, 10), "User Preset 2031-10-10 10-10-10" },
        { juce::Time (1999, 11, 31, 23, 59, 59), "User Preset 1999-12-31 23-59-59" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KorvaldaAudioProcessor::makeDefaultUserPresetName (c.now), c.name);

    // Without a clock reading the name is that of the moment it is made.
    EXPECT_TRUE (namedAtASecondOfItsMaking ([] { return KorvaldaAudioProcessor::makeDefaultUserPresetName(); }));
}

// ---------------------------------------------------------------------------
// Saving

TEST_F (PresetTest, SavedNamesAreSanitisedMadeUniqueAndKeptApartFromFactoryNames)
{
    // A repeated name gets " 2", " 3" and so on. " Kit " is trimmed, collides with the two taken
    // names and becomes "Kit 3". Some typed names get " User" appended, and the test requires
    // every stored name to differ from the others by more than letter case.
    struct Case
    {
        juce::String typed;
        juce::String stored;
    };
    const std::vector<Case> cases {
        { "Kit", "Kit" },
        { "Kit", "Kit 2" },
        { " Kit ", "Kit 3" },
        // Names that differ in letter case only are one name on Windows:
        // every stored name here differs from the others in more.
        { "analog", "analog User" },
        { "Toms User", "Toms User" },
        { "Digital+", "Digital_" },
        { "Classic 808 Sweet Spot", "Classic 808 Sweet Spot User" },
        { "tribal", "tribal User" },
        { "a/b:c?", "a_b_c_" },
        { juce::CharPointer_UTF8 ("Caf\xc3\xa9"), juce::CharPointer_UTF8 ("Caf\xc3\xa9") },
    };

    for (const auto& c : cases)
    {
        // stored starts as "untouched" so the next check proves saveUserPreset writes the final
        // name back through its reference.
        juce::String stored = "untouched", error;
        ASSERT_TRUE (processor->saveUserPreset (c.typed, stored, error)) << error;
        EXPECT_EQ (stored, c.stored);
        EXPECT_TRUE (folder().getChildFile (c.stored + ".korvaldax2preset").existsAsFile()) << c.stored;
        // Each save also makes the saved file the current preset: kind "user", its stored name,
        // and factory index -1.
        EXPECT_EQ (currentPresetKind (*processor), "user");
        EXPECT_EQ (processor->getCurrentPresetName(), c.stored);
        EXPECT_EQ (currentFactoryPresetIndex (*processor), -1);
    }

    // A name of blanks only is stored under the default name of the moment.
    juce::String stored, error;
    EXPECT_TRUE (namedAtASecondOfItsMaking ([&] {
        EXPECT_TRUE (processor->saveUserPreset ("   ", stored, error)) << error;
        return stored;
    }));
    EXPECT_EQ (processor->getCurrentPresetName(), stored);

    // A successful save must leave no hidden file in the folder.
    EXPECT_FALSE (hasHiddenFiles (folder()));
    // Ten typed cases plus the blank-name save give eleven files; each save must have produced a
    // separate file.
    EXPECT_EQ (KorvaldaAudioProcessor::listUserPresetFiles().size(), (int) cases.size() + 1);
}

TEST_F (PresetTest, SavedFileMatchesTheFixtureByteForByte)
{
    // 0.3 held as a float is written with the float's extra digits.
    setRaw (*processor, "m1_voice1_tone", 0.3f);
    // The values are raw (denormalised) ones: an algorithm index, a decay in ms and a negative LFO
    // depth, so the fixture checks how values of different ranges are printed.
    setRaw (*processor, "m2_voice3_algorithm", 13.0f);
    setRaw (*processor, "voice6_env_decay", 1234.5f);
    setRaw (*processor, "m1_voice2_lfo_depth", -0.25f);

    juce::String stored, error;
    ASSERT_TRUE (processor->saveUserPreset ("Fixture", stored, error)) << error;

    juce::MemoryBlock written, expected;
    ASSERT_TRUE (folder().getChildFile ("Fixture.korvaldax2preset").loadFileAsData (written));
    ASSERT_TRUE (fixtures.getChildFile ("Fixture.korvaldax2preset").loadFileAsData (expected));
    // Comparing as strings shows the first difference in the failure output; any difference in
    // bytes, line endings included, fails.
    EXPECT_EQ (written.toString(), expected.toString());
}

TEST_F (PresetTest, SavedFileHasTheLayoutOfThePresetFormat)
{
    juce::String stored, error;
    ASSERT_TRUE (processor->saveUserPreset (juce::CharPointer_UTF8 ("Na\xc3\xafve"), stored, error)) << error;
    juce::MemoryBlock data;
    ASSERT_TRUE (folder().getChildFile (stored + ".korvaldax2preset").loadFileAsData (data));
    const std::string text (static_cast<const char*> (data.getData()), data.getSize());

    // The file starts with the XML declaration, CR LF, an empty line, then the root element with
    // version and name first. The name's non-ASCII character is written as a numeric character
    // reference.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvaldaX2Preset version=\"1\" name=\"Na&#239;ve\"", 0), 0u);
    // The root element is self-closing with no children, and the file ends with a CR LF.
    EXPECT_EQ (text.substr (text.size() - 4), "/>\r\n");

    // Every line feed ends a CR LF pair; no bare carriage returns either.
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Checks both directions: no LF without a CR before it, and no CR without an LF after it.
        if (text[i] == '\n')
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << i;
        if (text[i] == '\r')
            ASSERT_TRUE (i + 1 < text.size() && text[i + 1] == '\n') << i;
    }

    juce::StringArray lines;
    // Splitting on LF alone leaves each line's trailing CR in place; the trimEnd below removes it.
    lines.addTokens (juce::String (text), "\n", {});
    ASSERT_GT (lines.size(), 4);
    // Continuation lines are indented by 18 spaces: the 17 characters of "<KorvaldaX2Preset" plus
    // the space before the first attribute, so the attributes line up under the first one.
    EXPECT_TRUE (lines[3].startsWith (juce::String::repeatedString (" ", 17) + " ")) << lines[3];
    EXPECT_NE (lines[3][18], ' ');

    // Wrapping: a line is continued only while it holds at most 60 bytes of attributes.
    for (int i = 2; i < lines.size() - 2; ++i)
    {
        // For the root line, the text after the tag name is taken; for a continuation line, the
        // text after 17 spaces. Either way the attribute text keeps one leading space.
        const auto attributes = lines[i].trimEnd().fromFirstOccurrenceOf (i == 2 ? "<KorvaldaX2Preset" : "                 ", false, false);
        // Index just past the closing quote of the line's second-to-last attribute, so substring
        // (0, last) is the line without its final attribute.
        const auto last = attributes.lastIndexOf ("\" ") + 1;
        EXPECT_LE (attributes.substring (0, last).getNumBytesAsUTF8(), 60u) << lines[i];
        // Together the two checks mean a line is broken only when adding its last attribute took
        // it past 60 UTF-8 bytes. With 40 bytes held, a 25-byte attribute stays on the line and
        // the line ends there.
        EXPECT_GT (attributes.getNumBytesAsUTF8(), 60u) << lines[i];
    }

    const auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    // 150 attributes: version and name, then the 148 parameters in the order of factoryPresetIds.
    // Module 2 therefore starts at 2 + 76 = 78, and the last parameter is at 149.
    EXPECT_EQ (xml->getNumAttributes(), 150);
    EXPECT_EQ (xml->getAttributeName (2), "m1_voice1_frequency");
    EXPECT_EQ (xml->getAttributeName (78), "m2_voice1_frequency");
    EXPECT_EQ (xml->getAttributeName (149), "voice6_env_destination");
}

TEST_F (PresetTest, ANameTakenMeanwhileIsNeverOverwritten)
{
    folder().createDirectory();
    const auto target = folder().getChildFile ("Race.korvaldax2preset");
    ASSERT_TRUE (target.replaceWithText ("someone else's"));

    juce::MemoryBlock bytes ("mine", 4);
    // The target already exists, so writeNewFile must report nameTaken and not replace the
    // contents, which are then checked unchanged.
    EXPECT_EQ (platform::writeNewFile (target, bytes.getData(), bytes.getSize()), platform::NewFileResult::nameTaken);
    EXPECT_EQ (target.loadFileAsString(), "someone else's");
    // No hidden file may remain after the refused write.
    EXPECT_FALSE (hasHiddenFiles (folder()));

    const auto fresh = folder().getChildFile ("Race 2.korvaldax2preset");
    // A name not yet taken is created and holds exactly the bytes given.
    EXPECT_EQ (platform::writeNewFile (fresh, bytes.getData(), bytes.getSize()), platform::NewFileResult::written);
    EXPECT_EQ (fresh.loadFileAsString(), "mine");
}

TEST_F (PresetTest, InstancesSavingAtOnceIntoAMissingFolderAllSucceed)
{
    // false leaves even the per-user folder absent, so every save has to create the whole path.
    const ScratchHome freshAccount (false); // not even the per-user folder exists

    constexpr int instances = 8;
    // All processors are built before any thread starts, so construction does not overlap the
    // saves.
    std::vector<std::unique_ptr<KorvaldaAudioProcessor>> processors;
    for (int i = 0; i < instances; ++i)
        processors.push_back (std::make_unique<KorvaldaAudioProcessor>());

    std::vector<juce::String> stored (instances), errors (instances);
    // char and not vector<bool>: bool elements are packed into shared bits, so threads writing
    // different elements would race; each char is a separate object.
    std::vector<char> saved (instances, 0);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < instances; ++i)
        threads.emplace_back ([&, i] {
            // Spin barrier: each thread counts itself in and waits until all eight have, so the
            // saves start together and contend for the folder and the name "Kit".
            ++ready;
            while (ready.load() < instances)
            {
            }
            saved[(size_t) i] = processors[(size_t) i]->saveUserPreset ("Kit", stored[(size_t) i], errors[(size_t) i]);
        });
    for (auto& t : threads)
        t.join();

    juce::StringArray names;
    for (int i = 0; i < instances; ++i)
    {
        EXPECT_TRUE (saved[(size_t) i]) << errors[(size_t) i];
        names.add (stored[(size_t) i]);
    }
    // Threads finish in any order, so the names are sorted before comparing. Each of "Kit" to "Kit
    // 8" appearing once means no two saves took the same name or overwrote each other's file.
    names.sort (true);
    EXPECT_EQ (names.joinIntoString ("|"), "Kit|Kit 2|Kit 3|Kit 4|Kit 5|Kit 6|Kit 7|Kit 8");
    EXPECT_EQ (KorvaldaAudioProcessor::listUserPresetFiles().size(), instances);
    EXPECT_FALSE (hasHiddenFiles (folder()));

    // The per-user folder the saves had to create is private to its owner.
    expectPrivateToItsOwner (freshAccount.folder().getChildFile (".config"));
}

// ---------------------------------------------------------------------------
// Loading

TEST_F (PresetTest, SaveThenLoadGivesBackEveryParameter)
{
    // Seeded scramble, so the saved values differ from the defaults and every run is the same.
    scramble (*processor, 77);
    const auto saved = rawValues (*processor);
    juce::String stored, error;
    ASSERT_TRUE (processor->saveUserPreset ("Round", stored, error));

    // Loading a factory preset changes the values and the current preset, so the later user load
    // has to restore all of them.
    processor->loadFactoryPreset (3);
    // Cleared here so the check at the end shows that loadUserPreset set the flag.
    processor->resetRequested = false;
    ASSERT_TRUE (processor->loadUserPreset (folder().getChildFile ("Round.korvaldax2preset"), error)) << error;
    // Every parameter's raw value must come back exactly equal, not just near.
    EXPECT_EQ (rawValues (*processor), saved);
    EXPECT_EQ (processor->getCurrentPresetName(), "Round");
    EXPECT_EQ (currentPresetKind (*processor), "user");
    EXPECT_TRUE (processor->resetRequested.load());
}

TEST_F (PresetTest, UnreadableAndForeignFilesAreRefusedWithoutChangingAnything)
{
    const auto valid = presetText();
    juce::String deep;
    // 100 nested opening tags of the root element.
    for (int i = 0; i < 100; ++i)
        deep << "<KorvaldaX2Preset>";

    struct Case
    {
        const char* name;
        juce::File file;
        const char* error;
    };
    std::vector<Case> cases {
        { "missing", folder().getChildFile ("Missing.korvaldax2preset"), "Could not read preset file." },
        { "empty", writePresetFile ("Empty.korvaldax2preset", ""), "Could not read preset file." },
        { "truncated", writePresetFile ("Cut.korvaldax2preset", valid.substring (0, valid.length() / 2)), "Could not read preset file." },
        { "not xml", writePresetFile ("Text.korvaldax2preset", "hello"), "Could not read preset file." },
        { "deeply nested", writePresetFile ("Deep.korvaldax2preset", deep), "Could not read preset file." },
        { "entities", writePresetFile ("Ent.korvaldax2preset", "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><KorvaldaX2Preset v=\"&a;\"/>"), "Could not read preset file." },
        { "state root", writePresetFile ("State.korvaldax2preset", presetText ({}, {}, "KorvaldaX2State")), "Invalid Korvalda preset." },
        { "lower-case root", writePresetFile ("Lower.korvaldax2preset", presetText ({}, {}, "korvaldax2preset")), "Invalid Korvalda preset." },
    };
    const auto folderFile = folder().getChildFile ("Folder.korvaldax2preset");
    // A directory with the preset extension must give the read error like a missing file.
    folderFile.createDirectory();
    cases.push_back ({ "a folder", folderFile, "Could not read preset file." });

    // Inputs that crashed or froze the host before: nesting hidden from a
    // pre-parse check by a malformed character reference, invalid UTF-8 in a
    // comment, a duplicated attribute that read differently than it saved.
    cases.push_back ({ "nesting hidden behind &#x",
                       writeBytes ("Hidden.korvaldax2preset", crafted::nestingHiddenInAttribute ("KorvaldaX2Preset")),
                       "Could not read preset file." });
    cases.push_back ({ "invalid UTF-8", writeBytes ("Utf8.korvaldax2preset", crafted::invalidUtf8InComment ("KorvaldaX2Preset", 900000)),
                       "Could not read preset file." });

    cases.push_back ({ "duplicated attribute",
                       writePresetFile ("Twice.korvaldax2preset", "<KorvaldaX2Preset m1_voice1_decay=\"0.25\" m1_voice1_decay=\"7\"/>"),
                       "Could not read preset file." });

    // Larger than the limit for preset files, though well-formed.
    juce::String huge ("<KorvaldaX2Preset m1_voice1_frequency=\"0.1\"");
    // The padding alone is as long as the byte limit, so the file exceeds it however short the
    // rest is.
    huge << juce::String::repeatedString (" ", (int) untrusted_xml::maximumPresetFileBytes) << "/>";
    cases.push_back ({ "huge", writePresetFile ("Huge.korvaldax2preset", huge), "Could not read preset file." });

    // A scrambled state under factory preset 6 gives a distinct snapshot; any partial load would
    // change it.
    scramble (*processor, 5);
    processor->setCurrentFactoryPreset (6);
    const auto before = rawValues (*processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared on each case so a failed load that still set the flag would be caught.
        processor->resetRequested = false;
        juce::String error;
        EXPECT_FALSE (processor->loadUserPreset (c.file, error));
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (rawValues (*processor), before);
        // The name expected is the one set through setCurrentFactoryPreset (6): a refused file
        // must not change the current preset's name either.
        EXPECT_EQ (processor->getCurrentPresetName(), "Korvalda");
        EXPECT_FALSE (processor->resetRequested.load());
    }
}

TEST_F (PresetTest, MissingAndOddValuesAreFilledInOrBroughtIntoRange)
{
    // These ids are left out of the file. Those with a fixed default take it; the last three have
    // none and keep whatever they held before the load.
    const std::vector<juce::String> removed {
        "m1_voice1_digitalplus_click",
        "m2_voice3_digitalplus_grit",
        "send_voices_to_main",
        "korvaldax2_global_velocity_sensitivity",
        "korvaldax2_global_velocity_sensitivity_enabled",
        "m1_voice1_mute",
        "m2_voice2_lfo_rate",
        "m1_voice3_lfo_enable",
        "voice4_env_decay",
        "voice2_mod_type",
        "m1_voice1_frequency",
        "m2_voice1_algorithm",
        "korvaldax2_global_output_gain",
    };
    // Each replaced value tests one rule: 7 clamps to the volume maximum of 2, 0.333 snaps to
    // 0.33, "nan" falls to 0.5, "banana" reads as 0, algorithm 99 clamps to the top index 15, and
    // 0.260606 snaps to 0.261.
    const std::map<juce::String, juce::String> replaced {
        { "m1_voice2_volume", "7" },
        { "m1_voice3_volume", "0.333" },
        { "m2_voice1_tone", "nan" },
        { "m2_voice2_tone", "banana" },
        { "m1_voice2_algorithm", "99" },
        { "m2_voice1_lfo_depth", "0.260606" },
    };
    // The root name "KorvaldaPreset" is accepted here, though the state root and a lower-case root
    // were refused above.
    const auto file = writePresetFile ("Odd.korvaldax2preset", presetText (replaced, removed, "KorvaldaPreset"));

    // Values set away from the defaults, so that the results show which left-out ids were reset
    // and which kept their value.
    const std::vector<std::pair<const char*, float>> before {
        { "m1_voice1_digitalplus_click", 0.9f },
        { "m2_voice3_digitalplus_grit", 0.1f },
        { "send_voices_to_main", 0.0f },
        { "korvaldax2_global_velocity_sensitivity", 0.7f },
        { "korvaldax2_global_velocity_sensitivity_enabled", 1.0f },
        { "m1_voice1_mute", 1.0f },
        { "m2_voice2_lfo_rate", 12.0f },
        { "m1_voice3_lfo_enable", 1.0f },
        { "voice4_env_decay", 900.0f },
        { "voice2_mod_type", 1.0f },
        { "m1_voice1_frequency", 0.125f },
        { "m2_voice1_algorithm", 14.0f },
        { "korvaldax2_global_output_gain", 1.5f },
    };
    for (const auto& [id, value] : before)
        setRaw (*processor, id, value);

    juce::String error;
    ASSERT_TRUE (processor->loadUserPreset (file, error)) << error;

    const std::vector<std::pair<const char*, float>> expected {
        { "m1_voice1_digitalplus_click", 0.5f },
        { "m2_voice3_digitalplus_grit", 0.5f },
        { "send_voices_to_main", 1.0f },
        { "korvaldax2_global_velocity_sensitivity", 0.0f },
        { "korvaldax2_global_velocity_sensitivity_enabled", 0.0f },
        { "m1_voice1_mute", 0.0f },
        { "m2_voice2_lfo_rate", 1.0f },
        { "m1_voice3_lfo_enable", 0.0f },
        { "voice4_env_decay", 250.0f },
        { "voice2_mod_type", 0.0f },
        // no fixed default: these keep the value they had
        { "m1_voice1_frequency", 0.125f },
        { "m2_voice1_algorithm", 14.0f },
        { "korvaldax2_global_output_gain", 1.5f },
        { "m1_voice2_volume", 2.0f },
        { "m1_voice3_volume", 0.33f },
        { "m2_voice1_tone", 0.5f },
        { "m2_voice2_tone", 0.0f },
        { "m1_voice2_algorithm", 15.0f },
        { "m2_voice1_lfo_depth", 0.261f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (raw (*processor, id), value, 1e-6f) << id;

    // The name comes from the file name, not from anything inside the file.
    EXPECT_EQ (processor->getCurrentPresetName(), "Odd");
}

TEST_F (PresetTest, Utf16FilesWithAByteOrderMarkLoadAndBrokenOnesAreRefused)
{
    // The writer turns the drum into a character reference; put it back as a
    // character so that the UTF-16 text carries a surrogate pair.
    const auto text = presetText ({ { "m1_voice1_tone", "0.125" }, { "name", juce::CharPointer_UTF8 ("\xF0\x9F\xA5\x81 Drum") } })
                          .replace ("&#129345;", juce::CharPointer_UTF8 ("\xF0\x9F\xA5\x81"));
    ASSERT_TRUE (text.contains (juce::CharPointer_UTF8 ("\xF0\x9F\xA5\x81")));

    // Writes the BOM and each code unit in the chosen byte order. A code point at or above 0x10000
    // becomes a surrogate pair: 0x10400 gives 0xD801 then 0xDC00. breakSurrogate drops the low
    // unit and leaves a lone high surrogate.
    auto utf16 = [&] (bool bigEndian, bool breakSurrogate) {
        juce::MemoryOutputStream out;
        auto unit = [&] (juce::uint32 u) {
            out.writeByte ((char) (bigEndian ? u >> 8 : u & 0xff));
            out.writeByte ((char) (bigEndian ? u & 0xff : u >> 8));
        };
        // The BOM goes through unit like every other code unit, so its byte order tells the reader
        // which endianness follows.
        unit (0xFEFF);
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = (juce::uint32) p.getAndAdvance();
            if (c >= 0x10000)
            {
                unit (0xD800 + ((c - 0x10000) >> 10));
                if (! breakSurrogate)
                    unit (0xDC00 + ((c - 0x10000) & 0x3ff));
            }
            else
            {
                unit (c);
            }
        }
        return out.getMemoryBlock();
    };

    for (const bool bigEndian : { false, true })
    {
        SCOPED_TRACE (bigEndian ? "big-endian" : "little-endian");
        juce::String error;
        // Reset to 0.75 before each load so that 0.125 can only come from the file, and an
        // unchanged 0.75 shows the broken file changed nothing.
        setRaw (*processor, "m1_voice1_tone", 0.75f);
        ASSERT_TRUE (processor->loadUserPreset (writeBytes ("Wide.korvaldax2preset", utf16 (bigEndian, false)), error)) << error;
        EXPECT_FLOAT_EQ (raw (*processor, "m1_voice1_tone"), 0.125f);

        setRaw (*processor, "m1_voice1_tone", 0.75f);
        EXPECT_FALSE (processor->loadUserPreset (writeBytes ("Broken.korvaldax2preset", utf16 (bigEndian, true)), error));
        EXPECT_EQ (error, "Could not read preset file.");
        EXPECT_FLOAT_EQ (raw (*processor, "m1_voice1_tone"), 0.75f);
    }
}

TEST_F (PresetTest, NumbersWithHugeExponentsReadAsInfinityOrZero)
{
    const auto file = writePresetFile ("Huge.korvaldax2preset", presetText ({ { "m1_voice1_decay", "1e9999999999" },
                                                                              { "m1_voice2_decay", "-1e9999999999" },
                                                                              { "m1_voice3_decay", "0.5e-9999999999" },
                                                                              { "m1_voice1_volume", "1e308" } }));
    // Set away from the expected results so each check shows the load wrote the value. The volume
    // is not set, so only its expected value of 1 is checked.
    setRaw (*processor, "m1_voice1_decay", 0.25f);
    setRaw (*processor, "m1_voice2_decay", 0.25f);
    setRaw (*processor, "m1_voice3_decay", 0.25f);

    juce::String error;
    ASSERT_TRUE (processor->loadUserPreset (file, error)) << error;
    EXPECT_EQ (raw (*processor, "m1_voice1_decay"), 0.5f); // not finite: the default
    EXPECT_EQ (raw (*processor, "m1_voice2_decay"), 0.5f);
    EXPECT_EQ (raw (*processor, "m1_voice3_decay"), 0.0f);  // zero
    EXPECT_EQ (raw (*processor, "m1_voice1_volume"), 1.0f); // beyond float: not finite, the default
}

TEST_F (PresetTest, TheNameInsideTheFileIsIgnored)
{
    const auto bass = writePresetFile ("Bass.korvaldax2preset", presetText ({ { "name", "Something Else" } }));
    // A file named only by the extension, and one whose name is blanks before the extension.
    const auto dotOnly = writePresetFile (".korvaldax2preset", presetText());
    const auto blank = writePresetFile ("   .korvaldax2preset", presetText());

    juce::String error;
    ASSERT_TRUE (processor->loadUserPreset (bass, error));
    EXPECT_EQ (processor->getCurrentPresetName(), "Bass");
    ASSERT_TRUE (processor->loadUserPreset (dotOnly, error));
    EXPECT_EQ (processor->getCurrentPresetName(), ".korvaldax2preset");
    ASSERT_TRUE (processor->loadUserPreset (blank, error));
    // A name of blanks only falls back to "User Preset", as sanitising does with a blank name.
    EXPECT_EQ (processor->getCurrentPresetName(), "User Preset");
}

// The extension is matched without regard to letter case, as the editor's
// own listing of the folder does.
TEST_F (PresetTest, ListingHoldsOnlyPresetFilesDirectlyInTheFolder)
{
    // The fixture's folder starts empty or absent, so the listing is empty.
    EXPECT_TRUE (KorvaldaAudioProcessor::listUserPresetFiles().isEmpty());

    // The contents are not valid presets; listing goes by the name only and does not read the
    // files.
    writePresetFile ("A.korvaldax2preset", "x");
    writePresetFile ("B.korvaldax2preset", "x");
    writePresetFile ("C.txt", "x");
    writePresetFile ("D.KORVALDAX2PRESET", "x");
    folder().getChildFile ("Sub").createDirectory();
    // A preset file one level down and a directory with the preset extension must both be left
    // out.
    folder().getChildFile ("Sub/E.korvaldax2preset").replaceWithText ("x");
    folder().getChildFile ("F.korvaldax2preset").createDirectory();

    EXPECT_EQ (listedNames(), "A.korvaldax2preset|B.korvaldax2preset|D.KORVALDAX2PRESET");
}

TEST_F (PresetTest, FuzzedPresetFilesNeverCrashAndLeaveEveryParameterInRange)
{
    // Fixed seed: the 2000 mutated files are the same on every run, so a failure can be
    // reproduced.
    juce::Random random (99);
    const auto valid = presetText();
    const std::vector<juce::String> fragments { "<", ">", "/>", "\"", "=", "nan", "-1e39", "1e39", "&#0;", "&amp;",
                                                "<!--", "<![CDATA[", "\xc3", " x=\"1\"", "<a>", "</a>" };
    const auto file = folder().getChildFile ("Fuzz.korvaldax2preset");

    for (int i = 0; i < 2000; ++i)
    {
        auto text = valid;
        // One to five mutations per file: insert a fragment, delete up to 39 characters, replace
        // every "0.5" value with an integer in -2000..1999, or cut the text off.
        for (int s = 1 + random.nextInt (5); --s >= 0;)
        {
            // jmax keeps the bound at least 1 once truncation has emptied the text, since nextInt
            // needs a positive range.
            const int at = random.nextInt (juce::jmax (1, text.length()));
            switch (random.nextInt (4))
            {
                case 0: text = text.substring (0, at) + fragments[(size_t) random.nextInt ((int) fragments.size())] + text.substring (at); break;
                case 1: text = text.substring (0, at) + text.substring (at + random.nextInt (40)); break;
                case 2: text = text.replace ("\"0.5\"", "\"" + juce::String (random.nextInt (4000) - 2000) + "\""); break;
                default: text = text.substring (0, at); break;
            }
        }
        // Written as 8-bit text without a byte-order mark; a null line-feed argument leaves the
        // text's line endings as they are.
        file.replaceWithText (text, false, false, nullptr);
        juce::String error;
        // Whether a load succeeds does not matter; the test needs only that none crashes, and it
        // checks the state left after all of them.
        processor->loadUserPreset (file, error);
    }

    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // After 2000 loads that may have partly succeeded, every parameter must be finite and
        // inside its range.
        const float value = raw (*processor, ranged->getParameterID());
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_GE (value, ranged->getNormalisableRange().start) << ranged->getParameterID();
        EXPECT_LE (value, ranged->getNormalisableRange().end) << ranged->getParameterID();
    }
}

// ---------------------------------------------------------------------------
// Factory presets

namespace
{
// Every parameter's value after loading a preset: the defaults with the
// preset's differences from them.
Values expectedAfterLoad (const Values& defaults, std::initializer_list<std::pair<const char*, float>> differences)
{
    // Starts from the defaults so ids not listed as differences are expected at their defaults.
    auto values = defaults;
    for (const auto& [id, value] : differences)
    {
        // An id missing from the defaults is a typo in the list. The check fails the test, though
        // the assignment below still adds the id to the map.
        EXPECT_TRUE (values.count (id)) << id;
        values[id] = value;
    }
    return values;
}

void expectValues (KorvaldaAudioProcessor& processor, const Values& expected)
{
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (raw (processor, id), value, 1e-6f) << id;
}
} // namespace

TEST_F (PresetTest, DigitalKitLoadsItsValuesOneByOne)
{
    // Scrambled first, so any value the load did not set shows up as a mismatch against the
    // defaults.
    scramble (*processor, 3);
    processor->loadFactoryPreset (2);

    // clang-format off
    expectValues (*processor, expectedAfterLoad (defaultValues(), {
        { "m1_voice1_algorithm", 2 }, { "m1_voice2_algorithm", 2 }, { "m1_voice3_algorithm", 2 },
        { "m2_voice1_algorithm", 8 }, { "m2_voice2_algorithm", 9 }, { "m2_voice3_algorithm", 11 },
        { "m1_voice1_frequency", 0.22f }, { "m1_voice1_punch", 0.35f }, { "m1_voice1_volume", 0.95f },
        { "m1_voice2_frequency", 0.55f }, { "m1_voice2_tone", 0.7f }, { "m1_voice2_volume", 0.8f },
        { "m1_voice3_frequency", 0.82f }, { "m1_voice3_tone", 0.45f }, { "m1_voice3_volume", 0.65f },
        { "m2_voice1_frequency", 0.22f }, { "m2_voice1_punch", 0.35f }, { "m2_voice1_volume", 0.95f },
        { "m2_voice2_frequency", 0.55f }, { "m2_voice2_tone", 1 }, { "m2_voice2_snappy", 1 }, { "m2_voice2_decay", 1 },
        { "m2_voice2_volume", 0.8f },
        { "m2_voice3_frequency", 0 }, { "m2_voice3_tone", 0 }, { "m2_voice3_volume", 1.47f }, { "m2_voice3_analog_drive", 0.116f },
        { "korvaldax2_global_output_gain", 0.9f },
    }));
    // clang-format on
    EXPECT_EQ (processor->getCurrentPresetName(), "Digital Kit");
    // Loading by index also records that index as the current factory preset.
    EXPECT_EQ (currentFactoryPresetIndex (*processor), 2);
}

TEST_F (PresetTest, Vex2LoadsItsValuesOneByOne)
{
    scramble (*processor, 4);
    // Preset 12's table skips 30 entries, and the expected values still hold every unlisted id at
    // its default.
    processor->loadFactoryPreset (12);

    // clang-format off
    expectValues (*processor, expectedAfterLoad (defaultValues(), {
        { "m1_voice1_algorithm", 6 }, { "m1_voice2_algorithm", 6 }, { "m1_voice3_algorithm", 1 },
        { "m2_voice1_algorithm", 4 }, { "m2_voice2_algorithm", 1 }, { "m2_voice3_algorithm", 1 },
        { "m1_voice1_punch", 0 }, { "m1_voice1_decay", 0.548f },
        { "m1_voice2_frequency", 0.028f }, { "m1_voice2_tone", 1 }, { "m1_voice2_snappy", 0.376f }, { "m1_voice2_decay", 0 },
        { "m1_voice2_volume", 0.79f },
        { "m2_voice1_punch", 0 }, { "m2_voice1_tone", 0 }, { "m2_voice1_decay", 0.088f }, { "m2_voice1_volume", 1.07f },
        { "m1_voice1_lfo_destination", 0 }, { "m1_voice2_lfo_destination", 0 }, { "m1_voice3_lfo_destination", 0 },
        { "m2_voice2_lfo_destination", 0 }, { "m2_voice3_lfo_destination", 0 },
        { "m2_voice1_lfo_enable", 1 }, { "m2_voice1_lfo_rate", 10.94f }, { "m2_voice1_lfo_depth", 0.261f },
        { "m2_voice1_lfo_sync", 1 }, { "m2_voice1_lfo_division", 3 }, { "m2_voice1_lfo_reset", 1 },
    }));
    // clang-format on
}

TEST_F (PresetTest, FactoryLoadsShareTheirFrame)
{
    const auto defaults = defaultValues();
    const auto names = KorvaldaAudioProcessor::getFactoryPresetNames();
    ASSERT_EQ (names.size(), 13);

    // Out-of-range indices fall back to preset 0: all defaults, index 0 and the name "Classic
    // Advanced View".
    for (int index : { -1, 0, 13 })
    {
        scramble (*processor, index + 10);
        processor->loadFactoryPreset (index);
        EXPECT_EQ (rawValues (*processor), defaults) << index;
        EXPECT_EQ (currentFactoryPresetIndex (*processor), 0);
        EXPECT_EQ (processor->getCurrentPresetName(), "Classic Advanced View");
    }

    for (int index = 0; index < 13; ++index)
    {
        SCOPED_TRACE (index);
        scramble (*processor, index);
        // Both flags are cleared so the checks below prove that the load set them.
        processor->resetRequested = false;
        processor->settingsDirty = false;
        processor->loadFactoryPreset (index);

        // After any factory load mirrorModule1ToModule2 is expected to be false.
        EXPECT_FALSE (processor->mirrorModule1ToModule2);
        EXPECT_EQ (currentPresetKind (*processor), "factory");
        EXPECT_EQ (currentFactoryPresetIndex (*processor), index);
        EXPECT_EQ (processor->getCurrentPresetName(), names[index]);
        EXPECT_TRUE (processor->resetRequested.load());
        EXPECT_TRUE (processor->settingsDirty.load());

        // No preset touches a mute or the send to main.
        for (auto* id : { "m1_voice1_mute", "m1_voice2_mute", "m1_voice3_mute", "m2_voice1_mute", "m2_voice2_mute",
                          "m2_voice3_mute" })
            EXPECT_EQ (raw (*processor, id), 0.0f) << id;
        // Scrambling moves the mutes and the send too, so these checks show every factory load
        // resets them to 0 and 1.
        EXPECT_EQ (raw (*processor, "send_voices_to_main"), 1.0f);
    }
}

TEST_F (PresetTest, TomsAndKorvaldaGiveBothModulesTheSameVoices)
{
    // For preset 7, every module-1 parameter must equal its module-2 counterpart found through
    // module2IdFor; the globals map to themselves and compare trivially.
    processor->loadFactoryPreset (7);
    for (auto* id : moduleParameterIds (moduleVoiceIds (0)))
        EXPECT_EQ (raw (*processor, id), raw (*processor, module2IdFor (id))) << id;
    // 1.47 is checked directly, so the equality above cannot pass with both modules at a default.
    EXPECT_FLOAT_EQ (raw (*processor, "m2_voice1_volume"), 1.47f);

    processor->loadFactoryPreset (6);
    for (auto* id : { "m1_voice1_algorithm", "m2_voice1_algorithm" })
        EXPECT_EQ (raw (*processor, id), 1.0f);
    for (auto* id : { "m1_voice2_algorithm", "m1_voice3_algorithm", "m2_voice2_algorithm", "m2_voice3_algorithm" })
        EXPECT_EQ (raw (*processor, id), 5.0f);
    EXPECT_FLOAT_EQ (raw (*processor, "korvaldax2_global_velocity_sensitivity"), 0.35f);
}

TEST_F (PresetTest, CortexLeavesModulationAtItsDefaults)
{
    // Modulation values moved away from the defaults: the load must put them back, though preset
    // 9's table skips the modulation entries.
    setRaw (*processor, "m1_voice2_lfo_enable", 1.0f);
    setRaw (*processor, "voice5_env_decay", 40.0f);
    setRaw (*processor, "m2_voice3_lfo_destination", 4.0f);
    processor->loadFactoryPreset (9);

    const auto defaults = defaultValues();
    for (int module = 0; module < 2; ++module)
        for (auto* id : moduleModulationIds (module))
            EXPECT_EQ (raw (*processor, id), defaults.at (id)) << id;
    EXPECT_FLOAT_EQ (raw (*processor, "korvaldax2_global_output_gain"), 1.13f);
}

TEST (FactoryPresetTables, SkipExactlyTheEntriesTheirPresetsLeaveAlone)
{
    std::map<int, int> skipped;
    // Index 13 is past the last preset; factoryPresetTable must return nothing for it, as it does
    // for indices 0, 1, 6 and 7, which have no table.
    for (int index = 0; index < 14; ++index)
        if (const auto table = factoryPresetTable (index))
            skipped[index] = (int) std::count (table->begin(), table->end(), skippedPresetEntry);

    // Only presets 9 (78 skipped, both modules' modulation) and 12 (30 skipped) skip entries;
    // every other table sets all of its entries.
    const std::map<int, int> expected { { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 8, 0 }, { 9, 78 }, { 10, 0 }, { 11, 0 }, { 12, 30 } };
    EXPECT_EQ (skipped, expected);
}

namespace
{
// One factory preset index and that preset's resulting values that differ from the defaults.
struct PresetDifferences
{
    int index;
    std::vector<std::pair<const char*, float>> values;
};

// LFO and envelope destinations "Off" on all six voices.
std::vector<std::pair<const char*, float>> allDestinationsOff()
{
    // clang-format off
    return { { "m1_voice1_lfo_destination", 0 }, { "m1_voice2_lfo_destination", 0 }, { "m1_voice3_lfo_destination", 0 },
             { "m2_voice1_lfo_destination", 0 }, { "m2_voice2_lfo_destination", 0 }, { "m2_voice3_lfo_destination", 0 },
             { "voice1_env_destination", 0 }, { "voice2_env_destination", 0 }, { "voice3_env_destination", 0 },
             { "voice4_env_destination", 0 }, { "voice5_env_destination", 0 }, { "voice6_env_destination", 0 } };
    // clang-format on
}

// a is taken by value, so the caller's list is copied, extended with b and returned.
std::vector<std::pair<const char*, float>> joined (std::vector<std::pair<const char*, float>> a,
                                                   const std::vector<std::pair<const char*, float>>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Each preset's resulting differences from the defaults, module by module.
const std::vector<PresetDifferences>& everyPresetsDifferences()
{
    // clang-format off
    static const std::vector<PresetDifferences> presets {
        { 0, {} },
        { 1, { { "m1_voice1_algorithm", 0 }, { "m1_voice2_algorithm", 0 }, { "m1_voice3_algorithm", 0 },
               { "m2_voice1_algorithm", 9 }, { "m2_voice2_algorithm", 9 }, { "m2_voice3_algorithm", 9 },
               { "m1_voice1_tone", 1 }, { "m1_voice1_decay", 1 }, { "m1_voice2_volume", 0.85f }, { "m1_voice3_volume", 0.55f },
               { "m2_voice1_tone", 1 }, { "m2_voice1_decay", 1 }, { "m2_voice2_volume", 0.85f }, { "m2_voice3_volume", 0.55f },
               { "korvaldax2_global_output_gain", 0.9f } } },
        { 3, { { "m1_voice1_algorithm", 3 }, { "m1_voice2_algorithm", 3 }, { "m1_voice3_algorithm", 3 },
               { "m2_voice1_algorithm", 13 }, { "m2_voice2_algorithm", 12 }, { "m2_voice3_algorithm", 13 },
               { "m1_voice1_frequency", 0.22f }, { "m1_voice1_punch", 0.55f }, { "m1_voice1_tone", 0.6f },
               { "m1_voice1_decay", 0.35f }, { "m1_voice1_volume", 0.9f },
               { "m1_voice2_frequency", 0.58f }, { "m1_voice2_tone", 0.4f }, { "m1_voice2_snappy", 0.55f },
               { "m1_voice2_decay", 0.75f }, { "m1_voice2_volume", 0.8f },
               { "m1_voice3_frequency", 0.82f }, { "m1_voice3_tone", 0.7f }, { "m1_voice3_snappy", 0.35f },
               { "m1_voice3_decay", 0.45f }, { "m1_voice3_volume", 0.65f },
               { "m2_voice1_frequency", 0.22f }, { "m2_voice1_punch", 0.55f }, { "m2_voice1_tone", 0.6f },
               { "m2_voice1_decay", 0.35f }, { "m2_voice1_volume", 0.9f },
               { "m2_voice2_frequency", 0.832f }, { "m2_voice2_tone", 0.4f }, { "m2_voice2_snappy", 0.55f },
               { "m2_voice2_decay", 0.75f }, { "m2_voice2_volume", 0.8f },
               { "m2_voice3_frequency", 0.82f }, { "m2_voice3_tone", 0.7f }, { "m2_voice3_snappy", 0.35f },
               { "m2_voice3_decay", 0.45f }, { "m2_voice3_volume", 0.65f },
               { "korvaldax2_global_output_gain", 0.9f } } },
        { 4, { { "m1_voice1_algorithm", 4 }, { "m1_voice2_algorithm", 4 }, { "m1_voice3_algorithm", 4 },
               { "m2_voice1_algorithm", 8 }, { "m2_voice2_algorithm", 9 }, { "m2_voice3_algorithm", 10 },
               { "m1_voice1_frequency", 0.568f }, { "m1_voice1_punch", 1 }, { "m1_voice1_tone", 0.384f },
               { "m1_voice1_decay", 0.096f }, { "m1_voice2_frequency", 0 }, { "m1_voice2_decay", 0 },
               { "m1_voice3_snappy", 0.68f }, { "m1_voice3_decay", 0 },
               { "m2_voice1_frequency", 0.88f }, { "m2_voice1_punch", 1 }, { "m2_voice1_tone", 0.384f },
               { "m2_voice1_decay", 0.456f }, { "m2_voice2_frequency", 0.444f }, { "m2_voice2_decay", 0 },
               { "m2_voice3_frequency", 0.272f }, { "m2_voice3_snappy", 0.68f }, { "m2_voice3_decay", 0.76f },
               { "m2_voice3_analog_drive", 1 } } },
        { 5, { { "m1_voice1_algorithm", 6 }, { "m1_voice2_algorithm", 6 }, { "m1_voice3_algorithm", 6 },
               { "m2_voice1_algorithm", 6 }, { "m2_voice2_algorithm", 12 }, { "m2_voice3_algorithm", 13 },
               { "m1_voice1_frequency", 0.22f }, { "m1_voice1_punch", 0.002f }, { "m1_voice1_tone", 0.672f },
               { "m1_voice1_decay", 0.49f }, { "m1_voice1_volume", 0.9f },
               { "m1_voice2_frequency", 0.068f }, { "m1_voice2_tone", 0.4f }, { "m1_voice2_snappy", 0.434f },
               { "m1_voice2_decay", 0 }, { "m1_voice2_volume", 0.63f },
               { "m1_voice3_frequency", 0.544f }, { "m1_voice3_snappy", 0.528f }, { "m1_voice3_decay", 0 },
               { "m1_voice3_volume", 0.73f },
               { "m2_voice1_frequency", 0.22f }, { "m2_voice1_punch", 0.002f }, { "m2_voice1_tone", 0.036f },
               { "m2_voice1_decay", 0.382f }, { "m2_voice1_volume", 0.9f },
               { "m2_voice2_frequency", 0.068f }, { "m2_voice2_tone", 0.4f }, { "m2_voice2_snappy", 0.434f },
               { "m2_voice2_decay", 0 }, { "m2_voice2_volume", 0.63f },
               { "m2_voice3_snappy", 0.224f }, { "m2_voice3_decay", 0.12f }, { "m2_voice3_volume", 0.73f },
               { "m2_voice3_digitalplus_grit", 1 },
               { "korvaldax2_global_output_gain", 0.9f } } },
        { 6, { { "m1_voice1_algorithm", 1 }, { "m1_voice2_algorithm", 5 }, { "m1_voice3_algorithm", 5 },
               { "m2_voice1_algorithm", 1 }, { "m2_voice2_algorithm", 5 }, { "m2_voice3_algorithm", 5 },
               { "m1_voice1_frequency", 0.564f }, { "m1_voice1_punch", 0.788f }, { "m1_voice1_tone", 0.408f },
               { "m1_voice2_frequency", 0 }, { "m1_voice2_tone", 0.296f }, { "m1_voice2_snappy", 0.184f },
               { "m1_voice2_decay", 0 }, { "m1_voice2_volume", 1.47f }, { "m1_voice2_analog_modes", 1 },
               { "m1_voice2_analog_snap", 1 }, { "m1_voice3_decay", 0 },
               { "m2_voice1_frequency", 0.564f }, { "m2_voice1_punch", 0.788f }, { "m2_voice1_tone", 0.408f },
               { "m2_voice2_frequency", 0 }, { "m2_voice2_tone", 0.296f }, { "m2_voice2_snappy", 0.184f },
               { "m2_voice2_decay", 0 }, { "m2_voice2_volume", 1.47f }, { "m2_voice2_analog_modes", 1 },
               { "m2_voice2_analog_snap", 1 }, { "m2_voice3_decay", 0 },
               { "korvaldax2_global_velocity_sensitivity", 0.35f } } },
        { 7, { { "m1_voice1_algorithm", 8 }, { "m1_voice2_algorithm", 8 }, { "m1_voice3_algorithm", 8 },
               { "m1_voice1_frequency", 0.34f }, { "m1_voice1_punch", 0.902f }, { "m1_voice1_tone", 0.156f },
               { "m1_voice1_decay", 1 }, { "m1_voice1_volume", 1.47f },
               { "m1_voice2_frequency", 0.384f }, { "m1_voice2_tone", 0 }, { "m1_voice2_snappy", 0.434f },
               { "m1_voice2_decay", 1 }, { "m1_voice2_volume", 0.97f },
               { "m1_voice3_frequency", 0 }, { "m1_voice3_tone", 0 }, { "m1_voice3_snappy", 0 }, { "m1_voice3_volume", 1.08f },
               { "m2_voice1_frequency", 0.34f }, { "m2_voice1_punch", 0.902f }, { "m2_voice1_tone", 0.156f },
               { "m2_voice1_decay", 1 }, { "m2_voice1_volume", 1.47f },
               { "m2_voice2_frequency", 0.384f }, { "m2_voice2_tone", 0 }, { "m2_voice2_snappy", 0.434f },
               { "m2_voice2_decay", 1 }, { "m2_voice2_volume", 0.97f },
               { "m2_voice3_frequency", 0 }, { "m2_voice3_tone", 0 }, { "m2_voice3_snappy", 0 }, { "m2_voice3_volume", 1.08f },
               { "korvaldax2_global_output_gain", 0.96f } } },
        { 8, { { "m1_voice1_algorithm", 6 }, { "m1_voice2_algorithm", 8 }, { "m1_voice3_algorithm", 8 },
               { "m2_voice1_algorithm", 15 }, { "m2_voice2_algorithm", 9 }, { "m2_voice3_algorithm", 8 },
               { "m1_voice1_frequency", 0.42f }, { "m1_voice1_punch", 0.002f }, { "m1_voice1_tone", 0 },
               { "m1_voice1_decay", 0.778f }, { "m1_voice1_volume", 0.9f },
               { "m1_voice2_frequency", 0.884f }, { "m1_voice2_tone", 0.4f }, { "m1_voice2_snappy", 0.434f },
               { "m1_voice2_decay", 0.924f }, { "m1_voice2_volume", 0.82f },
               { "m1_voice3_frequency", 0.26f }, { "m1_voice3_snappy", 0.528f }, { "m1_voice3_decay", 0.904f },
               { "m1_voice3_volume", 0.73f },
               { "m2_voice1_frequency", 0.184f }, { "m2_voice1_punch", 0.002f }, { "m2_voice1_tone", 0 },
               { "m2_voice1_decay", 0 }, { "m2_voice1_volume", 0.9f }, { "m2_voice1_analog_drive", 0.236f },
               { "m2_voice2_frequency", 0.884f }, { "m2_voice2_tone", 0.4f }, { "m2_voice2_snappy", 1 },
               { "m2_voice2_decay", 0.924f }, { "m2_voice2_volume", 0.82f },
               { "m2_voice3_frequency", 0.784f }, { "m2_voice3_snappy", 0.528f }, { "m2_voice3_decay", 0.772f },
               { "m2_voice3_volume", 0.73f },
               { "korvaldax2_global_output_gain", 0.9f } } },
        { 9, { { "m1_voice1_algorithm", 8 }, { "m1_voice2_algorithm", 8 }, { "m1_voice3_algorithm", 8 },
               { "m2_voice1_algorithm", 5 }, { "m2_voice2_algorithm", 8 }, { "m2_voice3_algorithm", 6 },
               { "m1_voice1_frequency", 1 }, { "m1_voice1_punch", 0.702f }, { "m1_voice1_tone", 0.264f },
               { "m1_voice1_decay", 0.312f }, { "m1_voice1_volume", 1.47f },
               { "m1_voice2_frequency", 0.384f }, { "m1_voice2_tone", 0 }, { "m1_voice2_snappy", 0.434f },
               { "m1_voice2_decay", 1 }, { "m1_voice2_volume", 0.97f },
               { "m1_voice3_frequency", 0 }, { "m1_voice3_tone", 0 }, { "m1_voice3_snappy", 0 }, { "m1_voice3_volume", 1.08f },
               { "m2_voice1_frequency", 0.668f }, { "m2_voice1_punch", 0.902f }, { "m2_voice1_tone", 0.56f },
               { "m2_voice1_decay", 0.168f }, { "m2_voice1_volume", 1.47f }, { "m2_voice1_analog_attack", 0.596f },
               { "m2_voice1_analog_drive", 0.564f },
               { "m2_voice2_frequency", 0.384f }, { "m2_voice2_tone", 0 }, { "m2_voice2_snappy", 0.434f },
               { "m2_voice2_decay", 1 }, { "m2_voice2_volume", 0.97f },
               { "m2_voice3_frequency", 0.48f }, { "m2_voice3_tone", 0.612f }, { "m2_voice3_snappy", 0.648f },
               { "m2_voice3_decay", 0 }, { "m2_voice3_volume", 1.08f },
               { "korvaldax2_global_output_gain", 1.13f }, { "korvaldax2_global_velocity_sensitivity", 0.68f },
               { "korvaldax2_global_velocity_sensitivity_enabled", 1 } } },
        { 10, joined ({ { "m1_voice1_algorithm", 1 }, { "m1_voice2_algorithm", 1 }, { "m1_voice3_algorithm", 13 },
                        { "m2_voice1_algorithm", 1 }, { "m2_voice2_algorithm", 5 }, { "m2_voice3_algorithm", 13 },
                        { "m1_voice3_frequency", 0 }, { "m1_voice3_snappy", 0.028f }, { "m1_voice3_decay", 0.056f },
                        { "m1_voice3_volume", 2 }, { "m1_voice3_analog_drive", 0.224f }, { "m1_voice3_digitalplus_grit", 0 },
                        { "m2_voice2_frequency", 0 }, { "m2_voice2_tone", 0.828f }, { "m2_voice2_snappy", 0 },
                        { "m2_voice2_decay", 0 }, { "m2_voice2_volume", 1.06f }, { "m2_voice2_analog_modes", 0 },
                        { "m2_voice2_analog_snap", 0 }, { "m2_voice2_digitalplus_resonance", 0 } },
                      allDestinationsOff()) },
        { 11, joined ({ { "m1_voice1_algorithm", 1 }, { "m1_voice2_algorithm", 12 }, { "m1_voice3_algorithm", 1 },
                        { "m2_voice1_algorithm", 1 }, { "m2_voice2_algorithm", 9 }, { "m2_voice3_algorithm", 13 },
                        { "m1_voice2_frequency", 0 }, { "m1_voice2_tone", 0.268f }, { "m1_voice2_snappy", 0.6f },
                        { "m1_voice2_decay", 0.392f }, { "m1_voice2_analog_snap", 0.22f },
                        { "m1_voice2_digitalplus_resonance", 0.604f },
                        { "m2_voice2_snappy", 0.448f },
                        { "m2_voice3_frequency", 0.66f }, { "m2_voice3_snappy", 0.956f }, { "m2_voice3_decay", 0 },
                        { "m2_voice3_analog_drive", 0 }, { "m2_voice3_digitalplus_grit", 1 },
                        { "korvaldax2_global_velocity_sensitivity", 1 },
                        { "korvaldax2_global_velocity_sensitivity_enabled", 1 } },
                      allDestinationsOff()) },
    };
    // clang-format on
    return presets;
}
} // namespace

TEST_F (PresetTest, EveryFactoryPresetGivesItsValuesAndDefaultsElsewhere)
{
    // Fetched once and copied per preset below, so each preset starts from the same defaults.
    const auto defaults = defaultValues();

    for (const auto& preset : everyPresetsDifferences())
    {
        SCOPED_TRACE (preset.index);
        // The seed differs per preset, so no preset can pass on values left from another's
        // scramble.
        scramble (*processor, 100 + preset.index);
        processor->loadFactoryPreset (preset.index);

        auto expected = defaults;
        for (const auto& [id, value] : preset.values)
        {
            // ASSERT stops at an unknown id: it would add a key that the processor has no value
            // for.
            ASSERT_TRUE (expected.count (id)) << id;
            expected[id] = value;
        }
        // Index 0 has no differences, so its load must give every default.
        expectValues (*processor, expected);
    }
}
