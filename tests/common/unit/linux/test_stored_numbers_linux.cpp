#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UntrustedXml.h"

// The plug-in reads stored numbers with its own code, exactly as the
// framework reads them on Linux (where every saved state and preset file so
// far was read by the framework). The framework's reading on Windows is
// another (its C library's), which is why the plug-in does not use it there
// either; test_untrusted_xml.cpp checks that both systems read alike.
TEST (StoredNumbers, ReadLikeTheFrameworkWhereItsReadingIsDefined)
{
    // clang-format off
    const std::vector<const char*> texts {
        "0", "1", "-1", "+2", "0.5", ".5", "5.", "  \t0.25", "1e3", "1E-3", "2.5e+2", "1e", "1e+", "1e-", "-0", "-0.0",
        "0.0001", "123456789012345678901234567890", "0.000000000000000000000012345", "3.14159265358979323846264",
        "1e300", "-1e300", "1e308", "1.7976931348623157e308", "2.2250738585072014e-308", "1e-300", "nan", "NaN", "-nan",
        "inf", "-Infinity", "INF", "n", "i", "nope", "infantry", "banana", "", "-", ".", "e5", "0x10", "12abc", "1,5",
        "9999999999999999999", "0.30000001192092896", "1e39", "-1e39", "123.456e-7", "00000001.5", "1.5e0010",
    };
    // clang-format on
    for (const auto* text : texts)
    {
        const double expected = juce::String (text).getDoubleValue();
        const double actual = parseStoredNumber (text);
        if (std::isnan (expected))
        {
            EXPECT_TRUE (std::isnan (actual)) << text;
        }
        else
        {
            EXPECT_EQ (actual, expected) << text;
            EXPECT_EQ (std::signbit (actual), std::signbit (expected)) << text;
        }
    }
}
