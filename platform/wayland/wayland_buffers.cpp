// SPDX-License-Identifier: MIT
// The window's pixels in wl_shm buffers (XRGB8888: the screen's order of the core, as it lies in
// memory) and the present. Buffers take turns: the present writes only a buffer that the
// compositor has released, never one that it may still read, and waits for nothing (a hidden
// window's buffers come back as the next one is attached, so two suffice; a third is made while
// the compositor holds both). The plain window's present copies the picture from the Canvas
// straight into the buffer, after copying in what the presents into the other buffer changed
// since this one was last written. The scaled window (fullscreen, --scale, an output of integer
// scale above 1, whose buffers are that many times larger, or a fractional scale, where the
// buffers have the output's own pixels and the viewport shows them at the logical size) scales the
// picture from the Canvas into the buffer's square (platform/common/scaled_picture.h: a large
// square only where the picture changed since that buffer was drawn, which it keeps beside it);
// the band, or the black around a fullscreen picture, is drawn once into each buffer when it is
// made. Full screen, where the compositor has the viewporter and subsurfaces (at buffer scale 1,
// without a fractional scale), the window is layered: its own surface shows one black pixel
// stretched over the output (a solid colour scales exactly under any filter), and the buffers are
// the square's size alone, in a subsurface placed where the square goes. Nothing of the app's is
// written here.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/signals.h"
#include "platform/wayland/wayland_internal.h"
#include "viewporter-client-protocol.h"

