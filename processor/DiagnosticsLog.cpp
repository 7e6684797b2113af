#include "DiagnosticsLog.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "CommonSettings.h"
#include "UserFolders.h"
#include "platform/Platform.h"

namespace
{
// One lock and one set of flags per loaded plug-in module: every instance of
// the module shares them; the symbols stay private to the module.
juce::CriticalSection logLock;
std::atomic<bool> firstBlockSeen { false };
std::atomic<bool> firstBlockPending { false };
std::atomic<bool> cpuInfoLogged { false };

static_assert (std::atomic<bool>::is_always_lock_free, "the audio thread's flag must be lock-free");

// Decimal digits of a non-negative value, left-padded with zeros to width.
juce::String padded (int value, int width)
{
    char digits[16] = {};
    int n = 0;
    unsigned int v = (unsigned int) (value < 0 ? -value : value);
    do
    {
        digits[n++] = (char) ('0' + (v % 10));
        v /= 10;
    } while (v != 0 && n < 15);

    while (n < width && n < 15)
        digits[n++] = '0';

    char text[16] = {};
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];

    return juce::String (text);
}

// The line goes to the file with a single append. Both editions write this
// one file, each under the lock of its own module only, so two plug-ins in
// one host (or two host processes) append at the same time; a stream that
// seeks to the end and then writes would let one line overwrite another.
// Anything but a regular file (a folder, a named pipe, a device) gets
// nothing.
void appendUnlocked (const juce::File& file, const juce::String& message)
{
    if (file.getFullPathName().isEmpty())
        return;

    if (! user_folders::createFolder (file.getParentDirectory()))
        return;

    if (platform::regularFileSize (file) > DiagnosticsLog::maximumFileSize)
        file.deleteFile();

    const auto line = DiagnosticsLog::buildLine (message,
                                                 DiagnosticsLog::localTimeOf (juce::Time::currentTimeMillis()));

    // The line as written: UTF-8 without carriage returns.
    std::string bytes;
    bytes.reserve (line.getNumBytesAsUTF8());
    for (const auto* p = line.toRawUTF8(); *p != 0; ++p)
        if (*p != '\r')
            bytes.push_back (*p);

    platform::appendToRegularFile (file, bytes.data(), bytes.size());
}
} // namespace

juce::String DiagnosticsLog::formatTimestamp (const LocalTime& t)
{
    juce::String text;
    text << padded (t.year, 4) << "-" << padded (t.month, 2) << "-" << padded (t.day, 2)
         << "T" << padded (t.hour, 2) << ":" << padded (t.minute, 2) << ":"
         << padded (t.second, 2) << "." << padded (t.millisecond, 3);

    if (t.utcOffsetMinutes == 0)
        return text << "Z";

    const auto magnitude = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
    text << (t.utcOffsetMinutes < 0 ? "-" : "+") << padded (magnitude / 60, 2) << ":" << padded (magnitude % 60, 2);
    return text;
}

DiagnosticsLog::LocalTime DiagnosticsLog::localTimeOf (juce::int64 millisecondsSinceEpoch)
{
    return platform::localTimeOf (millisecondsSinceEpoch);
}

juce::String DiagnosticsLog::sanitiseMessage (const juce::String& message)
{
    return message.trim().replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');
}

juce::String DiagnosticsLog::buildLine (const juce::String& message, const LocalTime& time)
{
    return formatTimestamp (time) + " | " + sanitiseMessage (message) + "\n";
}

juce::File DiagnosticsLog::getLogFile()
{
    // Without a usable home folder there is nowhere sensible to write: never
    // fall back to a path relative to the root or the working directory.
    const auto base = user_folders::applicationDataFolder();
    if (base == juce::File())
        return {};

    auto file = base;
    for (auto* folder : edition::diagnosticsFolders)
        file = file.getChildFile (folder);
    return file.getChildFile (edition::diagnosticsFileName);
}

void DiagnosticsLog::writeLine (const juce::String& message) noexcept
{
    const juce::ScopedLock lock (logLock);
    try
    {
        appendUnlocked (getLogFile(), message);
    }
    catch (...)
    {
    }
}

void DiagnosticsLog::appendLineTo (const juce::File& file, const juce::String& message) noexcept
{
    const juce::ScopedLock lock (logLock);
    try
    {
        appendUnlocked (file, message);
    }
    catch (...)
    {
    }
}

