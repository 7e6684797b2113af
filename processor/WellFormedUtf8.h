#pragma once

#include <cstddef>
#include <string_view>

// Strict UTF-8 as the Unicode standard defines it: no overlong form, no
// encoded surrogate, nothing beyond U+10FFFF, no sequence cut short. Bytes
// from outside (file names) are checked with it before the framework's text
// type, which decodes leniently and can misjudge their length, sees them.
namespace well_formed_utf8
{
// The length of the well-formed sequence that starts at bytes[0], or 0 when
// none starts there. available > 0.
inline std::size_t sequenceLength (const unsigned char* bytes, std::size_t available) noexcept
{
    const auto lead = bytes[0];
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
    {
        return 0;
    }

    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;

    return length;
}

inline bool isWellFormed (std::string_view text) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    for (std::size_t i = 0; i < text.size();)
    {
        const auto length = sequenceLength (bytes + i, text.size() - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}
} // namespace well_formed_utf8
