// SPDX-License-Identifier: MIT
// What the page shows of the demo's picture, laid out in the page canvas's own device pixels and
// in a canvas image's byte order (red, green, blue, then an opaque alpha, in memory): the window,
// band and picture, by nearest pixels on the page (cells of whole pixels at a whole device ratio,
// never a blended colour at a fractional one), or the picture alone in full screen, scaled in
// whole cells to the largest square, black around it. Plain arithmetic on pixels, no browser.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// The canvas's backing store in device pixels, and whether it fills the screen.
struct PageArea {
    int32_t width;
    int32_t height;
    bool fullScreen;
};

// A rectangle of the canvas image, in device pixels.
struct PageRectangle {
    int32_t left, top, width, height;
};

// A pixel of ours (0x00RRGGBB) as a canvas image holds it on a little-endian machine (WebAssembly
// is one): 0xFFBBGGRR, red in the lowest byte.
constexpr uint32_t canvasPixel(uint32_t pixel) {
    return 0xFF000000u | (pixel & 0x0000FF00u) | (pixel & 0xFFu) << 16 | (pixel >> 16 & 0xFFu);
}

// The source pixel of each of `side` device pixels along an axis that shows `count` source pixels:
// i * count / side, rounded down.
void fillNearestMap(int32_t side, int32_t count, std::vector<int32_t>& sourceOf);

// The rectangle of an area where the picture lies (the band and the black around are the rest).
PageRectangle pictureRectangle(const PictureView& view, PageArea area);

// image[0 .. area.width * area.height) = the view as the page shows it in `area` (above); with
// `pictureOnly`, only the picture's rectangle is drawn (the rest is as the last whole drawing of
// this area left it). Returns the rectangle drawn. `columns` and `rows` are scratch space.
PageRectangle drawPagePicture(const PictureView& view, PageArea area, bool pictureOnly,
                              uint32_t* image, std::vector<int32_t>& columns,
                              std::vector<int32_t>& rows);
