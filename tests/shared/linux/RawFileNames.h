#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "EditionSettings.h"

// Preset files whose names the tests write byte for byte, past the
// framework's text: on Linux a name is any bytes but "/" and NUL, UTF-8 or
// not. tests/shared/windows has the same for Windows' UTF-16 names.
namespace raw_file_names
{
using Name = std::string;

inline std::string pathOf (const juce::File& folder, const Name& name)
{
    return folder.getFullPathName().toStdString() + "/" + name + edition::presetExtension;
}

// Writes a preset file of exactly this name (plus the edition's extension).
inline bool write (const juce::File& folder, const Name& name, const juce::MemoryBlock& content)
{
    std::FILE* out = std::fopen (pathOf (folder, name).c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite (content.getData(), 1, content.getSize(), out) == content.getSize();
    return std::fclose (out) == 0 && written;
}

// Removed by its name as written: the framework's own listing, which
// deleting the scratch folder uses, must not meet names that are not text.
inline bool remove (const juce::File& folder, const Name& name)
{
    return std::remove (pathOf (folder, name).c_str()) == 0;
}

inline bool isNamed (const juce::File& listed, const juce::File& folder, const Name& name)
{
    return listed.getFullPathName().toStdString() == pathOf (folder, name);
}

struct Case
{
    const char* what;
    Name fileName;
    juce::String name; // as the menu lists it
};

// Names a file can have here, and the clean name each is listed under.
inline std::vector<Case> listedNames (const juce::String& replacement)
{
    return {
        { "a control character", "A\x01" "b", "A" + replacement + "b" },
        { "a tab", "Tab\tbed", "Tab" + replacement + "bed" },
        { "a line feed", "Two\nlines", "Two" + replacement + "lines" },
        { "blanks around", "  Spaced  ", "Spaced" },
        { "markup", "<&\">", "<&\">" },
        { "a tilde first", "~;", "~;" },
        { "other scripts", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA5\x81", juce::CharPointer_UTF8 ("Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA5\x81") },
    };
}

// Names that are not UTF-8: no text the plug-in holds names such a file.
inline std::vector<Name> namesThatAreNotText()
{
    return { "Bad\xFF\xFE", "Lat\xE9", "Cont\x80x", "Trunc\xE6\x97", "Sur\xED\xA0\x80", "a\xC0\xAF" "b" };
}

// Linux file systems hold any bytes.
inline bool canHoldNamesThatAreNotText (const juce::File&)
{
    return true;
}
} // namespace raw_file_names
