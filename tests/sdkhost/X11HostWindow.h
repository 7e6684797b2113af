#pragma once

// The host's own side of an X display, for the tests and the fuzz target
// that embed the editor view in a window of the host's on Linux. Include it
// after the SDK's headers: Xlib's macros (None, Bool, Status) would rename
// what they declare.

#include <string>
#include <utility>

#include "ViewSizes.h"

#include <X11/Xlib.h>

namespace sdkhost_tests
{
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
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool valid() const { return display != nullptr; }
    void* parent() const { return reinterpret_cast<void*> (window); }

    // The window goes, and with it every window inside it (the plug-in's).
    void destroy()
    {
        XDestroyWindow (display, std::exchange (window, 0));
        XSync (display, False);
    }

    // The host's connection to the server closes: the server destroys the
    // host's windows, the plug-in's inside them, soon after. The host's window
    // that goes (0 when there was none).
    ::Window closeConnection()
    {
        XCloseDisplay (std::exchange (display, nullptr));
        return std::exchange (window, 0);
    }

    // The plug-in's window inside the host's (0 when there is none).
    ::Window pluginWindow() const
    {
        ::Window root = 0, parentWindow = 0, *children = nullptr, found = 0;
        unsigned int count = 0;
        XSync (display, False);
        if (XQueryTree (display, window, &root, &parentWindow, &children, &count) != 0 && count > 0)
            found = children[0];
        if (children != nullptr)
            XFree (children);
        return found;
    }

    // The host makes the plug-in's window this size (as toolkits that manage
    // their embedded windows do); whether there was one.
    bool resizePluginWindow (int width, int height)
    {
        const auto plugin = pluginWindow();
        if (plugin == 0)
            return false;
        XResizeWindow (display, plugin, (unsigned int) width, (unsigned int) height);
        XSync (display, False);
        return true;
    }

    // The size of the plug-in's window inside the host's, or "" with a
    // failure when there is none or it has another size.
    std::string expectEmbeddedSize (const Steinberg::ViewRect& size) const
    {
        const auto plugin = pluginWindow();
        if (plugin == 0)
            return "the plug-in has no window in the host's";
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, plugin, &attributes);
        if (attributes.width != size.getWidth() || attributes.height != size.getHeight())
            return "the plug-in's window is " + std::to_string (attributes.width) + " x "
                   + std::to_string (attributes.height) + " on screen, the view " + textOf (size);
        return {};
    }

private:
    Display* display = nullptr;
    ::Window window = 0;
};
} // namespace sdkhost_tests
