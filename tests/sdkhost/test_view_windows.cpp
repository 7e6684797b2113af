// The editor view embedded in a window of the host's on Windows, as a
// Windows host shows it (run under Wine with a display): the host's window
// is a plain top-level window of the test's, the plug-in's window is the
// child the view makes in it, and the host's UI thread is the test's, which
// pumps the thread's messages whenever it waits. Each case runs in a process
// of its own (this program started again with --case), so that a crash or a
// hang fails that case alone and says so. tools/test-windows.sh runs it with
// Wine's heap checks, which overwrite freed memory: code that goes on with a
// closed view's objects crashes there instead of reading what was left.
//   - A host that resizes the plug-in's window itself (SetWindowPos) gets it
//     back at the editor's size, at content scales 1 and 1.5, also at sizes
//     whose pixels overflow the renderer's image; the view keeps its size
//     and still takes its own size from onSize.
//   - A host that closes the view while it handles the view's resize request
//     (asked during attached, or after a content scale change) goes on: a
//     note sounds, and a new view of the same controller opens in the host's
//     window.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "HostWindowCases.h"
#include "SdkHostFixture.h"
#include "ViewSizes.h"

// Last: its macros (min, max, and names such as interface) would rename what
// the headers above declare.
#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

using namespace sdkhost;

namespace
{
using namespace sdkhost_tests;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What the case's process is doing, for the report of a crash.
std::string currentStep = "starting";

// The host's UI thread serves its messages for `time`: the plug-in's
// windows, its timers and its posted messages are served here, as in a
// Windows host's message loop.
void pumpMessages (milliseconds time)
{
    const auto end = Clock::now() + time;
    for (;;)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        const auto left = std::chrono::duration_cast<milliseconds> (end - Clock::now());
        if (left.count() <= 0)
            return;
        MsgWaitForMultipleObjects (0, nullptr, FALSE, (DWORD) std::min<long long> (left.count(), 10), QS_ALLINPUT);
    }
}

// ... until `done` (asked after each round) or `limit`; done's last answer.
bool pumpMessagesUntil (const std::function<bool()>& done, milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (! done())
    {
        if (Clock::now() >= end)
            return false;
        pumpMessages (milliseconds (10));
    }
    return true;
}

// The host's own top-level window, which the view is embedded in.
class HostWindow
{
public:
    HostWindow()
    {
        const auto instance = GetModuleHandleW (nullptr);
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW (nullptr, (LPCWSTR) IDC_ARROW);
        windowClass.lpszClassName = className;
        RegisterClassW (&windowClass);
        window = CreateWindowExW (0, className, L"Host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1600, 1200,
                                  nullptr, nullptr, instance, nullptr);
        if (window != nullptr)
        {
            ShowWindow (window, SW_SHOWNOACTIVATE);
            UpdateWindow (window);
        }
    }

    ~HostWindow()
    {
        if (window != nullptr)
            DestroyWindow (window);
    }

    bool valid() const { return window != nullptr; }
    void* parent() const { return window; }

    // The plug-in's window inside the host's (null when there is none).
    HWND pluginWindow() const { return GetWindow (window, GW_CHILD); }

    int numChildWindows() const
    {
        int count = 0;
        for (auto child = GetWindow (window, GW_CHILD); child != nullptr; child = GetWindow (child, GW_HWNDNEXT))
            ++count;
        return count;
    }

