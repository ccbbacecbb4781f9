// The real window, over SDL2 and, for what SDL2 has no call for, Xlib: a fixed 512 by 512 client
// area, centred with its frame, with only a close box; its pixels go to the screen through SDL's
// shared-memory window surface; the poll turns close requests, SIGINT and SIGTERM into
// CloseWindowEvent and ignores every input the demo does not use at the source.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

struct NativeWindow {
    SDL_Window* window;
    SDL_Cursor* cursor;
    uint32_t* pixels;           // the client area as the demo draws it, 0x00BBGGRR
    SDL_Surface* pixelSurface;  // the same pixels seen by SDL, for formats without a fast path
    int32_t width;
    int32_t height;
};

namespace {

NativeWindow theWindow;
bool windowIsOpen = false;
char errorText[512];

constexpr int32_t iconSize = 32;
// How long to wait for the window manager to tell the size of its frame.
constexpr int32_t frameExtentsWaitMilliseconds = 500;

// Motif window manager hints: move and close only, a title with the window menu, a border.
constexpr unsigned long mwmHintsFunctions = 1ul << 0;
constexpr unsigned long mwmHintsDecorations = 1ul << 1;
constexpr unsigned long mwmFunctionMove = 1ul << 2;
constexpr unsigned long mwmFunctionClose = 1ul << 5;
constexpr unsigned long mwmDecorationBorder = 1ul << 1;
constexpr unsigned long mwmDecorationTitle = 1ul << 3;
constexpr unsigned long mwmDecorationMenu = 1ul << 4;

struct FrameExtents {
    long left, right, top, bottom;
};

sigset_t closeSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// The program's icon: the demo's star of eight rays, each in a colour of its own, on black.
SDL_Surface* makeIcon() {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, iconSize, iconSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return nullptr;
    static const uint32_t colours[] = {0xFFFF4040u, 0xFFFFB030u, 0xFFF0F040u, 0xFF40E060u,
                                       0xFF40C0FFu, 0xFF6060FFu, 0xFFC050FFu, 0xFFFFFFFFu};
    auto* pixels = static_cast<uint32_t*>(icon->pixels);
    const int32_t pitch = icon->pitch / 4;
    for (int32_t y = 0; y < iconSize; ++y) {
        for (int32_t x = 0; x < iconSize; ++x) pixels[y * pitch + x] = 0xFF000000u;
    }
    const int32_t centre = iconSize / 2;
    for (int32_t ray = 0; ray < 8; ++ray) {
        double angle = 45.0 * (ray + 1) - (ray == 7 ? 360.0 : 0.0);  // radians, as the spark's
        for (int32_t i = 0; i < centre - 1; ++i) {
            int32_t x = centre + static_cast<int32_t>(i * SDL_cos(angle));
            int32_t y = centre + static_cast<int32_t>(i * SDL_sin(angle));
            pixels[y * pitch + x] = colours[ray];
        }
    }
    return icon;
}

bool readFrameExtents(Display* display, Window window, Atom extentsAtom, FrameExtents& extents) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, extentsAtom, 0, 4, False, XA_CARDINAL, &type,
                                    &format, &count, &remaining, &data);
    bool found = status == Success && type == XA_CARDINAL && format == 32 && count == 4;
    if (found) {
        const auto* values = reinterpret_cast<const long*>(data);
        extents = FrameExtents{values[0], values[1], values[2], values[3]};
    }
    if (data != nullptr) XFree(data);
    return found;
}

bool windowManagerSupports(Display* display, Atom feature) {
    Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False,
                                    XA_ATOM, &type, &format, &count, &remaining, &data);
    bool found = false;
    if (status == Success && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, feature) != atoms + count;
    }
    if (data != nullptr) XFree(data);
    return found;
}

// Asks the window manager for the frame it will put around the still hidden window; no frame when
// there is no window manager or it does not answer.
FrameExtents requestFrameExtents(Display* display, Window window) {
    FrameExtents extents{0, 0, 0, 0};
    Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    Atom extentsAtom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    if (!windowManagerSupports(display, request)) return extents;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XSync(display, False);
    for (int32_t waited = 0; waited < frameExtentsWaitMilliseconds; ++waited) {
        if (readFrameExtents(display, window, extentsAtom, extents)) break;
        sleepMilliseconds(1);
        XSync(display, False);
    }
    return extents;
}

