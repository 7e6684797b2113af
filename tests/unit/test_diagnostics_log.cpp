/*
 * Checks the startup diagnostics log from the outside. The tests cover the shape of each written
 * line (timestamp, " | ", then the trimmed message with its line breaks made spaces), UTF-8
 * appends, and the size bound that restarts a file. They also cover which paths take lines, where
 * the log lives under the per-user folder read from the environment, timestamp formatting across
 * time zones, the one-line CPU description, and the once-only first-block report. Each test works
 * inside a ScratchHome, so HOME points at a fresh folder. The concurrency test forks two writers
 * held in step by pipes, and ScopedTimeZone swaps TZ for the timestamp cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
 #include <cpuid.h>
#endif
#include <ctime>
#include <regex>
#include <string>

#include "DiagnosticsLog.h"
#include "KorvaldaAudioProcessor.h"
#include "ScratchHome.h"

namespace
{
// One whole log line: a millisecond timestamp ending in Z or a ±hh:mm offset (group 1), " | ", the
// message (group 2) and exactly one line feed. The ECMAScript "." matches no line feed or carriage
// return, so a full match proves the text is a single line with no stray breaks.
const std::regex lineShape (R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) \| (.*)\n$)");

// Reads raw bytes instead of a juce::String, so UTF-8 sequences and line feeds compare byte for
// byte; a file that cannot be read gives an empty string, which matches no line.
std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// Members start in declaration order, so home exists before file is built from its folder; "logs"
// does not exist yet, so the first append must create it.
class DiagnosticsLogFile : public ::testing::Test
{
protected:
    ScratchHome home;
    juce::File file = home.folder().getChildFile ("logs/startup.log");
};

// Sets TZ for the scope of a test and restores it afterwards.
class ScopedTimeZone
{
public:
    // Remembers whether TZ was set at all, not just its text, and calls tzset so the C library's
    // local-time conversions use the new zone at once.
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

    // Restores the earlier TZ, or removes it if there was none, then calls tzset again so later
    // tests see the machine's zone.
    ~ScopedTimeZone()
    {
        if (hadZone)
            ::setenv ("TZ", previous.c_str(), 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }

private:
    // Needed because an unset TZ and a TZ set to an empty string can mean different zones to the C
    // library.
    bool hadZone = false;
    std::string previous;
};
} // namespace

// Worked case: " a\r\nb\n" loses its outer blank and final line feed, and the \r and \n inside
// each become a space, giving "a  b" with two spaces.
TEST_F (DiagnosticsLogFile, TrimsTheMessageAndTurnsEveryLineBreakIntoASpace)
{
    struct Case { const char* message; const char* written; };
    const Case cases[] {
        { " a\r\nb\n", "a  b" },
        { "", "" },
        { "\t plain text \r\n", "plain text" },
        { "x\ry\nz", "x y z" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from no file, so the regex must match the whole file as that one line.
        file.deleteFile();
        DiagnosticsLog::appendLineTo (file, c.message);

        const auto bytes = fileBytes (file);
        std::smatch match;
        ASSERT_TRUE (std::regex_match (bytes, match, lineShape)) << "written: " << bytes;
        EXPECT_EQ (match[2].str(), c.written);
        // No carriage return may remain anywhere, not even before the closing line feed.
        EXPECT_EQ (bytes.find ('\r'), std::string::npos);
    }
}

TEST_F (DiagnosticsLogFile, AppendsOneLinePerCallAndWritesUtf8)
{
    DiagnosticsLog::appendLineTo (file, "first");
    // The second message holds two- and three-byte UTF-8 sequences, which group 2 must reproduce
    // byte for byte.
    DiagnosticsLog::appendLineTo (file, juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93"));

    const auto bytes = fileBytes (file);
    // Splits at the first line feed; each half must then be one complete line on its own.
    const auto firstEnd = bytes.find ('\n');
    ASSERT_NE (firstEnd, std::string::npos);
    EXPECT_TRUE (std::regex_match (bytes.substr (0, firstEnd + 1), lineShape));

    const auto second = bytes.substr (firstEnd + 1);
    std::smatch match;
    ASSERT_TRUE (std::regex_match (second, match, lineShape));
    EXPECT_EQ (match[2].str(), "Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93");
}

// Both editions write the one log file, each under its own module's lock: two
// plug-ins in one host append at the same time without serialising against
// each other. Two processes stand in for them here (a forked child has a lock
// of its own, as a second module does); every line of both must arrive whole.
// The writers meet at a barrier before each round of lines, so that their
// rounds run side by side however the machine schedules them.
TEST_F (DiagnosticsLogFile, TwoWritersWithoutACommonLockLoseNoLine)
{
    // 30 rounds of 50 lines give 1500 lines per writer and 3000 in all, small enough that the size
    // bound never restarts the file mid-test.
    constexpr int rounds = 30, linesPerRound = 50, linesPerWriter = rounds * linesPerRound;

    // Per writer: it tells the parent through `reached` that it is at the
    // barrier and waits for one byte on `go`, which the parent sends once
    // both have arrived.
    struct Writer
    {
        const char* name;
        pid_t pid = -1;
        // Index 0 of each pipe pair is its read end and index 1 its write end, as pipe() fills
        // them.
        int reached[2] { -1, -1 }, go[2] { -1, -1 };
    };
    Writer writers[] { { "KorvaldaX2" }, { "Korvalda" } };

    for (auto& w : writers)
    {
        ASSERT_EQ (::pipe (w.reached), 0);
        ASSERT_EQ (::pipe (w.go), 0);
        // The child gets its own copy of the process, including its own copy of any lock inside
        // the log code, which is what two modules in one host would have.
        w.pid = ::fork();
        ASSERT_GE (w.pid, 0);
        // Child side. It leaves through _exit, so neither the test framework's nor static
        // destructors run a second time in the copy. Exit code 2 marks a broken barrier.
        if (w.pid == 0)
        {
            for (int round = 0; round < rounds; ++round)
            {
                char byte = 'r';
                // The child announces it is at the barrier, then blocks until the parent sends one
                // byte on go.
                if (::write (w.reached[1], &byte, 1) != 1 || ::read (w.go[0], &byte, 1) != 1)
                    ::_exit (2);
                for (int i = 0; i < linesPerRound; ++i)
                    DiagnosticsLog::appendLineTo (file, juce::String ("writer ") + w.name + " line "
                                                            + juce::String (round * linesPerRound + i));
            }
            ::_exit (0);
        }
        ::close (w.reached[1]);
        ::close (w.go[0]);
    }

    // The parent reads one byte from every writer before releasing any, so both rounds begin
    // together. Any failed read or write ends the loop and is reported after the children are
    // reaped.
    bool barrierHeld = true;
    for (int round = 0; round < rounds && barrierHeld; ++round)
    {
        char byte = 0;
        for (auto& w : writers)
            barrierHeld = barrierHeld && ::read (w.reached[0], &byte, 1) == 1;
        for (auto& w : writers)
            barrierHeld = barrierHeld && ::write (w.go[1], &byte, 1) == 1;
    }
    // Closing go's write end makes a child still blocked in read() get end-of-file and exit with
    // code 2 instead of hanging.
    for (auto& w : writers)
    {
        // A writer still waiting at the barrier (after a failure) reads the
        // end of its pipe and stops.
        ::close (w.go[1]);
        ::close (w.reached[0]);
        int status = 0;
        // Waiting for both children before reading the file means every line they wrote is already
        // there.
        ASSERT_EQ (::waitpid (w.pid, &status, 0), w.pid);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << w.name;
    }
    ASSERT_TRUE (barrierHeld) << "a writer left the barrier early";

    const auto bytes = fileBytes (file);
    // A restart would legitimately discard earlier lines, so the size must stay under the bound
    // for "no line lost" to mean anything.
    ASSERT_LT (bytes.size(), (size_t) DiagnosticsLog::maximumFileSize) << "no restart in between";
    std::set<std::string> seen;
    size_t from = 0, lines = 0;
    // Walks the file line by line: each piece up to a line feed must match lineShape, and a final
    // piece with no line feed fails as a torn line.
    while (from < bytes.size())
    {
        const auto end = bytes.find ('\n', from);
        ASSERT_NE (end, std::string::npos) << "the file ends inside a line";
        std::smatch match;
        const auto line = bytes.substr (from, end + 1 - from);
        ASSERT_TRUE (std::regex_match (line, match, lineShape)) << "a broken line: " << line;
        seen.insert (match[2].str());
        ++lines;
        from = end + 1;
    }
    // With 3000 lines counted and all 3000 distinct expected texts found in the set, no line is
    // lost, doubled or garbled.
    EXPECT_EQ (lines, 2u * linesPerWriter);
    std::vector<std::string> missing;
    for (const char* name : { "KorvaldaX2", "Korvalda" })
        for (int i = 0; i < linesPerWriter; ++i)
            if (seen.count ("writer " + std::string (name) + " line " + std::to_string (i)) == 0)
                missing.push_back (std::string (name) + " " + std::to_string (i));
    EXPECT_TRUE (missing.empty()) << missing.size() << " lines lost, the first: " << missing.front();
}

TEST_F (DiagnosticsLogFile, KeepsAFileOfExactlyTheBoundAndRestartsALargerOne)
{
    struct Case { juce::int64 existingSize; bool kept; };
    // Worked cases: a file of 262143 or 262144 bytes keeps its bytes and gets the new line
    // appended; at 262145 or 400000 bytes the file is replaced by the single "next" line.
    const Case cases[] { { 262143, true }, { 262144, true }, { 262145, false }, { 400000, false } };

    for (const auto& c : cases)
    {
        file.deleteFile();
        file.getParentDirectory().createDirectory();
        // The filler has no line feed, so the appended line starts right after it and must match
        // lineShape on its own.
        const std::string existing ((size_t) c.existingSize, 'x');
        ASSERT_TRUE (file.replaceWithData (existing.data(), existing.size()));

        DiagnosticsLog::appendLineTo (file, "next");

        const auto bytes = fileBytes (file);
        if (c.kept)
        {
            ASSERT_GT (bytes.size(), existing.size()) << c.existingSize;
            EXPECT_EQ (bytes.substr (0, existing.size()), existing);
            EXPECT_TRUE (std::regex_match (bytes.substr (existing.size()), lineShape)) << c.existingSize;
        }
        else
        {
            std::smatch match;
            ASSERT_TRUE (std::regex_match (bytes, match, lineShape)) << c.existingSize;
            EXPECT_EQ (match[2].str(), "next");
        }
    }
}

TEST_F (DiagnosticsLogFile, CreatesMissingFoldersAndDropsTheLineWhenItCannot)
{
    // Three missing folder levels must all be created for the first line.
    const auto deep = home.folder().getChildFile ("a/b/c/startup.log");
    DiagnosticsLog::appendLineTo (deep, "made");
    EXPECT_TRUE (deep.existsAsFile());

    // A plain file where a folder should be: the folder chain cannot be made.
    const auto blocker = home.folder().getChildFile ("blocker");
    // A regular file stands where a folder is needed; after the failed append it must still hold
    // its text unchanged.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto unreachable = blocker.getChildFile ("Diagnostics/startup.log");
    DiagnosticsLog::appendLineTo (unreachable, "lost");
    EXPECT_FALSE (unreachable.exists());
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");

    // The log path itself is a folder: nothing is written, nothing breaks.
    const auto folderInTheWay = home.folder().getChildFile ("x/startup.log");
    // The log path itself is a folder; the append must leave it a folder and not fail the test.
    ASSERT_TRUE (folderInTheWay.createDirectory().wasOk());
    DiagnosticsLog::appendLineTo (folderInTheWay, "lost");
    EXPECT_TRUE (folderInTheWay.isDirectory());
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

    // Opened without blocking, so the test itself never waits for a writer. read() then gives 0 or
    // -1 when no line was written, and that is what the check below expects.
    const int reader = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    DiagnosticsLog::appendLineTo (pipe, "a reader");
    DiagnosticsLog::appendLineTo (linkToPipe, "a reader behind a link");
    char byte = 0;
    EXPECT_LE (::read (reader, &byte, 1), 0) << "a line was written into the pipe";
    ::close (reader);

    struct stat info {};
    // lstat looks at the path itself, not through a link, and confirms the pipe was not replaced
    // by a regular file.
    ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    // The log still writes normally after the odd paths.
    DiagnosticsLog::appendLineTo (file, "regular");
    EXPECT_TRUE (std::regex_match (fileBytes (file), lineShape));
}

// The per-user folder comes from the environment alone, the XDG way: an
// absolute XDG_CONFIG_HOME, else HOME's ".config" when HOME is an existing
// absolute folder; the XDG user-dirs file is never read (a pipe there would
// block every line).
TEST (DiagnosticsLogLocation, FollowsXdgConfigHomeAndReadsNoOtherFile)
{
    // The scratch home has a ".config" and points HOME at it; the pipe named user-dirs.dirs blocks
    // anyone who opens it to read, so reading it would show as a hang.
    const ScratchHome scratch;
    const auto homeConfig = scratch.folder().getChildFile (".config");
    ASSERT_EQ (::mkfifo (homeConfig.getChildFile ("user-dirs.dirs").getFullPathName().toRawUTF8(), 0600), 0);
    const auto absolute = scratch.folder().getChildFile ("xdg").getFullPathName();

    struct Case
    {
        const char* xdgConfigHome;
        juce::File base;
    };
    // Worked cases: unset, empty, relative and "/" all fall back to HOME's ".config"; only the
    // absolute scratch path is used as given. It does not exist yet, so the write below must
    // create it.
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
        // Set through setUserEnvironment, so that code linked into the test looks the folder up
        // again for each case.
        setUserEnvironment ("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ (DiagnosticsLog::getLogFile(), c.base.getChildFile ("BrisvaneDSP/Korvalda/Diagnostics/startup.log"));
        EXPECT_EQ (KorvaldaAudioProcessor::getUserPresetFolder(), c.base.getChildFile ("BrisvaneDSP/KorvaldaX2/Presets"));
        DiagnosticsLog::writeLine ("here");
        EXPECT_TRUE (c.base.getChildFile ("BrisvaneDSP/Korvalda/Diagnostics/startup.log").existsAsFile());
    }
    // Leaves XDG_CONFIG_HOME removed, as prepareUserFoldersForTests left it, for the tests that
    // follow.
    setUserEnvironment ("XDG_CONFIG_HOME", nullptr);
}

TEST (DiagnosticsLogTimestamp, FormatsFromIntegerFields)
{
    // The last field is the offset in minutes: 0 prints Z, 60 prints +01:00, -210 prints -03:30
    // (3×60+30) and 345 prints +05:45 (5×60+45).
    struct Case { DiagnosticsLog::LocalTime time; const char* text; };
    const Case cases[] {
        { { 2024, 3, 5, 9, 4, 7, 42, 0 }, "2024-03-05T09:04:07.042Z" },
        { { 2024, 3, 5, 9, 4, 7, 42, 60 }, "2024-03-05T09:04:07.042+01:00" },
        { { 1999, 12, 31, 23, 59, 59, 999, -300 }, "1999-12-31T23:59:59.999-05:00" },
        { { 2023, 1, 1, 0, 0, 0, 0, -210 }, "2023-01-01T00:00:00.000-03:30" },
        { { 2023, 10, 10, 10, 10, 10, 100, 345 }, "2023-10-10T10:10:10.100+05:45" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DiagnosticsLog::formatTimestamp (c.time), juce::String (c.text));
}

// POSIX TZ strings count hours west of UTC, so "EST5" gives 07:34 with -05:00 and "CET-1" gives
// 13:34 with +01:00 for the same moment.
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

TEST (DiagnosticsLogLocation, LivesUnderThePerUserFolderAndCreatesItPrivately)
{
    {
        const ScratchHome home;
        // The path the log computes must equal the one ScratchHome reads, so logMessages sees
        // exactly what was written.
        EXPECT_EQ (DiagnosticsLog::getLogFile(), home.logFile());

        DiagnosticsLog::writeLine ("hello");
        EXPECT_EQ (home.logMessages(), juce::StringArray ("hello"));
    }
    {
        // A fresh account without ~/.config: the log creates it, readable by
        // its owner only, as the XDG rules ask.
        const ScratchHome home (false);
        // The scratch home has no ".config" here, so writing the first line must create it.
        EXPECT_EQ (DiagnosticsLog::getLogFile(), home.logFile());

        DiagnosticsLog::writeLine ("first");
        EXPECT_EQ (home.logMessages(), juce::StringArray ("first"));

        struct stat info {};
        ASSERT_EQ (::stat (home.folder().getChildFile (".config").getFullPathName().toRawUTF8(), &info), 0);
        // Only the permission bits are compared: read, write and search for the owner, nothing for
        // group or others.
        EXPECT_EQ (info.st_mode & 0777, 0700u);
    }
}

TEST (DiagnosticsLogLocation, IsDroppedWithoutAUsableHomeFolder)
{
    const ScratchHome scratch (false);
    const auto missing = scratch.folder().getChildFile ("missing");
    const auto previous = juce::String (std::getenv ("HOME"));

    // Worked cases: an empty HOME, a relative one, "/" and an absolute folder that does not exist
    // each make getLogFile return the default File, and writeLine does nothing.
    for (const auto& home : { juce::String(), juce::String ("relative/home"), juce::String ("/"), missing.getFullPathName() })
    {
        SCOPED_TRACE (home.toStdString());
        setUserEnvironment ("HOME", home.toRawUTF8());
        EXPECT_EQ (DiagnosticsLog::getLogFile(), juce::File());
        DiagnosticsLog::writeLine ("dropped");
        // HOME is restored inside the loop, so each case starts from the scratch home and a failed
        // check cannot leak the odd value into later tests.
        setUserEnvironment ("HOME", previous.toRawUTF8());
    }

    // Nothing appeared anywhere: not in the scratch folder, not under the root.
    juce::Array<juce::File> found;
    // A recursive search of the scratch folder finds nothing: not even the missing folder was
    // created.
    scratch.folder().findChildFiles (found, juce::File::findFilesAndDirectories, true);
    EXPECT_TRUE (found.isEmpty());
    EXPECT_FALSE (juce::File ("/.config/BrisvaneDSP").exists());
    // A relative HOME must not have been resolved against the working directory either.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

TEST (DiagnosticsLogCpuInfo, DescribesTheProcessorInOneLine)
{
    const auto text = DiagnosticsLog::cpuInfoText().toStdString();
    // Vendor and model are quoted with no quote inside; each feature flag is a single 0 or 1, in a
    // fixed order.
    const std::regex shape (R"(^cpu vendor="[^"]*" model="[^"]*" logical=\d+ physical=\d+ )"
                            R"(sse=[01] sse2=[01] sse3=[01] ssse3=[01] sse41=[01] sse42=[01] avx=[01] avx2=[01]$)");
    EXPECT_TRUE (std::regex_match (text, shape)) << text;
    EXPECT_EQ (DiagnosticsLog::flagText (true), juce::String ("1"));
    EXPECT_EQ (DiagnosticsLog::flagText (false), juce::String ("0"));

    // A hand-built identity pins down field order, quoting and flag text independently of the
    // machine running the test.
    DiagnosticsLog::CpuIdentity cpu;
    cpu.vendor = "GenuineIntel";
    cpu.model = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
    cpu.logicalProcessors = 12;
    cpu.physicalProcessors = 6;
    cpu.sse = cpu.sse2 = cpu.sse3 = cpu.ssse3 = true;
    cpu.sse41 = false;
    cpu.sse42 = cpu.avx = true;
    cpu.avx2 = false;
    EXPECT_EQ (DiagnosticsLog::cpuInfoText (cpu),
               juce::String ("cpu vendor=\"GenuineIntel\" model=\"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\" logical=12 "
                             "physical=6 sse=1 sse2=1 sse3=1 ssse3=1 sse41=0 sse42=1 avx=1 avx2=0"));
}

#if defined(__x86_64__) || defined(__i386__)
namespace
{
// The processor read by this test itself: the identification instruction
// for the vendor, the brand text and the feature bits, the kernel's
// /proc/cpuinfo for the processor counts and for which AVX state the system
// saves (the kernel lists "avx" and "avx2" only then).
struct OwnReading
{
    std::string vendor, model;
    unsigned int leaf1ecx = 0, leaf1edx = 0, leaf7ebx = 0;
    int logical = 0, physical = 0;
    std::set<std::string> kernelFlags;
};

// Reads the processor directly. Leaf 0 gives the highest standard leaf in eax and the 12 vendor
// bytes in ebx, edx, ecx order.
OwnReading readProcessorHere()
{
    OwnReading r;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid (0, a, b, c, d);
    const unsigned int maxLeaf = a;
    // Thirteen bytes, so the twelve vendor bytes stay zero-terminated.
    char vendor[13] = {};
    std::memcpy (vendor, &b, 4);
    std::memcpy (vendor + 4, &d, 4);
    std::memcpy (vendor + 8, &c, 4);
    r.vendor = vendor;

    // The brand text needs extended leaves 0x80000002 to 0x80000004 (16 bytes each, 48 in all);
    // without them model stays empty.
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
        // Trimmed because brand texts can be padded with blanks.
        r.model = juce::String (brand).trim().toStdString();
    }

    __cpuid (1, a, b, c, d);
    r.leaf1ecx = c;
    r.leaf1edx = d;
    // Leaf 7 is read only when leaf 0 reports it; otherwise the AVX2 bits stay 0.
    if (maxLeaf >= 7)
    {
        __cpuid_count (7, 0, a, b, c, d);
        r.leaf7ebx = b;
    }

    juce::StringArray lines;
    juce::File ("/proc/cpuinfo").readLines (lines);
    // Only the first processor's "flags" line fills kernelFlags; the later ones repeat it.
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
    // Worked example: "cpu cores: 6" with physical ids 0 and 1 gives 6 × 2 = 12. Without those
    // keys in /proc/cpuinfo the result is 0.
    r.physical = coresPerPackage * (highestPackage + 1);
    return r;
}
} // namespace

TEST (DiagnosticsLogCpuInfo, EveryFieldIsWhatTheProcessorReports)
{
    const auto own = readProcessorHere();
    const auto cpu = DiagnosticsLog::readCpuIdentity();

    EXPECT_EQ (cpu.vendor.toStdString(), own.vendor);
    EXPECT_FALSE (cpu.vendor.isEmpty());
    EXPECT_EQ (cpu.model.toStdString(), own.model);
    EXPECT_EQ (cpu.logicalProcessors, own.logical);
    EXPECT_EQ (cpu.physicalProcessors, own.physical);

    auto bit = [] (unsigned int reg, int n) { return (reg & (1u << n)) != 0; };
    EXPECT_EQ (cpu.sse, bit (own.leaf1edx, 25));
    EXPECT_EQ (cpu.sse2, bit (own.leaf1edx, 26));
    EXPECT_EQ (cpu.sse3, bit (own.leaf1ecx, 0));
    EXPECT_EQ (cpu.ssse3, bit (own.leaf1ecx, 9));
    EXPECT_EQ (cpu.sse41, bit (own.leaf1ecx, 19));
    EXPECT_EQ (cpu.sse42, bit (own.leaf1ecx, 20));
    // AVX counts only when the processor reports it and the kernel also lists it, per OwnReading's
    // rule.
    EXPECT_EQ (cpu.avx, bit (own.leaf1ecx, 28) && own.kernelFlags.count ("avx") == 1);
    EXPECT_EQ (cpu.avx2, bit (own.leaf7ebx, 5) && own.kernelFlags.count ("avx2") == 1);

    // The kernel's own list agrees wherever it has the flag.
    if (! own.kernelFlags.empty())
    {
        EXPECT_EQ (cpu.sse, own.kernelFlags.count ("sse") == 1);
        EXPECT_EQ (cpu.sse2, own.kernelFlags.count ("sse2") == 1);
        // The kernel lists SSE3 under the name "pni".
        EXPECT_EQ (cpu.sse3, own.kernelFlags.count ("pni") == 1);
        EXPECT_EQ (cpu.ssse3, own.kernelFlags.count ("ssse3") == 1);
        EXPECT_EQ (cpu.sse41, own.kernelFlags.count ("sse4_1") == 1);
        EXPECT_EQ (cpu.sse42, own.kernelFlags.count ("sse4_2") == 1);
        EXPECT_EQ (cpu.avx, own.kernelFlags.count ("avx") == 1);
        EXPECT_EQ (cpu.avx2, own.kernelFlags.count ("avx2") == 1);
    }

    // The line carries exactly these fields.
    EXPECT_EQ (DiagnosticsLog::cpuInfoText(), DiagnosticsLog::cpuInfoText (cpu));
    EXPECT_TRUE (DiagnosticsLog::cpuInfoText().contains ("model=\"" + juce::String (own.model) + "\""));
}
#endif

TEST (DiagnosticsLogFirstBlock, ReportsTheFirstBlockOnceAtTheNextLifecycleCall)
{
    const ScratchHome home;
    // Clears the once-only flags so that earlier tests in this process do not decide the outcome.
    DiagnosticsLog::resetOnceFlagsForTesting();

    // Logging before any block was marked writes nothing.
    DiagnosticsLog::logFirstProcessBlock();
    EXPECT_EQ (home.countMessages ("first processBlock observed"), 0);

    DiagnosticsLog::markFirstProcessBlock();
    DiagnosticsLog::markFirstProcessBlock();
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::markFirstProcessBlock();
    DiagnosticsLog::logFirstProcessBlock();

    // Two marks and three logs in mixed order still give exactly one line.
    EXPECT_EQ (home.countMessages ("first processBlock observed"), 1);
}
