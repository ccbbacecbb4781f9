// SPDX-License-Identifier: MIT
// The X11 backend's image: what the present writes and sends. It lives in shared memory (MIT-SHM)
// where the server allows it, sent with XShmPutImage and its completion event, and the present
// waits for that event only before it writes the image again, never for the server each frame;
// elsewhere (a remote display) it is a plain image sent over the wire. Its pixel format is looked
// at once, when it is made: our own order, a conversion of ours, or Xlib's pixel by pixel.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstddef>
#include <cstdlib>

#include "platform/x11/x11_internal.h"

namespace {

constexpr int32_t presentWaitMilliseconds = 100;  // for the server to take a present

// An image of width by height pixels of the given depth in the target's visual, in shared memory
// when the server attaches the segment. The segment is private to this user and is marked for
// removal as soon as the server holds it, so that it goes away with the last of the two, however
// the demo ends.
bool makeSharedImage(X11Window& window, int depth, int32_t width, int32_t height) {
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
    clearXError();
    XShmAttach(display, &window.segment);
    XSync(display, False);
    shmctl(window.segment.shmid, IPC_RMID, nullptr);
    if (lastXError() != 0) {  // a remote display, say: it cannot see our memory
        shmdt(address);
        XDestroyImage(image);
        return false;
    }
    window.image = image;
    window.shared = true;
    window.completionEvent = XShmGetEventBase(display) + ShmCompletion;
    return true;
}

bool makePlainImage(X11Window& window, int depth, int32_t width, int32_t height) {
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

}  // namespace

bool makeImage(X11Window& window, int depth, int32_t width, int32_t height) {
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
    window.inOurOrder = window.convertible && window.converter.conversion == PixelConversion::copy;
    return true;
}

void destroyImage(X11Window& window) {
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
    window.shared = window.inOurOrder = window.convertible = false;
    window.presentsPending = 0;
    window.completionEvent = -1;
}

// By the next frame the server has long taken the last put. One that does not answer within the
// bound holds the demo up no longer: at worst one picture is torn.
void awaitPresentTaken(X11Window& window) {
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

// A row at a time where a conversion of ours fits the image, else pixel by pixel through Xlib.
void convertIntoImage(X11Window& window, const Surface& source, const TrimmedCopy& area) {
    XImage& image = *window.image;
    for (int32_t j = 0; j < area.h; ++j) {
        const uint32_t* row =
            source.pixels + static_cast<std::ptrdiff_t>(area.sy + j) * source.pitch + area.sx;
        const int32_t y = area.dy + j;
        if (window.convertible) {
            convertPixels(window.converter, row, area.w,
                          image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line +
                              static_cast<std::ptrdiff_t>(area.dx) * (image.bits_per_pixel / 8));
            continue;
        }
        for (int32_t i = 0; i < area.w; ++i) {
            XPutPixel(&image, area.dx + i, y, visualPixel(window.visual, row[i]));
        }
    }
}

void scaleIntoImage(X11Window& window, const PictureView& view, int32_t side, const int32_t* map,
                    uint32_t* rowBuffer) {
    if (window.convertible) {
        drawScaledSquare(window.converter, view, side, map,
                         reinterpret_cast<uint8_t*>(window.image->data),
                         window.image->bytes_per_line, rowBuffer);
        return;
    }
    // 24 bits a pixel, or the other byte order: pixel by pixel through Xlib.
    for (int32_t y = 0; y < side; ++y) {
        const uint32_t* row = pictureRow(view, map[y]);
        for (int32_t x = 0; x < side; ++x) {
            XPutPixel(window.image, x, y, visualPixel(window.visual, row[map[x]]));
        }
    }
}

void putImage(X11Window& window, Drawable drawable, GC gc, const TrimmedCopy& area) {
    if (window.shared) {
        XShmPutImage(window.display, drawable, gc, window.image, area.sx, area.sy, area.dx, area.dy,
                     static_cast<unsigned>(area.w), static_cast<unsigned>(area.h), True);
        ++window.presentsPending;
    } else {
        XPutImage(window.display, drawable, gc, window.image, area.sx, area.sy, area.dx, area.dy,
                  static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
    }
}
