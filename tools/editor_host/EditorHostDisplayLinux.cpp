#include "EditorHostDisplay.h"

#include <X11/Xlib.h>

namespace
{
// Without a window manager (Xvfb) some window-manager atoms don't exist and
// Xlib's default error handler would end the process.
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void editor_host::prepareDisplay()
{
    XSetErrorHandler (ignoreXErrors);
}
