#include <gtest/gtest.h>

#include <locale.h>
#include <vector>
#include <wctype.h>

#include "platform/LetterDigitTable.h"

// The committed table of letters and digits is the Linux C library's
// classification in a UTF-8 locale, for every code point. When the library's
// Unicode data changes, tools/korvalda_letter_table.cpp writes it anew.
TEST (LettersAndDigits, TheTableIsTheCLibrarysClassification)
{
    const locale_t locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    ASSERT_NE (locale, (locale_t) 0);

    std::vector<long> disagreeing;
    for (long c = 0; c <= 0x10FFFF; ++c)
        if ((iswalnum_l ((wint_t) c, locale) != 0) != platform::letter_digit_table::contains ((char32_t) c))
            disagreeing.push_back (c);
    freelocale (locale);

    EXPECT_TRUE (disagreeing.empty()) << disagreeing.size() << " code points disagree, the first " << disagreeing.front();
}
