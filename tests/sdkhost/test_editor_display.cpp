// The editor view on an X server of the test's own, embedded in a window of
// the host's, as a Linux host shows it: the host's frame offers the view its
// run loop, which the host runs on its UI thread (the thread of the test),
// and every call the host makes comes from that thread. Each case runs in a
// process of its own (ChildProcesses.h), on a server of its own: a bare one
// (no window manager, as in headless render and test set-ups), or with a
// window manager where a row says so.
//   - Opened, repainted while notes play and knobs move, and closed, the
//     editor makes no X request that fails: with Xlib's default error
//     handler in the process (which ends the process on the first failed
//     request), and with a handler of the host's that counts them. Nor when
//     the host destroys the editor's parent window (or its connection to the
//     server closes) before it removes the view.
//   - The plug-in leaves the process's X error handler to the host.
//   - Opening the editor starts no child process in the host, and writes
//     nothing to the user's cache folder.
//   - The sizes and content scales a host gives the view never crash the
//     repaint that follows; the plug-in's window on screen has the view's
//     size at every step. A host that resizes the plug-in's window itself
//     gets it back at the editor's size, and the view keeps its size.
//   - A host that closes the view while it handles the view's resize request
//     goes on safely.
//   - A host without a run loop: the plug-in's own message thread drives the
//     editor while the host's calls come from the host's thread.
//   - XSETTINGS of another client that are short or broken are read only as
//     far as they go.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/prctl.h>

#include "ChildProcesses.h"
#include "HostWindowCases.h"
#include "SdkHostFixture.h"
#include "ViewSizes.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include "X11HostWindow.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace sdkhost;

namespace
{
using namespace sdkhost_tests;
using std::chrono::milliseconds;

// A window manager (matchbox, Debian's matchbox-window-manager) on the
// case's server, as on a desktop: it frames the host's window, marks its
// state and fills the screen with it. Gone with the process that started it.
class WindowManager
{
public:
    // False when it could not be started.
    bool start()
    {
        pid = fork();
        if (pid == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            const int devNull = open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            execlp ("matchbox-window-manager", "matchbox-window-manager", (char*) nullptr);
            _exit (127);
        }
        return pid > 0 && managesWindows();
    }

    ~WindowManager()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

private:
    // Whether a window mapped now is framed (reparented) within seconds.
    static bool managesWindows()
    {
        ::Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        bool framed = false;
        for (int attempt = 0; attempt < 50 && ! framed; ++attempt)
        {
            const auto probe = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
            XSelectInput (display, probe, StructureNotifyMask);
            XMapWindow (display, probe);
            XSync (display, False);
            std::this_thread::sleep_for (milliseconds (50));
            XEvent event;
            while (XCheckTypedWindowEvent (display, probe, ReparentNotify, &event))
                framed = true;
            XDestroyWindow (display, probe);
            XSync (display, False);
        }
        XCloseDisplay (display);
        return framed;
    }

    pid_t pid = -1;
};

// In a case's child: the plug-in on the case's own server, its editor open in
// a window of the host's. The host's UI thread (the test's) runs the run loop
// it offers the view whenever it waits; a host without one sleeps instead.
struct EditorOnScreen
{
    explicit EditorOnScreen (bool withRunLoopIn = true, bool withWindowManagerIn = false)
        : withRunLoop (withRunLoopIn), withWindowManager (withWindowManagerIn)
    {
    }

    // 0, or the number of the check that failed (1 to 6, 12 the window
    // manager). The server is the one started before, if any.
    int open (const char* binary)
    {
        if (const auto failed = start (binary))
            return failed;
        return openView();
    }

    // The server, the instance and the host's window, no view yet.
    int start (const char* binary)
    {
        if (const auto failed = onServer.startServer())
            return failed;
        CHILD_CHECK (! withWindowManager || windowManager.start(), 12);
        if (const auto failed = onServer.start (binary))
            return failed;
        host = std::make_unique<HostWindow>();
        CHILD_CHECK (host->valid(), 4);
        return 0;
    }

