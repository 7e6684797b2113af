#pragma once

#include <juce_core/juce_core.h>

// Windows reserves some file names for devices, in any folder and letter
// case, also with an extension or spaces before it ("con", "NUL.txt",
// "Com1 .log"): opening such a path opens the device (the console, a serial
// port) instead of a file. Preset files travel between systems, so names are
// kept clear of these everywhere.
namespace windows_device_names
{
// Whether a file name (without any folder) names a device on Windows: CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (also with the
// superscript digits 1, 2, 3), before any dot or colon, trailing spaces
// ignored.
inline bool isDeviceName (const juce::String& fileName)
{
    auto stem = fileName.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf (":", false, false);
    stem = stem.trimCharactersAtEnd (" ");

    for (auto* reserved : { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" })
        if (stem.equalsIgnoreCase (reserved))
            return true;

    if (stem.length() != 4)
        return false;

    const auto prefix = stem.substring (0, 3);
    if (! prefix.equalsIgnoreCase ("COM") && ! prefix.equalsIgnoreCase ("LPT"))
        return false;

    const auto digit = stem[3];
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}
} // namespace windows_device_names
