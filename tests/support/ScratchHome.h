#pragma once

#include <cstdlib>

#include <juce_core/juce_core.h>

#if KORVALDA_TESTS_LINK_PLATFORM
 #include "platform/Platform.h"
#endif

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

// Points HOME at a fresh folder (with its ".config" per-user folder) for the
// lifetime of the object, so that every test sees a log and preset area of
// its own, also when several test processes run at once. XDG_CONFIG_HOME is
// removed meanwhile, so that the folder is HOME's ".config".
class ScratchHome
{
public:
    explicit ScratchHome (bool withConfigFolder = true)
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = juce::String::fromUTF8 (home);
        if (const char* config = std::getenv ("XDG_CONFIG_HOME"))
            previousConfigHome = juce::String::fromUTF8 (config);

        const auto parent = previousHome.isNotEmpty() && juce::File::isAbsolutePath (previousHome)
                              ? juce::File (previousHome).getChildFile ("scratch")
                              : juce::File::getSpecialLocation (juce::File::tempDirectory);
        parent.createDirectory();
        root = parent.getNonexistentChildFile ("home-" + juce::String (juce::Random::getSystemRandom().nextInt64()), {}, false);
        root.createDirectory();
        if (withConfigFolder)
            root.getChildFile (".config").createDirectory();

        setUserEnvironment ("XDG_CONFIG_HOME", nullptr);
        setUserEnvironment ("HOME", root.getFullPathName().toRawUTF8());
    }

    ~ScratchHome()
    {
        setUserEnvironment ("XDG_CONFIG_HOME", previousConfigHome.isNotEmpty() ? previousConfigHome.toRawUTF8() : nullptr);
        setUserEnvironment ("HOME", previousHome.isNotEmpty() ? previousHome.toRawUTF8() : nullptr);
        root.deleteRecursively();
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

    const juce::File& folder() const noexcept { return root; }

    juce::File logFile() const
    {
        return root.getChildFile (".config/BrisvaneDSP/Korvalda/Diagnostics/startup.log");
    }

    // Whole lines of the log, without their line feeds.
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addLines (logFile().loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }

    // The message part of every log line (after the " | " separator).
    juce::StringArray logMessages() const
    {
        juce::StringArray messages;
        for (const auto& line : logLines())
            messages.add (line.fromFirstOccurrenceOf (" | ", false, false));
        return messages;
    }

    // Index of the first message at or after `from` that starts with prefix, or -1.
    int indexOfMessage (const juce::String& prefix, int from = 0) const
    {
        const auto messages = logMessages();
        for (int i = juce::jmax (0, from); i < messages.size(); ++i)
            if (messages[i].startsWith (prefix))
                return i;
        return -1;
    }

    int countMessages (const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& message : logMessages())
            if (message.startsWith (prefix))
                ++n;
        return n;
    }

private:
    juce::String previousHome, previousConfigHome;
    juce::File root;
};
