/*
 * Keeps a list of top-level windows over one X connection and can send a key press to one of them.
 * open() subscribes to the root window's children, pump() turns queued events into entries of
 * windows_, and owned_by() asks the server for the owners still unknown. Calls that wait for a
 * reply can leave new events in Xlib's queue, so the methods pump around them.
 */
#include "windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "processes.hpp"

namespace startup_bench {

void WindowWatch::CloseDisplay::operator()(_XDisplay* display) const { XCloseDisplay(display); }

std::expected<WindowWatch, std::string> WindowWatch::open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::unexpected("cannot open the X display");
    // Owns the connection from here on, so the early return below closes it too.
    WindowWatch watch(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        return std::unexpected("the X server has no XTEST extension");
    }
    // Windows come and go while we look at them: a request about one already
    // gone fails, and the answer to it is simply absent.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // Waits until the server has taken the subscription: a program started after open() returns
    // cannot create a top-level window unseen.
    XSync(display, False);
    return watch;
}

int WindowWatch::fd() const { return ConnectionNumber(display_.get()); }

void WindowWatch::forget() {
    // Events of the old run still in the queue become entries first and are cleared with the rest;
    // otherwise they would turn up in the new run.
    pump();
    windows_.clear();
}

void WindowWatch::pump() {
    Display* display = display_.get();
    // XNextEvent blocks on an empty queue, hence the check before each call. It also picks up
    // events that the attribute request below brings in.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        const std::int64_t now = now_ns();
        auto mark_mapped = [&](Window id) {
            const auto seen = std::ranges::find(windows_, id, &SeenWindow::id);
            // A map can be told twice, through the root's subscription and the window's own; the
            // first stamp stays.
            if (seen != windows_.end() && !seen->mapped_ns) seen->mapped_ns = now;
        };
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display)) {
            const Window id = event.xcreatewindow.window;
            windows_.push_back({.id = id, .created_ns = now, .mapped_ns = std::nullopt, .owner = std::nullopt});
            // Its own map events from now on; and in case it was mapped before that took hold:
            XSelectInput(display, id, StructureNotifyMask);
            XWindowAttributes attributes;
            // Zero means the window has already gone: its entry stays, without a map time.
            if (XGetWindowAttributes(display, id, &attributes) != 0 && attributes.map_state != IsUnmapped) {
                mark_mapped(id);
            }
        } else if (event.type == MapNotify) {
            mark_mapped(event.xmap.window);
        }
    }
}

std::vector<SeenWindow> WindowWatch::owned_by(pid_t pid) {
    Display* display = display_.get();
    pump();
    // No pump inside this loop: it could append to windows_ and invalidate the reference.
    for (SeenWindow& window : windows_) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A window may set the property some time after its creation, so one without an owner is
        // asked again on every call. An absent property also returns Success, which is why type,
        // format and count are checked.
        if (!window.owner &&
            XGetWindowProperty(display, window.id, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 1) {
            unsigned long value = 0;  // 32-bit items come as longs
            std::copy_n(data, sizeof value, reinterpret_cast<unsigned char*>(&value));
            window.owner = static_cast<pid_t>(value);
        }
        // Outside the condition, because Xlib can hand back memory even when the checks fail.
        if (data != nullptr) XFree(data);
    }
    pump();  // what arrived during the round trips
    std::vector<SeenWindow> owned;
    // An empty owner never equals a pid, so windows with no known owner are left out.
    std::ranges::copy_if(windows_, std::back_inserter(owned), [&](const SeenWindow& w) { return w.owner == pid; });
    return owned;
}

std::int64_t WindowWatch::press_ctrl_w(unsigned long window) {
    Display* display = display_.get();
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // Raise and focus are processed before the clock is read, so their cost stays out of the time
    // measured from the press.
    XSync(display, False);
    const std::int64_t pressed = now_ns();
    // Control goes down first and up last, so that W arrives while it is held.
    for (const auto& [key, down] :
         {std::pair{KeySym{XK_Control_L}, True}, {XK_w, True}, {XK_w, False}, {XK_Control_L, False}}) {
        // The last argument is a delay in milliseconds; CurrentTime is 0, so nothing waits.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down, CurrentTime);
    }
    XFlush(display);
    // XSync may have moved events from the socket into Xlib's queue, where a wait on fd() would
    // not notice them.
    pump();
    return pressed;
}

}  // namespace startup_bench