void DiagnosticsLog::markFirstProcessBlock() noexcept
{
    bool expected = false;
    if (firstBlockSeen.compare_exchange_strong (expected, true))
        firstBlockPending.store (true, std::memory_order_release);
}

void DiagnosticsLog::logFirstProcessBlock() noexcept
{
    if (firstBlockPending.exchange (false))
        writeLine ("first processBlock observed");
}

juce::String DiagnosticsLog::flagText (bool flag)
{
    return flag ? "1" : "0";
}

DiagnosticsLog::CpuIdentity DiagnosticsLog::readCpuIdentity()
{
    CpuIdentity cpu;
    cpu.logicalProcessors = juce::SystemStats::getNumCpus();
    cpu.physicalProcessors = juce::SystemStats::getNumPhysicalCpus();

    // Registers EBX, EDX, ECX of leaf 0, in this order, spell the vendor.
    const auto leaf0 = platform::cpuid (0);
    char vendorBytes[13] = {};
    std::memcpy (vendorBytes, &leaf0.ebx, 4);
    std::memcpy (vendorBytes + 4, &leaf0.edx, 4);
    std::memcpy (vendorBytes + 8, &leaf0.ecx, 4);
    cpu.vendor = juce::String::fromUTF8 (vendorBytes);

    if (platform::cpuid (0x80000000u).eax >= 0x80000004u)
    {
        char brandBytes[65] = {};
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            const auto leaf = platform::cpuid (0x80000002u + i);
            const std::uint32_t regs[4] { leaf.eax, leaf.ebx, leaf.ecx, leaf.edx };
            std::memcpy (brandBytes + 16 * i, regs, sizeof (regs));
        }
        cpu.model = juce::String::fromUTF8 (brandBytes).trim();
    }

    // The AVX flags count only where the system saves the AVX registers, as
    // the kernel's own list of flags has it.
    const auto leaf1 = platform::cpuid (1);
    const bool avxState = platform::osSavesAvxState();
    auto bit = [] (std::uint32_t reg, int n) { return (reg & (1u << n)) != 0; };
    cpu.sse = bit (leaf1.edx, 25);
    cpu.sse2 = bit (leaf1.edx, 26);
    cpu.sse3 = bit (leaf1.ecx, 0);
    cpu.ssse3 = bit (leaf1.ecx, 9);
    cpu.sse41 = bit (leaf1.ecx, 19);
    cpu.sse42 = bit (leaf1.ecx, 20);
    cpu.avx = bit (leaf1.ecx, 28) && avxState;
    cpu.avx2 = platform::cpuid (0).eax >= 7 && bit (platform::cpuid (7, 0).ebx, 5) && avxState;
    return cpu;
}

juce::String DiagnosticsLog::cpuInfoText (const CpuIdentity& cpu)
{
    juce::String line;
    line << "cpu vendor=\"" << cpu.vendor << "\" model=\"" << cpu.model << "\""
         << " logical=" << juce::String (cpu.logicalProcessors) << " physical=" << juce::String (cpu.physicalProcessors)
         << " sse=" << flagText (cpu.sse)
         << " sse2=" << flagText (cpu.sse2)
         << " sse3=" << flagText (cpu.sse3)
         << " ssse3=" << flagText (cpu.ssse3)
         << " sse41=" << flagText (cpu.sse41)
         << " sse42=" << flagText (cpu.sse42)
         << " avx=" << flagText (cpu.avx)
         << " avx2=" << flagText (cpu.avx2);
    return line;
}

juce::String DiagnosticsLog::cpuInfoText()
{
    return cpuInfoText (readCpuIdentity());
}

void DiagnosticsLog::logCpuInfo() noexcept
{
    bool expected = false;
    if (! cpuInfoLogged.compare_exchange_strong (expected, true))
        return;

    try
    {
        writeLine (cpuInfoText());
    }
    catch (...)
    {
    }
}

bool DiagnosticsLog::hasLoggedCpuInfo() noexcept
{
    return cpuInfoLogged.load();
}

void DiagnosticsLog::resetOnceFlagsForTesting() noexcept
{
    firstBlockSeen.store (false);
    firstBlockPending.store (false);
    cpuInfoLogged.store (false);
}