    // A view of the instance's controller, its frame offering the run loop
    // (if the host has one).
    int newView()
    {
        editor = EditorView::create (*onServer.plugin->controller);
        CHILD_CHECK (editor != nullptr, 5);
        if (withRunLoop)
            editor->frame.runLoop = &loop;
        return 0;
    }

    // ... attached to the host's window.
    int openView()
    {
        if (const auto failed = newView())
            return failed;
        CHILD_CHECK (editor->attach (host->parent()) == Steinberg::kResultOk, 6);
        return 0;
    }

    // The plug-in's window on screen reaches the view's size within a few
    // seconds (its requests reach the server as its run loop turns).
    std::string waitForEmbeddedSize (const Steinberg::ViewRect& size)
    {
        std::string failure;
        waitUntil (
            [&] {
                failure = host->expectEmbeddedSize (size);
                return failure.empty();
            },
            milliseconds (5000));
        return failure;
    }

    // (A crash ends the case's process: the parent reports it.)
    void step (const std::string&) {}

    // The host's UI thread waits for `time`.
    void wait (milliseconds time)
    {
        if (withRunLoop)
            loop.run (time);
        else
            std::this_thread::sleep_for (time);
    }

    // ... until `done` or `limit`; done's last answer.
    bool waitUntil (const std::function<bool()>& done, milliseconds limit)
    {
        if (withRunLoop)
            return loop.runUntil (done, limit);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! done())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (milliseconds (10));
        }
        return true;
    }

    // The plug-in at work for a while with its editor open: notes play (the
    // voices' lights blink) and the host moves a knob, so that the editor
    // repaints.
    void playFor (milliseconds time)
    {
        const auto volume = plugin().parameterIds().front();
        const auto end = std::chrono::steady_clock::now() + time;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        {
            EventList notes;
            notes.noteOn (36).noteOn (38).noteOn (42);
            plugin().process (512, &notes);
            plugin().controller->setParamNormalized (volume, (i % 10) / 10.0);
            wait (milliseconds (40));
        }
    }

    Plugin& plugin() { return *onServer.plugin; }

    const bool withRunLoop, withWindowManager;
    PluginOnOwnServer onServer;
    WindowManager windowManager;
    std::unique_ptr<HostWindow> host;
    // (Before the view: it outlives the view's registrations.)
    RunLoop loop;
    std::unique_ptr<EditorView> editor;
};

// Failed X requests seen by the host's handler, with the first few (but
// those on the display the host asks whether a window still exists).
Display* askingWhetherGone = nullptr;
std::atomic<int> failedRequests { 0 };
struct FailedRequest
{
    int request, minor, error;
    unsigned long resource;
};
FailedRequest firstFailures[8];

int countFailedRequest (Display* display, XErrorEvent* event)
{
    if (display == askingWhetherGone)
        return 0;
    const auto index = failedRequests++;
    if (index < (int) std::size (firstFailures))
        firstFailures[index] = { event->request_code, event->minor_code, event->error_code, event->resourceid };
    return 0;
}

void waitUntilGone (::Window window)
{
    askingWhetherGone = XOpenDisplay (nullptr);
    if (askingWhetherGone == nullptr)
        return;
    // (A window that exists has attributes; asking for a gone one's is a
    // failed request, which the host's handler leaves out on this display.)
    const auto previous = XSetErrorHandler (countFailedRequest);
    XWindowAttributes attributes;
    for (int i = 0; i < 500 && XGetWindowAttributes (askingWhetherGone, window, &attributes) != 0; ++i)
        std::this_thread::sleep_for (milliseconds (10));
    XSetErrorHandler (previous);
    XCloseDisplay (std::exchange (askingWhetherGone, nullptr));
}

