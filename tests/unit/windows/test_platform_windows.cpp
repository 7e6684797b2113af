// What the screenshot mode asks of Windows: the host's command line split
// as the system splits it, and the module's own file (the editor's tests do
// the same on Linux).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "ScratchHome.h"
#include "ScreenshotMode.h"
#include "ThisTestProgram.h"
#include "platform/Platform.h"

namespace
{
constexpr const char* argumentPrefix = "argument: ";
} // namespace

// The test program started again with a command line written as Windows
// programs quote one: the arguments after the program come back as the
// system's own rules split them (quotes, escaped quotes, backslashes before
// a quote), nothing dropped but the program.
TEST (HostCommandLine, IsSplitAsTheSystemSplitsIt)
{
    juce::ChildProcess child;
    ASSERT_TRUE (startThisTestProgram (child, "--gtest_filter=HostCommandLine.DISABLED_ReportsItsArguments "
                                              "\"two words\" quote\\\"inside \"ends in a backslash\\\\\" "
                                              "back\\slash --capture-screenshots"));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;

    juce::StringArray reported;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (argumentPrefix))
            reported.add (line.substring ((int) std::strlen (argumentPrefix)));

    const juce::StringArray expected { "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=HostCommandLine.DISABLED_ReportsItsArguments",
                                       "two words",
                                       "quote\"inside",
                                       "ends in a backslash\\",
                                       "back\\slash",
                                       "--capture-screenshots" };
    EXPECT_EQ (reported.joinIntoString ("|"), expected.joinIntoString ("|"));
    EXPECT_TRUE (screenshot_mode::isRequested ({}, expected.joinIntoString (" ")));
}

// The child of the test above.
TEST (HostCommandLine, DISABLED_ReportsItsArguments)
{
    for (const auto& argument : platform::hostArguments())
        std::printf ("%s%s\n", argumentPrefix, argument.toRawUTF8());
    std::fflush (stdout);
}

// The module that holds the plug-in's code is found through the loader
// (here the test program, which holds the same code), and the pictures go
// beside its bundle.
TEST (ScreenshotFolder, IsBesideTheBundleOfTheModule)
{
    EXPECT_EQ (platform::thisModuleFile(), juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    const ScratchHome scratch;
    const auto root = scratch.folder();
    const auto module = root.getChildFile ("plugins\\KorvaldaX2.vst3\\Contents\\x86_64-win\\KorvaldaX2.vst3");
    ASSERT_TRUE (module.getParentDirectory().createDirectory().wasOk());
    EXPECT_EQ (screenshot_mode::screenshotFolder (module, root.getChildFile ("work")),
               root.getChildFile ("plugins\\GuiScreenshots"));
}
