// The plug-ins and the X display, driven by the project's own host in a
// process of their own (each case forks before the bundle is loaded, so that
// each sees the display its case gives it):
//   - the X server goes away while the host runs, with no editor open: the
//     host goes on (Xlib would end the whole process), the plug-in sounds,
//     saves and restores its state, and offers no editor any more;
//   - without DISPLAY the plug-in connects to no display (a server of the
//     test's own listens on :0 when that number is free) and offers no
//     editor;
//   - a DISPLAY whose server is not there: no editor, no crash.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SdkHostFixture.h"
#include "pluginterfaces/gui/iplugview.h"

using namespace sdkhost;

namespace
{
using namespace sdkhost_tests;

// An Xvfb of the case's own: on a number it picks itself, or on a number
// given. Started in the process that loads the plug-in, which can then stop
// it and wait for it to be gone.
class PrivateServer
{
public:
    // The display number, or -1 when no server could be started.
    int start (int number = -1)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return -1;
        pid = fork();
        if (pid == 0)
        {
            close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            const auto display = ":" + std::to_string (number);
            const int devNull = open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDERR_FILENO);
            if (number < 0)
                execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                        (char*) nullptr);
            else
                execlp ("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                        "640x480x24", (char*) nullptr);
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

bool xvfbInstalled()
{
    return std::system ("command -v Xvfb >/dev/null 2>&1") == 0;
}

// Runs `body` in a child process; its exit status, or -signal when a signal
// ended it. The body returns 0 when every check held, else prints what did
// not and returns the failing check's number.
int inChildProcess (const std::function<int()>& body)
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

#define CHILD_CHECK(condition, number)                                                     \
 do                                                                                        \
 {                                                                                         \
  if (! (condition))                                                                       \
  {                                                                                        \
   std::fprintf (stderr, "check %d failed: %s (line %d)\n", number, #condition, __LINE__); \
   return number;                                                                          \
  }                                                                                        \
 } while (false)

// Whether the controller offers an editor now (the view is released at once).
bool offersEditor (Plugin& plugin)
{
    auto* view = plugin.controller->createView (Steinberg::Vst::ViewType::kEditor);
    if (view == nullptr)
        return false;
    view->release();
    return true;
}

class DisplayGone : public SdkHostTest
{
protected:
    void SetUp() override
    {
        if (! xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
    }

    // In the child: the plug-in made, a note sounds, its state restores.
    static int checkPluginWorks (Plugin& plugin, int firstCheck)
    {
        CHILD_CHECK (plugin.peakOfNote() > audible, firstCheck);
        const auto state = plugin.saveState();
        CHILD_CHECK (! state.empty(), firstCheck + 1);
        CHILD_CHECK (plugin.loadState (state) == Steinberg::kResultOk, firstCheck + 2);
        CHILD_CHECK (plugin.peakOfNote() > audible, firstCheck + 3);
        return 0;
    }
};

TEST_P (DisplayGone, TheHostGoesOnWhenTheXServerStopsWithNoEditorOpen)
{
    const auto binary = GetParam().binary;
    const auto status = inChildProcess ([binary] {
        PrivateServer server;
        const auto number = server.start();
        CHILD_CHECK (number >= 0, 1);
        setenv ("DISPLAY", (":" + std::to_string (number)).c_str(), 1);

        std::string error;
        auto module = Module::load (binary, error);
        CHILD_CHECK (module != nullptr, 2);
        auto plugin = Plugin::create (module, error);
        CHILD_CHECK (plugin != nullptr, 3);
        CHILD_CHECK (offersEditor (*plugin), 4);
        if (const auto failed = checkPluginWorks (*plugin, 10))
            return failed;

        server.stop();
        // The plug-in's message thread meets the broken connection when it
        // next looks at it; the host goes on meanwhile.
        for (int i = 0; i < 20; ++i)
        {
            CHILD_CHECK (plugin->process (512).result == Steinberg::kResultOk, 5);
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        if (const auto failed = checkPluginWorks (*plugin, 20))
            return failed;
        CHILD_CHECK (! offersEditor (*plugin), 6);

        // A second instance after the server went away.
        auto second = Plugin::create (module, error);
        CHILD_CHECK (second != nullptr, 7);
        if (const auto failed = checkPluginWorks (*second, 30))
            return failed;
        second.reset();
        plugin.reset();
        return 0;
    });
    EXPECT_EQ (status, 0) << "the host process ended with " << status
                          << (status == 1 ? " (Xlib's exit on a broken connection)" : "");
}

// Where no display can be had, the plug-in offers no editor and plays.
struct NoDisplayCase
{
    const char* name;
    // Sets the environment up (in the child); false when it could not.
    std::function<bool (PrivateServer&)> arrange;
};

TEST_P (DisplayGone, WhereNoDisplayCanBeHadThePluginOffersNoEditorAndPlays)
{
    const NoDisplayCase cases[] {
        { "without DISPLAY, a server listening on :0 (where the framework looked) when that number is free here",
          [] (PrivateServer& server) {
              struct stat info
              {
              };
              if (stat ("/tmp/.X11-unix/X0", &info) != 0 && stat ("/tmp/.X0-lock", &info) != 0)
                  server.start (0);
              unsetenv ("DISPLAY");
              return true;
          } },
        { "a DISPLAY no server answers (one a server of the test's own just left)",
          [] (PrivateServer& server) {
              const auto number = server.start();
              server.stop();
              setenv ("DISPLAY", (":" + std::to_string (number)).c_str(), 1);
              return number >= 0;
          } },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto binary = GetParam().binary;
        const auto status = inChildProcess ([&row, binary] {
            PrivateServer server;
            CHILD_CHECK (row.arrange (server), 1);
            std::string error;
            auto module = Module::load (binary, error);
            CHILD_CHECK (module != nullptr, 2);
            auto plugin = Plugin::create (module, error);
            CHILD_CHECK (plugin != nullptr, 3);
            CHILD_CHECK (! offersEditor (*plugin), 4);
            if (const auto failed = checkPluginWorks (*plugin, 10))
                return failed;
            plugin.reset();
            return 0;
        });
        EXPECT_EQ (status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, DisplayGone, testing::ValuesIn (editions), editionName);
} // namespace
