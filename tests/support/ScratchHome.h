#pragma once

#include <optional>

#include <juce_core/juce_core.h>

// The system's way of pointing the plug-in's per-user folder elsewhere
// (tests/support/linux or tests/support/windows, chosen by the build).
#include "UserFolderForTests.h"

// Gives the test a per-user folder of its own (a fresh ".config" folder in a
// scratch home) for the lifetime of the object, so that every test sees a
// log and preset area of its own, also when several test processes run at
// once. On Linux the scratch folder becomes HOME.
class ScratchHome
{
public:
    explicit ScratchHome (bool withConfigFolder = true)
    {
        const auto parent = UserFolderRedirect::scratchParent();
        parent.createDirectory();
        root = parent.getNonexistentChildFile ("home-" + juce::String (juce::Random::getSystemRandom().nextInt64()), {}, false);
        root.createDirectory();
        if (withConfigFolder)
            root.getChildFile (".config").createDirectory();

        redirect.emplace (root);
    }

    ~ScratchHome()
    {
        redirect.reset();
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
    juce::File root;
    std::optional<UserFolderRedirect> redirect;
};
