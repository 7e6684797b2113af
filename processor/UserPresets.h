#pragma once

#include <optional>

#include <juce_core/juce_core.h>

// User preset files: naming, the text written and the pieces of the reader
// that tests look at directly. The save and load operations themselves are
// members of KorvaldaAudioProcessor.

// A name safe for a file name: trimmed; every character other than a letter,
// a digit (in any script), a space, "-" or "_" replaced by "_"; trimmed again;
// "User Preset" when nothing is left.
juce::String sanitisePresetFileName (const juce::String& name);

namespace preset_files
{
inline constexpr const char* couldNotCreateFolder = "Could not create preset folder.";
inline constexpr const char* couldNotWrite = "Could not write preset file.";
inline constexpr const char* couldNotRead = "Could not read preset file.";
inline constexpr const char* invalidPreset = "Invalid Korvalda preset.";

// The longest preset name, in characters: no file name on the systems the
// plug-in runs on is longer (at most 255 UTF-8 bytes on Linux, 255 UTF-16
// code units on Windows).
inline constexpr int maximumNameCharacters = 255;

// A preset name as it is shown, made current and stored in the host's state:
// what is not well-formed UTF-8 and every character XML 1.0 cannot carry or
// that controls the text (line ends, tabs) replaced by U+FFFD, trimmed, and
// cut to maximumNameCharacters. Names that come from file names or from
// outside go through it, so that the menu, the state and its restore agree.
juce::String cleanPresetName (const juce::String& name);
juce::String cleanPresetName (const char* utf8Bytes, size_t numBytes);

// The name a preset file is listed and loaded under: its file name without
// the part from the last dot, unless that dot is the name's first character,
// cleaned as above.
juce::String presetNameOf (const juce::File& file);

// The bytes of a preset file's text: UTF-8 with every line feed that is not
// preceded by a carriage return written as CR LF.
juce::MemoryBlock toFileBytes (const juce::String& text);

// The bytes of a preset file as UTF-8 (a UTF-16 file with a byte-order mark is
// converted), or nothing when it is not a regular file, cannot be read or is
// larger than the limit for preset files. Never blocks on what is not a
// regular file.
std::optional<juce::MemoryBlock> readPresetBytes (const juce::File& file);

// name cut on a character boundary to at most maximumLength in the file
// system's units (platform::fileNameLength), without trailing white space.
juce::String shortenedName (const juce::String& name, size_t maximumLength);
} // namespace preset_files
