#pragma once

#include <juce_graphics/juce_graphics.h>

// The screenshot mode's pieces that don't need an editor: whether the mode is
// requested, where the pictures go and how a picture is written. The editor
// runs the sequence itself (dark skin, write, light skin, write).
namespace screenshot_mode
{
inline constexpr const char* folderName = "GuiScreenshots";
inline constexpr const char* darkFileName = "korvalda_dark_skin_final.png";
inline constexpr const char* lightFileName = "korvalda_light_skin_final.png";
inline constexpr float snapshotScale = 2.0f;

// The host process's own command-line arguments after the program, split as
// the system splits them and joined with single spaces; empty when they
// can't be read.
juce::String hostArguments();

// Requested when the environment variable's value is not empty (whatever it
// says, "0" included) or when the joined arguments contain the command word
// (a case-sensitive substring search).
bool isRequested (const juce::String& environmentValue, const juce::String& joinedArguments);

// The same for this process.
bool isRequested();

// The plug-in module (or program) that holds this code, as the loader
// reports it; an empty File when the loader can't tell.
juce::File thisModuleFile();

// "GuiScreenshots" in the folder four levels above the module file (beside
// the bundle of Name.vst3/Contents/x86_64-linux/Name.so), or in the working
// directory's "build" folder when that folder is not a directory.
juce::File screenshotFolder (const juce::File& moduleFile, const juce::File& workingDirectory);

// The same for this module and the current working directory.
juce::File screenshotFolder();

// Writes the image as a PNG to a hidden temporary file beside the target and
// then moves it over the target, so that a failed write (a full disk, a
// folder in the way) leaves an earlier file untouched. False when anything
// fails; the temporary file is gone in every case.
bool writePng (const juce::Image& image, const juce::File& target);
} // namespace screenshot_mode
