/*
 * Creates a folder and any missing parent folders through the platform layer, working from the
 * outermost missing one inward, and tells the platform layer which of them is the application data
 * folder.
 */
#include "UserFolders.h"

#include <vector>

#include "platform/Platform.h"

juce::File user_folders::applicationDataFolder()
{
    return platform::applicationDataFolder();
}

bool user_folders::createFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    std::vector<juce::File> missing;
    for (auto f = folder; ! f.isDirectory(); f = f.getParentDirectory())
    {
        // A path that is its own parent is a root that is not a directory, so nothing can be
        // created under it.
        if (f == f.getParentDirectory())
            return false;
        missing.push_back (f);
    }

    const auto appData = applicationDataFolder();

    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (! platform::createOneFolder (*it, *it == appData))
            return false;

    return folder.isDirectory();
}
