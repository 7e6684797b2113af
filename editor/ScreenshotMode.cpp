#include "ScreenshotMode.h"

#include <dlfcn.h>

#include "CommonSettings.h"

namespace screenshot_mode
{
juce::String joinArguments (const juce::MemoryBlock& commandLine)
{
    // Every argument, the last included, ends with a NUL.
    juce::StringArray arguments;
    const auto* bytes = static_cast<const char*> (commandLine.getData());
    const size_t size = commandLine.getSize();
    size_t start = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != '\0')
            continue;
        arguments.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
        start = i + 1;
    }
    if (start < size)
        arguments.add (juce::String::fromUTF8 (bytes + start, (int) (size - start)));

    arguments.remove (0);
    return arguments.joinIntoString (" ");
}

juce::String hostArguments()
{
    // The kernel reports the file's size as 0: read it as a stream.
    juce::FileInputStream in (juce::File ("/proc/self/cmdline"));
    if (! in.openedOk())
        return {};
    juce::MemoryBlock commandLine;
    in.readIntoMemoryBlock (commandLine);
    return joinArguments (commandLine);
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
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&thisModuleFile), &info) == 0 || info.dli_fname == nullptr
        || info.dli_fname[0] == '\0')
        return {};

    // A host may have loaded the module through a relative path.
    const auto path = juce::String::fromUTF8 (info.dli_fname);
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File screenshotFolder (const juce::File& moduleFile, const juce::File& workingDirectory)
{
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
    if (! image.isValid() || target.isDirectory() || ! juce::PNGImageFormat().writeImageToStream (image, png))
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk() || ! out.write (png.getData(), png.getDataSize()))
            return false;
        out.flush();
        if (out.getStatus().failed() || out.getPosition() != (juce::int64) png.getDataSize())
            return false;
    }
    return temporary.getFile().getSize() == (juce::int64) png.getDataSize()
        && temporary.overwriteTargetFileWithTemporary();
}
} // namespace screenshot_mode
