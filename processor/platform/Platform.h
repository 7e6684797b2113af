#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

// What the plug-in asks of the operating system, in one place: the per-user
// folder, files that must never block or replace anything, the local time
// offset, the host's command line, the module's own file and the processor
// identification instruction. One source file per operating system
// implements it (PlatformLinux.cpp, PlatformWindows.cpp); the build compiles
// the one for its target. Nothing here throws.
namespace platform
{
// ---- per-user folder --------------------------------------------------------

// The per-user application-data folder: on Windows the roaming
// application-data folder, on Linux the XDG configuration folder
// ($XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config when HOME
// is an existing absolute folder). Looked up once per loaded module, never
// created here and without reading any file; an empty File when there is
// none.
juce::File applicationDataFolder();

// Tests change the per-user environment between cases: forget the folder
// looked up so far. The plug-in never calls this.
void lookUpApplicationDataFolderAgain();

// Tests give every case a per-user folder of its own (on Linux they may set
// HOME instead; Windows has no such variable): from now on
// applicationDataFolder() is `folder` (an empty File: there is none, as when
// the lookup fails); std::nullopt returns to the system's lookup. The
// plug-in never calls this.
void useApplicationDataFolderForTesting (std::optional<juce::File> folder);

// Creates one folder whose parent exists. True when it exists as a folder
// afterwards, also when another process created it first. privateToUser asks
// for a folder only its owner can enter (the per-user base folder on Linux).
bool createOneFolder (const juce::File& folder, bool privateToUser);

// ---- files ------------------------------------------------------------------

// A regular file, after following links; folders, pipes, devices, sockets
// (and on Windows reparse points) are not.
bool isRegularFile (const juce::File& file);

// Something of any kind has this name (a dangling link included).
bool nameIsTaken (const juce::File& file);

// The regular files (after following links) directly in folder, in no
// particular order. Names the framework's text cannot hold are left out: on
// Linux, a name that is not well-formed UTF-8 (the framework's directory
// listing overruns its buffer on such names, and no path built from its text
// would lead back to the file).
juce::Array<juce::File> regularFilesIn (const juce::File& folder);

// The size of a regular file, or -1 for anything else (a symbolic link
// included, whatever it names).
std::int64_t regularFileSize (const juce::File& file);

// Appends the bytes with one write at the end of a regular file, creating it
// when missing. Never blocks (a pipe put in its place is not opened for
// writing) and writes nothing to what is not a regular file: a symbolic link
// in its place (to a file or dangling) is neither followed nor replaced.
// False when nothing or not everything was written.
bool appendToRegularFile (const juce::File& file, const void* data, std::size_t size);

// The whole content of a regular file of at most `limit` bytes; nothing when
// it is not a regular file, cannot be read or is larger. Never blocks.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t limit);

enum class NewFileResult
{
    written,   // the target now holds the bytes
    nameTaken, // something of that name appeared first; nothing was written there
    failed     // nothing could be written (temporary file, full disk, no access)
};

// Writes the bytes to a hidden temporary file created exclusively beside the
// target, flushes it to the disk and moves it to the target only while
// nothing of that name exists: an existing file is never replaced. The
// temporary file is gone afterwards in every case.
NewFileResult writeNewFile (const juce::File& target, const void* data, std::size_t size);

// The length of a file name in the units the file system limits (UTF-8 bytes
// on Linux, UTF-16 code units on Windows), and the longest name a file in
// folder may have in those units (the path's limit included where there is
// one).
std::size_t fileNameLength (const juce::String& name);
std::size_t maximumFileNameLength (const juce::File& folder);

// ---- text -------------------------------------------------------------------

// Whether a character counts as a letter or a digit for file names, whatever
// locale the host left in place (accented letters and other scripts count).
bool isLetterOrDigit (juce::juce_wchar c);

// ---- time -------------------------------------------------------------------

struct LocalTime
{
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    int utcOffsetMinutes = 0;
};

// The local calendar time of a moment (milliseconds since 1970 UTC) and the
// local offset from UTC in force at that moment.
LocalTime localTimeOf (std::int64_t millisecondsSinceEpoch);

// ---- process ----------------------------------------------------------------

// The host process's command-line arguments after the program, split as the
// system splits them; empty when they can't be read.
juce::StringArray hostArguments();

// The plug-in module (shared library) that holds this code, as the loader
// reports it; an empty File when the loader can't tell.
juce::File thisModuleFile();

// ---- processor identification ----------------------------------------------

struct CpuidRegisters
{
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// The identification instruction for a leaf and sub-leaf; zeros where the
// processor has no such instruction.
CpuidRegisters cpuid (std::uint32_t leaf, std::uint32_t subleaf = 0);

// Whether the operating system saves the AVX registers on a task switch (the
// processor's AVX flags mean nothing without it).
bool osSavesAvxState();
} // namespace platform
