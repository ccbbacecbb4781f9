// SPDX-License-Identifier: MIT
// The full-screen window over every monitor: where the window manager offers the hint for it
// (_NET_WM_FULLSCREEN_MONITORS), it is asked to spread the window from the topmost monitor to the
// bottommost and from the leftmost to the rightmost, RandR's monitors being its indices; the
// present then puts a square on each, as on the root. Elsewhere the window manager decides, one
// monitor as a rule.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/x11/x11_internal.h"

namespace {

// Whether the window manager says it takes the hint.
bool windowManagerOffers(Display* display, Atom hint) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    bool offered = false;
    if (type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !offered; ++i) offered = atoms[i] == hint;
    }
    XFree(data);
    return offered;
}

}  // namespace

void spreadOverEveryMonitor(X11Window& window) {
    Display* display = window.display;
    const Atom hint = XInternAtom(display, "_NET_WM_FULLSCREEN_MONITORS", False);
    if (!windowManagerOffers(display, hint)) return;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors == nullptr) return;
    // The monitors at each edge of the screen.
    long edges[4] = {0, 0, 0, 0};  // top, bottom, left, right
    for (int i = 1; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.y < monitors[edges[0]].y) edges[0] = i;
        if (m.y + m.height > monitors[edges[1]].y + monitors[edges[1]].height) edges[1] = i;
        if (m.x < monitors[edges[2]].x) edges[2] = i;
        if (m.x + m.width > monitors[edges[3]].x + monitors[edges[3]].width) edges[3] = i;
    }
    XRRFreeMonitors(monitors);
    if (count < 2) return;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window.window;
    message.xclient.message_type = hint;
    message.xclient.format = 32;
    for (int i = 0; i < 4; ++i) message.xclient.data.l[i] = edges[i];
    message.xclient.data.l[4] = 1;  // from an application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(display);
}
