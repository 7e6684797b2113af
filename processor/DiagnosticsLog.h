#pragma once

#include <juce_core/juce_core.h>

#include "platform/Platform.h"

// A small append-only text log of the plug-in's lifecycle (construction,
// preparation, state handling, editor, caught exceptions). One file per user,
// shared by every instance of the loaded module and by both editions; each
// line is appended whole with one write, synchronously by the calling thread
// and never from the audio thread.
//
// The lock and the once-flags live in this module (hidden symbols), so two
// plug-in modules loaded in one process keep their own.
class DiagnosticsLog
{
public:
    // A file larger than this is deleted before the next line is appended.
    static constexpr juce::int64 maximumFileSize = 262144;

    // Appends one timestamped line. Never throws; a line that cannot be
    // written is dropped silently.
    static void writeLine (const juce::String& message) noexcept;

    // Full path of the log file, or an empty File when the per-user folder
    // cannot be determined (then nothing is written). The folders on the way
    // are created when the first line is written.
    static juce::File getLogFile();

    // Audio thread, start of every block: lock-free and allocation-free.
    static void markFirstProcessBlock() noexcept;

    // Writes "first processBlock observed" once, after the module's first block.
    static void logFirstProcessBlock() noexcept;

    // Writes the processor information line once per module lifetime.
    static void logCpuInfo() noexcept;

    static juce::String flagText (bool flag);

    // ---- pieces of a line, exposed for tests ------------------------------
    using LocalTime = platform::LocalTime;

    // "2024-03-05T09:04:07.042+01:00" ("Z" for a zero offset).
    static juce::String formatTimestamp (const LocalTime& time);

    // The local time of the given moment (milliseconds since 1970 UTC).
    static LocalTime localTimeOf (juce::int64 millisecondsSinceEpoch);

    // The message part of a line: trimmed, every CR and LF replaced by a space.
    static juce::String sanitiseMessage (const juce::String& message);

    // Timestamp, " | ", the sanitised message and a line feed.
    static juce::String buildLine (const juce::String& message, const LocalTime& time);

    // writeLine's work against an explicit file (takes the log lock).
    static void appendLineTo (const juce::File& file, const juce::String& message) noexcept;

    // What the processor information line tells, read with the processor's
    // identification instruction (the counts from the framework).
    struct CpuIdentity
    {
        juce::String vendor, model;
        int logicalProcessors = 0, physicalProcessors = 0;
        bool sse = false, sse2 = false, sse3 = false, ssse3 = false, sse41 = false, sse42 = false, avx = false,
             avx2 = false;
    };
    static CpuIdentity readCpuIdentity();

    // The processor information line ("cpu vendor=..."), without writing it.
    static juce::String cpuInfoText (const CpuIdentity& cpu);
    static juce::String cpuInfoText();

    // Test support: whether the CPU line has been written by this module, and
    // a way back to the module's load-time flags. The plug-in never resets them.
    static bool hasLoggedCpuInfo() noexcept;
    static void resetOnceFlagsForTesting() noexcept;
};
