#pragma once

#include <string>
#include <vector>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <juce_core/juce_core.h>

#include "EditionSettings.h"

// Preset files whose names the tests write unit for unit, past the
// framework's text: on Windows a name is UTF-16 units, paired surrogates or
// not, but none of < > : " / \ | ? * and no control characters.
// tests/shared/linux has the same for Linux's byte names.
namespace raw_file_names
{
using Name = std::wstring;

inline std::wstring pathOf (const juce::File& folder, const Name& name)
{
    return std::wstring (folder.getFullPathName().toWideCharPointer()) + L"\\" + name
         + juce::String (edition::presetExtension).toWideCharPointer();
}

// Writes a preset file of exactly this name (plus the edition's extension).
inline bool write (const juce::File& folder, const Name& name, const juce::MemoryBlock& content)
{
    const HANDLE out = ::CreateFileW (pathOf (folder, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile (out, content.getData(), (DWORD) content.getSize(), &written, nullptr)
                 && written == content.getSize();
    return ::CloseHandle (out) && ok;
}

inline bool remove (const juce::File& folder, const Name& name)
{
    return ::DeleteFileW (pathOf (folder, name).c_str()) != 0;
}

inline bool isNamed (const juce::File& listed, const juce::File& folder, const Name& name)
{
    return std::wstring (listed.getFullPathName().toWideCharPointer()) == pathOf (folder, name);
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
        { "a noncharacter", L"x\uFFFFy", "x" + replacement + "y" },
        { "blanks around", L"  Spaced  ", "Spaced" },
        { "markup", L"&'%", "&'%" },
        { "a tilde first", L"~;", "~;" },
        { "other scripts", L"Caf\u00E9 \u65E5 \U0001F941", juce::CharPointer_UTF8 ("Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA5\x81") },
    };
}

// Names with an unpaired surrogate: no text the plug-in holds names such a
// file.
inline std::vector<Name> namesThatAreNotText()
{
    return { L"Sur\xD800", L"\xDC00x", L"a\xDC00\xD800" "b" };
}

// Whether folder can hold such names: Windows' own file systems can, Wine's
// cannot (it keeps names as UTF-8).
inline bool canHoldNamesThatAreNotText (const juce::File& folder)
{
    const Name probe = L"probe\xD800";
    if (! write (folder, probe, juce::MemoryBlock (1)))
        return false;
    remove (folder, probe);
    return true;
}
} // namespace raw_file_names
