// SPDX-License-Identifier: MIT
// The real window on Xlib: a fixed client area centred with its frame, only a close box, the
// button-face background that the X server itself paints on every expose, the star icon and the
// arrow cursor. Its surfaces: the WindowSurface is an X image, in shared memory (MIT-SHM) where the
// server allows it, sent with XShmPutImage and its completion event; the present waits for that
// event only before it writes the image again, never for the server each frame. Where the screen's
// pixels are not 32-bit red-high TrueColor the demo draws into a buffer of its own and the present
// converts. The poll drains everything pending in one call; SIGINT, SIGTERM and SIGHUP become close
// requests once the window is open, and a close so requested that a display which stopped
// answering holds up for two seconds ends the program with one line; a lost display ends it with
// one line too. A window destroyed by another program is a close. Besides its own fixed window the
// demo can draw into the root window or another program's window (a screen saver's hack), into
// its own window over the whole screen, or into its own window scale times as large (--scale):
// the picture is then scaled into a square (one on each RandR monitor of a screen split into
// several), by the presenter chosen when the target's size is known: on 24/32-bit TrueColor
// targets the X server scales it (RENDER, nearest filter) from a pixmap it gets once a frame;
// elsewhere the demo converts each picture pixel once into the target's format and scales it into
// an image of the square alone (platform/common/scaled_picture.h). The black around the square is
// drawn when the size changes or the target is exposed, never frame by frame. What a frame needs
// does not grow with the target beyond that square. A target it cannot draw in (InputOnly, or
// larger than it serves) is refused with one line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/icon.h"
#include "platform/backend.h"
#include "platform/common/memory_surfaces.h"
#include "platform/common/printable_text.h"
#include "platform/common/scaled_picture.h"
#include "platform/placement.h"
#include "platform/platform.h"
#include "platform/posix/signals.h"

constexpr int32_t maxSquares = 16;  // the monitors a screen may be split into that get a square

// How the picture reaches a scaled target: chosen when the target's size is known (at start and
// at each change of it), never frame by frame.
enum class Presenter {
    none,          // no picture for this size (too large, or out of memory)
    serverScaled,  // the picture goes to a pixmap once a frame; RENDER scales it into the square
    clientScaled,  // the demo scales the picture, in the target's format, into an image of the
                   // square
};

struct NativeWindow {
    Display* display;
    Window window;
    Visual* visual;
    int depth;
    Cursor cursor;
    Atom protocols;         // WM_PROTOCOLS
    Atom deleteWindow;      // WM_DELETE_WINDOW: the close request
    int completionEvent;    // the event type of a finished XShmPutImage; -1 without MIT-SHM
    int32_t width, height;  // the client area's size, or the whole target's when scaled
    int32_t clientWidth, clientHeight;  // the demo's window surface
    TargetTraits traits;                // what the target is (platform/target.h)
    int32_t scale;                      // the own window's factor (1 for the plain window)
    bool scaled;     // the picture goes scaled into the target (or into a window scale times ours)
    bool resized;    // the target's size changed: the present is made again before the next one
    int64_t imageMissingSince;  // when an image for the target's size could not be made; -1 if
                                // it could, or the failure has been reported
    bool mapped;
    bool gone;  // destroyed by another program
    bool closeRequested;

    // The WindowSurface's image and how the present sends it.
    XImage* image;
    XShmSegmentInfo segment;
    bool shared;          // the image lives in shared memory
    bool direct;          // the demo draws straight into the image (screen order = ours)
    int32_t presentsPending;  // shared-memory puts whose completion has not come yet
    GC gc;
    bool convertible;          // the image's format has a fast conversion of ours
    PixelConverter converter;  // from our pixels to the image's, when convertible

    // When scaled: how the picture goes, chosen when the target's size is known, and what it
    // needs; nothing of it grows with the target beyond the square's own image.
    Presenter presenter;
    ScaledSquare squares[maxSquares];  // where the picture goes in the target: one square, or
    int32_t squareCount;               // one on each monitor, all of one side
    bool borderDue;                    // the black around the square is drawn at the next present
    bool serverCanScale;               // RENDER is there and cheap for the target (found at start)
    XRenderPictFormat* targetFormat;   // the target's RENDER format, when the server can scale
    Pixmap picturePixmap;              // serverScaled: the picture, in the server
    GC pixmapGc;
    Picture pictureSource;            // the pixmap, with the nearest filter and the scale
    Picture targetPicture;            // the target
    Surface upload;                   // serverScaled: the image that goes to the pixmap, our order
    std::vector<int32_t> sourceMap;   // clientScaled: the picture's column of each square column
    std::vector<uint32_t> rowBuffer;  // clientScaled: one picture row, converted
};

