// User preset files where they meet Linux: named pipes, devices and links,
// the HOME variable, file size limits, names of up to 255 UTF-8 bytes and
// the backslash as an ordinary character. tests/unit/windows holds the
// Windows counterparts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../PresetTestFixture.h"
#include "UserPresets.h"
#include "platform/PlatformLinux.h"

using namespace preset_tests;

// Whatever already bears a name (a folder, a link to one, a pipe, a link
// that points nowhere, a linked file) makes the save take the next number,
// as a regular file does, and stays as it was.
TEST_F (PresetTest, AnythingOfThatNameMakesTheSaveTakeTheNextNumber)
{
    folder().createDirectory();
    const auto elsewhere = home.folder().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    const auto otherFile = home.folder().getChildFile ("other.txt");
    ASSERT_TRUE (otherFile.replaceWithText ("other"));

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const std::vector<Case> cases {
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); } },
        { "a link to a folder", [&] (const juce::File& f) { ASSERT_TRUE (elsewhere.createSymbolicLink (f, true)); } },
        { "a named pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a dangling link", [&] (const juce::File& f) { ASSERT_TRUE (home.folder().getChildFile ("gone").createSymbolicLink (f, true)); } },
        { "a link to a file", [&] (const juce::File& f) { ASSERT_TRUE (otherFile.createSymbolicLink (f, true)); } },
        { "a regular file", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("someone's")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        saveBesideSomethingOfTheName (juce::String ("Taken ") + c.what, c.make);
    }

    EXPECT_TRUE (elsewhere.isDirectory());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (otherFile.loadFileAsString(), "other");
    EXPECT_EQ (folder().getChildFile ("Taken a regular file.korvaldax2preset").loadFileAsString(), "someone's");
    EXPECT_FALSE (hasHiddenFiles (folder()));
}

TEST_F (PresetTest, WithoutAHomeFolderNothingIsWrittenAnywhere)
{
    const auto previous = juce::String (std::getenv ("HOME"));
    setUserEnvironment ("HOME", "");
    juce::String stored = "untouched", error;
    const bool saved = processor->saveUserPreset ("Kit", stored, error);
    setUserEnvironment ("HOME", previous.toRawUTF8());

    EXPECT_FALSE (saved);
    EXPECT_EQ (error, "Could not create preset folder.");
    EXPECT_EQ (stored, "untouched");
    EXPECT_FALSE (juce::File ("/.config/BrisvaneDSP").exists());
}

TEST_F (PresetTest, AFullDiskIsReportedAndLeavesNoFileBehind)
{
    folder().createDirectory();
    processor->setCurrentFactoryPreset (2);

    // A file size limit makes every write past 1000 bytes fail, as a full disk would.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 1000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    juce::String stored, error;
    const bool saved = processor->saveUserPreset ("Big", stored, error);

    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    EXPECT_EQ (error, "Could not write preset file.");
    EXPECT_FALSE (folder().getChildFile ("Big.korvaldax2preset").exists());
    EXPECT_FALSE (hasHiddenFiles (folder()));
    EXPECT_EQ (processor->getCurrentPresetName(), "Digital Kit");
}

TEST (PresetFiles, WritingToAFullDeviceFails)
{
    const int fd = ::open ("/dev/full", O_WRONLY);
    ASSERT_GE (fd, 0);
    const char bytes[64] {};
    EXPECT_FALSE (platform::linux_only::writeAll (fd, bytes, sizeof (bytes)));
    ::close (fd);
}

TEST_F (PresetTest, NamesTooLongForAFileNameAreShortenedInTheFileNameOnly)
{
    const auto accented = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xC3\xA9"), 300); // 600 bytes
    const auto letters = juce::String::repeatedString ("Kit ", 100).trim();                              // 399 bytes
    const auto blankAtTheCut = juce::String::repeatedString ("b", 237) + " cd";

    struct Case
    {
        juce::String typed;
        juce::String whole;
        juce::String stored;
    };
    const std::vector<Case> cases {
        { accented, accented, juce::String::repeatedString (juce::CharPointer_UTF8 ("\xC3\xA9"), 119) },
        { accented, accented + " 2", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xC3\xA9"), 118) + " 2" },
        { letters, letters, juce::String::repeatedString ("Kit ", 59) + "Ki" },
        // A cut that ends in a blank drops it.
        { blankAtTheCut, blankAtTheCut, juce::String::repeatedString ("b", 237) },
    };

    for (const auto& c : cases)
    {
        const auto file = saveAndLoadBack (c.typed, c.whole, c.stored);
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
    }
}

TEST (PresetNames, ABackslashIsPartOfTheFileName)
{
    EXPECT_EQ (preset_files::presetNameOf (juce::File ("/p/back\\slash.korvaldax2preset")), "back\\slash");
}

// A named pipe and a device in a preset file's place: refused at once, never
// waited on, and left out of the listing (a pipe would block the reader, a
// device never ends); a link to a preset file is one. No writer ever
// connects to the pipe: a reader that waited on it would hang here, and the
// test's time limit reports it.
TEST_F (PresetTest, NamedPipesAndDevicesAreNeitherListedNorRead)
{
    writePresetFile ("A.korvaldax2preset", presetText());
    const auto pipe = folder().getChildFile ("Pipe.korvaldax2preset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = folder().getChildFile ("Device.korvaldax2preset");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    ASSERT_TRUE (folder().getChildFile ("A.korvaldax2preset").createSymbolicLink (folder().getChildFile ("Link.korvaldax2preset"), true));

    EXPECT_EQ (listedNames(), "A.korvaldax2preset|Link.korvaldax2preset");

    scramble (*processor, 5);
    processor->setCurrentFactoryPreset (6);
    const auto before = rawValues (*processor);
    for (const auto& file : { pipe, device })
    {
        SCOPED_TRACE (file.getFileName());
        processor->resetRequested = false;
        juce::String error;
        EXPECT_FALSE (processor->loadUserPreset (file, error));
        EXPECT_EQ (error, "Could not read preset file.");
        EXPECT_EQ (rawValues (*processor), before);
        EXPECT_EQ (processor->getCurrentPresetName(), "Korvalda");
        EXPECT_FALSE (processor->resetRequested.load());
    }
}

