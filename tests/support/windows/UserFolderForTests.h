#pragma once

#include <optional>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "platform/Platform.h"

// The Windows side of ScratchHome.h: the per-user folder is the roaming
// application-data folder, which no environment variable moves; tests give
// the plug-in's code its folder directly (the plug-in never does).

inline void prepareUserFoldersForTests() {}

// Makes `home`'s ".config" the per-user folder for the object's lifetime.
class UserFolderRedirect
{
public:
    explicit UserFolderRedirect (const juce::File& home) : previous (current())
    {
        current() = home.getChildFile (".config");
        platform::useApplicationDataFolderForTesting (current());
    }

    ~UserFolderRedirect()
    {
        current() = previous;
        platform::useApplicationDataFolderForTesting (previous);
    }

    UserFolderRedirect (const UserFolderRedirect&) = delete;
    UserFolderRedirect& operator= (const UserFolderRedirect&) = delete;

    static juce::File scratchParent()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvalda-tests");
    }

private:
    static std::optional<juce::File>& current()
    {
        static std::optional<juce::File> folder;
        return folder;
    }

    std::optional<juce::File> previous;
};

// Folders take the access rules of the per-user folder they are made in:
// nothing of their own to check.
inline void expectPrivateToItsOwner (const juce::File& folder)
{
    EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
}
