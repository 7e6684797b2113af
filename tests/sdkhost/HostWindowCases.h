#pragma once

// What a host does to the editor view's window on screen, checked the same
// way on each system (test_editor_display.cpp on X11, test_view_windows.cpp
// on Windows): a host that resizes the plug-in's window itself, and a host
// that closes the view while it handles the view's own resize request. Each
// check runs in a case's process of its own and answers 0, or the number of
// the check that failed.
//
// `Screen` is the system's host: its `editor` (the view), `host` (the
// host's window: parent(), resizePluginWindow), and
//   int start (binary)       an instance of the bundle and the host's
//                            window, no view yet (0, or a failed check);
//   int open (binary)        start, then openView;
//   int newView()            a view of the instance's controller (the frame
//                            set as this host sets it), not attached yet;
//   int openView()           newView, attached to the host's window;
//   void playFor (ms)        notes and knob moves while the host's UI thread
//                            serves the plug-in;
//   std::string waitForEmbeddedSize (size)
//                            "" once the plug-in's window is the view's size
//                            (within seconds), else what is wrong;
//   Plugin& plugin();
//   void step (text)         what the case is doing (for a crash's report).

#include <chrono>
#include <cstdio>
#include <string>

#include "CaseChecks.h"
#include "SdkHostFixture.h"
#include "ViewSizes.h"

namespace sdkhost_tests
{
struct HostResizeCase
{
    const char* name;
    int width, height;
};

inline const HostResizeCase hostResizeCases[] {
    { "smaller", 400, 300 },
    { "larger", 2000, 1500 },
    { "one pixel", 1, 1 },
    { "23170 x 23170 (its pixels' bytes an int's worth)", 23170, 23170 },
    { "32767 x 32767 (the largest window X and Windows make)", 32767, 32767 },
};

// The host resizes the plug-in's window to each size of the table, at
// content scales 1 and 1.5: the window comes back at the view's size, the
// view keeps its size and still takes its own size from onSize.
template <typename Screen>
int checkWindowTheHostResizes (Screen& screen, const char* binary)
{
    using std::chrono::milliseconds;
    if (const auto failed = screen.open (binary))
        return failed;
    const auto editorSize = screen.editor->size();
    CHILD_CHECK (editorSize.has_value(), 7);
    for (const float scale : { 1.0f, 1.5f })
    {
        CHILD_CHECK (screen.editor->setContentScale (scale) == Steinberg::kResultOk, 8);
        const auto size = scaledSize (*editorSize, scale);
        for (const auto& row : hostResizeCases)
        {
            char scaleText[32];
            std::snprintf (scaleText, sizeof (scaleText), " at scale %g", (double) scale);
            screen.step (row.name + std::string (scaleText));
            CHILD_CHECK (screen.host->resizePluginWindow (row.width, row.height), 9);
            // A repaint after the host's resize, then the window on screen.
            screen.playFor (milliseconds (200));
            const auto failure = screen.waitForEmbeddedSize (size);
            if (! failure.empty())
                std::fprintf (stderr, "%s%s: %s\n", row.name, scaleText, failure.c_str());
            CHILD_CHECK (failure.empty(), 10);
            const auto viewSize = screen.editor->size();
            if (! viewSize || ! sameRect (*viewSize, size))
                std::fprintf (stderr, "%s%s: the view's size is %s, expected %s\n", row.name, scaleText,
                              viewSize ? textOf (*viewSize).c_str() : "refused", textOf (size).c_str());
            CHILD_CHECK (viewSize && sameRect (*viewSize, size), 11);
            // The host can still give the view its own size.
            auto own = size;
            CHILD_CHECK (screen.editor->view->onSize (&own) == Steinberg::kResultOk, 12);
        }
    }
    screen.step ("closing");
    screen.editor.reset();
    screen.playFor (milliseconds (200));
    return 0;
}

struct CloseDuringResizeCase
{
    const char* name;
    bool duringAttach; // else during a content scale change
    bool release;      // the host also takes the frame away and releases the view
};

inline const CloseDuringResizeCase closeDuringResizeCases[] {
    { "removed while attached() asks for its size", true, false },
    { "removed and released while attached() asks for its size", true, true },
    { "removed while a content scale change asks for the new size", false, false },
    { "removed and released while a content scale change asks for the new size", false, true },
};

// The host closes the view inside the view's resize request; then it goes
// on: a new view of the same controller opens in its window at the view's
// size, and a note sounds.
template <typename Screen>
int checkHostClosesTheViewDuringItsResize (Screen& screen, const char* binary, const CloseDuringResizeCase& row)
{
    using std::chrono::milliseconds;
    if (const auto failed = screen.start (binary))
        return failed;
    CHILD_CHECK (screen.newView() == 0, 13);
    auto& editor = *screen.editor;
    const auto close = [&editor, &row] {
        if (row.release)
            editor.close();
        else
            editor.remove();
    };
    screen.step (row.name);
    if (row.duringAttach)
    {
        editor.frame.duringResize = close;
        editor.attach (screen.host->parent());
    }
    else
    {
        CHILD_CHECK (editor.attach (screen.host->parent()) == Steinberg::kResultOk, 14);
        screen.playFor (milliseconds (300));
        editor.frame.duringResize = close;
        editor.setContentScale (2.0f);
    }
    CHILD_CHECK (editor.frame.resizeRequests > 0, 15);
    screen.playFor (milliseconds (300));
    screen.editor.reset();

    // The plug-in goes on, and its editor opens again (the closed view's
    // window gone from the host's).
    screen.step ("a new view after: " + std::string (row.name));
    CHILD_CHECK (screen.openView() == 0, 16);
    const auto size = screen.editor->size();
    CHILD_CHECK (size.has_value(), 17);
    const auto failure = screen.waitForEmbeddedSize (*size);
    if (! failure.empty())
        std::fprintf (stderr, "a new view after %s: %s\n", row.name, failure.c_str());
    CHILD_CHECK (failure.empty(), 18);
    screen.playFor (milliseconds (300));
    screen.step ("closing");
    screen.editor.reset();
    CHILD_CHECK (screen.plugin().peakOfNote() > audible, 19);
    return 0;
}
} // namespace sdkhost_tests
