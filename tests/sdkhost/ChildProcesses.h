#pragma once

// What the display tests share: a case runs in a child process of its own
// (forked before the bundle is loaded, so that each case sees the display
// and the process-wide settings it makes), with an X server of its own.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CaseChecks.h"
#include "SdkHost.h"

namespace sdkhost_tests
{
// An Xvfb of the case's own, started in the process that loads the plug-in,
// which can then stop it and wait for it to be gone. A bare server: no window
// manager runs on it. It stays up while clients come and go (-noreset): a
// reset between the host's connection and the plug-in's would drop the one
// connecting meanwhile.
class PrivateServer
{
public:
    // The display number, or -1 when no server could be started. Without a
    // number the server takes the lowest free one.
    int start (int number = -1)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return -1;
        pid = fork();
        if (pid == 0)
        {
            // Gone with the process that started it, also when that one ends
            // without unwinding (Xlib's exit on an X error, a crash).
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            const auto display = ":" + std::to_string (number);
            const int devNull = open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDERR_FILENO);
            if (number < 0)
                execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                        "1920x1200x24", (char*) nullptr);
            else
                execlp ("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                        "-screen", "0", "1920x1200x24", (char*) nullptr);
            _exit (127);
        }
        close (fds[1]);
        char text[32] = {};
        size_t got = 0;
        while (got < sizeof (text) - 1)
        {
            const auto n = read (fds[0], text + got, sizeof (text) - 1 - got);
            if (n <= 0 || std::memchr (text, '\n', got + (size_t) n) != nullptr)
            {
                got += n > 0 ? (size_t) n : 0;
                break;
            }
            got += (size_t) n;
        }
        close (fds[0]);
        return got > 0 ? std::atoi (text) : -1;
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        pid = -1;
    }

    ~PrivateServer() { stop(); }

private:
    pid_t pid = -1;
};

// A display number that no server answers on and none can take while this
// object holds it: X servers skip a number whose lock file names a live
// process, and this one names the holder's.
class HeldDisplayNumber
{
public:
    HeldDisplayNumber()
    {
        for (int candidate = 400; candidate < 500 && number < 0; ++candidate)
        {
            const auto socket = "/tmp/.X11-unix/X" + std::to_string (candidate);
            struct stat info
            {
            };
            if (stat (socket.c_str(), &info) == 0)
                continue;
            const auto path = "/tmp/.X" + std::to_string (candidate) + "-lock";
            const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0)
                continue;
            char text[16];
            const int length = std::snprintf (text, sizeof (text), "%10d\n", (int) getpid());
            const bool written = write (fd, text, (size_t) length) == length;
            close (fd);
            if (! written)
            {
                unlink (path.c_str());
                continue;
            }
            number = candidate;
            lockFile = path;
        }
    }

    ~HeldDisplayNumber()
    {
        if (number >= 0)
            unlink (lockFile.c_str());
    }

    int number = -1;

private:
    std::string lockFile;
};

inline bool xvfbInstalled()
{
    return std::system ("command -v Xvfb >/dev/null 2>&1") == 0;
}

// Runs `body` in a child process; its exit status, or -signal when a signal
// ended it. The body returns 0 when every check held, else prints what did
// not and returns the failing check's number.
inline int inChildProcess (const std::function<int()>& body)
{
    std::fflush (nullptr);
    const auto child = fork();
    if (child == 0)
    {
        int result = 99;
        try
        {
            result = body();
        }
        catch (...)
        {
        }
        std::fflush (nullptr);
        _exit (result);
    }
    int status = 0;
    waitpid (child, &status, 0);
    if (WIFSIGNALED (status))
        return -WTERMSIG (status);
    return WEXITSTATUS (status);
}
} // namespace sdkhost_tests

namespace sdkhost_tests
{
// In a case's child: an X server of the case's own, named by DISPLAY, and an
// instance of the bundle made there.
struct PluginOnOwnServer
{
    // The server started (once) and named: 0, or 1 when it could not be.
    int startServer()
    {
        if (number < 0)
            number = server.start();
        CHILD_CHECK (number >= 0, 1);
        setenv ("DISPLAY", (":" + std::to_string (number)).c_str(), 1);
        return 0;
    }

    // The server (unless started before) and the instance: 0, or the number
    // of the check that failed: 1 the server, 2 the module, 3 the instance.
    int start (const char* binary)
    {
        if (const auto failed = startServer())
            return failed;
        std::string error;
        module = sdkhost::Module::load (binary, error);
        CHILD_CHECK (module != nullptr, 2);
        plugin = sdkhost::Plugin::create (module, error);
        CHILD_CHECK (plugin != nullptr, 3);
        return 0;
    }

    PrivateServer server;
    int number = -1;
    std::shared_ptr<sdkhost::Module> module;
    std::unique_ptr<sdkhost::Plugin> plugin;
};
} // namespace sdkhost_tests
