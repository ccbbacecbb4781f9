// SPDX-License-Identifier: MIT
// The X11 backend's window and the window manager: the openers of the targets. The demo's own
// window is a fixed client area centred with its frame, only a close box, the button-face
// background that the X server itself paints on every expose, the star icon and the arrow cursor;
// over the whole screen it is a full-screen window, black. A host window (another program's, by
// its id) or the root is only taken: its size and visual are the target's own. A target it cannot
// draw in (gone, InputOnly, colour-mapped, or larger than it serves) is refused with one line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/icon.h"
#include "platform/common/placement.h"
#include "platform/x11/x11_internal.h"

namespace {

constexpr int32_t frameExtentsWaitMilliseconds = 500;  // for the window manager's frame size
constexpr int32_t frameExtentsRetryMilliseconds = 50;
constexpr int32_t mapWaitMilliseconds = 2000;  // for the window to be shown
constexpr int32_t mapRetryMilliseconds = 250;  // before the request to show it is made again
constexpr int32_t windowIconSize = 32;
constexpr double standardDpi = 96;  // the resolution at which --scale auto is 1
constexpr const char* windowClassName = "kelvarine";
constexpr const char* windowClassClass = "Kelvarine";

// Motif window manager hints: move and close only; a title with the window menu and a border.
constexpr unsigned long mwmHintsFunctions = 1ul << 0;
constexpr unsigned long mwmHintsDecorations = 1ul << 1;
constexpr unsigned long mwmFunctionMove = 1ul << 2;
constexpr unsigned long mwmFunctionClose = 1ul << 5;
constexpr unsigned long mwmDecorationBorder = 1ul << 1;
constexpr unsigned long mwmDecorationTitle = 1ul << 3;
constexpr unsigned long mwmDecorationMenu = 1ul << 4;

void setMotifHints(X11Window& window) {
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints{mwmHintsFunctions | mwmHintsDecorations, mwmFunctionMove | mwmFunctionClose,
            mwmDecorationBorder | mwmDecorationTitle | mwmDecorationMenu, 0, 0};
    Atom motif = XInternAtom(window.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(window.display, window.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

// _NET_WM_ICON: width, height, then the ARGB pixels, each in a long as format 32 requires.
void setIcon(X11Window& window) {
    std::vector<uint32_t> argb(static_cast<size_t>(windowIconSize) * windowIconSize);
    drawIcon(windowIconSize, argb.data());
    std::vector<unsigned long> data{static_cast<unsigned long>(windowIconSize),
                                    static_cast<unsigned long>(windowIconSize)};
    data.insert(data.end(), argb.begin(), argb.end());
    Atom icon = XInternAtom(window.display, "_NET_WM_ICON", False);
    XChangeProperty(window.display, window.window, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// Title (WM_NAME and UTF-8 _NET_WM_NAME), class, process id, the close request, icon and cursor.
void setIdentity(X11Window& window, const char* title) {
    Display* display = window.display;
    XStoreName(display, window.window, title);
    XSetIconName(display, window.window, title);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window.window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    XClassHint classHint{const_cast<char*>(windowClassName), const_cast<char*>(windowClassClass)};
    XSetClassHint(display, window.window, &classHint);
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(display, window.window, &wmHints);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    char* hostList[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(hostList, 1, &machine) != 0) {
        XSetWMClientMachine(display, window.window, &machine);
        XFree(machine.value);
    }
    long pid = static_cast<long>(getpid());
    XChangeProperty(display, window.window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XSetWMProtocols(display, window.window, &window.deleteWindow, 1);
    setMotifHints(window);
    setIcon(window);
    window.cursor = XCreateFontCursor(display, XC_left_ptr);
    XDefineCursor(display, window.window, window.cursor);
}

bool windowManagerSupports(Display* display, Atom feature) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, DefaultRootWindow(display),
                                    XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096, False,
                                    XA_ATOM, &type, &format, &count, &remaining, &data);
    bool found = false;
    if (status == Success && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, feature) != atoms + count;
    }
    if (data != nullptr) XFree(data);
    return found;
}

bool readFrameExtents(X11Window& window, Atom extentsAtom, FrameExtents& extents) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(window.display, window.window, extentsAtom, 0, 4, False,
                                    XA_CARDINAL, &type, &format, &count, &remaining, &data);
    bool found = status == Success && type == XA_CARDINAL && format == 32 && count == 4;
    if (found) {
        const auto* values = reinterpret_cast<const long*>(data);
        extents = FrameExtents{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                               static_cast<int32_t>(values[2]), static_cast<int32_t>(values[3])};
    }
    if (data != nullptr) XFree(data);
    return found;
}

// Asks the window manager for the frame it will put around the still hidden window; no frame when
// there is no window manager or it does not answer in time.
FrameExtents requestFrameExtents(X11Window& window) {
    FrameExtents extents{0, 0, 0, 0};
    Display* display = window.display;
    Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    Atom extentsAtom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    if (!windowManagerSupports(display, request)) return extents;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window.window;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    const int64_t deadline = monotonicMilliseconds() + frameExtentsWaitMilliseconds;
    int64_t nextRequest = 0;
    while (!readFrameExtents(window, extentsAtom, extents)) {
        const int64_t now = monotonicMilliseconds();
        if (now >= deadline) break;
        // Asked again now and then: a window manager that is still starting may miss the first.
        if (now >= nextRequest) {
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &message);
            XFlush(display);
            nextRequest = now + frameExtentsRetryMilliseconds;
        }
        // The answer is a property change on our window.
        awaitEvents(window, static_cast<int32_t>(std::min<int64_t>(deadline - now, 10)));
        drainEvents(window);
    }
    return extents;
}

// Centred with its frame, cut to a small screen; the size is fixed at what it got.
void placeTheWindow(X11Window& window, int32_t clientWidth, int32_t clientHeight) {
    Display* display = window.display;
    const int screen = DefaultScreen(display);
    WindowPlacement placement =
        placeWindow(DisplayWidth(display, screen), DisplayHeight(display, screen), clientWidth,
                    clientHeight, requestFrameExtents(window));
    window.width = placement.clientWidth;
    window.height = placement.clientHeight;
    XSizeHints sizeHints{};
    sizeHints.flags = PPosition | PMinSize | PMaxSize;
    sizeHints.x = placement.left;
    sizeHints.y = placement.top;
    sizeHints.min_width = sizeHints.max_width = window.width;
    sizeHints.min_height = sizeHints.max_height = window.height;
    XSetWMNormalHints(display, window.window, &sizeHints);
    // With the default north-west gravity the window manager puts its frame's corner where the
    // window is asked to be.
    XMoveResizeWindow(display, window.window, placement.left, placement.top,
                      static_cast<unsigned>(window.width), static_cast<unsigned>(window.height));
}

// Maps the window and waits for it to be shown. The request is made again now and then: a window
// manager that is still starting may lose it, and the window would then stay hidden.
void showTheWindow(X11Window& window) {
    const int64_t deadline = monotonicMilliseconds() + mapWaitMilliseconds;
    int64_t nextRequest = 0;
    drainEvents(window);
    while (!window.mapped) {
        const int64_t now = monotonicMilliseconds();
        if (now >= deadline) break;
        if (now >= nextRequest) {
            XMapWindow(window.display, window.window);
            XFlush(window.display);
            nextRequest = now + mapRetryMilliseconds;
        }
        awaitEvents(window, static_cast<int32_t>(std::min(deadline, nextRequest) - now));
        drainEvents(window);
    }
}

// The largest factor up to `scale` at which a window of the client's size times it leaves room
// on the screen for a frame; 1 at least.
int32_t screenFittingScale(Display* display, int32_t clientSize, int32_t scale) {
    const int screen = DefaultScreen(display);
    const int32_t shorter = std::min(DisplayWidth(display, screen), DisplayHeight(display, screen));
    return fittingScale(clientSize, scale, shorter, frameAllowance);
}

// --scale auto: the desktop's DPI setting (Xft.dpi) over 96, else the screen's pixels over its
// size in millimetres, rounded; no more than a window of the client's size times it leaves room
// on the screen for a frame.
int32_t automaticScale(Display* display, int32_t clientSize) {
    double dpi = 0;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True &&
            value.addr != nullptr) {
            dpi = std::strtod(value.addr, nullptr);
        }
        XrmDestroyDatabase(database);
    }
    const int screen = DefaultScreen(display);
    if (!(dpi > 0) && DisplayHeightMM(display, screen) > 0) {
        dpi = DisplayHeight(display, screen) * 25.4 / DisplayHeightMM(display, screen);
    }
    const int32_t scale = dpi > 0 ? static_cast<int32_t>(std::lround(dpi / standardDpi)) : 1;
    return screenFittingScale(display, clientSize, std::clamp(scale, 1, largestScale));
}

