// SPDX-License-Identifier: MIT
// The X11 backend's WindowSurface and present, by one presenter chosen when the target's size is
// known (platform/x11/x11_internal.h). The plain window's surface is the image itself where the
// screen's pixels are 32-bit red-high TrueColor (direct); elsewhere the picture is converted from
// the Canvas into the image (converting). A scaled target (a fitted one, or the own window
// --scale times as large) reads the picture from the Canvas and scales it into a square (one on
// each RandR monitor of a screen split into several): on 24/32-bit TrueColor targets the X
// server scales it (RENDER, nearest filter) from a pixmap it gets once a frame (serverScaled);
// elsewhere the demo converts each picture pixel once into the target's format and scales it into
// an image of the square alone (clientScaled). The scaled presenter is made at the first present
// and again when the target's size changes; the black around the square is drawn then and when
// the target is exposed, never frame by frame. What a frame needs does not grow with the target
// beyond that square.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "platform/posix/signals.h"
#include "platform/x11/x11_internal.h"

namespace {

// How long an image for the target's size may be missing before the demo says so.
constexpr int64_t missingImageReportMilliseconds = 1000;

// RENDER scales the picture in the server where its conversion is cheap: a TrueColor target of
// depth 24 or 32 with 8-bit channels, red high, on a server with transforms and filters (RENDER
// 0.6) and depth-24 pixmaps of 32 bits a pixel. Elsewhere (30-bit and 16-bit screens) the server
// would convert pixel by pixel, at a whole core for a 1080p screen: the demo's own copy is then
// the cheaper.
bool serverCanScale(X11Window& window) {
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
bool makeServerScaled(X11Window& window) {
    Display* display = window.display;
    const int32_t pictureSide = window.pictureSide;
    if (!makeImage(window, 24, pictureSide, pictureSide)) return false;
    if (!window.inOurOrder) {  // a server of the other byte order: the demo's copy converts
        destroyImage(window);
        return false;
    }
    window.picturePixmap = XCreatePixmap(display, window.window, static_cast<unsigned>(pictureSide),
                                         static_cast<unsigned>(pictureSide), 24);
    XGCValues values{};
    values.graphics_exposures = False;
    window.pixmapGc = XCreateGC(display, window.picturePixmap, GCGraphicsExposures, &values);
    window.pictureSource =
        XRenderCreatePicture(display, window.picturePixmap,
                             XRenderFindStandardFormat(display, PictStandardRGB24), 0, nullptr);
    XRenderSetPictureFilter(display, window.pictureSource, FilterNearest, nullptr, 0);
    const int32_t factor = window.squares[0].side / pictureSide;
    const auto step = static_cast<XFixed>(std::lround(65536.0 / factor));
    XTransform transform{{{step, 0, 0}, {0, step, 0}, {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(display, window.pictureSource, &transform);
    window.targetPicture =
        XRenderCreatePicture(display, window.window, window.targetFormat, 0, nullptr);
    window.upload = Surface{reinterpret_cast<uint32_t*>(window.image->data), pictureSide,
                            pictureSide, window.image->bytes_per_line / 4, nullptr};
    window.presenter = Presenter::serverScaled;
    return true;
}

// The demo's own scaled copy: an image of the square alone in the target's format, and the maps
// it is drawn by.
bool makeClientScaled(X11Window& window) {
    const int32_t side = window.squares[0].side;
    if (!makeImage(window, window.depth, side, side)) return false;
    window.sourceMap.resize(static_cast<size_t>(side));
    fillSourceMap(window.pictureSide, side, window.sourceMap.data());
    window.rowBuffer.resize(static_cast<size_t>(scaledRowBufferPixels(window.pictureSide, side)));
    window.presenter = Presenter::clientScaled;
    return true;
}

// The monitors RandR (1.5) splits the screen into, as rectangles of the target; their count, 0
// when there are fewer than two or the server cannot say.
int32_t findMonitors(X11Window& window, XRectangle* rectangles) {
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
void placeSquares(X11Window& window) {
    const int32_t scale = window.scale;
    window.squareCount = 1;
    if (!window.traits.fitted) {
        window.squares[0] = ScaledSquare{window.bandWidth * scale, window.bandWidth * scale,
                                         window.pictureSide * scale};
        return;
    }
    window.squares[0] = scaledSquare(window.pictureSide, window.width, window.height);
    if (!window.traits.overScreen) return;
    XRectangle monitors[maxSquares];
    const int32_t count = findMonitors(window, monitors);
    if (count == 0) return;
    int32_t side = window.squares[0].side;
    for (int32_t i = 0; i < count; ++i) {
        side = std::min(
            side, scaledSquare(window.pictureSide, monitors[i].width, monitors[i].height).side);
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
bool makeScaledPresenter(X11Window& window) {
    placeSquares(window);
    // The demo's own window shows its band in its background; every other target is black
    // around the square.
    window.borderDue = window.traits.fitted;
    if (int64_t{window.width} * window.height > largestTargetPixels) return false;
    if (window.serverCanScale && window.squares[0].side >= window.pictureSide &&
        makeServerScaled(window)) {
        return true;
    }
    return makeClientScaled(window);
}

// The present for the target's new size. When it cannot be made the picture stays as the target
// shows it until the next change of size tries again; a failure that lasts is said in one line.
void remakeScaledPresenter(X11Window& window) {
    window.resized = false;
    releasePresenter(window);
    if (window.width <= 0 || window.height <= 0 || makeScaledPresenter(window)) {
        window.imageMissingSince = -1;
    } else if (window.imageMissingSince < 0) {
        window.imageMissingSince = monotonicMilliseconds();
    }
}

void reportLastingMissingImage(X11Window& window) {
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
void drawBorder(X11Window& window) {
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
void presentServerScaled(X11Window& window) {
    Display* display = window.display;
    putImage(window, window.picturePixmap, window.pixmapGc,
             TrimmedCopy{0, 0, 0, 0, window.pictureSide, window.pictureSide});
    for (int32_t i = 0; i < window.squareCount; ++i) {
        const ScaledSquare& square = window.squares[i];
        XRenderComposite(display, PictOpSrc, window.pictureSource, None, window.targetPicture, 0, 0,
                         0, 0, square.left, square.top, static_cast<unsigned>(square.side),
                         static_cast<unsigned>(square.side));
    }
}

// The demo scales the picture into the square's image and sends the square alone.
void presentClientScaled(X11Window& window, const PictureView& view) {
    beginOwnWork();
    scaleIntoImage(window, view, window.squares[0].side, window.sourceMap.data(),
                   window.rowBuffer.data());
    endOwnWork();
    // One picture for every square: the image is written again only once the server has taken
    // the last of its puts.
    for (int32_t i = 0; i < window.squareCount; ++i) {
        const ScaledSquare& square = window.squares[i];
        putImage(window, window.window, window.gc,
                 TrimmedCopy{square.left, square.top, 0, 0, square.side, square.side});
    }
}

// Whether the WindowSurface has pixels: the image's, for the direct presenter.
bool surfaceIsTheImage(const X11Window& window) { return window.presenter == Presenter::direct; }

// The presenter for the plain window: the image of the client area, drawn into directly where
// its pixels are in our order.
bool makePlainPresenter(X11Window& window) {
    if (!makeImage(window, window.depth, window.width, window.height)) return false;
    window.presenter = window.inOurOrder ? Presenter::direct : Presenter::converting;
    return true;
}

// The plain window: the one block copy into the image (directly, or converted), then the image's
// copied rectangle on its way.
void presentPlain(X11Window& window, const WindowSurface& windowSurface, const PictureView& view) {
    const TrimmedCopy area = windowCopyOf(windowSurface, view);
    if (area.w == 0 || area.h == 0) return;
    awaitPresentTaken(window);
    if (window.presenter == Presenter::direct) {
        copyIntoWindow(windowSurface, view);
    } else {
        convertIntoImage(window, view.canvas, area);
    }
    putImage(window, window.window, window.gc,
             TrimmedCopy{area.dx, area.dy, area.dx, area.dy, area.w, area.h});
}

// A scaled target: its presenter made for the target's size and the picture's geometry where
// either changed, then the picture scaled into the squares.
void presentScaled(X11Window& window, const PictureView& view) {
    if (window.resized || view.pictureSide != window.pictureSide ||
        view.bandWidth != window.bandWidth) {
        window.pictureSide = view.pictureSide;
        window.bandWidth = view.bandWidth;
        remakeScaledPresenter(window);
    }
    if (window.presenter == Presenter::none) {
        reportLastingMissingImage(window);
        return;
    }
    awaitPresentTaken(window);
    if (window.borderDue) drawBorder(window);
    if (window.presenter == Presenter::serverScaled) {
        // The picture goes straight into the image the pixmap takes.
        blockCopy(window.upload, 0, 0, view.pictureSide, view.pictureSide, view.canvas,
                  view.pictureLeft, view.pictureTop);
        presentServerScaled(window);
    } else {
        presentClientScaled(window, view);
    }
}

}  // namespace

void releasePresenter(X11Window& window) {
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

WindowSurface makeWindowSurface(X11Window& window) {
    WindowSurface surface{nullptr, window.width, window.height, 0, nullptr};
    if (window.scaled) {
        // Laid out at the first present, for the picture it shows.
        window.serverCanScale = serverCanScale(window);
        window.resized = true;
        surface = WindowSurface{nullptr, window.clientWidth, window.clientHeight, 0, nullptr};
    } else if (!makePlainPresenter(window)) {
        releasePresenter(window);
        return WindowSurface{};
    } else if (surfaceIsTheImage(window)) {
        surface.pixels = reinterpret_cast<uint32_t*>(window.image->data);
        surface.pitch = window.image->bytes_per_line / 4;
    }
    XGCValues values{};
    values.graphics_exposures = False;
    values.foreground = visualPixel(window.visual, 0);  // black, for the border
    window.gc =
        XCreateGC(window.display, window.window, GCGraphicsExposures | GCForeground, &values);
    return surface;
}

void releaseWindowSurface(X11Window& window, WindowSurface& windowSurface) {
    windowSurface = WindowSurface{};
    XFreeGC(window.display, window.gc);
    window.gc = nullptr;
    releasePresenter(window);
}

void presentToTarget(X11Window& window, const WindowSurface& windowSurface,
                     const PictureView& view) {
    if (window.scaled) {
        presentScaled(window, view);
    } else if (window.presenter != Presenter::none) {
        presentPlain(window, windowSurface, view);
    }
    XFlush(window.display);
}