void setMotifHints(Display* display, Window window) {
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints{mwmHintsFunctions | mwmHintsDecorations, mwmFunctionMove | mwmFunctionClose,
            mwmDecorationBorder | mwmDecorationTitle | mwmDecorationMenu, 0, 0};
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

// The X server fills whatever the desktop asks the window to repaint with this pixel. SDL gives the
// window a true-colour visual, or a direct-colour one with a linear colormap of its own, so the
// pixel is the colour's channels put where the visual's masks say.
void setBackground(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == nullptr) {
        return;
    }
    auto place = [](unsigned long channel, unsigned long mask) -> unsigned long {
        if (mask == 0) return 0;
        int shift = __builtin_ctzl(mask);
        unsigned long top = mask >> shift;
        return ((channel * top + 127) / 255) << shift;
    };
    const Visual* visual = attributes.visual;
    unsigned long pixel = place(ButtonFaceColour & 0xFFu, visual->red_mask) |
                          place(ButtonFaceColour >> 8 & 0xFFu, visual->green_mask) |
                          place(ButtonFaceColour >> 16 & 0xFFu, visual->blue_mask);
    XSetWindowBackground(display, window, pixel);
}

// Drops, at the source, every event type but the window's own events and the quit request.
void ignoreUnusedEvents() {
    SDL_StopTextInput();
    for (uint32_t type = SDL_QUIT + 1; type <= SDL_RENDER_DEVICE_RESET; ++type) {
        if (type != SDL_WINDOWEVENT) SDL_EventState(type, SDL_IGNORE);
    }
}

bool fail(const char* what) {
    std::snprintf(errorText, sizeof errorText, "%s: %s", what, SDL_GetError());
    return false;
}

}  // namespace

void holdCloseSignals() {
    sigset_t signals = closeSignals();
    sigprocmask(SIG_BLOCK, &signals, nullptr);
}

bool openWindow(const char* title, int32_t clientWidth, int32_t clientHeight) {
    if (windowIsOpen) {
        std::snprintf(errorText, sizeof errorText, "the window is already open");
        return false;
    }
    // Keep SDL on the shared-memory X11 framebuffer: with acceleration allowed it silently puts
    // the window behind an OpenGL renderer, at ten times the CPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SDL turns SIGINT and SIGTERM into a quit event: they become close requests.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    // An X11 window or nothing: SDL would otherwise fall back to drivers that show no window at
    // all, and its Wayland driver has no software window surface to present through. On a Wayland
    // desktop the window goes through XWayland.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("no display");
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        std::snprintf(errorText, sizeof errorText,
                      "no X11 display: SDL's video driver is '%s', which shows no window here",
                      driver != nullptr ? driver : "none");
        SDL_Quit();
        return false;
    }

    SDL_Window* window =
        SDL_CreateWindow(title, 0, 0, clientWidth, clientHeight, SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        fail("the window system refused the window");
        SDL_Quit();
        return false;
    }

    SDL_Rect screen{0, 0, clientWidth, clientHeight};
    SDL_GetDisplayBounds(0, &screen);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    bool onX11 = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
    FrameExtents extents{0, 0, 0, 0};
    if (onX11) {
        Display* display = info.info.x11.display;
        Window xwindow = info.info.x11.window;
        setMotifHints(display, xwindow);
        extents = requestFrameExtents(display, xwindow);
    }

    // Centred with the frame included; a frame larger than the screen is cut to it and placed at 0
    // on that axis.
    int32_t outerWidth = std::min<int32_t>(clientWidth + extents.left + extents.right, screen.w);
    int32_t outerHeight = std::min<int32_t>(clientHeight + extents.top + extents.bottom, screen.h);
    int32_t width = std::max<int32_t>(1, outerWidth - extents.left - extents.right);
    int32_t height = std::max<int32_t>(1, outerHeight - extents.top - extents.bottom);
    int32_t left = screen.x + (screen.w - outerWidth) / 2;
    int32_t top = screen.y + (screen.h - outerHeight) / 2;
    if (width != clientWidth || height != clientHeight) SDL_SetWindowSize(window, width, height);
    if (onX11) {
        // With the default north-west gravity the window manager puts its frame's corner where
        // the window was asked to be.
        XMoveWindow(info.info.x11.display, info.info.x11.window, left, top);
    } else {
        SDL_SetWindowPosition(window, left + static_cast<int32_t>(extents.left),
                              top + static_cast<int32_t>(extents.top));
    }

    if (SDL_Surface* icon = makeIcon()) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    SDL_Cursor* cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (cursor != nullptr) SDL_SetCursor(cursor);
    ignoreUnusedEvents();
    SDL_ShowWindow(window);
    // The shared-memory framebuffer is made now, so that the first present does not wait for it.
    SDL_GetWindowSurface(window);
    if (onX11) {
        setBackground(info.info.x11.display, info.info.x11.window);
        XClearWindow(info.info.x11.display, info.info.x11.window);
        XFlush(info.info.x11.display);
    }

    theWindow = NativeWindow{window, cursor, nullptr, nullptr, width, height};
    windowIsOpen = true;
    sigset_t signals = closeSignals();
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    return true;
}

