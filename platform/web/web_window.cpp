// SPDX-License-Identifier: MIT
// The window in a web page: the page's canvas stands for the demo's fixed window. The window's
// client area lives in ordinary memory, filled with the light grey of the desktop window; each
// present copies into it and lays it out in the canvas's own device pixels (platform/web/
// web_picture.h), which the page's script puts on the canvas. Closing the tab is the close: the
// poll never returns one. What the page's script offers the backend is platform/web/page_library.js.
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
// Puts width by height pixels of a canvas image on the canvas, resized to them.
void kelvarineShowImage(const uint32_t* image, int32_t width, int32_t height);
// Shows one sentence in the page in place of the canvas.
void kelvarineShowProblem(const char* text);
}

struct NativeWindow {
    int32_t width;
    int32_t height;
};

namespace {

NativeWindow theWindow;
bool windowIsOpen = false;
int32_t framePause = 0;

// The canvas image and the nearest-pixel maps of its last layout.
struct PageImage {
    PageArea area;
    uint32_t* pixels;
    std::vector<int32_t> columns, rows;
};
PageImage pageImage;

// The image for the canvas's area as it is now; null when memory is short.
uint32_t* imageFor(PageArea area) {
    if (area.width == pageImage.area.width && area.height == pageImage.area.height &&
        pageImage.pixels != nullptr) {
        pageImage.area = area;
        return pageImage.pixels;
    }
    std::free(pageImage.pixels);
    pageImage.pixels = static_cast<uint32_t*>(
        std::malloc(static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 4));
    pageImage.area = area;
    return pageImage.pixels;
}

}  // namespace

void showMessage(const char* /*title*/, const char* text, uint64_t /*ownerWindow*/) {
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
    theWindow = NativeWindow{clientWidth, clientHeight};
    windowIsOpen = true;
    return true;
}

const char* windowError() { return "the page's canvas is already in use"; }

NativeWindow* windowNativeHandle() { return windowIsOpen ? &theWindow : nullptr; }

WindowSurface createWindowSurface(NativeWindow* window) {
    if (window == nullptr) return WindowSurface{};
    WindowSurface surface = allocateSurface(window->width, window->height);
    if (surface.pixels == nullptr) return WindowSurface{};
    for (int32_t i = 0; i < surface.width * surface.height; ++i) {
        surface.pixels[i] = fallbackButtonFacePixel;
    }
    return surface;
}

Surface createMemorySurface(const WindowSurface& windowSurface, int32_t width, int32_t height) {
    return createPlainMemorySurface(windowSurface, width, height);
}

void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    freeSurface(windowSurface);
    std::free(pageImage.pixels);
    pageImage = PageImage{};
}

void presentSurface(WindowSurface& windowSurface, int32_t dx, int32_t dy, int32_t w, int32_t h,
                    const Surface& source, int32_t sx, int32_t sy) {
    blockCopy(windowSurface, dx, dy, w, h, source, sx, sy);
    int32_t area[3] = {0, 0, 0};
    kelvarinePageArea(area);
    const PageArea pageArea{area[0], area[1], area[2] != 0};
    if (pageArea.width <= 0 || pageArea.height <= 0) return;
    uint32_t* image = imageFor(pageArea);
    if (image == nullptr) return;
    drawPagePicture(windowSurface, pageArea, image, pageImage.columns, pageImage.rows);
    kelvarineShowImage(image, pageArea.width, pageArea.height);
}

int32_t pollWindowEvent() { return 0; }

void closeWindow() {
    theWindow = NativeWindow{};
    windowIsOpen = false;
}

void sleepMilliseconds(int32_t milliseconds) { framePause = milliseconds; }

int32_t takeFramePause() {
    const int32_t pause = framePause;
    framePause = 0;
    return pause;
}