namespace {

// The largest buffer made: 2^25 pixels (an 8K output has 33 177 600), 128 MiB.
constexpr int64_t largestBufferPixels = int64_t{1} << 25;
// The top byte of every buffer pixel is 0xFF: XRGB8888 ignores it, but a compositor's screenshot
// may read the buffer as ARGB8888.
constexpr uint32_t opaque = 0xFF000000u;

// The block copy of gfx/surfaces.h, trimmed the same way, each pixel made opaque.
void copyOpaque(const PixelConverter& converter, Surface& target, int32_t dx, int32_t dy, int32_t w,
                int32_t h, const Surface& source, int32_t sx, int32_t sy) {
    const TrimmedCopy area = trimBlockCopy(target, dx, dy, w, h, source, sx, sy);
    if (target.pixels == nullptr || source.pixels == nullptr) return;
    for (int32_t j = 0; j < area.h; ++j) {
        convertPixels(
            converter, source.pixels + static_cast<ptrdiff_t>(area.sy + j) * source.pitch + area.sx,
            area.w, target.pixels + static_cast<ptrdiff_t>(area.dy + j) * target.pitch + area.dx);
    }
}

bool isLive(const WaylandBuffer& buffer) { return buffer.buffer != nullptr && !buffer.retired; }

// The buffer's memory of what its square shows given back: its next present draws it whole.
void forgetPicture(WaylandBuffer& buffer) {
    std::free(buffer.shownPicture.pixels);
    buffer.shownPicture = ShownPicture{};
}

void destroyBuffer(WaylandBuffer& buffer) {
    if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
    if (buffer.pixels.pixels != nullptr) munmap(buffer.pixels.pixels, buffer.bytes);
    forgetPicture(buffer);
    buffer = WaylandBuffer{};
}

void bufferReleased(void* data, wl_buffer* released) {
    auto& window = *static_cast<WaylandWindow*>(data);
    for (WaylandBuffer& buffer : window.buffers) {
        if (buffer.buffer != released) continue;
        buffer.busy = false;
        if (buffer.retired) destroyBuffer(buffer);
    }
}
const wl_buffer_listener bufferListener{bufferReleased};

// A free slot: an empty one, else one whose retired buffer the compositor has not released yet
// (destroying it only costs the compositor that old picture).
WaylandBuffer* freeSlot(WaylandWindow& window) {
    for (WaylandBuffer& buffer : window.buffers) {
        if (buffer.buffer == nullptr) return &buffer;
    }
    for (WaylandBuffer& buffer : window.buffers) {
        if (buffer.retired) {
            destroyBuffer(buffer);
            return &buffer;
        }
    }
    return nullptr;
}

// A buffer of `width` by `height` pixels into `slot`, in shared memory of its own; its pixels are
// undefined. False when memory is short.
bool makeBufferIn(WaylandWindow& window, WaylandBuffer& slot, int32_t width, int32_t height) {
    const int32_t pitch = width;
    const size_t bytes = static_cast<size_t>(pitch) * 4 * static_cast<size_t>(height);
    const int fd = memfd_create("kelvarine-buffer", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* memory = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(window.shm, fd, static_cast<int32_t>(bytes));
    slot.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, pitch * 4,
                                            WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(slot.buffer, &bufferListener, &window);
    slot.pixels = Surface{static_cast<uint32_t*>(memory), width, height, pitch, nullptr};
    slot.bytes = bytes;
    return true;
}

// A buffer of the window's buffer size in a free slot; its pixels are undefined.
WaylandBuffer* makeBuffer(WaylandWindow& window) {
    WaylandBuffer* slot = freeSlot(window);
    if (slot == nullptr) return nullptr;
    if (!makeBufferIn(window, *slot, window.bufferWidth, window.bufferHeight)) return nullptr;
    return slot;
}

void fill(Surface& surface, uint32_t pixel) {
    std::fill(
        surface.pixels,
        surface.pixels + static_cast<size_t>(surface.pitch) * static_cast<size_t>(surface.height),
        pixel);
}

// A new buffer's first pixels: for the plain window the picture shown so far, else the
// background (the band's colour, or black around a fitted picture).
void fillNewBuffer(WaylandWindow& window, WaylandBuffer& buffer, const WaylandBuffer* shown) {
    if (!window.scaled && shown != nullptr) {
        std::memcpy(buffer.pixels.pixels, shown->pixels.pixels, buffer.bytes);
    } else {
        fill(buffer.pixels, opaque | (window.traits.fitted ? 0u : window.bandPixel));
    }
}

// The size of the buffers for the window's size and scale: the output's own pixels where the
// compositor gives a fractional scale, else the integer scale's.
void layOut(WaylandWindow& window) {
    window.deviceSized = window.viewport != nullptr && window.preferredScale > 0;
    if (window.deviceSized) {
        auto devicePixels = [&](int32_t logical) {
            return static_cast<int32_t>((int64_t{logical} * window.preferredScale + 60) / 120);
        };
        window.bufferWidth = devicePixels(window.logicalWidth);
        window.bufferHeight = devicePixels(window.logicalHeight);
    } else {
        window.bufferWidth = window.logicalWidth * window.bufferScale;
        window.bufferHeight = window.logicalHeight * window.bufferScale;
    }
    window.scaled = window.traits.fitted || window.bufferWidth != window.clientWidth ||
                    window.bufferHeight != window.clientHeight;
    window.layered = window.traits.fitted && window.viewporter != nullptr &&
                     window.subcompositor != nullptr && window.fractionalScale == nullptr &&
                     window.bufferScale == 1;
    window.pictureSide = 0;  // the square is laid out again at the next present
}

// How the compositor is to scale the buffers: not at all through the viewport at the logical size,
// else by the integer scale.
void setSurfaceScale(WaylandWindow& window) {
    if (window.layered) {
        wl_surface_set_buffer_scale(window.surface, 1);
        wp_viewport_set_destination(window.viewport, window.logicalWidth, window.logicalHeight);
        return;
    }
    if (window.deviceSized) {
        wl_surface_set_buffer_scale(window.surface, 1);
        wp_viewport_set_destination(window.viewport, window.logicalWidth, window.logicalHeight);
        return;
    }
    wl_surface_set_buffer_scale(window.surface, window.bufferScale);
    if (window.viewport != nullptr) wp_viewport_set_destination(window.viewport, -1, -1);
}

// The layered window's square surface, made once: a subsurface of the window's, above it, whose
// commits the window's next commit shows.
void makeSquareSurface(WaylandWindow& window) {
    if (window.squareSurface != nullptr) return;
    window.squareSurface = wl_compositor_create_surface(window.compositor);
    window.squareSubsurface =
        wl_subcompositor_get_subsurface(window.subcompositor, window.squareSurface, window.surface);
}

void destroySquareSurface(WaylandWindow& window) {
    if (window.squareSubsurface != nullptr) wl_subsurface_destroy(window.squareSubsurface);
    if (window.squareSurface != nullptr) wl_surface_destroy(window.squareSurface);
    window.squareSubsurface = nullptr;
    window.squareSurface = nullptr;
}

// The layered window's buffers for the square just laid out, of its size, the square placed on the
// output; its pixels are drawn from the buffers' corner. False when memory is short.
bool makeSquareBuffers(WaylandWindow& window) {
    retireBuffers(window);
    window.bufferWidth = window.bufferHeight = window.square.side;
    wl_subsurface_set_position(window.squareSubsurface, window.square.left, window.square.top);
    window.square.left = window.square.top = 0;
    for (int32_t i = 0; i < 2; ++i) {
        WaylandBuffer* made = makeBuffer(window);
        if (made == nullptr) {
            retireBuffers(window);
            releaseScaledMemory(window);
            return false;
        }
        fillNewBuffer(window, *made, nullptr);
    }
    return true;
}

// Where the picture goes in the buffers, and what the scaled present needs for it: the column map
// and a row; false when memory is short.
bool placePicture(WaylandWindow& window, const PictureView& view) {
    window.square = window.traits.fitted
                        ? scaledSquare(view.pictureSide, window.bufferWidth, window.bufferHeight)
                    : window.deviceSized ? windowSquare(view, window.bufferWidth)
                                         : cellSquare(view, window.scale * window.bufferScale);
    std::free(window.sourceMap);
    std::free(window.rowBuffer);
    window.sourceMap = static_cast<int32_t*>(
        std::malloc(sizeof(int32_t) * static_cast<size_t>(std::max(1, window.square.side))));
    const int32_t rowPixels = scaledRowBufferPixels(view.pictureSide, window.square.side);
    window.rowBuffer = static_cast<uint32_t*>(
        std::malloc(sizeof(uint32_t) * static_cast<size_t>(std::max(1, rowPixels))));
    if (window.sourceMap == nullptr || window.rowBuffer == nullptr) {
        releaseScaledMemory(window);
        return false;
    }
    fillSourceMap(view.pictureSide, window.square.side, window.sourceMap);
    if (window.layered && !makeSquareBuffers(window)) return false;
    // The square may have moved in the buffers that stay.
    for (WaylandBuffer& buffer : window.buffers) forgetPicture(buffer);
    window.pictureSide = view.pictureSide;
    window.bandWidth = view.bandWidth;
    return true;
}

WaylandBuffer* shownBuffer(WaylandWindow& window) {
    return window.shown >= 0 && window.buffers[window.shown].buffer != nullptr
               ? &window.buffers[window.shown]
               : nullptr;
}

// A buffer the compositor does not hold, made when there are fewer than three; null when the
// compositor holds them all.
WaylandBuffer* takeFreeBuffer(WaylandWindow& window) {
    int32_t live = 0;
    for (WaylandBuffer& buffer : window.buffers) {
        if (!isLive(buffer)) continue;
        ++live;
        if (!buffer.busy) return &buffer;
    }
    if (live == 0 || live >= waylandMaxBuffers) return nullptr;
    WaylandBuffer* made = makeBuffer(window);
    if (made != nullptr) fillNewBuffer(window, *made, shownBuffer(window));
    return made;
}

void commitBuffer(WaylandWindow& window, WaylandBuffer& buffer, int32_t x, int32_t y, int32_t w,
                  int32_t h) {
    wl_surface* target = window.layered ? window.squareSurface : window.surface;
    wl_surface_attach(target, buffer.buffer, 0, 0);
    wl_surface_damage_buffer(target, x, y, w, h);
    wl_surface_commit(target);
    // The square's commit, its place and the window's size are shown together.
    if (window.layered) wl_surface_commit(window.surface);
    flushToCompositor(window);
    buffer.busy = true;
    window.shown = static_cast<int32_t>(&buffer - window.buffers);
}

bool inside(const WaylandBuffer& buffer, const TrimmedCopy& area) {
    return buffer.missingLeft >= area.dx && buffer.missingTop >= area.dy &&
           buffer.missingRight <= area.dx + area.w && buffer.missingBottom <= area.dy + area.h;
}

// The plain present: what this buffer missed (unless the copy covers it), then the copy, straight
// into the buffer; every other buffer now misses the copy's rectangle.
void presentPlain(WaylandWindow& window, WaylandBuffer& buffer, const TrimmedCopy& area,
                  const PictureView& view) {
    const WaylandBuffer* shown = shownBuffer(window);
    if (buffer.missingRight > buffer.missingLeft && !inside(buffer, area) && shown != nullptr &&
        shown != &buffer) {
        blockCopy(buffer.pixels, buffer.missingLeft, buffer.missingTop,
                  buffer.missingRight - buffer.missingLeft,
                  buffer.missingBottom - buffer.missingTop, shown->pixels, buffer.missingLeft,
                  buffer.missingTop);
    }
    buffer.missingLeft = buffer.missingTop = buffer.missingRight = buffer.missingBottom = 0;
    copyOpaque(window.converter, buffer.pixels, area.dx, area.dy, area.w, area.h, view.canvas,
               area.sx, area.sy);
    for (WaylandBuffer& other : window.buffers) {
        if (&other == &buffer || !isLive(other)) continue;
        if (other.missingRight <= other.missingLeft) {
            other.missingLeft = area.dx;
            other.missingTop = area.dy;
            other.missingRight = area.dx + area.w;
            other.missingBottom = area.dy + area.h;
        } else {
            other.missingLeft = std::min(other.missingLeft, area.dx);
            other.missingTop = std::min(other.missingTop, area.dy);
            other.missingRight = std::max(other.missingRight, area.dx + area.w);
            other.missingBottom = std::max(other.missingBottom, area.dy + area.h);
        }
    }
    commitBuffer(window, buffer, area.dx, area.dy, area.w, area.h);
}

// Room for what the buffer's square shows, where the scaled present keeps it; without the memory
// every present writes the whole square.
void rememberPicture(const WaylandWindow& window, WaylandBuffer& buffer, const PictureView& view) {
    ShownPicture& shown = buffer.shownPicture;
    if (shown.pixels != nullptr && shown.side == view.pictureSide) return;
    forgetPicture(buffer);
    if (!remembersShownPicture(window.converter, view.pictureSide, window.square.side)) return;
    const size_t side = static_cast<size_t>(view.pictureSide);
    shown.pixels = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * side * side));
    shown.side = view.pictureSide;
}