const char* windowError() { return errorText; }

NativeWindow* windowNativeHandle() { return windowIsOpen ? &theWindow : nullptr; }

WindowPixels acquireWindowPixels(NativeWindow* window) {
    if (window == nullptr) return WindowPixels{};
    if (window->pixels == nullptr) {
        window->pixels = static_cast<uint32_t*>(std::calloc(
            static_cast<size_t>(window->width) * static_cast<size_t>(window->height), 4));
        if (window->pixels == nullptr) return WindowPixels{};
        window->pixelSurface =
            SDL_CreateRGBSurfaceWithFormatFrom(window->pixels, window->width, window->height, 32,
                                               window->width * 4, SDL_PIXELFORMAT_XBGR8888);
    }
    return WindowPixels{window->pixels, window->width, window->height, window->width};
}

void showWindowPixels(NativeWindow* window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (window == nullptr || window->pixels == nullptr) return;
    SDL_Surface* screen = SDL_GetWindowSurface(window->window);
    if (screen == nullptr) return;
    int32_t right = std::min({x + width, window->width, screen->w});
    int32_t bottom = std::min({y + height, window->height, screen->h});
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (right <= x || bottom <= y) return;
    SDL_Rect area{x, y, right - x, bottom - y};

    const uint32_t format = screen->format->format;
    if ((format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_XBGR8888) &&
        !SDL_MUSTLOCK(screen)) {
        const bool swapRedBlue = format == SDL_PIXELFORMAT_XRGB8888;
        for (int32_t row = y; row < bottom; ++row) {
            const uint32_t* from =
                window->pixels + static_cast<std::ptrdiff_t>(row) * window->width;
            auto* to =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) +
                                            static_cast<std::ptrdiff_t>(row) * screen->pitch);
            if (!swapRedBlue) {
                std::memcpy(to + x, from + x, static_cast<size_t>(right - x) * 4);
                continue;
            }
            for (int32_t column = x; column < right; ++column) {
                uint32_t pixel = from[column];
                to[column] = (pixel & 0x0000FF00u) | (pixel & 0xFFu) << 16 | (pixel >> 16 & 0xFFu);
            }
        }
    } else if (window->pixelSurface != nullptr) {
        SDL_Rect target = area;
        SDL_BlitSurface(window->pixelSurface, &area, screen, &target);
    }
    SDL_UpdateWindowSurfaceRects(window->window, &area, 1);
}

void releaseWindowPixels(NativeWindow* window) {
    if (window == nullptr) return;
    if (window->pixelSurface != nullptr) SDL_FreeSurface(window->pixelSurface);
    std::free(window->pixels);
    window->pixelSurface = nullptr;
    window->pixels = nullptr;
}

int32_t pollWindowEvent() {
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return 0;
    if (event.type == SDL_QUIT) return CloseWindowEvent;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        return CloseWindowEvent;
    }
    // Any other code, never 16 (SDL's event types start at 0x100): of no interest to the demo.
    return static_cast<int32_t>(event.type);
}

void closeWindow() {
    if (!windowIsOpen) return;
    releaseWindowPixels(&theWindow);
    if (theWindow.cursor != nullptr) SDL_FreeCursor(theWindow.cursor);
    SDL_DestroyWindow(theWindow.window);
    SDL_Quit();
    theWindow = NativeWindow{};
    windowIsOpen = false;
}
