#pragma once

#include <cstdlib>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#if KORVALDA_TESTS_LINK_PLATFORM
 #include "platform/Platform.h"
#endif

// The Linux side of ScratchHome.h: the per-user folder follows HOME (and
// XDG_CONFIG_HOME), which child processes inherit too.

// Sets (or, with nullptr, removes) an environment variable that decides the
// per-user folder. The plug-in looks that folder up once; test binaries that
// link the plug-in's code make it look again (a loaded bundle keeps what it
// found, which is why each end-to-end test runs in a process of its own).
inline void setUserEnvironment (const char* name, const char* value)
{
    if (value != nullptr)
        ::setenv (name, value, 1);
    else
        ::unsetenv (name);
#if KORVALDA_TESTS_LINK_PLATFORM
    platform::lookUpApplicationDataFolderAgain();
#endif
}

// Run once when a test program starts: the per-user folder is HOME's
// ".config" in every test (the machine's own XDG_CONFIG_HOME would win over
// it), for the plug-ins these tests load and the host processes they start
// alike.
inline void prepareUserFoldersForTests()
{
    ::unsetenv ("XDG_CONFIG_HOME");
}

// Points HOME at `home` (so that the per-user folder is its ".config") for
// the object's lifetime, XDG_CONFIG_HOME removed meanwhile.
class UserFolderRedirect
{
public:
    explicit UserFolderRedirect (const juce::File& home)
    {
        if (const char* old = std::getenv ("HOME"))
            previousHome = juce::String::fromUTF8 (old);
        if (const char* config = std::getenv ("XDG_CONFIG_HOME"))
            previousConfigHome = juce::String::fromUTF8 (config);

        setUserEnvironment ("XDG_CONFIG_HOME", nullptr);
        setUserEnvironment ("HOME", home.getFullPathName().toRawUTF8());
    }

    ~UserFolderRedirect()
    {
        setUserEnvironment ("XDG_CONFIG_HOME", previousConfigHome.isNotEmpty() ? previousConfigHome.toRawUTF8() : nullptr);
        setUserEnvironment ("HOME", previousHome.isNotEmpty() ? previousHome.toRawUTF8() : nullptr);
    }

    UserFolderRedirect (const UserFolderRedirect&) = delete;
    UserFolderRedirect& operator= (const UserFolderRedirect&) = delete;

    // Where scratch homes are made: beside the test home the build gives
    // every test (HOME), else in the temporary folder.
    static juce::File scratchParent()
    {
        const char* home = std::getenv ("HOME");
        const auto path = home != nullptr ? juce::String::fromUTF8 (home) : juce::String();
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path).getChildFile ("scratch")
                                                                       : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

private:
    juce::String previousHome, previousConfigHome;
};

// A per-user folder the plug-in created is private to its owner (mode
// 0700), as the XDG base directory rules ask.
inline void expectPrivateToItsOwner (const juce::File& folder)
{
    struct stat info {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0) << folder.getFullPathName();
    EXPECT_EQ (info.st_mode & 0777, 0700u) << folder.getFullPathName();
}
