#include "UserFolders.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace
{
// A path that can carry per-user files: absolute and not the file system root
// (an empty or relative HOME would put them under the root or the working
// folder).
bool isUsableBase (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && path != juce::File::getSeparatorString();
}
} // namespace

juce::File user_folders::applicationDataFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! isUsableBase (home) || ! home.isDirectory())
        return {};

    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return isUsableBase (appData) ? appData : juce::File();
}

bool user_folders::createFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    std::vector<juce::File> missing;
    for (auto f = folder; ! f.isDirectory(); f = f.getParentDirectory())
    {
        if (f == f.getParentDirectory())
            return false;
        missing.push_back (f);
    }

    const auto appData = applicationDataFolder();

    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        const mode_t mode = (*it == appData) ? 0700 : 0777;
        if (::mkdir (it->getFullPathName().toRawUTF8(), mode) != 0)
        {
            // Made by someone else in the meantime: just as good.
            if (errno != EEXIST || ! it->isDirectory())
                return false;
        }
    }

    return folder.isDirectory();
}
