// The diagnostics log where it meets Linux: forked writers, named pipes,
// devices and links, the XDG environment, the TZ variable and the kernel's
// own processor list. windows/ beside this folder holds the Windows counterparts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
 #include <cpuid.h>
#endif
#include <ctime>

#include "DiagnosticsLog.h"
#include "KorvaldaAudioProcessor.h"
#include "LogFileChecks.h"
#include "OwnProcessorReading.h"
#include "ScratchHome.h"

using log_checks::fileBytes;
using log_checks::lineShape;

namespace
{
// Sets TZ for the scope of a test and restores it afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        if (const char* old = std::getenv ("TZ"))
        {
            hadZone = true;
            previous = old;
        }
        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        if (hadZone)
            ::setenv ("TZ", previous.c_str(), 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }

private:
    bool hadZone = false;
    std::string previous;
};
} // namespace

// Both editions write the one log file, each under its own module's lock: two
// plug-ins in one host append at the same time without serialising against
// each other. Two processes stand in for them here (a forked child has a lock
// of its own, as a second module does); every line of both must arrive whole.
// The writers meet at a barrier before each round of lines, so that their
// rounds run side by side however the machine schedules them.
TEST_F (DiagnosticsLogFile, TwoWritersWithoutACommonLockLoseNoLine)
{
    using log_checks::rounds;

    // Per writer: it tells the parent through `reached` that it is at the
    // barrier and waits for one byte on `go`, which the parent sends once
    // both have arrived.
    struct Writer
    {
        const char* name;
        pid_t pid = -1;
        int reached[2] { -1, -1 }, go[2] { -1, -1 };
    };
    Writer writers[] { { log_checks::writerNames[0] }, { log_checks::writerNames[1] } };

    for (auto& w : writers)
    {
        ASSERT_EQ (::pipe (w.reached), 0);
        ASSERT_EQ (::pipe (w.go), 0);
        w.pid = ::fork();
        ASSERT_GE (w.pid, 0);
        if (w.pid == 0)
        {
            for (int round = 0; round < rounds; ++round)
            {
                char byte = 'r';
                if (::write (w.reached[1], &byte, 1) != 1 || ::read (w.go[0], &byte, 1) != 1)
                    ::_exit (2);
                log_checks::writeRound (file, w.name, round);
            }
            ::_exit (0);
        }
        ::close (w.reached[1]);
        ::close (w.go[0]);
    }

    bool barrierHeld = true;
    for (int round = 0; round < rounds && barrierHeld; ++round)
    {
        char byte = 0;
        for (auto& w : writers)
            barrierHeld = barrierHeld && ::read (w.reached[0], &byte, 1) == 1;
        for (auto& w : writers)
            barrierHeld = barrierHeld && ::write (w.go[1], &byte, 1) == 1;
    }
    for (auto& w : writers)
    {
        // A writer still waiting at the barrier (after a failure) reads the
        // end of its pipe and stops.
        ::close (w.go[1]);
        ::close (w.reached[0]);
        int status = 0;
        ASSERT_EQ (::waitpid (w.pid, &status, 0), w.pid);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << w.name;
    }
    ASSERT_TRUE (barrierHeld) << "a writer left the barrier early";

    log_checks::expectEveryLineOfBothWriters (file);
}

// Only a regular file takes lines. A named pipe (with or without a reader,
// or behind a link) and a device are left alone, and opening them never
// waits: a hang shows as the test's time limit.
TEST_F (DiagnosticsLogFile, WritesOnlyToARegularFileAndNeverWaitsOnAPipe)
{
    const auto folder = home.folder().getChildFile ("odd");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto pipe = folder.getChildFile ("pipe.log");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToPipe = folder.getChildFile ("link.log");
    ASSERT_TRUE (pipe.createSymbolicLink (linkToPipe, true));
    const auto linkToDevice = folder.getChildFile ("null.log");
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (linkToDevice, true));

    DiagnosticsLog::appendLineTo (pipe, "no reader");
    DiagnosticsLog::appendLineTo (linkToPipe, "no reader behind a link");
    DiagnosticsLog::appendLineTo (linkToDevice, "a device");

    const int reader = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    DiagnosticsLog::appendLineTo (pipe, "a reader");
    DiagnosticsLog::appendLineTo (linkToPipe, "a reader behind a link");
    char byte = 0;
    EXPECT_LE (::read (reader, &byte, 1), 0) << "a line was written into the pipe";
    ::close (reader);

    struct stat info = {};
    ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    DiagnosticsLog::appendLineTo (file, "regular");
    EXPECT_TRUE (std::regex_match (fileBytes (file), lineShape));
}

