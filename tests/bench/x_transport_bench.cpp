// What a repaint costs on its way to the X server, beside the drawing itself
// (BM_EditorFullRepaint): an image of a window's size handed to the server
// and drawn there. The editor's window goes with XPutImage, through the
// connection's socket; MIT-SHM's XShmPutImage, which leaves the pixels in
// memory both share, is measured beside it for comparison (the editor does
// not use it: the framework's probe for it swaps the process's X error
// handler). Each image is followed by a round trip, so the time includes the
// server's work. Sizes: the larger editor (1160 x 760) at content scales 1
// and 2, and a knob's area. Runs on a display (xvfb-run), like the editor
// benchmarks.

#include <benchmark/benchmark.h>

#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

// Last: Xlib's macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace
{
class ImageToServer
{
public:
    ImageToServer (int width, int height, bool sharedMemory) : shared (sharedMemory)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        const auto screen = DefaultScreen (display);
        auto* visual = DefaultVisual (display, screen);
        const auto depth = DefaultDepth (display, screen);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (display, window);
        gc = XCreateGC (display, window, 0, nullptr);

        if (shared)
        {
            if (! XShmQueryExtension (display))
                return;
            image = XShmCreateImage (display, visual, (unsigned) depth, ZPixmap, nullptr, &segment, (unsigned) width,
                                     (unsigned) height);
            segment.shmid = shmget (IPC_PRIVATE, (size_t) (image->bytes_per_line * image->height), IPC_CREAT | 0600);
            segment.shmaddr = image->data = static_cast<char*> (shmat (segment.shmid, nullptr, 0));
            segment.readOnly = False;
            XShmAttach (display, &segment);
        }
        else
        {
            image = XCreateImage (display, visual, (unsigned) depth, ZPixmap, 0, nullptr, (unsigned) width,
                                  (unsigned) height, 32, 0);
            image->data = static_cast<char*> (std::malloc ((size_t) (image->bytes_per_line * image->height)));
        }
        std::memset (image->data, 0x5a, (size_t) (image->bytes_per_line * image->height));
        XSync (display, False);
    }

    ~ImageToServer()
    {
        if (display == nullptr)
            return;
        if (image != nullptr)
        {
            if (shared)
            {
                XShmDetach (display, &segment);
                XSync (display, False);
                shmdt (segment.shmaddr);
                shmctl (segment.shmid, IPC_RMID, nullptr);
                image->data = nullptr;
            }
            XDestroyImage (image);
        }
        XFreeGC (display, gc);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool valid() const { return image != nullptr; }

    void send()
    {
        if (shared)
            XShmPutImage (display, window, gc, image, 0, 0, 0, 0, (unsigned) image->width, (unsigned) image->height, False);
        else
            XPutImage (display, window, gc, image, 0, 0, 0, 0, (unsigned) image->width, (unsigned) image->height);
        XSync (display, False);
    }

private:
    bool shared;
    Display* display = nullptr;
    Window window = 0;
    GC gc {};
    XImage* image = nullptr;
    XShmSegmentInfo segment {};
};

// Args: shared memory (0 or 1), width, height.
void BM_ImageToXServer (benchmark::State& state)
{
    ImageToServer rig ((int) state.range (1), (int) state.range (2), state.range (0) != 0);
    if (! rig.valid())
    {
        state.SkipWithError ("no X display (run under xvfb-run), or no MIT-SHM");
        return;
    }
    for (auto _ : state)
        rig.send();
    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (1) * state.range (2) * 4);
}
} // namespace

BENCHMARK (BM_ImageToXServer)
    ->ArgNames ({ "shm", "width", "height" })
    ->Args ({ 0, 1160, 760 })
    ->Args ({ 1, 1160, 760 })
    ->Args ({ 0, 2320, 1520 })
    ->Args ({ 1, 2320, 1520 })
    ->Args ({ 0, 64, 64 })
    ->Args ({ 1, 64, 64 })
    ->Unit (benchmark::kMillisecond);
