// The diagnostics log where it meets Windows: writer processes, device names
// and pipes, the roaming application-data folder, the time zone and the
// system's own processor information. linux/ beside this folder holds the
// Linux counterparts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <intrin.h>

#include "DiagnosticsLog.h"
#include "KorvaldaAudioProcessor.h"
#include "LogFileChecks.h"
#include "OwnProcessorReading.h"
#include "ScratchHome.h"
#include "ThisTestProgram.h"
#include "platform/Platform.h"

using log_checks::fileBytes;
using log_checks::lineShape;

namespace
{
// This test program's argument of the form --name=value, or empty.
juce::String argumentOf (const juce::String& name)
{
    for (const auto& argument : ::testing::internal::GetArgvs())
    {
        const juce::String text (argument.c_str());
        if (text.startsWith ("--" + name + "="))
            return text.fromFirstOccurrenceOf ("=", false, false);
    }
    return {};
}

// The semaphores of one writer's barrier: the writer releases `reached` when
// it is at the barrier and waits for `go`, which the parent releases once
// both writers have arrived.
struct Barrier
{
    HANDLE reached = nullptr, go = nullptr;

    static std::wstring nameOf (const juce::String& barrier, const juce::String& writer, const char* part)
    {
        return ("Local\\korvalda-test-" + barrier + "-" + writer + "-" + part).toWideCharPointer();
    }

    // create: the parent's side; otherwise the writer's, which opens them.
    Barrier (const juce::String& barrier, const juce::String& writer, bool create)
    {
        for (auto [handle, part] : { std::pair { &reached, "reached" }, std::pair { &go, "go" } })
            *handle = create ? ::CreateSemaphoreW (nullptr, 0, log_checks::rounds, nameOf (barrier, writer, part).c_str())
                             : ::OpenSemaphoreW (SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE,
                                                 nameOf (barrier, writer, part).c_str());
    }

    ~Barrier()
    {
        for (auto handle : { reached, go })
            if (handle != nullptr)
                ::CloseHandle (handle);
    }

    bool isValid() const { return reached != nullptr && go != nullptr; }
};

// How long one side waits for the other at the barrier before giving up.
constexpr DWORD barrierPatience = 60000;
} // namespace

// Both editions write the one log file, each under its own module's lock: two
// plug-ins in one host append at the same time without serialising against
// each other. Two processes stand in for them here (each has a lock of its
// own, as a second module does); every line of both must arrive whole. The
// writers meet at a barrier before each round of lines, so that their rounds
// run side by side however the machine schedules them.
TEST_F (DiagnosticsLogFile, TwoWriterProcessesWithoutACommonLockLoseNoLine)
{
    const auto barrier = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    file.getParentDirectory().createDirectory();

    std::vector<std::unique_ptr<Barrier>> barriers;
    juce::OwnedArray<juce::ChildProcess> writers;
    for (const char* name : log_checks::writerNames)
    {
        barriers.push_back (std::make_unique<Barrier> (barrier, name, true));
        ASSERT_TRUE (barriers.back()->isValid());
        auto* writer = writers.add (new juce::ChildProcess());
        // clang-format off
        ASSERT_TRUE (startThisTestProgram (*writer, "--gtest_filter=DiagnosticsLogWriter.DISABLED_WritesItsRounds"
                                                    " \"--korvalda-log=" + file.getFullPathName() + "\""
                                                    " --korvalda-writer=" + juce::String (name)
                                                    + " --korvalda-barrier=" + barrier));
        // clang-format on
    }

    bool barrierHeld = true;
    for (int round = 0; round < log_checks::rounds && barrierHeld; ++round)
    {
        for (auto& b : barriers)
            barrierHeld = barrierHeld && ::WaitForSingleObject (b->reached, barrierPatience) == WAIT_OBJECT_0;
        for (auto& b : barriers)
            barrierHeld = barrierHeld && ::ReleaseSemaphore (b->go, 1, nullptr);
    }
    for (auto* writer : writers)
    {
        const auto output = writer->readAllProcessOutput();
        ASSERT_TRUE (writer->waitForProcessToFinish (2 * (int) barrierPatience));
        EXPECT_EQ (writer->getExitCode(), 0u) << output;
    }
    ASSERT_TRUE (barrierHeld) << "a writer did not reach the barrier";

    log_checks::expectEveryLineOfBothWriters (file);
}

