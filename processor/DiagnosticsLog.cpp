#include "DiagnosticsLog.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "CommonSettings.h"
#include "UserFolders.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <cpuid.h>
 #define KORVALDA_HAS_CPUID 1
#else
 #define KORVALDA_HAS_CPUID 0
#endif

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

// Appends the line with a single write to a descriptor opened for appending:
// the kernel then puts the whole line at the end of the file as it is at
// that moment. Both editions write this one file, each under the lock of its
// own module only, so two plug-ins in one host (or two host processes)
// append at the same time; a stream that seeks to the end and then writes
// would let one line overwrite another.
void appendUnlocked (const juce::File& file, const juce::String& message)
{
    if (file.getFullPathName().isEmpty())
        return;

    if (! user_folders::createFolder (file.getParentDirectory()))
        return;

    if (file.existsAsFile() && file.getSize() > DiagnosticsLog::maximumFileSize)
        file.deleteFile();

    const auto line = DiagnosticsLog::buildLine (message,
                                                 DiagnosticsLog::localTimeOf (juce::Time::currentTimeMillis()));

    // The line as written: UTF-8 without carriage returns.
    std::string bytes;
    bytes.reserve (line.getNumBytesAsUTF8());
    for (const auto* p = line.toRawUTF8(); *p != 0; ++p)
        if (*p != '\r')
            bytes.push_back (*p);

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return;

    // A regular file takes the whole line at once; only a full disk or a
    // signal cuts it short, and then the rest follows as best it can.
    size_t done = 0;
    while (done < bytes.size())
    {
        const auto written = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += (size_t) written;
    }
    ::close (fd);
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
    auto seconds = millisecondsSinceEpoch / 1000;
    auto millis = millisecondsSinceEpoch % 1000;
    if (millis < 0)
    {
        millis += 1000;
        seconds -= 1;
    }

    const auto asTimeT = (std::time_t) seconds;
    std::tm parts {};
    LocalTime result;
    if (localtime_r (&asTimeT, &parts) == nullptr)
        return result;

    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.millisecond = (int) millis;
    result.utcOffsetMinutes = (int) (parts.tm_gmtoff / 60);
    return result;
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

juce::String DiagnosticsLog::cpuInfoText()
{
    const auto logical = juce::SystemStats::getNumCpus();
    const auto physical = juce::SystemStats::getNumPhysicalCpus();

    juce::String brand, vendor;

#if KORVALDA_HAS_CPUID
    const unsigned int highestExtendedLeaf = __get_cpuid_max (0x80000000u, nullptr);
    if (highestExtendedLeaf >= 0x80000004u)
    {
        char brandBytes[65] = {};
        for (unsigned int i = 0; i < 3; ++i)
        {
            unsigned int regs[4] = {};
            __cpuid (0x80000002u + i, regs[0], regs[1], regs[2], regs[3]);
            std::memcpy (brandBytes + 16 * i, regs, sizeof (regs));
        }
        brand = juce::String::fromUTF8 (brandBytes).trim();
    }

    {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        __cpuid (0u, eax, ebx, ecx, edx);
        char vendorBytes[13] = {};
        std::memcpy (vendorBytes, &ebx, 4);
        std::memcpy (vendorBytes + 4, &edx, 4);
        std::memcpy (vendorBytes + 8, &ecx, 4);
        vendor = juce::String::fromUTF8 (vendorBytes);
    }
#endif

    juce::String line;
    line << "cpu vendor=\"" << vendor << "\" model=\"" << brand << "\""
         << " logical=" << juce::String (logical) << " physical=" << juce::String (physical)
         << " sse=" << flagText (juce::SystemStats::hasSSE())
         << " sse2=" << flagText (juce::SystemStats::hasSSE2())
         << " sse3=" << flagText (juce::SystemStats::hasSSE3())
         << " ssse3=" << flagText (juce::SystemStats::hasSSSE3())
         << " sse41=" << flagText (juce::SystemStats::hasSSE41())
         << " sse42=" << flagText (juce::SystemStats::hasSSE42())
         << " avx=" << flagText (juce::SystemStats::hasAVX())
         << " avx2=" << flagText (juce::SystemStats::hasAVX2());
    return line;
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
