// SPDX-License-Identifier: MIT
// The window in a web page: the page's canvas stands for the demo's fixed window, its band the
// light grey of the desktop window. Each present lays the picture and its band out in the canvas's
// own device pixels (platform/web/web_picture.h), in an image the backend owns, which the page's
// script puts on the canvas: the whole image when the canvas's size changed, else only the
// picture's rectangle. Closing the tab is the close: the poll never returns one. What the page's
// script offers the backend is platform/web/page_library.js.
#include <cstdlib>
#include <vector>

#include "platform/common/memory_surfaces.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "platform/web/web_picture.h"

// The page's script (platform/web/page_library.js).
extern "C" {
// area[0], area[1]: the canvas's backing store in device pixels; area[2]: 1 in full screen.
void kelvarinePageArea(int32_t* area);
// Puts the rectangle (left, top, width, height) of a canvas image of imageWidth by imageHeight
// pixels on the canvas, first resized to the image's size.
void kelvarineShowImage(const uint32_t* image, int32_t imageWidth, int32_t imageHeight,
                        int32_t left, int32_t top, int32_t width, int32_t height);
// Shows one sentence in the page in place of the canvas.
void kelvarineShowProblem(const char* text);
}

namespace {

// The page's canvas as the demo's window: the size the demo asked for.
struct PageWindow {
    int32_t width;
    int32_t height;
};

PageWindow theWindow;
bool windowIsOpen = false;
int32_t framePause = 0;

// The canvas image, the area it was last drawn whole for, and its nearest-pixel maps.
struct PageImage {
    PageArea area;
    uint32_t* pixels;
    std::vector<int32_t> columns, rows;
};
PageImage pageImage;

// The image for the canvas's area as it is now (drawn whole when `fresh` comes back true); null
// when memory is short.
uint32_t* imageFor(PageArea area, bool& fresh) {
    const PageArea& last = pageImage.area;
    fresh = pageImage.pixels == nullptr || area.width != last.width || area.height != last.height ||
            area.fullScreen != last.fullScreen;
    if (!fresh) return pageImage.pixels;
    if (area.width != last.width || area.height != last.height || pageImage.pixels == nullptr) {
        std::free(pageImage.pixels);
        pageImage.pixels = static_cast<uint32_t*>(
            std::malloc(static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 4));
    }
    pageImage.area = pageImage.pixels != nullptr ? area : PageArea{};
    return pageImage.pixels;
}

}  // namespace

// Every message the page shows is the one sentence in place of the canvas.
void showMessage(const char* /*title*/, const char* text, uint64_t /*ownerWindow*/,
                 MessageKind /*kind*/) {
    kelvarineShowProblem(text);
}

// The page has no console of ours: a text is a sentence in the page (showMessage).
std::FILE* textStream(bool /*error*/) { return nullptr; }

void unblockEndingSignals() {}
int closeSignal() { return 0; }

// The page's canvas is the window, whatever the target: full screen is the browser's, asked for
// by the user in the page.
bool openWindow(const WindowTarget& /*target*/, const char* /*title*/, int32_t clientWidth,
                int32_t clientHeight) {
    if (windowIsOpen || clientWidth <= 0 || clientHeight <= 0) return false;
    theWindow = PageWindow{clientWidth, clientHeight};
    windowIsOpen = true;
    return true;
}

const char* windowError() { return "the page's canvas is already in use"; }

// The canvas holds the window's pixels: its surface gives only its size, for the present's trim.
WindowSurface createWindowSurface() {
    if (!windowIsOpen) return WindowSurface{};
    return WindowSurface{nullptr, theWindow.width, theWindow.height, theWindow.width, nullptr};
}

Surface createMemorySurface(int32_t width, int32_t height) {
    return createPlainMemorySurface(width, height);
}

void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    windowSurface = WindowSurface{};
}

// The page lays the view out itself, band and picture, straight from the Canvas: the window
// surface has no pixels to copy into.
void presentPicture(const WindowSurface& /*windowSurface*/, const PictureView& view) {
    if (view.canvas.pixels == nullptr || view.pictureSide <= 0) return;
    int32_t area[3] = {0, 0, 0};
    kelvarinePageArea(area);
    const PageArea pageArea{area[0], area[1], area[2] != 0};
    if (pageArea.width <= 0 || pageArea.height <= 0) return;
    bool fresh = false;
    uint32_t* image = imageFor(pageArea, fresh);
    if (image == nullptr) return;
    const PageRectangle drawn =
        drawPagePicture(view, pageArea, !fresh, image, pageImage.columns, pageImage.rows);
    kelvarineShowImage(image, pageArea.width, pageArea.height, drawn.left, drawn.top, drawn.width,
                       drawn.height);
}

int32_t pollWindowEvent() { return 0; }

// The canvas keeps the last picture; the image behind it is given back.
void closeWindow() {
    std::free(pageImage.pixels);
    pageImage = PageImage{};
    theWindow = PageWindow{};
    windowIsOpen = false;
}

// The page's timer waits it out after the frame (takeFramePause).
void sleepMilliseconds(int32_t milliseconds) { framePause = milliseconds; }

int32_t takeFramePause() {
    const int32_t pause = framePause;
    framePause = 0;
    return pause;
}
