#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BundleFixture.h"
#include "ComponentState.h"

// The per-user area as a host's user may have left it: the diagnostics log
// or the XDG user-dirs file replaced by a named pipe, an XDG_CONFIG_HOME of
// its own. The bundle must load, play, save and restore without waiting on
// anything (a hang shows as the test's time limit) and write only where it
// should.

namespace
{
class HostileEnvironment : public ::testing::TestWithParam<EditionUnderTest>, protected BundleFixture
{
protected:
    juce::File logFile() const { return home.logFile(); }

    // Loads the edition, plays a note, saves and restores: every lifecycle
    // call that writes a log line.
    void exercise()
    {
        const auto& edition = GetParam();
        auto plugin = load (edition);
        ASSERT_NE (plugin, nullptr);
        plugin->render (4, { { 0, juce::MidiMessage::noteOn (1, edition.notes[0], (juce::uint8) 100) } });
        const auto state = plugin->getState();
        plugin->setState (state);
        plugin->render (1);
    }
};

bool makePipe (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}
} // namespace

// A log that is a named pipe (or a link to one) gets no line: opening it for
// writing must not wait for a reader, and a reader that is there reads nothing.
TEST_P (HostileEnvironment, ALogThatIsANamedPipeIsSkippedNotWaitedOn)
{
    const auto folder = logFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto pipe = home.folder().getChildFile ("pipe");
    ASSERT_TRUE (makePipe (pipe));

    struct Case
    {
        const char* what;
        std::function<void()> make;
        bool withReader;
    };
    const std::vector<Case> cases {
        { "a named pipe without a reader", [&] { ASSERT_TRUE (makePipe (logFile())); }, false },
        { "a named pipe with a reader", [&] { ASSERT_TRUE (makePipe (logFile())); }, true },
        { "a link to a named pipe", [&] { ASSERT_TRUE (pipe.createSymbolicLink (logFile(), true)); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        logFile().deleteFile();
        c.make();

        int reader = -1;
        if (c.withReader)
        {
            reader = ::open (logFile().getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE (reader, 0);
        }

        exercise();

        struct stat info = {};
        ASSERT_EQ (::lstat (logFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_FALSE (S_ISREG (info.st_mode)) << "the pipe was replaced";

        if (reader >= 0)
        {
            char byte = 0;
            EXPECT_LE (::read (reader, &byte, 1), 0) << "a line was written into the pipe";
            ::close (reader);
        }
    }

    // A regular file in its place is written again.
    logFile().deleteFile();
    exercise();
    EXPECT_GE (home.countMessages ("state restore end"), 1);
}

// A symbolic link in the log's place is an unusable log, like a pipe: the
// lines are skipped. Neither the file a link names gets them (it may be any
// file of the user's), nor does a dangling link create the file it points
// to, nor is the link replaced; a large target is not "the log grown too
// large" either (the link stays).
TEST_P (HostileEnvironment, ALogThatIsASymbolicLinkIsNeitherFollowedNorReplaced)
{
    ASSERT_TRUE (logFile().getParentDirectory().createDirectory().wasOk());
    const auto target = home.folder().getChildFile ("someone-elses-file");
    const juce::String targetText ("not a log\n");

    struct Case
    {
        const char* what;
        bool targetExists;
        size_t targetBytes; // 0: targetText
    };
    const std::vector<Case> cases {
        { "a link to a regular file", true, 0 },
        { "a link to a file larger than the log's bound", true, 300 * 1024 },
        { "a dangling link", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        logFile().deleteFile();
        target.deleteFile();
        juce::MemoryBlock content;
        if (c.targetExists)
        {
            if (c.targetBytes == 0)
                content.append (targetText.toRawUTF8(), targetText.getNumBytesAsUTF8());
            else
                content.setSize (c.targetBytes, true);
            ASSERT_TRUE (target.replaceWithData (content.getData(), content.getSize()));
        }
        ASSERT_TRUE (target.createSymbolicLink (logFile(), true));

        exercise();

        struct stat info = {};
        ASSERT_EQ (::lstat (logFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISLNK (info.st_mode)) << "the link was replaced";
        EXPECT_EQ (target.existsAsFile(), c.targetExists) << "the dangling link's target was created";
        if (c.targetExists)
        {
            juce::MemoryBlock after;
            ASSERT_TRUE (target.loadFileAsData (after));
            EXPECT_TRUE (after == content) << "the linked file was written to";
        }
    }

    // A regular file in its place is written again.
    logFile().deleteFile();
    exercise();
    EXPECT_GE (home.countMessages ("state restore end"), 1);
}

// The XDG user-dirs file is none of the plug-in's business: a pipe in its
// place changes nothing, and the log goes to ~/.config as before.
TEST_P (HostileEnvironment, AUserDirsFileThatIsANamedPipeIsNeverRead)
{
    ASSERT_TRUE (makePipe (home.folder().getChildFile (".config/user-dirs.dirs")));
    exercise();
    EXPECT_GE (home.countMessages ("processor constructor start product=" + juce::String (GetParam().product)), 1);
    EXPECT_GE (home.countMessages ("state restore end"), 1);
}

// An absolute XDG_CONFIG_HOME is the per-user folder; a relative one is
// ignored, as the XDG rules say.
TEST_P (HostileEnvironment, AnAbsoluteXdgConfigHomeTakesTheLog)
{
    const auto config = home.folder().getChildFile ("elsewhere/config");
    setUserEnvironment ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    exercise();
    setUserEnvironment ("XDG_CONFIG_HOME", nullptr);

    juce::StringArray lines;
    config.getChildFile ("BrisvaneDSP/Korvalda/Diagnostics/startup.log").readLines (lines);
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("state restore end"));
    EXPECT_FALSE (logFile().exists());

    // Created private to its owner, as a missing ~/.config is.
    struct stat info = {};
    ASSERT_EQ (::stat (config.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_P (HostileEnvironment, ARelativeXdgConfigHomeIsIgnored)
{
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (home.folder().setAsCurrentWorkingDirectory());
    setUserEnvironment ("XDG_CONFIG_HOME", "relative/config");
    exercise();
    setUserEnvironment ("XDG_CONFIG_HOME", nullptr);
    previous.setAsCurrentWorkingDirectory();

    EXPECT_FALSE (home.folder().getChildFile ("relative").exists());
    EXPECT_GE (home.countMessages ("state restore end"), 1);
}

INSTANTIATE_TEST_SUITE_P (Editions, HostileEnvironment, ::testing::ValuesIn (editionsUnderTest()), editionName);
