#include "UserPresets.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "StateValues.h"
#include "UserFolders.h"
#include "WellFormedUtf8.h"
#include "WindowsDeviceNames.h"
#include "platform/Platform.h"

namespace
{
// The value a preset file without this global sets, or null for any other ID.
const edition::IdDefault* missingGlobal (const juce::String& id)
{
    for (const auto& global : edition::globalPresetDefaults)
        if (id == global.id)
            return &global;
    return nullptr;
}

juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

// ============================================================================
// Names
// ============================================================================

juce::String sanitisePresetFileName (const juce::String& name)
{
    const auto trimmed = name.trim();
    juce::String result;
    result.preallocateBytes (trimmed.getNumBytesAsUTF8() + 1);

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool keep = platform::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '_';
        result += keep ? c : (juce::juce_wchar) '_';
    }

    result = result.trim();
    return result.isNotEmpty() ? result : juce::String ("User Preset");
}

namespace
{
// Characters a name keeps: what XML 1.0 can carry in an attribute, control
// characters aside (a name is one line of text).
bool isNameCharacter (juce::juce_wchar c)
{
    return (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace

juce::String preset_files::cleanPresetName (const char* utf8, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (utf8);
    constexpr const char* replacement = "\xef\xbf\xbd"; // U+FFFD in UTF-8

    std::string cleaned;
    cleaned.reserve (size);

    for (size_t i = 0; i < size;)
    {
        const auto length = well_formed_utf8::sequenceLength (bytes + i, size - i);

        if (length == 0)
        {
            // One replacement for a lead byte and the continuation bytes
            // that follow it.
            cleaned += replacement;
            ++i;
            while (i < size && (bytes[i] & 0xC0) == 0x80)
                ++i;
            continue;
        }

        const auto* sequence = reinterpret_cast<const char*> (bytes + i);
        if (isNameCharacter (*juce::CharPointer_UTF8 (sequence)))
            cleaned.append (sequence, length);
        else
            cleaned += replacement;
        i += length;
    }

    // No file name holds more characters than this on any system the
    // plug-in runs on, so a longer name names no preset.
    auto result = juce::String::fromUTF8 (cleaned.data(), (int) cleaned.size()).trim();
    if (result.length() > maximumNameCharacters)
        result = result.substring (0, maximumNameCharacters).trimEnd();
    return result;
}

juce::String preset_files::cleanPresetName (const juce::String& name)
{
    // The text's own bytes: the framework keeps what it was given (a file
    // name on Windows may hold a lone surrogate, which it keeps encoded as
    // such), and its character-wise reading of bytes that are not UTF-8
    // would not say where they end.
    const auto* bytes = name.toRawUTF8();
    return cleanPresetName (bytes, std::strlen (bytes));
}

juce::String preset_files::presetNameOf (const juce::File& file)
{
    // Cut on the bytes: a file name that is not UTF-8 has no reliable
    // character positions.
    const auto fileName = file.getFileName();
    const std::string_view bytes (fileName.toRawUTF8());
    const auto lastDot = bytes.rfind ('.');
    return cleanPresetName (bytes.data(), lastDot != std::string_view::npos && lastDot > 0 ? lastDot : bytes.size());
}

juce::String KorvaldaAudioProcessor::makeDefaultUserPresetName (juce::Time now)
{
    return "User Preset " + juce::String (now.getYear()).paddedLeft ('0', 4) + "-" + twoDigits (now.getMonth() + 1)
           + "-" + twoDigits (now.getDayOfMonth()) + " " + twoDigits (now.getHours()) + "-"
           + twoDigits (now.getMinutes()) + "-" + twoDigits (now.getSeconds());
}

// ============================================================================
// Folder
// ============================================================================

juce::File KorvaldaAudioProcessor::getUserPresetFolder()
{
    // Without a usable home folder the application-data folder would resolve
    // relative to the file system root; there is no preset folder then.
    const auto appData = user_folders::applicationDataFolder();
    if (appData == juce::File())
        return {};

    auto folder = appData;
    for (auto* name : edition::presetFolders)
        folder = folder.getChildFile (name);
    return folder;
}

juce::Array<juce::File> KorvaldaAudioProcessor::listUserPresetFiles()
{
    const auto folder = getUserPresetFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    // Directory listings come in no particular order; the menu shows them by
    // the names it shows, letter case aside (ties in case order, then by file
    // name, so the order is stable). The names, not the file names: with the
    // extension after it, "Alpha" would follow "alpha 2" (a space sorts
    // before the dot). Named pipes, devices and sockets are not preset files:
    // reading one could block the message thread forever. The listing is our
    // own: the framework's overruns its buffer on names that are not UTF-8.
    struct Listed
    {
        juce::String name;
        juce::File file;
    };
    std::vector<Listed> listed;
    for (const auto& file : platform::regularFilesIn (folder))
        if (file.getFileName().endsWithIgnoreCase (edition::presetExtension))
            listed.push_back ({ preset_files::presetNameOf (file), file });
    std::sort (listed.begin(), listed.end(), [] (const Listed& a, const Listed& b) {
        if (const auto order = a.name.compareIgnoreCase (b.name); order != 0)
            return order < 0;
        if (const auto order = a.name.compare (b.name); order != 0)
            return order < 0;
        return a.file.getFileName().compare (b.file.getFileName()) < 0;
    });

    juce::Array<juce::File> files;
    for (const auto& entry : listed)
        files.add (entry.file);
    return files;
}

// ============================================================================
// Writing
// ============================================================================

juce::MemoryBlock preset_files::toFileBytes (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out (size + size / 16 + 16);
    for (size_t i = 0; i < size; ++i)
    {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            out.writeByte ('\r');
        out.writeByte (utf8[i]);
    }
    return out.getMemoryBlock();
}

bool KorvaldaAudioProcessor::saveUserPreset (const juce::String& typedName, juce::String& storedName,
                                             juce::String& errorText)
{
    const auto folder = getUserPresetFolder();
    if (folder == juce::File() || ! user_folders::createFolder (folder))
    {
        errorText = preset_files::couldNotCreateFolder;
        return false;
    }

    auto baseName = sanitisePresetFileName (typedName.trim().isNotEmpty() ? typedName : makeDefaultUserPresetName());
    for (const auto& factoryName : getFactoryPresetNames())
        if (baseName.equalsIgnoreCase (factoryName))
            baseName += " User";

    // Preset files move between systems: a name that Windows keeps for a
    // device ("CON", "com1") would open the device there instead of a file,
    // so it gets the same suffix everywhere.
    if (windows_device_names::isDeviceName (baseName))
        baseName += " User";

    const auto extensionLength = platform::fileNameLength (edition::presetExtension);
    const auto nameLimit = platform::maximumFileNameLength (folder);

    for (juce::int64 number = 1;; ++number)
    {
        // A name too long for the file system is shortened in the file name
        // only; the file keeps the whole name.
        const auto suffix = number == 1 ? juce::String() : " " + juce::String (number);
        const auto suffixLength = platform::fileNameLength (suffix);
        if (nameLimit < extensionLength + suffixLength + 1)
        {
            errorText = preset_files::couldNotWrite;
            return false;
        }

        const auto fileStem = preset_files::shortenedName (baseName, nameLimit - extensionLength - suffixLength) + suffix;
        const auto target = folder.getChildFile (fileStem + edition::presetExtension);

        // Anything of that name (a folder, a link, a pipe) takes the next number.
        if (platform::nameIsTaken (target))
            continue;

        storedName = fileStem;

        juce::ValueTree preset (edition::presetRootWritten);
        preset.setProperty ("version", 1, nullptr);
        preset.setProperty ("name", baseName + suffix, nullptr);

        for (int module = 0; module < moduleCount; ++module)
        {
            for (auto* id : moduleParameterIds (moduleVoiceIds (module)))
            {
                const juce::Identifier property (id);
                if (preset.hasProperty (property))
                    continue;

                const auto* raw = parameterTree.getRawParameterValue (id);
                preset.setProperty (property, raw != nullptr ? (double) raw->load() : 0.0, nullptr);
            }
        }

        const auto xml = preset.createXml();
        if (xml == nullptr)
        {
            errorText = preset_files::couldNotWrite;
            return false;
        }

        const auto bytes = preset_files::toFileBytes (xml->toString());
        const auto result = platform::writeNewFile (target, bytes.getData(), bytes.getSize());

        if (result == platform::NewFileResult::nameTaken)
            continue; // another instance saved under this name meanwhile

        if (result == platform::NewFileResult::failed)
        {
            errorText = preset_files::couldNotWrite;
            return false;
        }

        break;
    }

    setCurrentUserPreset (storedName);
    return true;
}

// ============================================================================
// Reading
// ============================================================================

juce::String preset_files::shortenedName (const juce::String& name, size_t maximumLength)
{
    if (platform::fileNameLength (name) <= maximumLength)
        return name;

    // The longest run of whole characters that fits, found by halving.
    int fits = 0, tooLong = name.length();
    while (tooLong - fits > 1)
    {
        const auto middle = fits + (tooLong - fits) / 2;
        if (platform::fileNameLength (name.substring (0, middle)) <= maximumLength)
            fits = middle;
        else
            tooLong = middle;
    }

    return name.substring (0, fits).trimEnd();
}

namespace
{
// UTF-16 text with a byte-order mark, as UTF-8; nothing when it holds an
// unpaired surrogate. Ends at the first zero character, as a C string would.
std::optional<juce::MemoryBlock> utf16ToUtf8 (const unsigned char* bytes, size_t size)
{
    const bool bigEndian = bytes[0] == 0xFE;
    auto unitAt = [&] (size_t i) {
        return bigEndian ? (juce::uint32) ((bytes[i] << 8) | bytes[i + 1]) : (juce::uint32) (bytes[i] | (bytes[i + 1] << 8));
    };

    juce::MemoryOutputStream out (size + size / 2);
    for (size_t i = 2; i + 1 < size; i += 2)
    {
        auto c = unitAt (i);
        if (c == 0)
            break;

        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 3 >= size)
                return std::nullopt;
            const auto low = unitAt (i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
        {
            return std::nullopt;
        }

        char encoded[4] = {};
        auto end = juce::CharPointer_UTF8 (encoded);
        end.write ((juce::juce_wchar) c);
        out.write (encoded, (size_t) (end.getAddress() - encoded));
    }
    return out.getMemoryBlock();
}
} // namespace

std::optional<juce::MemoryBlock> preset_files::readPresetBytes (const juce::File& file)
{
    auto data = platform::readRegularFile (file, untrusted_xml::maximumPresetFileBytes);
    if (! data.has_value())
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data->getData());
    const auto total = data->getSize();

    if (total >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)))
        return utf16ToUtf8 (bytes, total);