namespace {

NativeWindow theWindow;
bool windowIsOpen = false;
WindowTarget chosenTarget = ownFixedWindow();  // the target being opened, or open
char errorText[512];
int lastXError = 0;  // the code of the last protocol error, for the calls that may be refused

constexpr int32_t frameExtentsWaitMilliseconds = 500;  // for the window manager's frame size
constexpr int32_t frameExtentsRetryMilliseconds = 50;
constexpr int32_t mapWaitMilliseconds = 2000;     // for the window to be shown
constexpr int32_t mapRetryMilliseconds = 250;     // before the request to show it is made again
constexpr int32_t presentWaitMilliseconds = 100;  // for the server to take a present
// The largest target served: 2^25 pixels (an 8K screen, 7680 by 4320, has 33 177 600), an image
// of 128 MiB. A larger one would cost gigabytes and frames of seconds.
constexpr int64_t largestTargetPixels = int64_t{1} << 25;
// How long an image for the target's size may be missing before the demo says so.
constexpr int64_t missingImageReportMilliseconds = 1000;
constexpr int32_t windowIconSize = 32;
constexpr double standardDpi = 96;      // the resolution at which --scale auto is 1
constexpr int32_t frameAllowance = 64;  // room left on the screen for a frame, by --scale auto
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

// The display to open: the one asked for (-display), else DISPLAY's; "" when there is none.
const char* displayName() {
    if (chosenTarget.display != nullptr) return chosenTarget.display;
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

// The display's name as it may be printed, in a buffer of its own.
const char* printableDisplayName() {
    static std::string printable;
    printable = printableText(displayName());
    return printable.c_str();
}

int recordXError(Display* /*display*/, XErrorEvent* error) {
    lastXError = error->error_code;
    return 0;
}

// Xlib calls this when the connection to the X server breaks; it must not return. The music
// player is tied to the demo's life and ends with it.
int reportLostDisplay(Display* /*display*/) {
    std::fprintf(stderr, "kelvarine: lost the connection to the X display \"%s\"; exiting\n",
                 printableDisplayName());
    std::fflush(stderr);
    _exit(1);
}

bool fail(const char* format, const char* detail) {
    std::snprintf(errorText, sizeof errorText, format, detail);
    return false;
}

int64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void handleEvent(NativeWindow& window, const XEvent& event) {
    if (event.type == window.completionEvent) {
        if (window.presentsPending > 0) --window.presentsPending;
    } else if (event.type == ClientMessage && event.xclient.message_type == window.protocols &&
               static_cast<Atom>(event.xclient.data.l[0]) == window.deleteWindow) {
        window.closeRequested = true;
    } else if (event.type == MapNotify && event.xmap.window == window.window) {
        window.mapped = true;
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == window.window) {
        window.gone = true;
        window.closeRequested = true;
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window.window &&
               window.scaled &&
               (event.xconfigure.width != window.width ||
                event.xconfigure.height != window.height)) {
        window.width = event.xconfigure.width;
        window.height = event.xconfigure.height;
        window.resized = true;
    } else if (event.type == Expose && event.xexpose.window == window.window && window.scaled) {
        window.borderDue = true;
    } else if (event.type == KeyPress && window.traits.endingInput == EndingInput::escapeKey &&
               XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Escape) {
        window.closeRequested = true;
    }
}

// Takes every event that has arrived, without waiting.
void drainEvents(NativeWindow& window) {
    while (XPending(window.display) > 0) {
        XEvent event;
        XNextEvent(window.display, &event);
        handleEvent(window, event);
    }
}

// Waits up to `milliseconds` for events to arrive on the connection.
void awaitEvents(NativeWindow& window, int32_t milliseconds) {
    pollfd connection{ConnectionNumber(window.display), POLLIN, 0};
    poll(&connection, 1, milliseconds);
}

// The channels of a pixel of ours, put where the visual's masks say.
unsigned long visualPixel(const Visual* visual, uint32_t pixel) {
    auto place = [](unsigned long channel, unsigned long mask) -> unsigned long {
        if (mask == 0) return 0;
        int shift = std::countr_zero(mask);
        unsigned long top = mask >> shift;
        return ((channel * top + 127) / 255) << shift;
    };
    return place(pixel >> 16 & 0xFFu, visual->red_mask) |
           place(pixel >> 8 & 0xFFu, visual->green_mask) | place(pixel & 0xFFu, visual->blue_mask);
}

// Whether the demo can draw with this visual: its pixels are channels put where its masks say.
bool hasColourChannels(const Visual* visual) {
    return visual->c_class == TrueColor || visual->c_class == DirectColor;
}

void setMotifHints(NativeWindow& window) {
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
void setIcon(NativeWindow& window) {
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
void setIdentity(NativeWindow& window, const char* title) {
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

bool readFrameExtents(NativeWindow& window, Atom extentsAtom, FrameExtents& extents) {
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
FrameExtents requestFrameExtents(NativeWindow& window) {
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
void placeTheWindow(NativeWindow& window, int32_t clientWidth, int32_t clientHeight) {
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
void showTheWindow(NativeWindow& window) {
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

// SIGINT, SIGTERM and SIGHUP are close requests from now on, bounded by the line that says this
// display stopped answering.
void armCloseSignals() {
    char line[600];
    std::snprintf(line, sizeof line, "kelvarine: the X display \"%s\" stopped answering; exiting\n",
                  printableDisplayName());
    takeCloseSignalsAsRequests(line);
}

// An image of width by height pixels of the given depth in the target's visual, in shared memory
// when the server attaches the segment. The segment is private to this user and is marked for
// removal as soon as the server holds it, so that it goes away with the last of the two, however
// the demo ends.
bool makeSharedImage(NativeWindow& window, int depth, int32_t width, int32_t height) {
    Display* display = window.display;
    if (XShmQueryExtension(display) == False) return false;
    window.segment = XShmSegmentInfo{};
    XImage* image = XShmCreateImage(display, window.visual, static_cast<unsigned>(depth), ZPixmap,
                                    nullptr, &window.segment, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (image == nullptr) return false;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
    window.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (window.segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = shmat(window.segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(window.segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    window.segment.shmaddr = image->data = static_cast<char*>(address);
    window.segment.readOnly = False;
    lastXError = 0;
    XShmAttach(display, &window.segment);
    XSync(display, False);
    shmctl(window.segment.shmid, IPC_RMID, nullptr);
    if (lastXError != 0) {  // a remote display, say: it cannot see our memory
        shmdt(address);
        XDestroyImage(image);
        return false;
    }
    window.image = image;
    window.shared = true;
    window.completionEvent = XShmGetEventBase(display) + ShmCompletion;
    return true;
}

bool makePlainImage(NativeWindow& window, int depth, int32_t width, int32_t height) {
    XImage* image =
        XCreateImage(window.display, window.visual, static_cast<unsigned>(depth), ZPixmap, 0,
                     nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return false;
    image->data = static_cast<char*>(
        std::calloc(static_cast<size_t>(image->bytes_per_line) * image->height, 1));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return false;
    }
    window.image = image;
    window.shared = false;
    return true;
}

// The image the present writes: shared where the server allows it, else plain. Its format is
// looked at once: whether it is our own order, and else which conversion of ours fits it.
bool makeImage(NativeWindow& window, int depth, int32_t width, int32_t height) {
    if (!makeSharedImage(window, depth, width, height) &&
        !makePlainImage(window, depth, width, height)) {
        return false;
    }
    const XImage& image = *window.image;
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    window.convertible =
        image.byte_order == hostOrder && image.bytes_per_line % 4 == 0 &&
        makePixelConverter(image.bits_per_pixel / 8, static_cast<uint32_t>(image.red_mask),
                           static_cast<uint32_t>(image.green_mask),
                           static_cast<uint32_t>(image.blue_mask), window.converter) &&
        image.bits_per_pixel % 8 == 0;
    window.direct = window.convertible && window.converter.conversion == PixelConversion::copy;
    return true;
}

void destroyImage(NativeWindow& window) {
    if (window.image == nullptr) return;
    if (window.shared) {
        XShmDetach(window.display, &window.segment);
        XSync(window.display, False);
        window.presentsPending = 0;
        drainEvents(window);          // the completions of its last puts, which count no more
        XDestroyImage(window.image);  // frees the record only: the pixels are the segment's
        shmdt(window.segment.shmaddr);
    } else {
        XDestroyImage(window.image);  // frees the pixels too
    }
    window.image = nullptr;
    window.shared = window.direct = window.convertible = false;
    window.presentsPending = 0;
    window.completionEvent = -1;
}

// Waits until the server has taken the last shared-memory put, so that the image may be written;
// by the next frame it has long done so. A server that does not answer within the bound holds the
// demo up no longer: at worst one picture is torn.
void awaitPresentTaken(NativeWindow& window) {
    if (window.presentsPending == 0) return;
    drainEvents(window);
    const int64_t deadline = monotonicMilliseconds() + presentWaitMilliseconds;
    while (window.presentsPending > 0) {
        const int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) break;
        awaitEvents(window, static_cast<int32_t>(left));
        drainEvents(window);
    }
    window.presentsPending = 0;
}

// Writes the rectangle of our pixels into an image of another format: a row at a time where a
// conversion of ours fits it, else pixel by pixel through Xlib.
void convertIntoImage(NativeWindow& window, const WindowSurface& pixels, const TrimmedCopy& area) {
    XImage& image = *window.image;
    for (int32_t y = area.dy; y < area.dy + area.h; ++y) {
        const uint32_t* row = pixels.pixels + static_cast<std::ptrdiff_t>(y) * pixels.pitch;
        if (window.convertible) {
            convertPixels(window.converter, row + area.dx, area.w,
                          image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line +
                              static_cast<std::ptrdiff_t>(area.dx) * (image.bits_per_pixel / 8));
            continue;
        }
        for (int32_t x = area.dx; x < area.dx + area.w; ++x) {
            XPutPixel(&image, x, y, visualPixel(window.visual, row[x]));
        }
    }
}

// The demo's own window: fixed and centred, or over the whole screen.
void openOwnWindow(NativeWindow& window, const char* title, int32_t clientWidth,
                   int32_t clientHeight) {
    Display* display = window.display;
    const int screen = DefaultScreen(display);
    const bool fullscreen = window.traits.overScreen;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = fullscreen ? BlackPixel(display, screen)
                                             : visualPixel(window.visual, fallbackButtonFacePixel);
    attributes.border_pixel = 0;
    // The window's own structure changes (its mapping, its size) and property changes (the
    // frame's size); of a full-screen window also its exposures, for the black around the
    // picture, and of input its keys, for Escape.
    attributes.event_mask = StructureNotifyMask | PropertyChangeMask |
                            (fullscreen ? KeyPressMask | ExposureMask : NoEventMask);
    window.width = fullscreen ? DisplayWidth(display, screen) : clientWidth * window.scale;
    window.height = fullscreen ? DisplayHeight(display, screen) : clientHeight * window.scale;
    window.window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(window.width),
        static_cast<unsigned>(window.height), 0, window.depth, InputOutput, window.visual,
        CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    setIdentity(window, title);
    if (fullscreen) {
        Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display, window.window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&full), 1);
    } else {
        placeTheWindow(window, clientWidth * window.scale, clientHeight * window.scale);
    }
    showTheWindow(window);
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

// The root window, or another program's window: its size and visual are the target's own, and
// only its structure changes and exposures are asked for. They are asked for first: a window
// destroyed a moment later is then still heard of, while one already gone fails the look that
// follows.
bool takeTargetWindow(NativeWindow& window) {
    Display* display = window.display;
    const bool root = chosenTarget.kind == TargetKind::rootWindow;
    window.window =
        root ? DefaultRootWindow(display) : static_cast<Window>(chosenTarget.hostWindow);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window.window));
    lastXError = 0;
    XSelectInput(display, window.window, StructureNotifyMask | ExposureMask);
    XWindowAttributes target{};
    const Status found = XGetWindowAttributes(display, window.window, &target);
    XSync(display, False);
    if (found == 0 || lastXError != 0) {
        fail("there is no window %s on the X display", id);
        return false;
    }
    if (target.c_class == InputOnly) {
        fail("the target window %s is InputOnly: nothing can be drawn in it", id);
        return false;
    }
    if (!hasColourChannels(target.visual)) {
        fail("%s", "the target window is colour-mapped; the demo needs TrueColor");
        return false;
    }
    if (!targetSizeServed(window.window, target.width, target.height)) return false;
    window.visual = target.visual;
    window.depth = target.depth;
    window.width = target.width;
    window.height = target.height;
    window.mapped = true;
    return true;
}

// RENDER scales the picture in the server where its conversion is cheap: a TrueColor target of
// depth 24 or 32 with 8-bit channels, red high, on a server with transforms and filters (RENDER
// 0.6) and depth-24 pixmaps of 32 bits a pixel. Elsewhere (30-bit and 16-bit screens) the server
// would convert pixel by pixel, at a whole core for a 1080p screen: the demo's own copy is then
// the cheaper.
bool serverCanScale(NativeWindow& window) {
    Display* display = window.display;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRenderQueryExtension(display, &eventBase, &errorBase) == False ||
        XRenderQueryVersion(display, &major, &minor) == 0 || (major == 0 && minor < 6)) {
        return false;
    }
    const Visual* visual = window.visual;
    if (visual->c_class != TrueColor || (window.depth != 24 && window.depth != 32) ||
        visual->red_mask != 0xFF0000ul || visual->green_mask != 0xFF00ul ||
        visual->blue_mask != 0xFFul) {
        return false;
    }
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool pixmaps24 = false;
    for (int i = 0; i < count; ++i) {
        pixmaps24 = pixmaps24 || (formats[i].depth == 24 && formats[i].bits_per_pixel == 32);
    }
    if (formats != nullptr) XFree(formats);
    window.targetFormat = XRenderFindVisualFormat(display, window.visual);
    return pixmaps24 && window.targetFormat != nullptr &&
           XRenderFindStandardFormat(display, PictStandardRGB24) != nullptr;
}

// The server-scaled present: an image of the picture alone in our order (shared where it can be),
// a pixmap it goes to once a frame, and that pixmap as a RENDER picture with the nearest filter
// and the whole factor's transform. The factor's inverse is rounded to RENDER's 16.16 fixed point:
// sampled at the centre of square pixel i it still lands in picture pixel i / factor for every
// factor the target's bound allows (up to 12).
bool makeServerScaled(NativeWindow& window) {
    Display* display = window.display;
    if (!makeImage(window, 24, pictureSize, pictureSize)) return false;
    if (!window.direct) {  // a server of the other byte order: the demo's copy converts
        destroyImage(window);
        return false;
    }
    window.picturePixmap = XCreatePixmap(display, window.window, pictureSize, pictureSize, 24);
    XGCValues values{};
    values.graphics_exposures = False;
    window.pixmapGc = XCreateGC(display, window.picturePixmap, GCGraphicsExposures, &values);
    window.pictureSource =
        XRenderCreatePicture(display, window.picturePixmap,
                             XRenderFindStandardFormat(display, PictStandardRGB24), 0, nullptr);
    XRenderSetPictureFilter(display, window.pictureSource, FilterNearest, nullptr, 0);
    const int32_t factor = window.squares[0].side / pictureSize;
    const auto step = static_cast<XFixed>(std::lround(65536.0 / factor));
    XTransform transform{{{step, 0, 0}, {0, step, 0}, {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(display, window.pictureSource, &transform);
    window.targetPicture =
        XRenderCreatePicture(display, window.window, window.targetFormat, 0, nullptr);
    window.upload = Surface{reinterpret_cast<uint32_t*>(window.image->data), pictureSize,
                            pictureSize, window.image->bytes_per_line / 4, nullptr};
    window.presenter = Presenter::serverScaled;
    return true;
}

// The demo's own scaled copy: an image of the square alone in the target's format, and the maps
// it is drawn by.
bool makeClientScaled(NativeWindow& window) {
    const int32_t side = window.squares[0].side;
    if (!makeImage(window, window.depth, side, side)) return false;
    window.sourceMap.resize(static_cast<size_t>(side));
    fillSourceMap(side, window.sourceMap.data());
    window.rowBuffer.resize(pictureSize);
    window.presenter = Presenter::clientScaled;
    return true;
}

void releaseScaledPresent(NativeWindow& window) {
    if (window.presenter == Presenter::serverScaled) {
        Display* display = window.display;
        XRenderFreePicture(display, window.targetPicture);
        XRenderFreePicture(display, window.pictureSource);
        XFreeGC(display, window.pixmapGc);
        XFreePixmap(display, window.picturePixmap);
        window.targetPicture = window.pictureSource = 0;
        window.picturePixmap = 0;
        window.pixmapGc = nullptr;
        window.upload = Surface{};
    }
    destroyImage(window);
    window.presenter = Presenter::none;
}

// The monitors RandR (1.5) splits the screen into, as rectangles of the target; their count, 0
// when there are fewer than two or the server cannot say.
int32_t findMonitors(NativeWindow& window, XRectangle* rectangles) {
    Display* display = window.display;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) == False ||
        XRRQueryVersion(display, &major, &minor) == 0 || (major == 1 && minor < 5) || major < 1) {
        return 0;
    }
    const Window root = DefaultRootWindow(display);
    int x0 = 0, y0 = 0;  // the target's corner on the screen
    Window child = None;
    XTranslateCoordinates(display, window.window, root, 0, 0, &x0, &y0, &child);
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (monitors == nullptr) return 0;
    int32_t found = 0;
    for (int i = 0; i < count && found < maxSquares; ++i) {
        // The monitor, cut to the target.
        const int32_t left = std::max(monitors[i].x - x0, 0);
        const int32_t top = std::max(monitors[i].y - y0, 0);
        const int32_t right = std::min(monitors[i].x - x0 + monitors[i].width, window.width);
        const int32_t bottom = std::min(monitors[i].y - y0 + monitors[i].height, window.height);
        if (right <= left || bottom <= top) continue;
        rectangles[found++] = XRectangle{static_cast<short>(left), static_cast<short>(top),
                                         static_cast<unsigned short>(right - left),
                                         static_cast<unsigned short>(bottom - top)};
    }
    XRRFreeMonitors(monitors);
    return found >= 2 ? found : 0;
}

// Where the picture goes. The demo's own scaled window: the picture inside the band, scaled. A
// target over the whole screen (the root window, the demo's full-screen window) whose screen
// RandR splits into monitors: a square centred on each, all of the side of the smallest
// monitor's, so that one picture serves them all. Any other target: the largest square that fits.
void placeSquares(NativeWindow& window) {
    const int32_t scale = window.scale;
    window.squareCount = 1;
    if (!window.traits.fitted) {
        window.squares[0] =
            ScaledSquare{pictureOrigin * scale, pictureOrigin * scale, pictureSize * scale};
        return;
    }
    window.squares[0] = scaledSquare(window.width, window.height);
    if (!window.traits.overScreen) return;
    XRectangle monitors[maxSquares];
    const int32_t count = findMonitors(window, monitors);
    if (count == 0) return;
    int32_t side = window.squares[0].side;
    for (int32_t i = 0; i < count; ++i) {
        side = std::min(side, scaledSquare(monitors[i].width, monitors[i].height).side);
    }
    for (int32_t i = 0; i < count; ++i) {
        window.squares[i] = ScaledSquare{monitors[i].x + (monitors[i].width - side) / 2,
                                         monitors[i].y + (monitors[i].height - side) / 2, side};
    }
    window.squareCount = count;
}

// The present for the target's present size: the square, the presenter that serves it and what
// that needs. The server scales where it can by a whole factor; the demo's copy serves the rest
// (a target smaller than the picture). False for a target larger than the demo serves, or when
// memory is short.
bool makeScaledPresent(NativeWindow& window) {
    placeSquares(window);
    // The demo's own window shows its band in its background; every other target is black
    // around the square.
    window.borderDue = window.traits.fitted;
    if (int64_t{window.width} * window.height > largestTargetPixels) return false;
    if (window.serverCanScale && window.squares[0].side >= pictureSize &&
        makeServerScaled(window)) {
        return true;
    }
    return makeClientScaled(window);
}

// Sends the rectangle of the image (from its corner sx, sy) to the window at dx, dy, with the
// completion event when it is shared.
void sendImage(NativeWindow& window, const TrimmedCopy& area) {
    if (window.shared) {
        XShmPutImage(window.display, window.window, window.gc, window.image, area.sx, area.sy,
                     area.dx, area.dy, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h),
                     True);
        ++window.presentsPending;
    } else {
        XPutImage(window.display, window.window, window.gc, window.image, area.sx, area.sy, area.dx,
                  area.dy, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
    }
    XFlush(window.display);
}

// The present for the target's new size. When it cannot be made the picture stays as the target
// shows it until the next change of size tries again; a failure that lasts is said in one line.
void remakeScaledPresent(NativeWindow& window) {
    window.resized = false;
    releaseScaledPresent(window);
    if (window.width <= 0 || window.height <= 0 || makeScaledPresent(window)) {
        window.imageMissingSince = -1;
    } else if (window.imageMissingSince < 0) {
        window.imageMissingSince = monotonicMilliseconds();
    }
}

void reportLastingMissingImage(NativeWindow& window) {
    if (window.imageMissingSince < 0 ||
        monotonicMilliseconds() - window.imageMissingSince < missingImageReportMilliseconds) {
        return;
    }
    window.imageMissingSince = -1;
    std::fprintf(stderr,
                 "kelvarine: no picture of %d by %d pixels for the target (too large, or out of "
                 "memory); drawing again when its size changes\n",
                 window.width, window.height);
}

// The black around the squares, drawn by the server: once after a change of size and after each
// exposure, never frame by frame.
void drawBorder(NativeWindow& window) {
    window.borderDue = false;
    Region around = XCreateRegion();
    XRectangle whole{0, 0, static_cast<unsigned short>(window.width),
                     static_cast<unsigned short>(window.height)};
    XUnionRectWithRegion(&whole, around, around);
    for (int32_t i = 0; i < window.squareCount; ++i) {
        const ScaledSquare& square = window.squares[i];
        Region inside = XCreateRegion();
        XRectangle picture{static_cast<short>(square.left), static_cast<short>(square.top),
                           static_cast<unsigned short>(square.side),
                           static_cast<unsigned short>(square.side)};
        XUnionRectWithRegion(&picture, inside, inside);
        XSubtractRegion(around, inside, around);
        XDestroyRegion(inside);
    }
    XSetRegion(window.display, window.gc, around);
    XFillRectangle(window.display, window.window, window.gc, 0, 0,
                   static_cast<unsigned>(window.width), static_cast<unsigned>(window.height));
    XSetClipMask(window.display, window.gc, None);
    XDestroyRegion(around);
}

// The picture goes to the pixmap (the image is written again only once the server has taken
// it); the server scales it into the square.
void presentServerScaled(NativeWindow& window) {
    Display* display = window.display;
    if (window.shared) {
        XShmPutImage(display, window.picturePixmap, window.pixmapGc, window.image, 0, 0, 0, 0,
                     pictureSize, pictureSize, True);
        ++window.presentsPending;
    } else {
        XPutImage(display, window.picturePixmap, window.pixmapGc, window.image, 0, 0, 0, 0,
                  pictureSize, pictureSize);
    }
    for (int32_t i = 0; i < window.squareCount; ++i) {
        const ScaledSquare& square = window.squares[i];
        XRenderComposite(display, PictOpSrc, window.pictureSource, None, window.targetPicture, 0, 0,
                         0, 0, square.left, square.top, static_cast<unsigned>(square.side),
                         static_cast<unsigned>(square.side));
    }
    XFlush(display);
}

// The square pixel by pixel through Xlib, for an image format without a conversion of ours (24
// bits a pixel, or the other byte order).
void drawSquarePixelByPixel(NativeWindow& window, const WindowSurface& client) {
    const int32_t side = window.squares[0].side;
    const int32_t* map = window.sourceMap.data();
    for (int32_t y = 0; y < side; ++y) {
        const uint32_t* row = client.pixels +
                              static_cast<std::ptrdiff_t>(pictureOrigin + map[y]) * client.pitch +
                              pictureOrigin;
        for (int32_t x = 0; x < side; ++x) {
            XPutPixel(window.image, x, y, visualPixel(window.visual, row[map[x]]));
        }
    }
}

// The demo scales the picture into the square's image and sends the square alone.
void presentClientScaled(NativeWindow& window, const WindowSurface& client) {
    beginOwnWork();
    if (window.convertible) {
        drawScaledSquare(window.converter, client, window.squares[0].side, window.sourceMap.data(),
                         reinterpret_cast<uint8_t*>(window.image->data),
                         window.image->bytes_per_line, window.rowBuffer.data());
    } else {
        drawSquarePixelByPixel(window, client);
    }
    endOwnWork();
    // One picture for every square: the image is written again only once the server has taken
    // the last of its puts.
    for (int32_t i = 0; i < window.squareCount; ++i) {
        const ScaledSquare& square = window.squares[i];
        sendImage(window, TrimmedCopy{square.left, square.top, 0, 0, square.side, square.side});
    }
}

// The scaled present: the picture into the square by the presenter chosen for this size, the
// black around it when it is due.
void presentScaled(NativeWindow& window, WindowSurface& client, int32_t dx, int32_t dy, int32_t w,
                   int32_t h, const Surface& source, int32_t sx, int32_t sy) {
    if (window.resized) remakeScaledPresent(window);
    awaitPresentTaken(window);
    if (window.presenter == Presenter::serverScaled) {
        // The picture's part of the copy goes straight into the image the pixmap takes.
        blockCopy(window.upload, dx - pictureOrigin, dy - pictureOrigin, w, h, source, sx, sy);
    } else {
        blockCopy(client, dx, dy, w, h, source, sx, sy);
    }
    if (window.presenter != Presenter::none && window.borderDue) drawBorder(window);
    switch (window.presenter) {
        case Presenter::none:
            reportLastingMissingImage(window);
            break;
        case Presenter::serverScaled:
            presentServerScaled(window);
            break;
        case Presenter::clientScaled:
            presentClientScaled(window, client);
            break;
    }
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
    int32_t scale = dpi > 0 ? static_cast<int32_t>(std::lround(dpi / standardDpi)) : 1;
    scale = std::clamp(scale, 1, largestScale);
    const int32_t shorter = std::min(DisplayWidth(display, screen), DisplayHeight(display, screen));
    while (scale > 1 && clientSize * scale + frameAllowance > shorter) --scale;
    return scale;
}

bool openX11Window(const WindowTarget& target, const char* title, int32_t clientWidth,
                   int32_t clientHeight) {
    if (windowIsOpen) return fail("%s", "the window is already open");
    chosenTarget = target;
    if (displayName()[0] == '\0') {
        return fail("%s", "no X display: DISPLAY is not set (start the demo from a desktop)");
    }
    XSetIOErrorHandler(reportLostDisplay);
    XSetErrorHandler(recordXError);
    Display* display = XOpenDisplay(displayName());
    if (display == nullptr) {
        return fail(chosenTarget.display != nullptr
                        ? "cannot connect to the X display \"%s\" given by --display"
                        : "cannot connect to the X display \"%s\" named by DISPLAY",
                    displayName());
    }
    if (!hasColourChannels(DefaultVisual(display, DefaultScreen(display)))) {
        XCloseDisplay(display);
        return fail(
            "the X display \"%s\" has a colour-mapped screen; the demo needs a TrueColor "
            "screen (16 bits or more)",
            displayName());
    }
    NativeWindow& window = theWindow;
    window = NativeWindow{};
    window.display = display;
    window.completionEvent = -1;
    window.imageMissingSince = -1;
    const int screen = DefaultScreen(display);
    window.visual = DefaultVisual(display, screen);
    window.depth = DefaultDepth(display, screen);
    window.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    window.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    window.clientWidth = clientWidth;
    window.clientHeight = clientHeight;
    window.traits = targetTraits(target.kind);
    window.scale = window.traits.fitted ? 1
                   : target.scale == autoScale
                       ? automaticScale(display, std::max(clientWidth, clientHeight))
                       : std::clamp(target.scale, 1, largestScale);
    window.scaled = window.traits.fitted || window.scale > 1;
    if (!window.traits.demoMakesWindow && !takeTargetWindow(window)) {
        XCloseDisplay(display);
        window = NativeWindow{};
        return false;
    }
    // Nothing fails from here on: a close signal is a close request, also while the window is
    // being shown (a user may see it, and close it, before it is reported mapped).
    armCloseSignals();
    if (window.traits.demoMakesWindow) openOwnWindow(window, title, clientWidth, clientHeight);
    windowIsOpen = true;
    return true;
}

const char* x11WindowError() { return errorText; }

NativeWindow* x11WindowNativeHandle() { return windowIsOpen ? &theWindow : nullptr; }

WindowSurface createX11WindowSurface(NativeWindow* window) {
    if (window == nullptr || window->gc != nullptr) return WindowSurface{};
    NativeWindow& target = *window;
    XGCValues values{};
    values.graphics_exposures = False;
    values.foreground = visualPixel(target.visual, 0);  // black, for the border
    if (target.scaled) {
        // The demo's pixels in a buffer of their own, of its window's size; the present scales
        // the picture into the target.
        WindowSurface surface = allocateSurface(target.clientWidth, target.clientHeight);
        if (surface.pixels == nullptr) return WindowSurface{};
        target.serverCanScale = serverCanScale(target);
        if (!makeScaledPresent(target)) {
            releaseScaledPresent(target);
            freeSurface(surface);
            return WindowSurface{};
        }
        target.gc =
            XCreateGC(target.display, target.window, GCGraphicsExposures | GCForeground, &values);
        return surface;
    }
    if (!makeImage(target, target.depth, target.width, target.height)) return WindowSurface{};
    target.gc = XCreateGC(target.display, target.window, GCGraphicsExposures, &values);
    if (target.direct) {
        return WindowSurface{reinterpret_cast<uint32_t*>(target.image->data), target.width,
                             target.height, target.image->bytes_per_line / 4, nullptr};
    }
    // The demo's pixels in a buffer of their own; the present converts them into the image.
    WindowSurface surface = allocateSurface(target.width, target.height);
    if (surface.pixels == nullptr) {
        XFreeGC(target.display, target.gc);
        target.gc = nullptr;
        destroyImage(target);
    }
    return surface;
}

void releaseX11Surfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    NativeWindow& window = theWindow;
    // The graphics context marks the surfaces made.
    if (!windowIsOpen || window.gc == nullptr) return;
    if (window.scaled || !window.direct) freeSurface(windowSurface);
    windowSurface = WindowSurface{};
    XFreeGC(window.display, window.gc);
    window.gc = nullptr;
    releaseScaledPresent(window);
}

void presentX11Surface(WindowSurface& windowSurface, int32_t dx, int32_t dy, int32_t w, int32_t h,
                       const Surface& source, int32_t sx, int32_t sy) {
    NativeWindow& window = theWindow;
    // A scaled target without an image still takes the picture: a new size may bring one.
    if (!windowIsOpen || window.gc == nullptr || window.gone) return;
    TrimmedCopy area = trimBlockCopy(windowSurface, dx, dy, w, h, source, sx, sy);
    if (area.w == 0 || area.h == 0) return;
    if (window.scaled) {
        presentScaled(window, windowSurface, dx, dy, w, h, source, sx, sy);
        return;
    }
    awaitPresentTaken(window);
    blockCopy(windowSurface, dx, dy, w, h, source, sx, sy);
    if (!window.direct) convertIntoImage(window, windowSurface, area);
    sendImage(window, TrimmedCopy{area.dx, area.dy, area.dx, area.dy, area.w, area.h});
}

int32_t pollX11WindowEvent() {
    if (!windowIsOpen) return 0;
    NativeWindow& window = theWindow;
    if (closeSignalled()) window.closeRequested = true;
    drainEvents(window);
    if (!window.closeRequested) return 0;
    window.closeRequested = false;
    return CloseWindowEvent;
}

void closeX11Window() {
    if (!windowIsOpen) return;
    NativeWindow& window = theWindow;
    if (window.gc != nullptr) XFreeGC(window.display, window.gc);
    releaseScaledPresent(window);
    if (window.traits.demoMakesWindow) {
        XFreeCursor(window.display, window.cursor);
        if (!window.gone) XDestroyWindow(window.display, window.window);
    }
    XCloseDisplay(window.display);
    window = NativeWindow{};
    windowIsOpen = false;
}

}  // namespace

extern const PlatformBackend x11Backend = {
    "x11",
    openX11Window,
    x11WindowError,
    x11WindowNativeHandle,
    createX11WindowSurface,
    createPlainMemorySurface,
    releaseX11Surfaces,
    presentX11Surface,
    pollX11WindowEvent,
    closeX11Window,
};
