/*
 * Unit tests for DiagnosticsLog. appendLineTo writes one trimmed, single-line, UTF-8 entry per
 * call, restarts a file that is above its size bound and creates missing folders. formatTimestamp
 * turns integer time fields into ISO-8601 text with the UTC offset. getLogFile and writeLine
 * resolve to the per-user folder of a ScratchHome, and cpuInfoText describes the processor on one
 * line. markFirstProcessBlock records the first block and logFirstProcessBlock reports it once.
 * Each written line is checked against the shared lineShape pattern, and its group 2 is read as
 * the written message.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "DiagnosticsLog.h"
#include "KorvaldaAudioProcessor.h"
#include "LogFileChecks.h"
#include "ScratchHome.h"

using log_checks::fileBytes;
using log_checks::lineShape;

TEST_F (DiagnosticsLogFile, TrimsTheMessageAndTurnsEveryLineBreakIntoASpace)
{
    struct Case
    {
        const char* message;
        const char* written;
    };
    // " a\r\nb\n" becomes "a  b": the outer whitespace goes, then the inner CR and LF each become
    // a space, which leaves two spaces. An empty message still writes a full line whose message
    // part is empty.
    const Case cases[] {
        { " a\r\nb\n", "a  b" },
        { "", "" },
        { "\t plain text \r\n", "plain text" },
        { "x\ry\nz", "x y z" },
    };

    for (const auto& c : cases)
    {
        // Deleting the file first leaves only this case's line in it, so the whole file must match
        // lineShape.
        file.deleteFile();
        DiagnosticsLog::appendLineTo (file, c.message);

        const auto bytes = fileBytes (file);
        std::smatch match;
        ASSERT_TRUE (std::regex_match (bytes, match, lineShape)) << "written: " << bytes;
        EXPECT_EQ (match[2].str(), c.written);
        // No CR may reach the file anywhere, not even outside the message group.
        EXPECT_EQ (bytes.find ('\r'), std::string::npos);
    }
}

TEST_F (DiagnosticsLogFile, AppendsOneLinePerCallAndWritesUtf8)
{
    DiagnosticsLog::appendLineTo (file, "first");
    // A non-ASCII message built from raw UTF-8 bytes. The expected bytes below are the same
    // literal, so any re-encoding fails the comparison.
    DiagnosticsLog::appendLineTo (file, juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                                "e \xe2\x9c\x93"));

    const auto bytes = fileBytes (file);
    const auto firstEnd = bytes.find ('\n');
    ASSERT_NE (firstEnd, std::string::npos);
    // The first line, with its newline, must match on its own, which shows that each call ends its
    // line.
    EXPECT_TRUE (std::regex_match (bytes.substr (0, firstEnd + 1), lineShape));

    const auto second = bytes.substr (firstEnd + 1);
    std::smatch match;
    ASSERT_TRUE (std::regex_match (second, match, lineShape));
    EXPECT_EQ (match[2].str(), "Gr\xc3\xbc\xc3\x9f"
                               "e \xe2\x9c\x93");
}

TEST_F (DiagnosticsLogFile, KeepsAFileOfExactlyTheBoundAndRestartsALargerOne)
{
    struct Case
    {
        juce::int64 existingSize;
        bool kept;
    };
    // Sizes around the bound: a file of 262144 bytes or fewer is appended to. One byte more
    // (262145), or far more, is replaced by the new line alone.
    const Case cases[] { { 262143, true }, { 262144, true }, { 262145, false }, { 400000, false } };

    for (const auto& c : cases)
    {
        file.deleteFile();
        // In the first case the folder may not exist yet, and replaceWithData needs it.
        file.getParentDirectory().createDirectory();
        const std::string existing ((size_t) c.existingSize, 'x');
        ASSERT_TRUE (file.replaceWithData (existing.data(), existing.size()));

        DiagnosticsLog::appendLineTo (file, "next");

        const auto bytes = fileBytes (file);
        if (c.kept)
        {
            // Kept: the old bytes stay as an unchanged prefix, and exactly one matching line
            // follows them.
            ASSERT_GT (bytes.size(), existing.size()) << c.existingSize;
            EXPECT_EQ (bytes.substr (0, existing.size()), existing);
            EXPECT_TRUE (std::regex_match (bytes.substr (existing.size()), lineShape)) << c.existingSize;
        }
        else
        {
            // Restarted: nothing of the old content is left, only the new line.
            std::smatch match;
            ASSERT_TRUE (std::regex_match (bytes, match, lineShape)) << c.existingSize;
            EXPECT_EQ (match[2].str(), "next");
        }
    }
}

TEST_F (DiagnosticsLogFile, CreatesMissingFoldersAndDropsTheLineWhenItCannot)
{
    // Three missing folders below the scratch home, and the call makes all of them.
    const auto deep = home.folder().getChildFile ("a/b/c/startup.log");
    DiagnosticsLog::appendLineTo (deep, "made");
    EXPECT_TRUE (deep.existsAsFile());

    // A plain file where a folder should be: the folder chain cannot be made.
    const auto blocker = home.folder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto unreachable = blocker.getChildFile ("Diagnostics/startup.log");
    DiagnosticsLog::appendLineTo (unreachable, "lost");
    // The line is dropped without an error, and the blocking file is not overwritten.
    EXPECT_FALSE (unreachable.exists());
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");

    // The log path itself is a folder: nothing is written, nothing breaks.
    const auto folderInTheWay = home.folder().getChildFile ("x/startup.log");
    ASSERT_TRUE (folderInTheWay.createDirectory().wasOk());
    // With a folder at the log path, the call returns and leaves the folder as it was.
    DiagnosticsLog::appendLineTo (folderInTheWay, "lost");
    EXPECT_TRUE (folderInTheWay.isDirectory());
}

TEST (DiagnosticsLogTimestamp, FormatsFromIntegerFields)
{
    struct Case
    {
        DiagnosticsLog::LocalTime time;
        const char* text;
    };
    // Fields are year, month, day, hour, minute, second, millisecond and the offset in minutes. An
    // offset of 0 prints Z, 60 prints +01:00 and -210 prints -03:30, and millisecond 42 is padded
    // to 042.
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

TEST (DiagnosticsLogLocation, LivesUnderThePerUserFolderAndCreatesItPrivately)
{
    {
        const ScratchHome home;
        // getLogFile must resolve under the scratch home, so the message from writeLine reads back
        // from there.
        EXPECT_EQ (DiagnosticsLog::getLogFile(), home.logFile());

        DiagnosticsLog::writeLine ("hello");
        EXPECT_EQ (home.logMessages(), juce::StringArray ("hello"));
    }
    {
        // A fresh account without a per-user folder yet: the log creates
        // it, for its owner only.
        const ScratchHome home (false);
        // ScratchHome(false) starts without the per-user folder.
        EXPECT_EQ (DiagnosticsLog::getLogFile(), home.logFile());

        DiagnosticsLog::writeLine ("first");
        EXPECT_EQ (home.logMessages(), juce::StringArray ("first"));

        // writeLine created .config itself, and that folder must be private to its owner.
        expectPrivateToItsOwner (home.folder().getChildFile (".config"));
    }
}

TEST (DiagnosticsLogCpuInfo, DescribesTheProcessorInOneLine)
{
    const auto text = DiagnosticsLog::cpuInfoText().toStdString();
    // Every field appears in a fixed order, and each instruction-set flag is 0 or 1. Vendor and
    // model may hold anything except a double quote.
    const std::regex shape (R"(^cpu vendor="[^"]*" model="[^"]*" logical=\d+ physical=\d+ )"
                            R"(sse=[01] sse2=[01] sse3=[01] ssse3=[01] sse41=[01] sse42=[01] avx=[01] avx2=[01]$)");
    EXPECT_TRUE (std::regex_match (text, shape)) << text;
    EXPECT_EQ (DiagnosticsLog::flagText (true), juce::String ("1"));
    EXPECT_EQ (DiagnosticsLog::flagText (false), juce::String ("0"));

    // A hand-filled identity pins the exact text: strings are quoted, counts are in decimal and
    // flags follow the field order.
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

TEST (DiagnosticsLogFirstBlock, ReportsTheFirstBlockOnceAtTheNextLifecycleCall)
{
    const ScratchHome home;
    // The once flags are shared across the run, so clearing them keeps an earlier test from hiding
    // the line.
    DiagnosticsLog::resetOnceFlagsForTesting();

    // Logging before any mark writes nothing and does not use up the once.
    DiagnosticsLog::logFirstProcessBlock();
    EXPECT_EQ (home.countMessages ("first processBlock observed"), 0);

    // Repeated marks and logs after the first report add nothing, so exactly one line is written
    // in all.
    DiagnosticsLog::markFirstProcessBlock();
    DiagnosticsLog::markFirstProcessBlock();
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::markFirstProcessBlock();
    DiagnosticsLog::logFirstProcessBlock();

    EXPECT_EQ (home.countMessages ("first processBlock observed"), 1);
}