    // The host makes the plug-in's window this size, as a host that lays
    // out the windows inside its own does; whether the system took the call.
    bool resizePluginWindow (int width, int height)
    {
        return SetWindowPos (pluginWindow(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
    }

    // "" when the host's window holds one window, the plug-in's, of the
    // view's size (outside and inside); else what is wrong.
    std::string expectEmbeddedSize (const Steinberg::ViewRect& size) const
    {
        const auto plugin = pluginWindow();
        if (plugin == nullptr)
            return "the plug-in has no window in the host's";
        if (const auto count = numChildWindows(); count != 1)
            return "the host's window holds " + std::to_string (count) + " windows";
        RECT outside {}, inside {};
        GetWindowRect (plugin, &outside);
        GetClientRect (plugin, &inside);
        const auto width = size.getWidth(), height = size.getHeight();
        if (outside.right - outside.left != width || outside.bottom - outside.top != height
            || inside.right - inside.left != width || inside.bottom - inside.top != height)
            return "the plug-in's window is " + std::to_string (outside.right - outside.left) + " x "
                   + std::to_string (outside.bottom - outside.top) + " (inside "
                   + std::to_string (inside.right - inside.left) + " x " + std::to_string (inside.bottom - inside.top)
                   + "), the view " + textOf (size);
        return {};
    }

private:
    static constexpr const wchar_t* className = L"KorvaldaTestHostWindow";
    HWND window = nullptr;
};

// In a case's process: an instance of the bundle, its editor open in a
// window of the host's.
struct EditorInWindow
{
    // 0, or the number of the check that failed (1 to 5).
    int open (const char* binary)
    {
        if (const auto failed = start (binary))
            return failed;
        return openView();
    }

    // The instance and the host's window, no view yet.
    int start (const char* binary)
    {
        std::string error;
        module = Module::load (binary, error);
        if (module == nullptr)
            std::fprintf (stderr, "%s\n", error.c_str());
        CHILD_CHECK (module != nullptr, 1);
        instance = Plugin::create (module, error);
        if (instance == nullptr)
            std::fprintf (stderr, "%s\n", error.c_str());
        CHILD_CHECK (instance != nullptr, 2);
        host = std::make_unique<HostWindow>();
        CHILD_CHECK (host->valid(), 3);
        return 0;
    }

    // A view of the instance's controller (this host's frame offers no run
    // loop: Windows has one message loop per thread).
    int newView()
    {
        editor = EditorView::create (*instance->controller);
        CHILD_CHECK (editor != nullptr, 4);
        return 0;
    }

    // ... attached to the host's window.
    int openView()
    {
        if (const auto failed = newView())
            return failed;
        CHILD_CHECK (editor->attach (host->parent()) == Steinberg::kResultOk, 5);
        return 0;
    }

    Plugin& plugin() { return *instance; }

    void step (const std::string& what) { currentStep = what; }

    // The plug-in at work for a while with its editor open: notes play (the
    // voices' lights blink) and the host moves a knob, so that the editor
    // repaints, while the host's thread serves its messages.
    void playFor (milliseconds time)
    {
        const auto volume = instance->parameterIds().front();
        const auto end = Clock::now() + time;
        for (int i = 0; Clock::now() < end; ++i)
        {
            EventList notes;
            notes.noteOn (36).noteOn (38).noteOn (42);
            instance->process (512, &notes);
            instance->controller->setParamNormalized (volume, (i % 10) / 10.0);
            pumpMessages (milliseconds (40));
        }
    }

    // The plug-in's window reaches the view's size within a few seconds; ""
    // or what is wrong.
    std::string waitForEmbeddedSize (const Steinberg::ViewRect& size)
    {
        std::string failure;
        pumpMessagesUntil (
            [&] {
                failure = host->expectEmbeddedSize (size);
                return failure.empty();
            },
            milliseconds (5000));
        return failure;
    }

    // (In this order: the view goes before the host's window, the window
    // before the instance, the instance before its module.)
    std::shared_ptr<Module> module;
    std::unique_ptr<Plugin> instance;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<EditorView> editor;
};

// ---- the cases, each run in a process of its own ------------------------------------------------

const std::string windowResizeCase = "window-the-host-resizes", closeDuringResizeCase = "close-during-resize";

// The case named on this program's command line; 0 when every check held,
// else the number of the one that failed.
int runCase (const std::string& name, int edition, int row)
{
    if (edition < 0 || edition >= (int) std::size (editions))
        return 90;
    const auto binary = editions[edition].binary;
    EditorInWindow screen;
    if (name == windowResizeCase)
        return checkWindowTheHostResizes (screen, binary);
    if (name == closeDuringResizeCase && row >= 0 && row < (int) std::size (closeDuringResizeCases))
        return checkHostClosesTheViewDuringItsResize (screen, binary, closeDuringResizeCases[row]);
    return 91;
}

// A crash in the case's process: said with the step it happened in, and the
// process ends with the exception's code at once (no debugger, no dialog
// that waits for a click).
LONG WINAPI reportCrash (EXCEPTION_POINTERS* exception)
{
    std::fprintf (stderr, "crash (exception 0x%08lx at %p) during: %s\n",
                  (unsigned long) exception->ExceptionRecord->ExceptionCode,
                  exception->ExceptionRecord->ExceptionAddress, currentStep.c_str());
    std::fflush (stderr);
    TerminateProcess (GetCurrentProcess(), (UINT) exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// ---- the tests: each case in a process of its own -------------------------------------------------

std::wstring widened (const std::string& text)
{
    return std::wstring (text.begin(), text.end());
}

std::string hex (unsigned long value)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0x%08lx", value);
    return text;
}

// Runs a case in a process of its own: "" when it passed, else what went
// wrong. The case writes its result into a file of the parent's before it
// returns: a process that ends without one crashed, whatever its exit code
// (a crash may leave it 0).
std::string inOwnProcess (const std::string& name, int edition, int row = 0)
{
    wchar_t program[MAX_PATH * 4] = {}, folder[MAX_PATH + 1] = {}, resultFile[MAX_PATH + 1] = {};
    GetModuleFileNameW (nullptr, program, (DWORD) std::size (program));
    GetTempPathW ((DWORD) std::size (folder), folder);
    if (GetTempFileNameW (folder, L"kvw", 0, resultFile) == 0)
        return "no file for the case's result (error " + std::to_string (GetLastError()) + ")";
    auto commandLine = L"\"" + std::wstring (program) + L"\" --case " + widened (name) + L" "
                       + std::to_wstring (edition) + L" " + std::to_wstring (row) + L" \"" + resultFile + L"\"";

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle (STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle (STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    std::fflush (nullptr);
    if (! CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    {
        DeleteFileW (resultFile);
        return "the case's process did not start (error " + std::to_string (GetLastError()) + ")";
    }
    CloseHandle (process.hThread);
    // The cases take seconds: a case that takes minutes hangs.
    const bool ended = WaitForSingleObject (process.hProcess, 180 * 1000) == WAIT_OBJECT_0;
    if (! ended)
    {
        TerminateProcess (process.hProcess, 1);
        WaitForSingleObject (process.hProcess, 10 * 1000);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess (process.hProcess, &exitCode);
    CloseHandle (process.hProcess);

    int result = -1;
    if (auto* file = _wfopen (resultFile, L"r"))
    {
        if (std::fscanf (file, "%d", &result) != 1)
            result = -1;
        std::fclose (file);
    }
    DeleteFileW (resultFile);

    if (! ended)
        return result < 0 ? "the case hung (ended after 3 minutes)" : "the case's process did not end after the case";
    if (result < 0)
        return "the host crashed (exit code " + hex (exitCode) + ")";
    if (result > 0)
        return "check " + std::to_string (result) + " failed";
    if (exitCode != 0)
        return "the host's process ended with " + hex (exitCode) + " after the case";
    return {};
}

class EditorInHostWindow : public testing::TestWithParam<Edition>
{
protected:
    // The edition's place in `editions`, which names it to the case's process.
    int edition() const
    {
        for (int i = 0; i < (int) std::size (editions); ++i)
            if (std::strcmp (editions[i].name, GetParam().name) == 0)
                return i;
        return -1;
    }
};

TEST_P (EditorInHostWindow, AWindowTheHostResizesComesBackAtTheEditorsSize)
{
    EXPECT_EQ (inOwnProcess (windowResizeCase, edition()), "");
}

TEST_P (EditorInHostWindow, AHostThatClosesTheViewWhileHandlingItsResizeRequestGoesOn)
{
    for (int row = 0; row < (int) std::size (closeDuringResizeCases); ++row)
    {
        SCOPED_TRACE (closeDuringResizeCases[row].name);
        EXPECT_EQ (inOwnProcess (closeDuringResizeCase, edition(), row), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, EditorInHostWindow, testing::ValuesIn (editions), editionName);
} // namespace

int main (int argc, char** argv)
{
    // A case's process: --case NAME EDITION ROW RESULT-FILE.
    if (argc == 6 && std::strcmp (argv[1], "--case") == 0)
    {
        SetUnhandledExceptionFilter (reportCrash);
        // Windows' own error boxes would wait for a click.
        SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        const auto result = runCase (argv[2], std::atoi (argv[3]), std::atoi (argv[4]));
        if (auto* file = std::fopen (argv[5], "w"))
        {
            std::fprintf (file, "%d\n", result);
            std::fclose (file);
        }
        std::fflush (nullptr);
        return result;
    }
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