// One writer of the test above, in a process of its own.
TEST (DiagnosticsLogWriter, DISABLED_WritesItsRounds)
{
    const juce::File file (argumentOf ("korvalda-log"));
    const auto writer = argumentOf ("korvalda-writer");
    ASSERT_TRUE (juce::File::isAbsolutePath (file.getFullPathName()) && writer.isNotEmpty());
    const Barrier barrier (argumentOf ("korvalda-barrier"), writer, false);
    ASSERT_TRUE (barrier.isValid());

    for (int round = 0; round < log_checks::rounds; ++round)
    {
        ASSERT_TRUE (::ReleaseSemaphore (barrier.reached, 1, nullptr));
        ASSERT_EQ (::WaitForSingleObject (barrier.go, barrierPatience), WAIT_OBJECT_0);
        log_checks::writeRound (file, writer, round);
    }
}

// Only a regular file on a disk takes lines. A name Windows keeps for a
// device (the console, a serial port, the null device) and a pipe are left
// alone, and opening them never waits: a hang shows as the test's time limit.
TEST_F (DiagnosticsLogFile, WritesOnlyToARegularDiskFileAndNeverWaits)
{
    const auto folder = home.folder().getChildFile ("odd");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const char* name : { "CON", "con.log", "NUL", "Nul .log", "COM1", "LPT1.log", "CONOUT$", "AUX:log" })
    {
        SCOPED_TRACE (name);
        const auto device = folder.getChildFile (name);
        EXPECT_FALSE (platform::appendToRegularFile (device, "x\n", 2));
        DiagnosticsLog::appendLineTo (device, "a device");
    }

    // A pipe with a server waiting for a client: nothing reaches it.
    const auto pipeName = "\\\\.\\pipe\\korvalda-log-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    const HANDLE server = ::CreateNamedPipeW (pipeName.toWideCharPointer(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                              1, 4096, 4096, 0, nullptr);
    ASSERT_NE (server, INVALID_HANDLE_VALUE);
    const juce::File pipe (pipeName);
    EXPECT_FALSE (platform::appendToRegularFile (pipe, "x\n", 2));
    DiagnosticsLog::appendLineTo (pipe, "a pipe");
    DWORD waiting = 0;
    if (::PeekNamedPipe (server, nullptr, 0, nullptr, &waiting, nullptr))
        EXPECT_EQ (waiting, 0u) << "a line was written into the pipe";
    ::CloseHandle (server);

    // A folder of that name: not a file either.
    const auto aFolder = folder.getChildFile ("folder.log");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());
    EXPECT_FALSE (platform::appendToRegularFile (aFolder, "x\n", 2));

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    DiagnosticsLog::appendLineTo (file, "regular");
    EXPECT_TRUE (std::regex_match (fileBytes (file), lineShape));
}