void presentScaled(WaylandWindow& window, WaylandBuffer& buffer, const PictureView& view) {
    const ScaledSquare& square = window.square;
    Surface& target = buffer.pixels;
    uint32_t* corner =
        target.pixels + static_cast<ptrdiff_t>(square.top) * target.pitch + square.left;
    rememberPicture(window, buffer, view);
    // Work of our own on a large output, which waits for no compositor.
    beginOwnWork();
    drawScaledSquare(window.converter, view, square.side, window.sourceMap,
                     reinterpret_cast<uint8_t*>(corner), target.pitch * 4, window.rowBuffer,
                     &buffer.shownPicture);
    endOwnWork();
    commitBuffer(window, buffer, square.left, square.top, square.side, square.side);
}

// The black pixel in the window's surface, stretched over the window's size; shown by the window's
// next commit.
void attachBackground(WaylandWindow& window) {
    setSurfaceScale(window);
    wl_surface_attach(window.surface, window.background.buffer, 0, 0);
    wl_surface_damage_buffer(window.surface, 0, 0, 1, 1);
}

// The buffers again, for a new size or scale; the next present draws the picture into them.
void remakeBuffers(WaylandWindow& window) {
    window.resized = false;
    retireBuffers(window);
    if (!makeBuffers(window)) {
        if (!window.noPictureReported) {
            std::fprintf(stderr,
                         "kelvarine: no picture of %d by %d pixels for the window (too large, or "
                         "out of memory); drawing again when its size changes\n",
                         window.bufferWidth, window.bufferHeight);
            window.noPictureReported = true;
        }
        return;
    }
    window.noPictureReported = false;
    // Layered, the window's next commit (with the square's) shows the black at the new size.
    if (window.layered) {
        attachBackground(window);
    } else {
        setSurfaceScale(window);
    }
}

}  // namespace