// The per-user folder comes from the environment alone, the XDG way: an
// absolute XDG_CONFIG_HOME, else HOME's ".config" when HOME is an existing
// absolute folder; the XDG user-dirs file is never read (a pipe there would
// block every line).
TEST (DiagnosticsLogLocation, FollowsXdgConfigHomeAndReadsNoOtherFile)
{
    const ScratchHome scratch;
    const auto homeConfig = scratch.folder().getChildFile (".config");
    ASSERT_EQ (::mkfifo (homeConfig.getChildFile ("user-dirs.dirs").getFullPathName().toRawUTF8(), 0600), 0);
    const auto absolute = scratch.folder().getChildFile ("xdg").getFullPathName();

    struct Case
    {
        const char* xdgConfigHome;
        juce::File base;
    };
    const Case cases[] {
        { nullptr, homeConfig },
        { "", homeConfig },
        { "relative/config", homeConfig },
        { "/", homeConfig },
        { absolute.toRawUTF8(), juce::File (absolute) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xdgConfigHome != nullptr ? c.xdgConfigHome : "(unset)");
        setUserEnvironment ("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ (DiagnosticsLog::getLogFile(), c.base.getChildFile ("BrisvaneDSP/Korvalda/Diagnostics/startup.log"));
        EXPECT_EQ (KorvaldaAudioProcessor::getUserPresetFolder(),
                   c.base.getChildFile ("BrisvaneDSP").getChildFile (edition::productName).getChildFile ("Presets"));
        DiagnosticsLog::writeLine ("here");
        EXPECT_TRUE (c.base.getChildFile ("BrisvaneDSP/Korvalda/Diagnostics/startup.log").existsAsFile());
    }
    setUserEnvironment ("XDG_CONFIG_HOME", nullptr);
}

TEST (DiagnosticsLogTimestamp, UsesTheLocalTimeAndItsOffset)
{
    // 2021-06-01 12:34:56.789 UTC
    const juce::int64 moment = 1622550896789LL;

    {
        const ScopedTimeZone zone ("UTC0");
        EXPECT_EQ (DiagnosticsLog::formatTimestamp (DiagnosticsLog::localTimeOf (moment)),
                   juce::String ("2021-06-01T12:34:56.789Z"));
    }
    {
        const ScopedTimeZone zone ("EST5");
        EXPECT_EQ (DiagnosticsLog::formatTimestamp (DiagnosticsLog::localTimeOf (moment)),
                   juce::String ("2021-06-01T07:34:56.789-05:00"));
    }
    {
        const ScopedTimeZone zone ("CET-1");
        EXPECT_EQ (DiagnosticsLog::formatTimestamp (DiagnosticsLog::localTimeOf (moment)),
                   juce::String ("2021-06-01T13:34:56.789+01:00"));
    }
}

TEST (DiagnosticsLogLocation, IsDroppedWithoutAUsableHomeFolder)
{
    const ScratchHome scratch (false);
    const auto missing = scratch.folder().getChildFile ("missing");
    const auto previous = juce::String (std::getenv ("HOME"));

    for (const auto& home : { juce::String(), juce::String ("relative/home"), juce::String ("/"), missing.getFullPathName() })
    {
        SCOPED_TRACE (home.toStdString());
        setUserEnvironment ("HOME", home.toRawUTF8());
        EXPECT_EQ (DiagnosticsLog::getLogFile(), juce::File());
        DiagnosticsLog::writeLine ("dropped");
        setUserEnvironment ("HOME", previous.toRawUTF8());
    }

    // Nothing appeared anywhere: not in the scratch folder, not under the root.
    juce::Array<juce::File> found;
    scratch.folder().findChildFiles (found, juce::File::findFilesAndDirectories, true);
    EXPECT_TRUE (found.isEmpty());
    EXPECT_FALSE (juce::File ("/.config/BrisvaneDSP").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

#if defined(__x86_64__) || defined(__i386__)
namespace
{
// The processor read by this test itself: the identification instruction
// for the vendor, the brand text and the feature bits, the kernel's
// /proc/cpuinfo for the processor counts and for which AVX state the system
// saves (the kernel lists "avx" and "avx2" only then).
struct OwnReading : OwnProcessorReading
{
    std::set<std::string> kernelFlags;
};

OwnReading readProcessorHere()
{
    OwnReading r;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid (0, a, b, c, d);
    const unsigned int maxLeaf = a;
    char vendor[13] = {};
    std::memcpy (vendor, &b, 4);
    std::memcpy (vendor + 4, &d, 4);
    std::memcpy (vendor + 8, &c, 4);
    r.vendor = vendor;

    __cpuid (0x80000000u, a, b, c, d);
    if (a >= 0x80000004u)
    {
        char brand[49] = {};
        for (unsigned int i = 0; i < 3; ++i)
        {
            __cpuid (0x80000002u + i, a, b, c, d);
            std::memcpy (brand + 16 * i, &a, 4);
            std::memcpy (brand + 16 * i + 4, &b, 4);
            std::memcpy (brand + 16 * i + 8, &c, 4);
            std::memcpy (brand + 16 * i + 12, &d, 4);
        }
        r.model = juce::String (brand).trim().toStdString();
    }

    __cpuid (1, a, b, c, d);
    r.leaf1ecx = c;
    r.leaf1edx = d;
    if (maxLeaf >= 7)
    {
        __cpuid_count (7, 0, a, b, c, d);
        r.leaf7ebx = b;
    }

    juce::StringArray lines;
    juce::File ("/proc/cpuinfo").readLines (lines);
    int coresPerPackage = 0, highestPackage = 0;
    for (const auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
        if (key == "processor")
            ++r.logical;
        else if (key == "cpu cores")
            coresPerPackage = value.getIntValue();
        else if (key == "physical id")
            highestPackage = std::max (highestPackage, value.getIntValue());
        else if (key == "flags" && r.kernelFlags.empty())
            for (const auto& flag : juce::StringArray::fromTokens (value, " ", ""))
                r.kernelFlags.insert (flag.toStdString());
    }
    r.physical = coresPerPackage * (highestPackage + 1);
    r.systemAvx = r.kernelFlags.count ("avx") == 1;
    r.systemAvx2 = r.kernelFlags.count ("avx2") == 1;
    return r;
}
} // namespace

TEST (DiagnosticsLogCpuInfo, EveryFieldIsWhatTheProcessorReports)
{
    const auto own = readProcessorHere();
    const auto cpu = DiagnosticsLog::readCpuIdentity();

    expectIdentityAsRead (cpu, own);

    // The kernel's own list agrees wherever it has the flag.
    if (! own.kernelFlags.empty())
    {
        EXPECT_EQ (cpu.sse, own.kernelFlags.count ("sse") == 1);
        EXPECT_EQ (cpu.sse2, own.kernelFlags.count ("sse2") == 1);
        EXPECT_EQ (cpu.sse3, own.kernelFlags.count ("pni") == 1);
        EXPECT_EQ (cpu.ssse3, own.kernelFlags.count ("ssse3") == 1);
        EXPECT_EQ (cpu.sse41, own.kernelFlags.count ("sse4_1") == 1);
        EXPECT_EQ (cpu.sse42, own.kernelFlags.count ("sse4_2") == 1);
        EXPECT_EQ (cpu.avx, own.kernelFlags.count ("avx") == 1);
        EXPECT_EQ (cpu.avx2, own.kernelFlags.count ("avx2") == 1);
    }
}
#endif
