// SPDX-License-Identifier: MIT
// The X11 backend's connection: the display it opens (the one asked for, else DISPLAY's), its
// protocol errors, kept for the calls that may be refused, and its loss, which ends the program
// with one line; the close signals, bounded by the line that says this display stopped answering
// (platform/posix/signals.h); the wait for events; and what a visual's masks make of our pixels.
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/printable_text.h"
#include "platform/posix/children.h"
#include "platform/posix/signals.h"
#include "platform/x11/x11_internal.h"

namespace {

const char* askedDisplay = nullptr;  // -display's, or null for DISPLAY's
char errorLine[512];
int lastError = 0;

// The display to open: the one asked for (-display), else DISPLAY's; "" when there is none.
const char* displayName() {
    if (askedDisplay != nullptr) return askedDisplay;
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

int recordXError(Display* /*display*/, XErrorEvent* error) {
    lastError = error->error_code;
    return 0;
}

// Xlib calls this when the connection to the X server breaks; it must not return. What the demo
// started ends before the line, which waits for no reader (platform/posix/messages.h).
int reportLostDisplay(Display* /*display*/) {
    endEveryChildBeforeExit();
    std::fprintf(stderr, "kelvarine: lost the connection to the X display \"%s\"; exiting\n",
                 printableDisplayName());
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

bool connectDisplay(X11Window& window, const WindowTarget& target) {
    askedDisplay = target.display;
    if (displayName()[0] == '\0') {
        return fail("%s", "no X display: DISPLAY is not set (start the demo from a desktop)");
    }
    XSetIOErrorHandler(reportLostDisplay);
    XSetErrorHandler(recordXError);
    char silent[600];
    std::snprintf(silent, sizeof silent,
                  "kelvarine: the X display \"%s\" took the connection but did not answer; "
                  "exiting\n",
                  printableDisplayName());
    boundFirstExchange(silent);
    Display* display = XOpenDisplay(displayName());
    endFirstExchange();
    if (display == nullptr) {
        return fail(askedDisplay != nullptr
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
    window.display = display;
    return true;
}

const char* printableDisplayName() {
    static std::string printable;
    printable = printableText(displayName());
    return printable.c_str();
}

void armCloseSignals() {
    char line[600];
    std::snprintf(line, sizeof line, "kelvarine: the X display \"%s\" stopped answering; exiting\n",
                  printableDisplayName());
    takeCloseSignalsAsRequests(line);
}

bool fail(const char* format, const char* detail) {
    std::snprintf(errorLine, sizeof errorLine, format, detail);
    return false;
}

const char* errorText() { return errorLine; }

void clearXError() { lastError = 0; }

int lastXError() { return lastError; }

int64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void awaitEvents(X11Window& window, int32_t milliseconds) {
    // What Xlib has already read (a MapNotify that came with a reply) is not on the socket.
    if (XPending(window.display) > 0) return;
    pollfd connection{ConnectionNumber(window.display), POLLIN, 0};
    poll(&connection, 1, milliseconds);
}

bool hasColourChannels(const Visual* visual) {
    return visual->c_class == TrueColor || visual->c_class == DirectColor;
}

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