// The layered window's surfaces: the black pixel in the window's surface, stretched by its
// viewport, and the square's surface; false when memory is short.
bool makeLayers(WaylandWindow& window) {
    if (window.background.buffer == nullptr) {
        if (!makeBufferIn(window, window.background, 1, 1)) return false;
        fill(window.background.pixels, opaque);
    }
    if (window.viewport == nullptr) {
        window.viewport = wp_viewporter_get_viewport(window.viewporter, window.surface);
    }
    makeSquareSurface(window);
    window.shown = -1;
    return true;
}

bool makeBuffers(WaylandWindow& window) {
    layOut(window);
    makePixelConverter(4, 0xFF0000u, 0xFF00u, 0xFFu, window.converter);
    window.converter.conversion = PixelConversion::opaqueCopy;
    if (window.layered) return makeLayers(window);
    destroySquareSurface(window);
    if (window.bufferWidth <= 0 || window.bufferHeight <= 0 ||
        int64_t{window.bufferWidth} * window.bufferHeight > largestBufferPixels) {
        return false;
    }
    for (int32_t i = 0; i < 2; ++i) {
        WaylandBuffer* made = makeBuffer(window);
        if (made == nullptr) {
            retireBuffers(window);
            return false;
        }
        fillNewBuffer(window, *made, nullptr);
    }
    window.shown = -1;
    return true;
}

