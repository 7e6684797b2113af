#include "Platform.h"
#include "SystemLookups.h"

#include <mutex>

// The per-user folder as every system keeps it: looked up once per loaded
// module (the system's own lookup is in its platform file), looked up again
// when tests ask, or given by a test.
namespace
{
std::mutex folderLock;
std::optional<juce::File> foundFolder;
std::optional<juce::File> folderForTesting;
} // namespace

juce::File platform::applicationDataFolder()
{
    const std::lock_guard<std::mutex> lock (folderLock);
    if (folderForTesting.has_value())
        return *folderForTesting;
    if (! foundFolder.has_value())
        foundFolder = system_lookups::applicationDataFolder();
    return *foundFolder;
}

void platform::lookUpApplicationDataFolderAgain()
{
    const std::lock_guard<std::mutex> lock (folderLock);
    foundFolder.reset();
}

void platform::useApplicationDataFolderForTesting (std::optional<juce::File> folder)
{
    const std::lock_guard<std::mutex> lock (folderLock);
    folderForTesting = std::move (folder);
}
