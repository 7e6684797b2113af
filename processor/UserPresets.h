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

// True when c counts as a letter or digit whatever locale the host left in
// place.
bool isLetterOrDigit (juce::juce_wchar c);

// The name a preset file is listed and loaded under: its file name without
// the part from the last dot, unless that dot is the name's first character.
juce::String presetNameOf (const juce::File& file);

// The bytes of a preset file's text: UTF-8 with every line feed that is not
// preceded by a carriage return written as CR LF.
juce::MemoryBlock toFileBytes (const juce::String& text);

// Writes every byte to an open descriptor, retrying short and interrupted
// writes; false as soon as a write fails.
bool writeAll (int fileDescriptor, const void* data, size_t numBytes);

enum class ClaimResult
{
    written,   // the target now holds the bytes
    nameTaken, // a file of that name appeared first; nothing was written there
    failed     // nothing could be written (temporary file, disk full, folder in the way)
};

// Writes the bytes to a hidden temporary file in the target's folder, syncs
// it, and moves it to the target only if no file of that name exists; never
// replaces an existing file. The temporary file is gone afterwards in every case.
ClaimResult writeNewFile (const juce::File& target, const juce::MemoryBlock& bytes);

// True for a regular file (after following symbolic links); named pipes,
// devices, sockets and folders are not preset files.
bool isRegularFile (const juce::File& file);

// The bytes of a preset file as UTF-8 (a UTF-16 file with a byte-order mark is
// converted), or nothing when it is not a regular file, cannot be read or is
// larger than the limit for preset files. Never blocks on what is not a
// regular file.
std::optional<juce::MemoryBlock> readPresetBytes (const juce::File& file);

// The longest file name, in UTF-8 bytes, for files in folder (at most 255).
size_t fileNameByteLimit (const juce::File& folder);

// name cut to at most maximumBytes UTF-8 bytes on a character boundary,
// without trailing white space.
juce::String shortenedName (const juce::String& name, size_t maximumBytes);
} // namespace preset_files
