#include <gtest/gtest.h>

#include <vector>

#include "platform/LetterDigitTable.h"
#include "platform/Platform.h"

// Preset file names keep letters and digits of every script. Which
// characters those are must not depend on the system, or a preset saved
// under one name on Linux would be saved under another on Windows: the
// classification agrees with the table made from the Linux C library's
// (tools/korvalda_letter_table.cpp) for every code point.
TEST (LettersAndDigits, EveryCodePointIsClassifiedAsTheTableSays)
{
    std::vector<juce::juce_wchar> disagreeing;
    for (juce::juce_wchar c = 0; c <= 0x10FFFF; ++c)
        if (platform::isLetterOrDigit (c) != platform::letter_digit_table::contains ((char32_t) c))
            disagreeing.push_back (c);

    EXPECT_TRUE (disagreeing.empty()) << disagreeing.size() << " code points disagree, the first U+"
                                      << juce::String::toHexString ((int) disagreeing.front());
}

TEST (LettersAndDigits, TheTableHoldsOrderedRangesOfLettersAndDigits)
{
    const auto& ranges = platform::letter_digit_table::ranges;
    for (size_t i = 0; i < std::size (ranges); ++i)
    {
        EXPECT_LE (ranges[i].first, ranges[i].last) << i;
        if (i > 0)
            EXPECT_GT (ranges[i].first, ranges[i - 1].last + 1) << "ranges " << i - 1 << " and " << i << " touch";
    }

    // A few characters every system calls letters or digits, and some it
    // doesn't.
    for (const char32_t c : { U'0', U'9', U'A', U'z', U'\u00e9', U'\u0416', U'\u65e5', U'\u0661', U'\U0001D7CE' })
        EXPECT_TRUE (platform::letter_digit_table::contains (c)) << (int) c;
    for (const char32_t c : { U' ', U'-', U'_', U'.', U'/', U'\u00b2', U'\u20ac', U'\u202e', U'\U0001F941', U'\U0010FFFF' })
        EXPECT_FALSE (platform::letter_digit_table::contains (c)) << (int) c;
}