// 0 when the host's handler saw no failed request, else (with a report) 1.
int reportFailedRequests()
{
    if (failedRequests == 0)
        return 0;
    std::fprintf (stderr, "%d failed X requests; the first:", failedRequests.load());
    for (int i = 0; i < std::min<int> (failedRequests, (int) std::size (firstFailures)); ++i)
        std::fprintf (stderr, " (request %d.%d, error %d, resource 0x%lx)", firstFailures[i].request,
                      firstFailures[i].minor, firstFailures[i].error, firstFailures[i].resource);
    std::fprintf (stderr, "\n");
    return 1;
}

// Runs `body` in a case's process of its own, with a handler of the host's
// that counts failed X requests: the case passes when every check of the
// body held and no request failed.
void expectNoFailedRequest (const std::function<int()>& body)
{
    const auto status = inChildProcess ([&body] {
        XSetErrorHandler (countFailedRequest);
        if (const auto failed = body())
            return failed;
        CHILD_CHECK (reportFailedRequests() == 0, 20);
        return 0;
    });
    EXPECT_EQ (status, 0) << (status < 0 ? "the host crashed" : "");
}

class EditorDisplay : public SdkHostTest
{
protected:
    void SetUp() override
    {
        if (! xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
    }
};

struct ErrorHandlerCase
{
    const char* name;
    bool hostCountsErrors;
    bool withRunLoop;
    bool windowManager;
};

TEST_P (EditorDisplay, TheEditorMakesNoFailingXRequest)
{
    const ErrorHandlerCase cases[] {
        { "Xlib's default error handler (it ends the process on a failed request)", false, true, false },
        { "a handler of the host's that counts failed requests", true, true, false },
        { "a handler of the host's, and no run loop from the host", true, false, false },
        { "a handler of the host's, and a window manager", true, true, true },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto binary = GetParam().binary;
        const auto status = inChildProcess ([&row, binary] {
            if (row.hostCountsErrors)
                XSetErrorHandler (countFailedRequest);
            EditorOnScreen screen (row.withRunLoop, row.windowManager);
            if (const auto failed = screen.open (binary))
                return failed;
            screen.playFor (milliseconds (2000));
            CHILD_CHECK (screen.host->expectEmbeddedSize (*screen.editor->size()).empty(), 7);
            screen.editor.reset();
            // Whatever the closed editor's requests still bring back.
            screen.playFor (milliseconds (500));
            CHILD_CHECK (reportFailedRequests() == 0, 8);
            return 0;
        });
        EXPECT_EQ (status, 0) << (status == 1 ? "Xlib's default handler ended the host on a failed request" : "");
    }
}

struct ParentGoneCase
{
    const char* name;
    enum
    {
        destroyed,        // the host destroys its window (with the plug-in's inside)
        connectionClosed, // the host's connection to the server closes
    } how;
    milliseconds before; // how long the host goes on before it removes the view
    bool withRunLoop;
    bool windowManager = false;
};

TEST_P (EditorDisplay, AParentWindowThatGoesBeforeTheViewIsRemovedMakesNoFailingRequest)
{
    const ParentGoneCase cases[] {
        { "the parent destroyed, the view removed at once", ParentGoneCase::destroyed, milliseconds (0), true },
        { "the parent destroyed, the host's loop runs on, then the view is removed", ParentGoneCase::destroyed,
          milliseconds (1000), true },
        { "the host's connection closed, then the view removed", ParentGoneCase::connectionClosed, milliseconds (500), true },
        { "the parent destroyed, no run loop from the host", ParentGoneCase::destroyed, milliseconds (500), false },
        { "the parent destroyed under a window manager", ParentGoneCase::destroyed, milliseconds (500), true, true },
        { "the host's connection closed under a window manager", ParentGoneCase::connectionClosed, milliseconds (500),
          true, true },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto binary = GetParam().binary;
        expectNoFailedRequest ([&row, binary] {
            EditorOnScreen screen (row.withRunLoop, row.windowManager);
            if (const auto failed = screen.open (binary))
                return failed;
            screen.playFor (milliseconds (1000));

            if (row.how == ParentGoneCase::destroyed)
                screen.host->destroy();
            else
                // (The host goes on once the server has destroyed its
                // windows: a request on the plug-in's window in flight while
                // the server destroys it would fail, whoever made it.)
                waitUntilGone (screen.host->closeConnection());
            screen.playFor (row.before);
            screen.editor.reset();
            screen.playFor (milliseconds (500));
            CHILD_CHECK (reportFailedRequests() == 0, 7);

            // The plug-in goes on: its editor opens again in a new window.
            screen.host = std::make_unique<HostWindow>();
            CHILD_CHECK (screen.openView() == 0, 8);
            screen.playFor (milliseconds (500));
            CHILD_CHECK (screen.host->expectEmbeddedSize (*screen.editor->size()).empty(), 9);
            screen.editor.reset();
            return 0;
        });
    }
}

// The host's X error handler, which the plug-in must leave in place.
int hostsOwnHandler (Display*, XErrorEvent*)
{
    return 0;
}

TEST_P (EditorDisplay, ThePluginLeavesTheProcessWideErrorHandlerToTheHost)
{
    const auto binary = GetParam().binary;
    const auto status = inChildProcess ([binary] {
        XSetErrorHandler (hostsOwnHandler);
        // A thread of the host's looks at the handler the whole time: any
        // other handler it finds in its place was put there by the plug-in.
        std::atomic<bool> stop { false };
        std::atomic<int> replaced { 0 };
        std::thread watcher ([&] {
            while (! stop)
            {
                if (XSetErrorHandler (hostsOwnHandler) != hostsOwnHandler)
                    ++replaced;
                std::this_thread::yield();
            }
        });
        EditorOnScreen screen;
        const auto failed = screen.open (binary);
        if (failed == 0)
        {
            screen.playFor (milliseconds (1000));
            screen.editor.reset();
        }
        stop = true;
        watcher.join();
        if (failed != 0)
            return failed;
        if (replaced > 0)
            std::fprintf (stderr, "the host's error handler was replaced %d times\n", replaced.load());
        CHILD_CHECK (replaced == 0, 7);
        return 0;
    });
    EXPECT_EQ (status, 0);
}

// Children the process made: forks (by any library's fork) and children
// that ended (whatever made them).
std::atomic<int> forks { 0 }, endedChildren { 0 };

TEST_P (EditorDisplay, OpeningTheEditorStartsNoChildProcess)
{
    // The framework started gsettings (for the desktop's scale and theme)
    // where this program is installed; without it, this case would show
    // nothing. It comes with Debian's libglib2.0-bin (tools/debian-packages.txt).
    ASSERT_EQ (access ("/usr/bin/gsettings", X_OK), 0)
        << "/usr/bin/gsettings is missing (Debian package libglib2.0-bin): the case cannot show a child process";

    const auto binary = GetParam().binary;
    const auto status = inChildProcess ([binary] {
        char home[] = "/tmp/korvalda-editor-home-XXXXXX";
        CHILD_CHECK (mkdtemp (home) != nullptr, 12);
        setenv ("HOME", home, 1);
        EditorOnScreen screen;
        CHILD_CHECK (screen.onServer.startServer() == 0, 11);

        // From here on, the test itself starts no process.
        pthread_atfork ([] { ++forks; }, nullptr, nullptr);
        struct sigaction ended
        {
        };
        ended.sa_handler = [] (int) { ++endedChildren; };
        sigemptyset (&ended.sa_mask);
        sigaction (SIGCHLD, &ended, nullptr);

        if (const auto failed = screen.open (binary))
            return failed;
        screen.playFor (milliseconds (1000));
        screen.editor.reset();
        if (forks > 0 || endedChildren > 0)
            std::fprintf (stderr, "%d forks, %d ended children\n", forks.load(), endedChildren.load());
        CHILD_CHECK (forks == 0, 8);
        CHILD_CHECK (endedChildren == 0, 9);
        struct stat info
        {
        };
        CHILD_CHECK (stat ((std::string (home) + "/.cache").c_str(), &info) != 0, 10);
        std::system (("rm -rf " + std::string (home)).c_str());
        return 0;
    });
    EXPECT_EQ (status, 0);
}

TEST_P (EditorDisplay, HostSizesAndScalesNeverCrashTheRepaintThatFollows)
{
    const auto binary = GetParam().binary;
    const auto status = inChildProcess ([binary] {
        EditorOnScreen screen;
        if (const auto failed = screen.open (binary))
            return failed;
        const auto editorSize = screen.editor->size();
        CHILD_CHECK (editorSize.has_value(), 7);

        const auto failure = checkViewSizesAndScales (*screen.editor, *editorSize, [&] (const Steinberg::ViewRect& size) {
            // A repaint at the step's size, then the window on screen.
            screen.playFor (milliseconds (100));
            return screen.waitForEmbeddedSize (size);
        });
        if (! failure.empty())
            std::fprintf (stderr, "%s\n", failure.c_str());
        CHILD_CHECK (failure.empty(), 8);
        return 0;
    });
    EXPECT_EQ (status, 0) << (status < 0 ? "the host crashed" : "");
}

TEST_P (EditorDisplay, AWindowTheHostResizesComesBackAtTheEditorsSize)
{
    const auto binary = GetParam().binary;
    expectNoFailedRequest ([binary] {
        EditorOnScreen screen;
        return checkWindowTheHostResizes (screen, binary);
    });
}

TEST_P (EditorDisplay, AHostThatClosesTheViewWhileHandlingItsResizeRequestGoesOn)
{
    for (const auto& row : closeDuringResizeCases)
    {
        SCOPED_TRACE (row.name);
        const auto binary = GetParam().binary;
        expectNoFailedRequest ([&row, binary] {
            EditorOnScreen screen;
            return checkHostClosesTheViewDuringItsResize (screen, binary, row);
        });
    }
}

TEST_P (EditorDisplay, WithoutARunLoopTheHostsCallsNeverRaceTheEditor)
{
    // A host that gives no run loop: the plug-in's own message thread drives
    // the editor, while the host opens, changes and closes it from its own
    // thread, again and again with no pause (which left the two threads in
    // the editor's teardown at once).
    const auto binary = GetParam().binary;
    expectNoFailedRequest ([binary] {
        EditorOnScreen screen (false);
        if (const auto failed = screen.open (binary))
            return failed;
        const auto ids = screen.plugin().parameterIds();
        for (int round = 0; round < 25; ++round)
        {
            for (size_t i = 0; i < ids.size(); ++i)
                screen.plugin().controller->setParamNormalized (ids[i], ((round + (int) i) % 7) / 7.0);
            screen.playFor (milliseconds (round % 3 == 0 ? 60 : 0));
            screen.editor->setContentScale (round % 2 == 0 ? 1.25f : 1.0f);
            screen.editor.reset();
            if (const auto failed = screen.openView())
                return failed;
        }
        screen.playFor (milliseconds (300));
        CHILD_CHECK (screen.host->expectEmbeddedSize (*screen.editor->size()).empty(), 7);
        screen.editor.reset();
        return 0;
    });
}

// ---- XSETTINGS of another client ----------------------------------------------------------------

// Bytes of an XSETTINGS property (least significant byte first).
struct SettingsBytes
{
    std::vector<unsigned char> bytes;