// Whether a target of this size can be served; false with the reason in errorText.
bool targetSizeServed(Window target, int32_t width, int32_t height) {
    if (int64_t{width} * height <= largestTargetPixels) return true;
    char what[160];
    std::snprintf(what, sizeof what, "0x%lx is %d by %d pixels, more than the demo serves (%lld",
                  static_cast<unsigned long>(target), width, height,
                  static_cast<long long>(largestTargetPixels));
    fail("the target window %s pixels, an 8K screen)", what);
    return false;
}

// The demo's own window, width by height, with its identity; not yet shown. A fitted one is black
// and hears of its exposures, for the black around the picture; of input it hears the keys when
// a key ends it.
void createOwnWindow(X11Window& window, const char* title) {
    Display* display = window.display;
    const int screen = DefaultScreen(display);
    const TargetTraits& traits = window.traits;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = traits.fitted
                                      ? BlackPixel(display, screen)
                                      : visualPixel(window.visual, fallbackButtonFacePixel);
    attributes.border_pixel = 0;
    // The window's own structure changes (its mapping, its size) and property changes (the
    // frame's size).
    attributes.event_mask = StructureNotifyMask | PropertyChangeMask |
                            (traits.fitted ? ExposureMask : NoEventMask) |
                            (traits.endingInput != EndingInput::none ? KeyPressMask : NoEventMask);
    window.window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(window.width),
        static_cast<unsigned>(window.height), 0, window.depth, InputOutput, window.visual,
        CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    setIdentity(window, title);
}

