#include "Platform.h"
#include "PlatformLinux.h"
#include "SystemLookups.h"
#include "WellFormedUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <ctime>
#include <string>
#include <string_view>

#include <cpuid.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

namespace
{
// ---- per-user folder --------------------------------------------------------

// A path that can carry per-user files: absolute and not the file system root
// (an empty or relative value would put them under the root or the working
// folder).
bool isUsableBase (const char* path)
{
    return path != nullptr && path[0] == '/' && std::string (path).find_first_not_of ('/') != std::string::npos;
}

bool isExistingFolder (const char* path)
{
    struct stat info = {};
    return ::stat (path, &info) == 0 && S_ISDIR (info.st_mode);
}

// The XDG configuration folder, from the environment alone: no file is read
// (the XDG user-dirs file, for one, could be a pipe that never answers).
juce::File lookUpConfigFolder()
{
    const char* configHome = std::getenv ("XDG_CONFIG_HOME");
    if (isUsableBase (configHome))
        return juce::File (juce::String::fromUTF8 (configHome));

    const char* home = std::getenv ("HOME");
    if (isUsableBase (home) && isExistingFolder (home))
        return juce::File (juce::String::fromUTF8 (home)).getChildFile (".config");

    return {};
}

// ---- files ------------------------------------------------------------------

} // namespace

bool platform::linux_only::writeAll (int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;

        bytes += written;
        size -= (std::size_t) written;
    }

    return true;
}

namespace
{
using platform::linux_only::writeAll;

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

enum class MoveResult
{
    moved,
    exists,
    failed
};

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

// ---- text -------------------------------------------------------------------

// Hosts often leave the "C" locale in place, where accented letters do not
// count as letters; classify with a UTF-8 locale of our own.
locale_t utf8ClassificationLocale()
{
    static const locale_t locale = [] {
        for (auto* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
            if (auto created = newlocale (LC_CTYPE_MASK, name, (locale_t) 0))
                return created;
        return (locale_t) 0;
    }();
    return locale;
}
} // namespace

// ============================================================================

juce::File platform::system_lookups::applicationDataFolder()
{
    return lookUpConfigFolder();
}

bool platform::createOneFolder (const juce::File& folder, bool privateToUser)
{
    const auto path = folder.getFullPathName();
    if (::mkdir (path.toRawUTF8(), privateToUser ? 0700 : 0777) == 0)
        return true;

    // Made by someone else in the meantime: just as good.
    return errno == EEXIST && isExistingFolder (path.toRawUTF8());
}

bool platform::isRegularFile (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool platform::nameIsTaken (const juce::File& file)
{
    struct stat info = {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

juce::Array<juce::File> platform::regularFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;
    DIR* directory = ::opendir (folder.getFullPathName().toRawUTF8());
    if (directory == nullptr)
        return files;

    while (const auto* entry = ::readdir (directory))
    {
        const std::string_view name (entry->d_name);
        if (name == "." || name == ".." || ! well_formed_utf8::isWellFormed (name))
            continue;

        // Joined by hand: the framework's getChildFile reads a name that
        // starts with "~" as a path from the home folder.
        const juce::File file (folder.getFullPathName() + "/" + juce::String::fromUTF8 (name.data(), (int) name.size()));
        if (isRegularFile (file))
            files.add (file);
    }

    ::closedir (directory);
    return files;
}

std::int64_t platform::regularFileSize (const juce::File& file)
{
    // lstat: a link is not a regular file, whatever it points to.
    struct stat info = {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;
    return (std::int64_t) info.st_size;
}

bool platform::appendToRegularFile (const juce::File& file, const void* data, std::size_t size)
{
    // O_NONBLOCK: opening a named pipe for writing would otherwise wait for a
    // reader forever. O_NOFOLLOW: a symbolic link in the file's place is not
    // the file (it would have the lines appended to whatever it names, or,
    // dangling, create the file it points to); the open fails on it. The
    // kernel puts a single write to a descriptor opened for appending at the
    // end of the file as it is at that moment, so lines of two modules (or
    // processes) writing at once never overwrite each other.
    const int fd = ::open (file.getFullPathName().toRawUTF8(),
                           O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;

    struct stat info = {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);

    // A regular file takes the whole line at once; only a full disk or a
    // signal cuts it short, and then the rest follows as best it can.
    ok = ok && writeAll (fd, data, size);
    ::close (fd);
    return ok;
}

std::optional<juce::MemoryBlock> platform::readRegularFile (const juce::File& file, std::size_t limit)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! isRegularFile (file))
        return std::nullopt;

    // Opened without blocking (a pipe put in place meanwhile would wait for a
    // writer) and checked again on the open descriptor.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    struct stat info = {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return std::nullopt;
    }

    // Read at most one byte beyond the limit: enough to know it was exceeded,
    // whatever size the file system reports.
    juce::MemoryBlock data (limit + 1);
    std::size_t total = 0;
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
        total += (std::size_t) got;
    }
    ::close (fd);

    if (failed || total > limit)
        return std::nullopt;

    data.setSize (total);
    return data;
}

platform::NewFileResult platform::writeNewFile (const juce::File& target, const void* data, std::size_t size)
{
    juce::File temporary;
    const int fd = createTemporaryFile (target.getParentDirectory(), temporary);
    if (fd < 0)
        return NewFileResult::failed;

    bool ok = writeAll (fd, data, size);
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;

    const auto temporaryPath = temporary.getFullPathName();

    if (! ok)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return NewFileResult::failed;
    }

