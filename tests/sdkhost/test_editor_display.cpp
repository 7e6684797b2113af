// The editor view on an X server of the test's own, embedded in a window of
// the host's, as a Linux host shows it. Each case runs in a process of its
// own (ChildProcesses.h), on a bare server: no window manager runs there, as
// in headless render and test set-ups.
//   - Opened, repainted while notes play and knobs move, and closed, the
//     editor makes no X request that fails: with Xlib's default error
//     handler in the process (which ends the process on the first failed
//     request), and with a handler of the host's that counts them.
//   - Opening the editor starts no child process in the host, and writes
//     nothing to the user's cache folder.
//   - The sizes and content scales a host gives the view never crash the
//     repaint that follows; the plug-in's window on screen has the view's
//     size at every step.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <pthread.h>

#include "ChildProcesses.h"
#include "SdkHostFixture.h"
#include "ViewSizes.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>

using namespace sdkhost;

namespace
{
using namespace sdkhost_tests;

// The host's own side of the display: a connection of its own and a top-level
// window the view is embedded in.
class HostWindow
{
public:
    HostWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1600, 1200, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool valid() const { return display != nullptr; }
    void* parent() const { return reinterpret_cast<void*> (window); }

    // The size of the plug-in's window inside the host's, or "" with a
    // failure when there is none or it has another size.
    std::string expectEmbeddedSize (const Steinberg::ViewRect& size) const
    {
        ::Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        if (XQueryTree (display, window, &root, &parentWindow, &children, &count) == 0 || count == 0)
            return "the plug-in has no window in the host's";
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, children[0], &attributes);
        XFree (children);
        if (attributes.width != size.getWidth() || attributes.height != size.getHeight())
            return "the plug-in's window is " + std::to_string (attributes.width) + " x "
                   + std::to_string (attributes.height) + " on screen, the view " + textOf (size);
        return {};
    }

private:
    Display* display = nullptr;
    ::Window window = 0;
};

// The plug-in at work for a while with its editor open: notes play (the
// voices' lights blink) and the host moves a knob, so that the editor
// repaints.
void playFor (Plugin& plugin, std::chrono::milliseconds time)
{
    const auto volume = plugin.parameterIds().front();
    const auto end = std::chrono::steady_clock::now() + time;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
    {
        EventList notes;
        notes.noteOn (36).noteOn (38).noteOn (42);
        plugin.process (512, &notes);
        plugin.controller->setParamNormalized (volume, (i % 10) / 10.0);
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
    }
}

// In a case's child: the plug-in on the case's own server, its editor open in
// a window of the host's.
struct EditorOnScreen
{
    // 0, or the number of the check that failed (1 to 6). The server is the
    // one started before, if any.
    int open (const char* binary)
    {
        if (const auto failed = onServer.start (binary))
            return failed;
        host = std::make_unique<HostWindow>();
        CHILD_CHECK (host->valid(), 4);
        editor = EditorView::create (*onServer.plugin->controller);
        CHILD_CHECK (editor != nullptr, 5);
        CHILD_CHECK (editor->attach (host->parent()) == Steinberg::kResultOk, 6);
        return 0;
    }

    Plugin& plugin() { return *onServer.plugin; }

    PluginOnOwnServer onServer;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<EditorView> editor;
};

// Failed X requests seen by the host's handler, with the first one's codes.
std::atomic<int> failedRequests { 0 };
std::atomic<int> firstFailedRequest { 0 }, firstError { 0 };

int countFailedRequest (Display*, XErrorEvent* event)
{
    if (failedRequests++ == 0)
    {
        firstFailedRequest = event->request_code;
        firstError = event->error_code;
    }
    return 0;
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
};

TEST_P (EditorDisplay, TheEditorMakesNoFailingXRequestOnAServerWithoutAWindowManager)
{
    const ErrorHandlerCase cases[] {
        { "Xlib's default error handler (it ends the process on a failed request)", false },
        { "a handler of the host's that counts failed requests", true },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto binary = GetParam().binary;
        const auto status = inChildProcess ([&row, binary] {
            if (row.hostCountsErrors)
                XSetErrorHandler (countFailedRequest);
            EditorOnScreen screen;
            if (const auto failed = screen.open (binary))
                return failed;
            playFor (screen.plugin(), std::chrono::milliseconds (3000));
            CHILD_CHECK (screen.host->expectEmbeddedSize (*screen.editor->size()).empty(), 7);
            screen.editor.reset();
            // Whatever the closed editor's requests still bring back.
            playFor (screen.plugin(), std::chrono::milliseconds (500));
            if (failedRequests > 0)
                std::fprintf (stderr, "%d failed X requests, the first: request %d, error %d\n", failedRequests.load(),
                              firstFailedRequest.load(), firstError.load());
            CHILD_CHECK (failedRequests == 0, 8);
            return 0;
        });
        EXPECT_EQ (status, 0) << (status == 1 ? "Xlib's default handler ended the host on a failed request" : "");
    }
}

// Children the process made: forks (by any library's fork) and children
// that ended (whatever made them).
std::atomic<int> forks { 0 }, endedChildren { 0 };

TEST_P (EditorDisplay, OpeningTheEditorStartsNoChildProcess)
{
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
        playFor (screen.plugin(), std::chrono::milliseconds (1000));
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
            // The repaint at the step's size, then the window on screen.
            playFor (screen.plugin(), std::chrono::milliseconds (250));
            return screen.host->expectEmbeddedSize (size);
        });
        if (! failure.empty())
            std::fprintf (stderr, "%s\n", failure.c_str());
        CHILD_CHECK (failure.empty(), 8);
        return 0;
    });
    EXPECT_EQ (status, 0) << (status < 0 ? "the host crashed" : "");
}

INSTANTIATE_TEST_SUITE_P (Editions, EditorDisplay, testing::ValuesIn (editions), editionName);
} // namespace
