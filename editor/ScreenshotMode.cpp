/*
 * Implements the screenshot-mode helpers by taking the host arguments and module path from the
 * platform layer and combining them with JUCE file and PNG calls. isRequested and screenshotFolder
 * each have an overload that takes its inputs and one that reads them from this process.
 */
#include "ScreenshotMode.h"

#include "CommonSettings.h"
#include "platform/Platform.h"

namespace screenshot_mode
{
juce::String hostArguments()
{
    return platform::hostArguments().joinIntoString (" ");
}

bool isRequested (const juce::String& environmentValue, const juce::String& joinedArguments)
{
    return environmentValue.isNotEmpty() || joinedArguments.contains (edition::screenshotCommandWord);
}

bool isRequested()
{
    return isRequested (juce::SystemStats::getEnvironmentVariable (edition::screenshotEnvironmentVariable, {}),
                        hostArguments());
}

juce::File thisModuleFile()
{
    return platform::thisModuleFile();
}

juce::File screenshotFolder (const juce::File& moduleFile, const juce::File& workingDirectory)
{
    // A default-constructed File means the loader gave no path, so the fallback under the working
    // directory is used at once.
    if (moduleFile != juce::File())
    {
        auto folder = moduleFile;
        for (int level = 0; level < 4; ++level)
            folder = folder.getParentDirectory();
        if (folder.isDirectory())
            return folder.getChildFile (folderName);
    }
    return workingDirectory.getChildFile ("build").getChildFile (folderName);
}

juce::File screenshotFolder()
{
    return screenshotFolder (thisModuleFile(), juce::File::getCurrentWorkingDirectory());
}

bool writePng (const juce::Image& image, const juce::File& target)
{
    // JUCE's PNG writer ignores the stream's errors: encode in memory, then
    // write and check the file ourselves.
    juce::MemoryOutputStream png;
    // These checks fail before any temporary file exists, and encoding the whole image first means
    // a PNG error never touches the disk.
    if (! image.isValid() || target.isDirectory() || ! juce::PNGImageFormat().writeImageToStream (image, png))
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The stream sits in its own scope so that it is closed before the file's size is read and
        // the file is moved over the target.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk() || ! out.write (png.getData(), png.getDataSize()))
            return false;
        out.flush();
        if (out.getStatus().failed() || out.getPosition() != (juce::int64) png.getDataSize())
            return false;
    }
    // The size is checked once more on the closed file before the move.
    return temporary.getFile().getSize() == (juce::int64) png.getDataSize()
           && temporary.overwriteTargetFileWithTemporary();
}
} // namespace screenshot_mode
