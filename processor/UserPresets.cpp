#include "UserPresets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include "KorvaldaAudioProcessor.h"
#include "StateValues.h"
#include "UserFolders.h"

namespace
{
// Hosts often leave the "C" locale in place, where accented letters do not
// count as letters; classify with a UTF-8 locale of our own.
locale_t utf8ClassificationLocale()
{
    static const locale_t locale = []
    {
        for (auto* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
            if (auto created = newlocale (LC_CTYPE_MASK, name, (locale_t) 0))
                return created;
        return (locale_t) 0;
    }();
    return locale;
}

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

bool preset_files::isLetterOrDigit (juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

    if (auto locale = utf8ClassificationLocale())
        return iswalnum_l ((wint_t) c, locale) != 0;

    return std::iswalnum ((wint_t) c) != 0;
}

juce::String sanitisePresetFileName (const juce::String& name)
{
    const auto trimmed = name.trim();
    juce::String result;
    result.preallocateBytes (trimmed.getNumBytesAsUTF8() + 1);

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool keep = preset_files::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '_';
        result += keep ? c : (juce::juce_wchar) '_';
    }

    result = result.trim();
    return result.isNotEmpty() ? result : juce::String ("User Preset");
}

juce::String preset_files::presetNameOf (const juce::File& file)
{
    const auto fileName = file.getFileName();
    const auto lastDot = fileName.lastIndexOfChar ('.');
    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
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

bool preset_files::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Array<juce::File> KorvaldaAudioProcessor::listUserPresetFiles()
{
    const auto folder = getUserPresetFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    // Directory listings come in no particular order; the menu shows them by
    // name, letter case aside (ties in case order, so the order is stable).
    // Named pipes, devices and sockets are not preset files: reading one
    // could block the message thread forever.
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + edition::presetExtension);
    files.removeIf ([] (const juce::File& file) { return ! preset_files::isRegularFile (file); });
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFileName().compareIgnoreCase (b.getFileName());
        return order != 0 ? order < 0 : a.getFileName().compare (b.getFileName()) < 0;
    });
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

bool preset_files::writeAll (int fileDescriptor, const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (fileDescriptor, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        if (written == 0)
            return false;

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

namespace
{
// A new hidden file in folder, opened for writing; never an existing one.
int createTemporaryFile (const juce::File& folder, juce::File& created)
{
    juce::Random random;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto name = ".preset-save-" + juce::String::toHexString (random.nextInt64()) + ".tmp";
        const auto candidate = folder.getChildFile (name);
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0)
        {
            created = candidate;
            return fd;
        }

        if (errno != EEXIST)
            return -1;
    }

    return -1;
}

enum class MoveResult { moved, exists, failed };

MoveResult moveWithoutReplacing (const char* from, const char* to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return MoveResult::moved;

    if (errno == EEXIST)
        return MoveResult::exists;

    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return MoveResult::failed;
#endif

    // File systems without the no-replace rename: a hard link also refuses
    // to replace an existing name.
    if (::link (from, to) == 0)
    {
        ::unlink (from);
        return MoveResult::moved;
    }

    if (errno == EEXIST)
        return MoveResult::exists;

    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return MoveResult::failed;

    // Neither: claim the name with an empty file of our own, then replace
    // only that file.
    const int placeholder = ::open (to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0)
        return errno == EEXIST ? MoveResult::exists : MoveResult::failed;

    ::close (placeholder);

    if (::rename (from, to) == 0)
        return MoveResult::moved;

    ::unlink (to);
    return MoveResult::failed;
}
} // namespace

preset_files::ClaimResult preset_files::writeNewFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::File temporary;
    const int fd = createTemporaryFile (target.getParentDirectory(), temporary);
    if (fd < 0)
        return ClaimResult::failed;

    bool ok = writeAll (fd, bytes.getData(), bytes.getSize());
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;

    const auto temporaryPath = temporary.getFullPathName();

    if (! ok)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return ClaimResult::failed;
    }

    const auto moved = moveWithoutReplacing (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8());

    if (moved == MoveResult::moved)
        return ClaimResult::written;

    ::unlink (temporaryPath.toRawUTF8());

    if (moved == MoveResult::exists && ! target.isDirectory())
        return ClaimResult::nameTaken;

    return ClaimResult::failed;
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

    const auto extensionBytes = std::strlen (edition::presetExtension);
    const auto nameBytes = preset_files::fileNameByteLimit (folder);

    for (juce::int64 number = 1;; ++number)
    {
        // A name too long for the file system is shortened in the file name
        // only; the file keeps the whole name.
        const auto suffix = number == 1 ? juce::String() : " " + juce::String (number);
        const auto suffixBytes = suffix.getNumBytesAsUTF8();
        if (nameBytes < extensionBytes + suffixBytes + 1)
        {
            errorText = preset_files::couldNotWrite;
            return false;
        }

        const auto fileStem = preset_files::shortenedName (baseName, nameBytes - extensionBytes - suffixBytes) + suffix;
        const auto target = folder.getChildFile (fileStem + edition::presetExtension);

        if (target.existsAsFile())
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

        const auto result = preset_files::writeNewFile (target, preset_files::toFileBytes (xml->toString()));

        if (result == preset_files::ClaimResult::nameTaken)
            continue; // another instance saved under this name meanwhile

        if (result == preset_files::ClaimResult::failed)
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

size_t preset_files::fileNameByteLimit (const juce::File& folder)
{
    constexpr size_t portable = 255;
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? std::min ((size_t) limit, portable) : portable;
}

juce::String preset_files::shortenedName (const juce::String& name, size_t maximumBytes)
{
    const auto* utf8 = name.toRawUTF8();
    auto length = name.getNumBytesAsUTF8();
    if (length <= maximumBytes)
        return name;

    // Back to the start of the character that would be cut (continuation
    // bytes are 10xxxxxx).
    length = maximumBytes;
    while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xC0) == 0x80)
        --length;

    return juce::String::fromUTF8 (utf8, (int) length).trimEnd();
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
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! isRegularFile (file))
        return std::nullopt;

    // Opened without blocking (a pipe put in place meanwhile would wait for a
    // writer) and checked again on the open descriptor.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return std::nullopt;
    }

    // Read at most one byte beyond the limit: enough to know it was exceeded,
    // whatever size the file system reports.
    constexpr auto limit = untrusted_xml::maximumPresetFileBytes;
    juce::MemoryBlock data (limit + 1);
    size_t total = 0;
    bool failed = false;

    while (total <= limit)
    {
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, limit + 1 - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        total += (size_t) got;
    }
    ::close (fd);

    if (failed || total > limit)
        return std::nullopt;

    data.setSize (total);
    const auto* bytes = static_cast<const unsigned char*> (data.getData());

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