    return data;
}

bool KorvaldaAudioProcessor::loadUserPreset (const juce::File& file, juce::String& errorText)
{
    const auto bytes = preset_files::readPresetBytes (file);
    const auto preset = bytes.has_value()
                            ? untrusted_xml::parse (bytes->getData(), bytes->getSize(), untrusted_xml::maximumPresetFileBytes)
                            : juce::ValueTree();

    if (! preset.isValid())
    {
        errorText = preset_files::couldNotRead;
        return false;
    }

    bool knownRoot = false;
    if (preset.isValid())
        for (auto* root : edition::presetRootsAccepted)
            knownRoot = knownRoot || preset.getType().toString() == root;

    if (! knownRoot)
    {
        errorText = preset_files::invalidPreset;
        return false;
    }

    for (int module = 0; module < moduleCount; ++module)
    {
        for (auto* rawId : moduleParameterIds (moduleVoiceIds (module)))
        {
            const juce::String id (rawId);
            float value = 0.0f;

            if (findStateValue (preset, id, value))
                setParameterValue (id, value);
            else if (const auto* global = missingGlobal (id))
                setParameterValue (id, global->value);
            else if (isMuteParameterId (id))
                setParameterValue (id, 0.0f);
            else if (isDigitalPlusParameterId (id))
                setParameterValue (id, 0.5f);
            else if (isLfoParameterId (id))
                setParameterValue (id, defaultLfoValue (id));
            else if (isEnvelopeParameterId (id))
                setParameterValue (id, defaultEnvelopeValue (id));
            // any other parameter keeps its current value
        }
    }

    requestVoiceReset();
    setCurrentUserPreset (preset_files::presetNameOf (file));
    return true;
}
