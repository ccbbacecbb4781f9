// SPDX-License-Identifier: MIT
// What the X11 backend's files share: the record of the one target it opened (the display, the
// window, its image, the presenter chosen for it), and what each file offers the others. Inside
// the backend only; the rest of the program sees platform.h.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include <cstdint>
#include <vector>

#include "platform/common/placement.h"
#include "platform/common/scaled_picture.h"
#include "platform/platform.h"

constexpr int32_t maxSquares = 16;  // the monitors a screen may be split into that get a square
// The largest target served: 2^25 pixels (an 8K screen, 7680 by 4320, has 33 177 600), an image
// of 128 MiB. A larger one would cost gigabytes and frames of seconds.
constexpr int64_t largestTargetPixels = int64_t{1} << 25;

// How the picture reaches the target, and so whether the WindowSurface has pixels: the image's
// own for `direct`, none for every other. Chosen when the target's size is known: for the plain
// window at start, for a scaled one at its first present and at each change of its size or of
// the picture's geometry, never frame by frame.
enum class Presenter {
    none,          // a scaled target with no picture for its size (too large, out of memory)
    direct,        // the demo draws into the image itself (its pixels are in our order)
    converting,    // the picture is converted from the Canvas into the image, row by row
    serverScaled,  // the picture goes to a pixmap once a frame; RENDER scales it into the squares
    clientScaled,  // the demo scales the picture, in the target's format, into the square's image
};

struct X11Window {
    // The connection and the window (x11_connection.cpp, x11_window.cpp).
    Display* display;
    Window window;
    Visual* visual;
    int depth;
    Cursor cursor;
    Atom protocols;                     // WM_PROTOCOLS
    Atom deleteWindow;                  // WM_DELETE_WINDOW: the close request
    int32_t width, height;              // the client area's size, or the whole target's when scaled
    int32_t clientWidth, clientHeight;  // the demo's window surface
    int32_t pictureSide, bandWidth;     // scaled: the picture's geometry the presenter serves
    TargetTraits traits;                // what the target is (platform/target.h)
    int32_t scale;                      // the own window's factor (1 for the plain window)
    bool scaled;   // the picture goes scaled into the target (or into a window scale times ours)
    bool resized;  // scaled: the presenter is made (again) at the next present: the first one, or
                   // after a change of the target's size
    bool mapped;
    bool gone;  // destroyed by another program
    bool closeRequested;

    // The image the present writes and how it is sent (x11_image.cpp).
    XImage* image;
    XShmSegmentInfo segment;
    bool shared;               // the image lives in shared memory
    int completionEvent;       // the event type of a finished XShmPutImage; -1 without MIT-SHM
    int32_t presentsPending;   // shared-memory puts whose completion has not come yet
    bool inOurOrder;           // the image's pixels are in our order
    bool convertible;          // the image's format has a fast conversion of ours
    PixelConverter converter;  // from our pixels to the image's, when convertible
    GC gc;                     // made with the WindowSurface: it marks the surfaces made

    // The presenter and what it needs (x11_present.cpp); nothing of it grows with the target
    // beyond the square's own image.
    Presenter presenter;
    int64_t imageMissingSince;  // when an image for the target's size could not be made; -1 if
                                // it could, or the failure has been reported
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
    std::vector<uint32_t> rowBuffer;  // clientScaled: a picture row converted, one widened to copy
};

// x11_connection.cpp: the display, its errors, the close signals, the wait for events.
// Connects to the target's display with the error handlers set; false with windowError() set.
bool connectDisplay(X11Window& window, const WindowTarget& target);
// The display's name as it may be printed.
const char* printableDisplayName();
// SIGINT, SIGTERM and SIGHUP are close requests from now on, bounded by the line that says this
// display stopped answering.
void armCloseSignals();
// Sets windowError()'s text (a printf format with one string) and returns false.
bool fail(const char* format, const char* detail);
const char* errorText();
// The code of the last protocol error since clearXError (0 for none), for calls that may be
// refused.
void clearXError();
int lastXError();
int64_t monotonicMilliseconds();
// Waits up to `milliseconds` for events to arrive on the connection; not at all when Xlib holds
// some already.
void awaitEvents(X11Window& window, int32_t milliseconds);
// Whether the demo can draw with this visual: its pixels are channels put where its masks say.
bool hasColourChannels(const Visual* visual);
// The channels of a pixel of ours, put where the visual's masks say.
unsigned long visualPixel(const Visual* visual, uint32_t pixel);

// x11_backend.cpp: takes every event that has arrived, without waiting.
void drainEvents(X11Window& window);

// x11_window.cpp: the openers, one a target (platform/target.h); each sets the window, its visual,
// depth and size. Those of the demo's own window cannot fail and show it before they return.
bool openFixedWindow(X11Window& window, const WindowTarget& target, const char* title);
bool openFullScreenWindow(X11Window& window, const WindowTarget& target, const char* title);
bool takeHostWindow(X11Window& window, const WindowTarget& target, const char* title);
bool takeRootWindow(X11Window& window, const WindowTarget& target, const char* title);

// x11_fullscreen.cpp: the full-screen window asked to cover every monitor, where the window
// manager offers it (_NET_WM_FULLSCREEN_MONITORS) and RandR splits the screen into several.
void spreadOverEveryMonitor(X11Window& window);

// x11_image.cpp: the image the present writes.
// An image of width by height pixels of the given depth in the target's visual: shared where the
// server allows it, else plain; its format looked at once (inOurOrder, convertible).
bool makeImage(X11Window& window, int depth, int32_t width, int32_t height);
void destroyImage(X11Window& window);
// Sends the image's rectangle from (sx, sy) to the drawable at (dx, dy), with the completion
// event when it is shared.
void putImage(X11Window& window, Drawable drawable, GC gc, const TrimmedCopy& area);
// Waits, within a bound, until the server has taken the last shared put, so that the image may be
// written again.
void awaitPresentTaken(X11Window& window);
// The copy's source rectangle of `source` into the image at its destination corner, converted to
// the image's format.
void convertIntoImage(X11Window& window, const Surface& source, const TrimmedCopy& area);
// The picture of `view` scaled into the image's corner, a square of `side` pixels, in the image's
// format (drawScaledSquare of platform/common/scaled_picture.h, or Xlib's pixel by pixel where no
// conversion of ours fits); `sourceOfColumn` is fillSourceMap's for `side`, `rowBuffer` holds
// scaledRowBufferPixels.
void scaleIntoImage(X11Window& window, const PictureView& view, int32_t side,
                    const int32_t* sourceOfColumn, uint32_t* rowBuffer);

// x11_present.cpp: the WindowSurface and the present, by the presenter chosen for the target.
// The WindowSurface of the opened target; the plain window's presenter chosen and made (a scaled
// target's is made at its first present); empty when memory is short.
WindowSurface makeWindowSurface(X11Window& window);
// Everything the presenter made; the presenter is none after it.
void releasePresenter(X11Window& window);
// Gives back the WindowSurface and everything the presenter made.
void releaseWindowSurface(X11Window& window, WindowSurface& windowSurface);
// presentPicture of platform.h, for the opened target.
void presentToTarget(X11Window& window, const WindowSurface& windowSurface,
                     const PictureView& view);
