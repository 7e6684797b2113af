#include "Platform.h"
#include "LetterDigitTable.h"
#include "SystemLookups.h"
#include "WindowsDeviceNames.h"

#include <algorithm>
#include <string>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <intrin.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace
{
// ---- text -------------------------------------------------------------------

std::wstring widePath (const juce::File& file)
{
    return file.getFullPathName().toWideCharPointer();
}

// A name with an unpaired surrogate: the framework's text cannot carry it,
// so no path built from that text leads back to the file.
bool hasUnpairedSurrogate (const wchar_t* name)
{
    for (const wchar_t* p = name; *p != 0; ++p)
    {
        if (*p >= 0xD800 && *p <= 0xDBFF)
        {
            if (p[1] < 0xDC00 || p[1] > 0xDFFF)
                return true;
            ++p;
        }
        else if (*p >= 0xDC00 && *p <= 0xDFFF)
        {
            return true;
        }
    }
    return false;
}

// ---- per-user folder --------------------------------------------------------

// The roaming application-data folder, looked up without creating it (no
// KF_FLAG_CREATE; the shell reports a missing folder as a failure).
juce::File lookUpRoamingAppData()
{
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath (FOLDERID_RoamingAppData, 0, nullptr, &path);
    juce::File folder;
    if (SUCCEEDED (result) && path != nullptr && path[0] != 0)
    {
        const juce::String text (path);
        if (juce::File::isAbsolutePath (text))
            folder = juce::File (text);
    }
    ::CoTaskMemFree (path);
    return folder;
}

// ---- files ------------------------------------------------------------------

constexpr DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// What a path names without opening it: a device name in its last part
// (opening "...\COM1" opens a serial port) counts as a device.
bool attributesOf (const juce::File& file, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    if (file.getFullPathName().isEmpty() || windows_device_names::isDeviceName (file.getFileName()))
        return false;
    return ::GetFileAttributesExW (widePath (file).c_str(), GetFileExInfoStandard, &data) != 0;
}

// An open handle that leads to a regular file on a disk: not a pipe, console
// or other device, not a folder, not a reparse point (the handles here are
// opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link is seen as itself).
bool isRegularDiskFile (HANDLE handle)
{
    if (::GetFileType (handle) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    return ::GetFileInformationByHandle (handle, &info) != 0 && (info.dwFileAttributes & notRegular) == 0;
}

struct ScopedHandle
{
    explicit ScopedHandle (HANDLE h) : handle (h) {}
    ~ScopedHandle()
    {
        if (isValid())
            ::CloseHandle (handle);
    }
    ScopedHandle (const ScopedHandle&) = delete;
    ScopedHandle& operator= (const ScopedHandle&) = delete;

    bool isValid() const noexcept { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    HANDLE handle;
};

bool writeAll (HANDLE handle, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto chunk = (DWORD) std::min<std::size_t> (size, 1u << 30);
        DWORD written = 0;
        if (! ::WriteFile (handle, bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// A new hidden file in folder, opened for writing; never an existing one.
// The name is short, so that a folder deep in the tree still has room for it.
HANDLE createTemporaryFile (const juce::File& folder, juce::File& created)
{
    juce::Random random;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto name = ".ps-" + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8) + ".tmp";
        const auto candidate = folder.getChildFile (name);
        const HANDLE handle = ::CreateFileW (widePath (candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
        {
            created = candidate;
            return handle;
        }

        const auto error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }

    return INVALID_HANDLE_VALUE;
}

// The longest whole path Windows' file functions take without the "\\?\"
// prefix, in UTF-16 code units (MAX_PATH holds the terminating zero).
constexpr std::size_t longestPath = MAX_PATH - 1;
} // namespace

// ============================================================================

juce::File platform::system_lookups::applicationDataFolder()
{
    return lookUpRoamingAppData();
}

bool platform::createOneFolder (const juce::File& folder, bool /*privateToUser*/)
{
    // The folders inherit the per-user folder's access rules, which already
    // keep other users out.
    const auto path = widePath (folder);
    if (::CreateDirectoryW (path.c_str(), nullptr))
        return true;

    // Made by someone else in the meantime: just as good.
    if (::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD attributes = ::GetFileAttributesW (path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool platform::isRegularFile (const juce::File& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    return attributesOf (file, data) && (data.dwFileAttributes & notRegular) == 0;
}

bool platform::nameIsTaken (const juce::File& file)
{
    if (windows_device_names::isDeviceName (file.getFileName()))
        return true;

    // The attributes of a link are its own, so a dangling link counts too.
    // A name that can't be looked at (no access, in use) is taken as well.
    if (::GetFileAttributesW (widePath (file).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const auto error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

juce::Array<juce::File> platform::regularFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;
    const auto folderPath = folder.getFullPathName();
    if (folderPath.isEmpty())
        return files;

    const auto pattern = widePath (folder) + L"\\*";
    WIN32_FIND_DATAW entry {};
    const HANDLE search = ::FindFirstFileExW (pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return files;

    do
    {
        if ((entry.dwFileAttributes & notRegular) != 0 || hasUnpairedSurrogate (entry.cFileName))
            continue;

        const juce::String name (entry.cFileName);
        if (windows_device_names::isDeviceName (name))
            continue;

        // Joined by hand: the framework's getChildFile reads "..", "~" and
        // the like as paths.
        files.add (juce::File (folderPath + "\\" + name));
    } while (::FindNextFileW (search, &entry));

    ::FindClose (search);
    return files;
}

std::int64_t platform::regularFileSize (const juce::File& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (! attributesOf (file, data) || (data.dwFileAttributes & notRegular) != 0)
        return -1;
    return (std::int64_t) (((std::uint64_t) data.nFileSizeHigh << 32) | data.nFileSizeLow);
}

bool platform::appendToRegularFile (const juce::File& file, const void* data, std::size_t size)
{
    if (file.getFullPathName().isEmpty() || windows_device_names::isDeviceName (file.getFileName()))
        return false;

    // FILE_APPEND_DATA alone: every write lands at the end of the file as it
    // is at that moment, so lines of two modules (or processes) writing at
    // once never overwrite each other. Shared for reading, writing and
    // deleting, so that other writers and the size bound's delete go on.
    const ScopedHandle file_ (::CreateFileW (widePath (file).c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                             nullptr));
    if (! file_.isValid() || ! isRegularDiskFile (file_.handle))
        return false;

    // Where appends of other processes are not kept apart by the system
    // (Wine, some network file systems), one line could overwrite another:
    // the writers take turns through a lock on one byte far beyond any log's
    // end, which keeps nobody from the file's content. No writer holds it
    // for more than one write; after a short wait the line goes out anyway.
    OVERLAPPED turn {};
    turn.Offset = 0xFFFFFFFEu;
    turn.OffsetHigh = 0x7FFFFFFFu;
    bool locked = false;
    for (const auto giveUp = ::GetTickCount64() + 250; ! locked && ::GetTickCount64() < giveUp;)
    {
        locked = ::LockFileEx (file_.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &turn) != 0;
        if (! locked && ::GetLastError() != ERROR_LOCK_VIOLATION)
            break;
        if (! locked)
            ::Sleep (1);
    }

    // The line goes out in one write.
    const bool written = writeAll (file_.handle, data, size);
    if (locked)
        ::UnlockFileEx (file_.handle, 0, 1, 0, &turn);
    return written;
}

std::optional<juce::MemoryBlock> platform::readRegularFile (const juce::File& file, std::size_t limit)
{
    if (! isRegularFile (file))
        return std::nullopt;

    // Checked again on the open handle (something else may have taken the
    // name meanwhile). Others may go on reading, writing or deleting.
    const ScopedHandle in (::CreateFileW (widePath (file).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (! in.isValid() || ! isRegularDiskFile (in.handle))
        return std::nullopt;

    // Read at most one byte beyond the limit: enough to know it was exceeded,
    // whatever size the file system reports.
    juce::MemoryBlock data (limit + 1);
    std::size_t total = 0;
    while (total <= limit)
    {
        DWORD got = 0;
        const auto wanted = (DWORD) std::min<std::size_t> (limit + 1 - total, 1u << 30);
        if (! ::ReadFile (in.handle, static_cast<char*> (data.getData()) + total, wanted, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
    }

    if (total > limit)
        return std::nullopt;

    data.setSize (total);
    return data;
}

platform::NewFileResult platform::writeNewFile (const juce::File& target, const void* data, std::size_t size)
{
    if (windows_device_names::isDeviceName (target.getFileName()))
        return NewFileResult::nameTaken;

    juce::File temporary;
    bool ok = false;
    {
        const ScopedHandle out (createTemporaryFile (target.getParentDirectory(), temporary));
        if (! out.isValid())
            return NewFileResult::failed;

        ok = writeAll (out.handle, data, size) && ::FlushFileBuffers (out.handle) != 0;
    }

    const auto temporaryPath = widePath (temporary);
    if (! ok)
    {
        ::DeleteFileW (temporaryPath.c_str());
        return NewFileResult::failed;
    }

    // Without MOVEFILE_REPLACE_EXISTING the move refuses to replace anything
    // of that name, whatever it is.
    const auto targetPath = widePath (target);
    if (::MoveFileExW (temporaryPath.c_str(), targetPath.c_str(), MOVEFILE_WRITE_THROUGH))
    {
        // The file was hidden only while it was temporary.
        const DWORD attributes = ::GetFileAttributesW (targetPath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            ::SetFileAttributesW (targetPath.c_str(), attributes & ~(DWORD) FILE_ATTRIBUTE_HIDDEN);
        return NewFileResult::written;
    }

    const auto error = ::GetLastError();
    ::DeleteFileW (temporaryPath.c_str());
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewFileResult::nameTaken
                                                                       : NewFileResult::failed;
}

std::size_t platform::fileNameLength (const juce::String& name)
{
    std::size_t units = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        units += p.getAndAdvance() >= 0x10000 ? 2 : 1;
    return units;
}

std::size_t platform::maximumFileNameLength (const juce::File& folder)
{
    // 255 units for a name, and the whole path (folder, separator, name)
    // within the path limit.
    constexpr std::size_t longestName = 255;
    const auto folderLength = fileNameLength (folder.getFullPathName()) + 1;
    return folderLength >= longestPath ? 0 : std::min (longestName, longestPath - folderLength);
}

bool platform::isLetterOrDigit (juce::juce_wchar c)
{
    // The same characters as the Linux C library's classification, from a
    // table made from it: preset names come out alike on both systems.
    return letter_digit_table::contains ((char32_t) c);
}

std::optional<platform::LocalTime> platform::system_lookups::localTimeOfSecond (std::int64_t secondsSinceEpoch)
{
    // FILETIME counts 100 ns from 1601-01-01 UTC.
    constexpr std::int64_t epochDifference = 11644473600LL;
    const auto ticks = (std::uint64_t) (secondsSinceEpoch + epochDifference) * 10000000ULL;
    FILETIME utcFile { (DWORD) ticks, (DWORD) (ticks >> 32) };

    // The zone's rules for that year (its summer time included) where the
    // system keeps them by year, else its rules as they stand.
    SYSTEMTIME utc {}, local {};
    if (! ::FileTimeToSystemTime (&utcFile, &utc))
        return std::nullopt;
    DYNAMIC_TIME_ZONE_INFORMATION zone {};
    TIME_ZONE_INFORMATION rulesOfTheYear {};
    const bool byYear = ::GetDynamicTimeZoneInformation (&zone) != TIME_ZONE_ID_INVALID
                        && ::GetTimeZoneInformationForYear (utc.wYear, &zone, &rulesOfTheYear);
    if (! ::SystemTimeToTzSpecificLocalTime (byYear ? &rulesOfTheYear : nullptr, &utc, &local))
        return std::nullopt;

    // The offset in force at that moment (summer time included): local
    // minus universal time.
    FILETIME localFile {};
    if (! ::SystemTimeToFileTime (&local, &localFile))
        return std::nullopt;
    const auto localTicks = ((std::uint64_t) localFile.dwHighDateTime << 32) | localFile.dwLowDateTime;
    const auto offsetSeconds = ((std::int64_t) localTicks - (std::int64_t) ticks) / 10000000LL;

    LocalTime result;
    result.year = local.wYear;
    result.month = local.wMonth;
    result.day = local.wDay;
    result.hour = local.wHour;
    result.minute = local.wMinute;
    result.second = local.wSecond;
    result.utcOffsetMinutes = (int) (offsetSeconds / 60);
    return result;
}

juce::StringArray platform::hostArguments()
{
    // Split as the system splits a command line (quotes, backslashes).
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW (::GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};

    juce::StringArray result;
    for (int i = 1; i < count; ++i)
        result.add (juce::String (arguments[i]));
    ::LocalFree (arguments);
    return result;
}

juce::File platform::thisModuleFile()
{
    HMODULE module = nullptr;
    if (! ::GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR> (&platform::thisModuleFile), &module))
        return {};

    // Paths may be longer than MAX_PATH: grow the buffer until it holds all.
    std::wstring path (MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = ::GetModuleFileNameW (module, path.data(), (DWORD) path.size());
        if (length == 0)
            return {};
        if (length < path.size())
        {
            path.resize (length);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize (path.size() * 2);
    }

    // The loader may report the "\\?\" form of a long path.
    auto text = juce::String (path.c_str());
    if (text.startsWith ("\\\\?\\") && ! text.startsWith ("\\\\?\\UNC\\"))
        text = text.substring (4);
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

platform::CpuidRegisters platform::cpuid (std::uint32_t leaf, std::uint32_t subleaf)
{
    // Leaves beyond the highest the processor reports read as zeros (the
    // instruction itself would repeat its highest leaf's values).
    int registers[4] = {};
    __cpuid (registers, (int) (leaf & 0x80000000u));
    if ((std::uint32_t) registers[0] < leaf)
        return {};

    __cpuidex (registers, (int) leaf, (int) subleaf);
    return { (std::uint32_t) registers[0], (std::uint32_t) registers[1], (std::uint32_t) registers[2],
             (std::uint32_t) registers[3] };
}

// The compiler is told XGETBV exists here only: the function checks first
// that the system has enabled it.
__attribute__ ((target ("xsave"))) bool platform::osSavesAvxState()
{
    // OSXSAVE says the system has enabled XGETBV; XCR0 bits 1 and 2 say it
    // saves the SSE and AVX registers.
    if ((cpuid (1).ecx & (1u << 27)) == 0)
        return false;
    return (_xgetbv (0) & 0x6u) == 0x6u;
}
