// Writes processor/platform/LetterDigitTable.h: the code points that the
// Linux C library counts as letters or digits (iswalnum_l in a C.UTF-8
// locale), as ranges. Preset file names keep exactly these characters on
// every system (the Windows platform layer looks them up in the table). Run
// by hand on Linux when the C library's Unicode data changes; a Linux unit
// test compares the committed table with iswalnum_l for every code point:
//
//   build-tests/korvalda_letter_table > processor/platform/LetterDigitTable.h

#include <cstdio>
#include <locale.h>
#include <wctype.h>

int main()
{
    const locale_t locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    if (locale == (locale_t) 0)
    {
        std::fprintf (stderr, "no C.UTF-8 locale\n");
        return 1;
    }

    std::printf ("#pragma once\n\n#include <cstddef>\n#include <iterator>\n\n"
                 "// Written by tools/korvalda_letter_table.cpp: do not edit. The code points\n"
                 "// the Linux C library counts as letters or digits (iswalnum_l in a C.UTF-8\n"
                 "// locale), as inclusive ranges in ascending order.\n\n"
                 "namespace platform::letter_digit_table\n{\n"
                 "struct Range\n{\n    char32_t first, last;\n};\n\n"
                 "inline constexpr Range ranges[] {\n");

    long start = -1;
    for (long c = 0; c <= 0x110000; ++c)
    {
        const bool inside = c < 0x110000 && iswalnum_l ((wint_t) c, locale) != 0;
        if (inside && start < 0)
            start = c;
        if (! inside && start >= 0)
        {
            std::printf ("    { 0x%04lX, 0x%04lX },\n", start, c - 1);
            start = -1;
        }
    }

    std::printf ("};\n\n"
                 "// Whether c lies in one of the ranges.\n"
                 "inline bool contains (char32_t c) noexcept\n{\n"
                 "    std::size_t low = 0, high = std::size (ranges);\n"
                 "    while (low < high)\n    {\n"
                 "        const auto middle = low + (high - low) / 2;\n"
                 "        if (ranges[middle].last < c)\n            low = middle + 1;\n"
                 "        else\n            high = middle;\n    }\n"
                 "    return low < std::size (ranges) && ranges[low].first <= c;\n}\n"
                 "} // namespace platform::letter_digit_table\n");
    freelocale (locale);
    return 0;
}