// The root window, or another program's window: its size and visual are the target's own, and
// only its structure changes and exposures are asked for. They are asked for first: a window
// destroyed a moment later is then still heard of, while one already gone fails the look that
// follows.
bool takeWindow(X11Window& window, Window taken) {
    Display* display = window.display;
    window.window = taken;
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(taken));
    clearXError();
    XSelectInput(display, taken, StructureNotifyMask | ExposureMask);
    XWindowAttributes target{};
    const Status found = XGetWindowAttributes(display, taken, &target);
    XSync(display, False);
    if (found == 0 || lastXError() != 0) return fail("there is no window %s on the X display", id);
    if (target.c_class == InputOnly) {
        return fail("the target window %s is InputOnly: nothing can be drawn in it", id);
    }
    if (!hasColourChannels(target.visual)) {
        return fail("%s", "the target window is colour-mapped; the demo needs TrueColor");
    }
    if (!targetSizeServed(taken, target.width, target.height)) return false;
    window.visual = target.visual;
    window.depth = target.depth;
    window.width = target.width;
    window.height = target.height;
    window.mapped = true;
    return true;
}

}  // namespace

// The fixed window, centred with its frame, `scale` times the client size (--scale); a factor
// too large for the screen gives way to the largest that fits, as one line says.
bool openFixedWindow(X11Window& window, const WindowTarget& target, const char* title) {
    const int32_t clientSize = std::max(window.clientWidth, window.clientHeight);
    if (target.scale == autoScale) {
        window.scale = automaticScale(window.display, clientSize);
    } else {
        const int32_t asked = std::clamp(target.scale, 1, largestScale);
        window.scale = screenFittingScale(window.display, clientSize, asked);
        if (window.scale < asked) {
            const int screen = DefaultScreen(window.display);
            char line[200];
            describeScaleTaken(line, sizeof line, asked, window.scale,
                               DisplayWidth(window.display, screen),
                               DisplayHeight(window.display, screen));
            std::fprintf(stderr, "%s\n", line);
        }
    }
    window.scaled = window.scale > 1;
    window.width = window.clientWidth * window.scale;
    window.height = window.clientHeight * window.scale;
    createOwnWindow(window, title);
    placeTheWindow(window, window.width, window.height);
    showTheWindow(window);
    return true;
}

// The screen's size, and the window manager asked to make it full-screen, over every monitor
// where it can.
bool openFullScreenWindow(X11Window& window, const WindowTarget& /*target*/, const char* title) {
    Display* display = window.display;
    const int screen = DefaultScreen(display);
    window.width = DisplayWidth(display, screen);
    window.height = DisplayHeight(display, screen);
    createOwnWindow(window, title);
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, window.window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&full), 1);
    showTheWindow(window);
    spreadOverEveryMonitor(window);
    return true;
}

bool takeHostWindow(X11Window& window, const WindowTarget& target, const char* /*title*/) {
    return takeWindow(window, static_cast<Window>(target.hostWindow));
}

bool takeRootWindow(X11Window& window, const WindowTarget& /*target*/, const char* /*title*/) {
    return takeWindow(window, DefaultRootWindow(window.display));
}
