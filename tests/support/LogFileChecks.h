#pragma once

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "DiagnosticsLog.h"
#include "ScratchHome.h"

// What the diagnostics log tests of every system share.
namespace log_checks
{
// One whole line of the log: time stamp, separator, message, line feed.
inline const std::regex lineShape (R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) \| (.*)\n$)");

inline std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// The two writers of the concurrency tests: two plug-in modules, each with
// a lock of its own, appending numbered lines to one log at the same time,
// in rounds that start together (the writers meet at a barrier before each
// one, so that they run side by side however the machine schedules them).
inline const char* const writerNames[] { "KorvaldaX2", "Korvalda" };
constexpr int rounds = 30, linesPerRound = 50, linesPerWriter = rounds * linesPerRound;

inline void writeRound (const juce::File& file, const juce::String& writer, int round)
{
    for (int i = 0; i < linesPerRound; ++i)
        DiagnosticsLog::appendLineTo (file, "writer " + writer + " line " + juce::String (round * linesPerRound + i));
}

// Every line of both writers arrived whole, none lost, none broken.
inline void expectEveryLineOfBothWriters (const juce::File& file)
{
    const auto bytes = fileBytes (file);
    ASSERT_LT (bytes.size(), (size_t) DiagnosticsLog::maximumFileSize) << "no restart in between";
    std::set<std::string> seen;
    size_t from = 0, lines = 0;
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
    EXPECT_EQ (lines, 2u * linesPerWriter);
    std::vector<std::string> missing;
    for (const char* name : writerNames)
        for (int i = 0; i < linesPerWriter; ++i)
            if (seen.count ("writer " + std::string (name) + " line " + std::to_string (i)) == 0)
                missing.push_back (std::string (name) + " " + std::to_string (i));
    EXPECT_TRUE (missing.empty()) << missing.size() << " lines lost, the first: " << missing.front();
}
} // namespace log_checks

class DiagnosticsLogFile : public ::testing::Test
{
protected:
    ScratchHome home;
    juce::File file = home.folder().getChildFile ("logs/startup.log");
};