    SettingsBytes& card8 (unsigned v)
    {
        bytes.push_back ((unsigned char) v);
        return *this;
    }
    SettingsBytes& card16 (unsigned v) { return card8 (v & 0xff).card8 ((v >> 8) & 0xff); }
    SettingsBytes& card32 (unsigned v) { return card16 (v & 0xffff).card16 (v >> 16); }
    SettingsBytes& text (const std::string& s, bool padded = true)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        while (padded && bytes.size() % 4 != 0)
            bytes.push_back (0);
        return *this;
    }
    SettingsBytes& header (unsigned count) { return card8 (LSBFirst).card8 (0).card8 (0).card8 (0).card32 (1).card32 (count); }
    SettingsBytes& settingHead (unsigned type, const std::string& name)
    {
        return card8 (type).card8 (0).card16 ((unsigned) name.size()).text (name).card32 (1);
    }
    SettingsBytes& cut (size_t length)
    {
        bytes.resize (length);
        return *this;
    }
};

// The XSETTINGS of a client of the host's: it owns the selection of screen 0
// and publishes `bytes` as the settings property of its window.
class SettingsOwner
{
public:
    explicit SettingsOwner (const std::vector<unsigned char>& bytes)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        publish (bytes);
        XSetSelectionOwner (display, XInternAtom (display, "_XSETTINGS_S0", False), window, CurrentTime);
        XSync (display, False);
    }

    ~SettingsOwner()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void publish (const std::vector<unsigned char>& bytes)
    {
        const auto atom = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
        XChangeProperty (display, window, atom, atom, 8, PropModeReplace, bytes.data(), (int) bytes.size());
        XSync (display, False);
    }

    bool valid() const { return display != nullptr; }

