#include "windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "clock.hpp"

namespace startup_bench {
namespace {

// Windows come and go while we look at them; a request about one already
// gone fails, and the answer to it is simply absent.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

void WindowWatch::CloseDisplay::operator()(_XDisplay* display) const { XCloseDisplay(display); }

std::expected<WindowWatch, std::string> WindowWatch::open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::unexpected("cannot open the X display");
    WindowWatch watch(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        return std::unexpected("the X server has no XTEST extension");
    }
    XSetErrorHandler(&ignore_errors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    return watch;
}

int WindowWatch::fd() const { return ConnectionNumber(display_.get()); }

void WindowWatch::pump() {
    while (XPending(display_.get()) > 0) handle_one();
}

void WindowWatch::forget() {
    pump();
    windows_.clear();
}

void WindowWatch::handle_one() {
    XEvent event;
    XNextEvent(display_.get(), &event);
    const std::int64_t now = now_ns();
    Display* display = display_.get();

    auto mark_mapped = [&](Window id) {
        const auto seen = std::ranges::find(windows_, id, &SeenWindow::id);
        if (seen == windows_.end() || seen->mapped_ns) return;
        seen->mapped_ns = now;
        seen->owner = window_pid(id);
    };

    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display)) {
        const Window id = event.xcreatewindow.window;
        windows_.push_back({.id = id, .created_ns = now, .mapped_ns = std::nullopt, .owner = std::nullopt});
        // Its own map events from now on; and in case it was mapped before that took hold:
        XSelectInput(display, id, StructureNotifyMask);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, id, &attributes) != 0 && attributes.map_state != IsUnmapped) mark_mapped(id);
    } else if (event.type == MapNotify) {
        mark_mapped(event.xmap.window);
    }
}

std::optional<pid_t> WindowWatch::window_pid(unsigned long window) {
    Display* display = display_.get();
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1) {
        unsigned long value = 0;
        std::copy_n(data, sizeof value, reinterpret_cast<unsigned char*>(&value));  // 32-bit items come as longs
        pid = static_cast<pid_t>(value);
    }
    if (data != nullptr) XFree(data);
    return pid;
}

std::vector<SeenWindow> WindowWatch::owned_by(pid_t pid) {
    pump();
    for (SeenWindow& window : windows_) {
        if (!window.owner) window.owner = window_pid(window.id);
    }
    pump();  // what arrived during the round trips
    std::vector<SeenWindow> owned;
    for (const SeenWindow& window : windows_) {
        if (window.owner == pid) owned.push_back(window);
    }
    return owned;
}

std::expected<std::int64_t, std::string> WindowWatch::press_ctrl_w(unsigned long window) {
    Display* display = display_.get();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode w = XKeysymToKeycode(display, XK_w);
    if (control == 0 || w == 0) return std::unexpected("the keyboard map has no Control_L or w");
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);

    const std::int64_t pressed = now_ns();
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, w, True, CurrentTime);
    XTestFakeKeyEvent(display, w, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
    pump();
    return pressed;
}

}  // namespace startup_bench