void retireBuffers(WaylandWindow& window) {
    for (WaylandBuffer& buffer : window.buffers) {
        if (buffer.buffer == nullptr) continue;
        if (buffer.busy) {
            buffer.retired = true;
        } else {
            destroyBuffer(buffer);
        }
    }
    window.shown = -1;
}

void destroyBuffers(WaylandWindow& window) {
    for (WaylandBuffer& buffer : window.buffers) destroyBuffer(buffer);
    destroySquareSurface(window);
    destroyBuffer(window.background);
    window.shown = -1;
}

void showBackground(WaylandWindow& window) {
    if (window.layered) {
        attachBackground(window);
        wl_surface_commit(window.surface);
        flushToCompositor(window);
        return;
    }
    for (WaylandBuffer& buffer : window.buffers) {
        if (!isLive(buffer)) continue;
        setSurfaceScale(window);
        commitBuffer(window, buffer, 0, 0, window.bufferWidth, window.bufferHeight);
        return;
    }
}

void presentToBuffers(WaylandWindow& window, const WindowSurface& surface,
                      const PictureView& view) {
    window.bandPixel = view.bandPixel;
    if (window.resized) remakeBuffers(window);
    if (window.scaled) {
        if (view.pictureSide <= 0) return;
        if ((view.pictureSide != window.pictureSide || view.bandWidth != window.bandWidth) &&
            !placePicture(window, view)) {
            return;
        }
        if (WaylandBuffer* buffer = takeFreeBuffer(window)) presentScaled(window, *buffer, view);
        return;
    }
    const TrimmedCopy area = windowCopyOf(surface, view);
    if (area.w == 0 || area.h == 0) return;
    // With every buffer held by the compositor this picture is not shown; the next one is.
    if (WaylandBuffer* buffer = takeFreeBuffer(window)) presentPlain(window, *buffer, area, view);
}

void releaseScaledMemory(WaylandWindow& window) {
    std::free(window.sourceMap);
    std::free(window.rowBuffer);
    window.sourceMap = nullptr;
    window.rowBuffer = nullptr;
}
