// User preset files where they meet Windows: device names, pipes, read-only
// and hidden files, a missing application-data folder, names of up to 255
// UTF-16 units within the path limit, and the backslash as a separator.
// tests/unit/linux holds the Linux counterparts.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include "../PresetTestFixture.h"
#include "UserPresets.h"

using namespace preset_tests;

namespace
{
constexpr const char* extension = ".korvaldax2preset";

// The longest whole path Windows' file functions take (MAX_PATH less its
// terminating zero), in UTF-16 units.
constexpr int longestPath = 259;

int utf16Units (const juce::String& text)
{
    return (int) text.toUTF16().length();
}

// The longest stem (name without extension and number) a preset file in
// folder may have: 255 units for the name, and the whole path within the
// limit.
int longestStem (const juce::File& folder, const juce::String& suffix = {})
{
    const auto name = std::min (255, longestPath - utf16Units (folder.getFullPathName()) - 1);
    return name - utf16Units (extension) - utf16Units (suffix);
}
} // namespace

// Whatever already bears a name (a folder, a read-only or hidden file, a
// regular file) makes the save take the next number and stays as it was.
TEST_F (PresetTest, AnythingOfThatNameMakesTheSaveTakeTheNextNumber)
{
    folder().createDirectory();

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const std::vector<Case> cases {
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); } },
        { "a read-only file", [] (const juce::File& f) {
              ASSERT_TRUE (f.replaceWithText ("someone's"));
              ASSERT_TRUE (f.setReadOnly (true));
          } },
        { "a hidden file", [] (const juce::File& f) {
              ASSERT_TRUE (f.replaceWithText ("someone's"));
              ASSERT_TRUE (::SetFileAttributesW (f.getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_HIDDEN));
          } },
        { "a regular file", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("someone's")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String name = juce::String ("Taken ") + c.what;
        const auto saved = saveBesideSomethingOfTheName (name, c.make);
        const auto taken = folder().getChildFile (name + extension);

        // The saved file is an ordinary one: the temporary file it was
        // written as is hidden, the preset is not.
        const auto attributes = ::GetFileAttributesW (saved.getFullPathName().toWideCharPointer());
        EXPECT_EQ (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
        if (! taken.isDirectory())
            EXPECT_EQ (taken.loadFileAsString(), "someone's");
    }

    EXPECT_FALSE (hasHiddenFiles (folder()));
}

// A read-only preset file loads as any other.
TEST_F (PresetTest, AReadOnlyFileLoads)
{
    scramble (*processor, 31);
    const auto saved = rawValues (*processor);
    juce::String stored, error;
    ASSERT_TRUE (processor->saveUserPreset ("Locked", stored, error)) << error;
    const auto file = folder().getChildFile (stored + extension);
    ASSERT_TRUE (file.setReadOnly (true));

    processor->loadFactoryPreset (2);
    ASSERT_TRUE (processor->loadUserPreset (file, error)) << error;
    EXPECT_EQ (rawValues (*processor), saved);
}