// The per-user folder is the shell's roaming application-data folder (as the
// framework's own lookup finds it), and the log and the presets live below it.
TEST (DiagnosticsLogLocation, IsTheRoamingApplicationDataFolder)
{
    platform::useApplicationDataFolderForTesting (std::nullopt);
    platform::lookUpApplicationDataFolderAgain();

    const auto roaming = platform::applicationDataFolder();
    EXPECT_TRUE (roaming.isDirectory()) << roaming.getFullPathName();
    EXPECT_EQ (roaming, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    EXPECT_TRUE (roaming.getFullPathName().endsWithIgnoreCase ("\\AppData\\Roaming")) << roaming.getFullPathName();
    EXPECT_EQ (DiagnosticsLog::getLogFile(), roaming.getChildFile ("BrisvaneDSP\\Korvalda\\Diagnostics\\startup.log"));
    EXPECT_EQ (KorvaldaAudioProcessor::getUserPresetFolder(),
               roaming.getChildFile ("BrisvaneDSP").getChildFile (edition::productName).getChildFile ("Presets"));
}

// Without a per-user folder (the shell's lookup failed) nothing is written:
// not beside the host's working folder, not anywhere else.
TEST (DiagnosticsLogLocation, IsDroppedWithoutAnApplicationDataFolder)
{
    const ScratchHome scratch (false);
    const auto working = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (scratch.folder().setAsCurrentWorkingDirectory());

    platform::useApplicationDataFolderForTesting (juce::File());
    EXPECT_EQ (DiagnosticsLog::getLogFile(), juce::File());
    DiagnosticsLog::writeLine ("dropped");
    platform::useApplicationDataFolderForTesting (std::nullopt);

    working.setAsCurrentWorkingDirectory();
    EXPECT_EQ (scratch.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (juce::File ("C:\\BrisvaneDSP").exists());
}

// The local time and its offset at that moment, summer time included. The
// zone comes from TZ, which Wine reads when a program starts (the build runs
// this test in several zones); Windows itself keeps the zone in its settings.
TEST (DiagnosticsLogTimestamp, UsesTheLocalTimeAndItsOffsetAtThatMoment)
{
    // 2021-06-01 12:34:56.789 UTC and 2021-01-07 06:13:20.250 UTC
    const juce::int64 summer = 1622550896789LL, winter = 1610000000250LL;

    struct Zone
    {
        const char* tz;
        const char* summer;
        const char* winter;
    };
    const Zone zones[] {
        { "UTC0", "2021-06-01T12:34:56.789Z", "2021-01-07T06:13:20.250Z" },
        { "EST5EDT", "2021-06-01T08:34:56.789-04:00", "2021-01-07T01:13:20.250-05:00" },
        { "CET-1CEST", "2021-06-01T14:34:56.789+02:00", "2021-01-07T07:13:20.250+01:00" },
        { "Asia/Kolkata", "2021-06-01T18:04:56.789+05:30", "2021-01-07T11:43:20.250+05:30" },
    };

    const char* tz = std::getenv ("TZ");
    ASSERT_NE (tz, nullptr) << "the build runs this test with TZ set";
    for (const auto& zone : zones)
    {
        if (std::strcmp (zone.tz, tz) != 0)
            continue;
        EXPECT_EQ (DiagnosticsLog::formatTimestamp (DiagnosticsLog::localTimeOf (summer)), juce::String (zone.summer));
        EXPECT_EQ (DiagnosticsLog::formatTimestamp (DiagnosticsLog::localTimeOf (winter)), juce::String (zone.winter));
        return;
    }
    FAIL() << "no expectations for TZ=" << tz;
}

namespace
{
// The processor read by this test itself: the identification instruction
// for the vendor, the brand text and the feature bits, and the system's own
// answers for the processor counts and the AVX state it saves.
OwnProcessorReading readProcessorHere()
{
    OwnProcessorReading r;
    int regs[4] = {};
    __cpuid (regs, 0);
    const int maxLeaf = regs[0];
    char vendor[13] = {};
    std::memcpy (vendor, &regs[1], 4);
    std::memcpy (vendor + 4, &regs[3], 4);
    std::memcpy (vendor + 8, &regs[2], 4);
    r.vendor = vendor;

    __cpuid (regs, (int) 0x80000000u);
    if ((unsigned int) regs[0] >= 0x80000004u)
    {
        char brand[49] = {};
        for (int i = 0; i < 3; ++i)
        {
            __cpuid (regs, (int) (0x80000002u + (unsigned int) i));
            std::memcpy (brand + 16 * i, regs, 16);
        }
        r.model = juce::String (brand).trim().toStdString();
    }

    __cpuid (regs, 1);
    r.leaf1ecx = (unsigned int) regs[2];
    r.leaf1edx = (unsigned int) regs[3];
    if (maxLeaf >= 7)
    {
        __cpuidex (regs, 7, 0);
        r.leaf7ebx = (unsigned int) regs[1];
    }

    r.logical = (int) ::GetActiveProcessorCount (ALL_PROCESSOR_GROUPS);
    DWORD bytes = 0;
    ::GetLogicalProcessorInformation (nullptr, &bytes);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info (bytes / sizeof (SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
    bytes = (DWORD) (info.size() * sizeof (info[0]));
    if (::GetLogicalProcessorInformation (info.data(), &bytes))
        for (size_t i = 0; i < bytes / sizeof (info[0]); ++i)
            if (info[i].Relationship == RelationProcessorCore)
                ++r.physical;

    // The system says whether it runs AVX code at all (registers saved).
    r.systemAvx = ::IsProcessorFeaturePresent (PF_AVX_INSTRUCTIONS_AVAILABLE) != 0;
    r.systemAvx2 = ::IsProcessorFeaturePresent (PF_AVX2_INSTRUCTIONS_AVAILABLE) != 0;
    return r;
}
} // namespace

TEST (DiagnosticsLogCpuInfo, EveryFieldIsWhatTheProcessorAndTheSystemReport)
{
    expectIdentityAsRead (DiagnosticsLog::readCpuIdentity(), readProcessorHere());
}