    const auto moved = moveWithoutReplacing (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8());

    if (moved == MoveResult::moved)
        return NewFileResult::written;

    ::unlink (temporaryPath.toRawUTF8());
    return moved == MoveResult::exists ? NewFileResult::nameTaken : NewFileResult::failed;
}

std::size_t platform::fileNameLength (const juce::String& name)
{
    return name.getNumBytesAsUTF8();
}

std::size_t platform::maximumFileNameLength (const juce::File& folder)
{
    constexpr std::size_t portable = 255;
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? std::min ((std::size_t) limit, portable) : portable;
}

bool platform::isLetterOrDigit (juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

    if (auto locale = utf8ClassificationLocale())
        return iswalnum_l ((wint_t) c, locale) != 0;

    return std::iswalnum ((wint_t) c) != 0;
}

std::optional<platform::LocalTime> platform::system_lookups::localTimeOfSecond (std::int64_t secondsSinceEpoch)
{
    const auto asTimeT = (std::time_t) secondsSinceEpoch;
    std::tm parts {};
    if (localtime_r (&asTimeT, &parts) == nullptr)
        return std::nullopt;

    LocalTime result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.utcOffsetMinutes = (int) (parts.tm_gmtoff / 60);
    return result;
}

juce::StringArray platform::linux_only::argumentsOfCommandLine (const juce::MemoryBlock& commandLine)
{
    juce::StringArray arguments;
    const auto* bytes = static_cast<const char*> (commandLine.getData());
    const std::size_t size = commandLine.getSize();
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != '\0')
            continue;
        arguments.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
        start = i + 1;
    }
    if (start < size)
        arguments.add (juce::String::fromUTF8 (bytes + start, (int) (size - start)));

    arguments.remove (0);
    return arguments;
}

juce::StringArray platform::hostArguments()
{
    // The kernel reports the file's size as 0: read it as a stream.
    juce::FileInputStream in (juce::File ("/proc/self/cmdline"));
    if (! in.openedOk())
        return {};
    juce::MemoryBlock commandLine;
    in.readIntoMemoryBlock (commandLine);
    return linux_only::argumentsOfCommandLine (commandLine);
}

juce::File platform::thisModuleFile()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&platform::thisModuleFile), &info) == 0 || info.dli_fname == nullptr
        || info.dli_fname[0] == '\0')
        return {};

    // A host may have loaded the module through a relative path.
    const auto path = juce::String::fromUTF8 (info.dli_fname);
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

platform::CpuidRegisters platform::cpuid (std::uint32_t leaf, std::uint32_t subleaf)
{
    CpuidRegisters r;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count (leaf, subleaf, &a, &b, &c, &d) != 0)
        r = { a, b, c, d };
    return r;
}

bool platform::osSavesAvxState()
{
    // OSXSAVE says the system has enabled XGETBV; XCR0 bits 1 and 2 say it
    // saves the SSE and AVX registers.
    if ((cpuid (1).ecx & (1u << 27)) == 0)
        return false;

    std::uint32_t low = 0, high = 0;
    // clang-format off
    __asm__ volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // clang-format on
    return (low & 0x6u) == 0x6u;
}