private:
    Display* display = nullptr;
    ::Window window = 0;
};

struct SettingsCase
{
    const char* name;
    SettingsBytes bytes;
};

TEST_P (EditorDisplay, XSettingsThatAreShortOrBrokenAreReadOnlyAsFarAsTheyGo)
{
    enum
    {
        integer = 0,
        string = 1,
        colour = 2
    };
    const SettingsCase cases[] {
        { "one byte", SettingsBytes().card8 (LSBFirst) },
        { "eleven bytes (a header is twelve)", SettingsBytes().header (1).cut (11) },
        { "a header that announces three settings, and nothing after it", SettingsBytes().header (3) },
        { "a setting's type and nothing after it", SettingsBytes().header (1).card8 (integer) },
        { "a name longer than the property", SettingsBytes().header (1).card8 (string).card8 (0).card16 (4000).text ("Net/ThemeName") },
        { "an integer cut in its value", SettingsBytes().header (1).settingHead (integer, "Xft/DPI").card16 (0) },
        { "a text longer than the property", SettingsBytes().header (1).settingHead (string, "Net/ThemeName").card32 (0x7fffffff).text ("Dark") },
        { "a colour cut after two of its four parts", SettingsBytes().header (1).settingHead (colour, "Gtk/Colour").card16 (1).card16 (2) },
        { "a whole property (a theme's name)", SettingsBytes().header (1).settingHead (string, "Net/ThemeName").card32 (7).text ("Adwaita") },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto binary = GetParam().binary;
        expectNoFailedRequest ([&row, binary] {
            EditorOnScreen screen;
            CHILD_CHECK (screen.onServer.startServer() == 0, 11);
            // Read when the plug-in connects, and again when they change.
            SettingsOwner settings (row.bytes.bytes);
            CHILD_CHECK (settings.valid(), 12);
            if (const auto failed = screen.open (binary))
                return failed;
            screen.playFor (milliseconds (300));
            settings.publish (SettingsBytes (row.bytes).cut (row.bytes.bytes.size() / 2).bytes);
            screen.playFor (milliseconds (300));
            settings.publish (row.bytes.bytes);
            screen.playFor (milliseconds (300));
            CHILD_CHECK (screen.host->expectEmbeddedSize (*screen.editor->size()).empty(), 7);
            screen.editor.reset();
            return 0;
        });
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, EditorDisplay, testing::ValuesIn (editions), editionName);
} // namespace