// The names Windows keeps for devices: no file can have one (opening such a
// path opens the device), so nothing of that name is ever read, written or
// listed, and a save under such a name goes elsewhere.
TEST_F (PresetTest, DeviceNamesAreNeverOpened)
{
    folder().createDirectory();
    for (const char* name : { "CON", "con", "NUL", "Com1", "LPT1", "AUX", "CONOUT$" })
    {
        SCOPED_TRACE (name);
        const auto device = folder().getChildFile (juce::String (name) + extension);
        EXPECT_TRUE (platform::nameIsTaken (device));
        EXPECT_FALSE (platform::isRegularFile (device));
        EXPECT_EQ (platform::regularFileSize (device), -1);
        EXPECT_FALSE (platform::readRegularFile (device, 1000).has_value());
        EXPECT_EQ (platform::writeNewFile (device, "x", 1), platform::NewFileResult::nameTaken);

        juce::String error;
        EXPECT_FALSE (processor->loadUserPreset (device, error));
        EXPECT_EQ (error, "Could not read preset file.");
    }
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A pipe instead of a preset file: refused at once, never waited on, and
// nothing is read from it.
TEST_F (PresetTest, APipeIsNeitherReadNorWaitedOn)
{
    const auto pipeName = "\\\\.\\pipe\\korvalda-preset-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                        + extension;
    const HANDLE server = ::CreateNamedPipeW (pipeName.toWideCharPointer(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                              1, 4096, 4096, 0, nullptr);
    ASSERT_NE (server, INVALID_HANDLE_VALUE);

    scramble (*processor, 5);
    const auto before = rawValues (*processor);
    juce::String error;
    EXPECT_FALSE (processor->loadUserPreset (juce::File (pipeName), error));
    EXPECT_EQ (error, "Could not read preset file.");
    EXPECT_EQ (rawValues (*processor), before);
    EXPECT_FALSE (platform::isRegularFile (juce::File (pipeName)));
    ::CloseHandle (server);
}

// Without a per-user folder (the shell's lookup failed) a save is refused
// and writes nothing: not beside the host's working folder, not anywhere.
TEST_F (PresetTest, WithoutAnApplicationDataFolderNothingIsWrittenAnywhere)
{
    const auto working = juce::File::getCurrentWorkingDirectory();
    const auto empty = home.folder().getChildFile ("working");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    ASSERT_TRUE (empty.setAsCurrentWorkingDirectory());

    platform::useApplicationDataFolderForTesting (juce::File());
    juce::String stored = "untouched", error;
    const bool saved = processor->saveUserPreset ("Kit", stored, error);
    const auto listed = KorvaldaAudioProcessor::listUserPresetFiles();
    platform::useApplicationDataFolderForTesting (home.folder().getChildFile (".config"));
    working.setAsCurrentWorkingDirectory();

    EXPECT_FALSE (saved);
    EXPECT_EQ (error, "Could not create preset folder.");
    EXPECT_EQ (stored, "untouched");
    EXPECT_TRUE (listed.isEmpty());
    EXPECT_EQ (empty.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (juce::File ("C:\\BrisvaneDSP").exists());
}

namespace
{
// The per-user folder moved down the tree, so that the preset folder's path
// is this long.
juce::File applicationDataWithPresetFolderOfLength (const juce::File& home, int presetFolderLength)
{
    const auto deep = home.getChildFile ("deep");
    const int below = utf16Units ("\\BrisvaneDSP\\KorvaldaX2\\Presets");
    const int padding = presetFolderLength - below - utf16Units (deep.getFullPathName()) - 1;
    return deep.getChildFile (juce::String::repeatedString ("d", padding));
}
} // namespace

// Windows limits a whole path to 259 UTF-16 units without the long-path form
// (and a name to 255, which the preset folder's own path already keeps it
// below): a name too long for it is shortened in the file name only, on a
// character boundary, a character beyond 16 bits counting twice; the file
// keeps the whole name. (The preset folder is placed so that the longest
// name also fits a Linux file system's 255 bytes: under Wine, names end up
// there.)
TEST_F (PresetTest, NamesTooLongForAFileNameAreShortenedInTheFileNameOnly)
{
    const auto appData = applicationDataWithPresetFolderOfLength (home.folder(), 141);
    ASSERT_TRUE (appData.createDirectory().wasOk());
    platform::useApplicationDataFolderForTesting (appData);
    folder().createDirectory();
    const auto stem = longestStem (folder());
    ASSERT_EQ (stem, 100) << folder().getFullPathName();

    const auto accented = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xC3\xA9"), 300);
    // A letter beyond 16 bits (U+20000): two UTF-16 units each.
    const auto astral = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xF0\xA0\x80\x80"), 300);
    const auto letters = juce::String::repeatedString ("Kit ", 100).trim();
    const auto blankAtTheCut = juce::String::repeatedString ("b", stem - 1) + " cd";

    struct Case
    {
        juce::String typed;
        juce::String whole;
        juce::String stored;
    };
    const std::vector<Case> cases {
        { accented, accented, accented.substring (0, stem) },
        { accented, accented + " 2", accented.substring (0, longestStem (folder(), " 2")) + " 2" },
        { astral, astral, astral.substring (0, stem / 2) },
        { letters, letters, letters.substring (0, stem).trimEnd() },
        // A cut that ends in a blank drops it.
        { blankAtTheCut, blankAtTheCut, juce::String::repeatedString ("b", stem - 1) },
    };

    for (const auto& c : cases)
    {
        const auto file = saveAndLoadBack (c.typed, c.whole, c.stored);
        EXPECT_LE (utf16Units (file.getFullPathName()), longestPath);
    }
    platform::useApplicationDataFolderForTesting (home.folder().getChildFile (".config"));
}

// Deep in the folder tree the path limit leaves little room for the name,
// and where no name fits the save is refused.
TEST_F (PresetTest, ADeepPresetFolderShortensNamesOrRefusesTheSave)
{
    {
        const auto appData = applicationDataWithPresetFolderOfLength (home.folder(), 225);
        ASSERT_TRUE (appData.createDirectory().wasOk());
        platform::useApplicationDataFolderForTesting (appData);
        const auto stem = longestStem (folder());
        ASSERT_EQ (stem, 259 - 226 - 17);

        juce::String stored, error;
        ASSERT_TRUE (processor->saveUserPreset ("Kit", stored, error)) << error;
        EXPECT_EQ (stored, "Kit");
        ASSERT_TRUE (processor->saveUserPreset ("A longer name than fits", stored, error)) << error;
        EXPECT_EQ (stored, juce::String ("A longer name than fits").substring (0, stem).trimEnd());
        EXPECT_TRUE (folder().getChildFile (stored + extension).existsAsFile());
    }
    {
        const auto appData = applicationDataWithPresetFolderOfLength (home.folder(), 244);
        ASSERT_TRUE (appData.createDirectory().wasOk());
        platform::useApplicationDataFolderForTesting (appData);
        processor->setCurrentFactoryPreset (3);

        juce::String stored, error;
        EXPECT_FALSE (processor->saveUserPreset ("Kit", stored, error));
        EXPECT_EQ (error, "Could not write preset file.");
        EXPECT_EQ (processor->getCurrentPresetName(), "Digital Expert Kit");
    }
    platform::useApplicationDataFolderForTesting (home.folder().getChildFile (".config"));
}

TEST (PresetNames, ABackslashSeparatesFolders)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (preset_files::presetNameOf (folder.getChildFile ("back\\slash.korvaldax2preset")), "slash");
}
