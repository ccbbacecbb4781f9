// SPDX-License-Identifier: MIT
// The Wayland backend's one window record and the steps its files share: the connection and the
// compositor's globals (wayland_connection.cpp), the xdg-shell window (wayland_window.cpp), its
// frame drawn by libdecor where the compositor draws none (wayland_frame.cpp), the wl_shm buffers
// and the present (wayland_buffers.cpp), and the keyboard (wayland_keyboard.cpp).
// Nothing outside platform/wayland includes it; the rest of the program sees waylandBackend alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/surfaces.h"
#include "platform/common/scaled_picture.h"
#include "platform/platform.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_buffer;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct libdecor;
struct libdecor_frame;

// The window's app id, the desktop entry's name: the desktop finds its icon by it.
constexpr const char* waylandApplicationId = "io.github.kelvarine.Kelvarine";
constexpr int32_t waylandMaxOutputs = 16;
// Two buffers take turns; a third is made only while the compositor holds both. Buffers of a size
// gone by wait in their slots for the compositor's release.
constexpr int32_t waylandMaxBuffers = 3;
constexpr int32_t waylandBufferSlots = 8;

struct WaylandOutput {
    wl_output* output;
    uint32_t name;  // the registry's name of the global
    int32_t scale;
    int32_t width, height;  // its current mode, in its pixels; 0 until the compositor says
    bool entered;           // the window's surface is on it
};

// One wl_shm buffer of the window's size in buffer pixels, in the screen's order (XRGB8888).
struct WaylandBuffer {
    wl_buffer* buffer;
    Surface pixels;  // the mapped memory as a surface; native is null
    size_t bytes;
    bool busy;     // attached and not yet released: the compositor may read it
    bool retired;  // of a size gone by: destroyed once released
    // The plain window: the rectangle (left, top, right, bottom) presented into the others since
    // this buffer was last written, copied in before its next present; empty when right <= left.
    int32_t missingLeft, missingTop, missingRight, missingBottom;
    // A large scaled square: the picture it shows, so that a present writes only the cells that
    // changed since (malloc'd at its first present).
    ShownPicture shownPicture;
};

struct WaylandWindow {
    wl_display* display;
    char displayName[256];  // as the user may read it
    wl_registry* registry;
    wl_compositor* compositor;
    wl_shm* shm;
    xdg_wm_base* wmBase;
    zxdg_decoration_manager_v1* decorationManager;  // null where the compositor has none
    // Both, where the compositor has them: the window drawn at the output's own pixels.
    wp_viewporter* viewporter;
    wp_fractional_scale_manager_v1* fractionalScaleManager;
    wl_subcompositor* subcompositor;  // null where the compositor has none
    wl_seat* seat;
    wl_keyboard* keyboard;
    xkb_context* xkbContext;
    xkb_keymap* keymap;
    xkb_state* keyState;
    WaylandOutput outputs[waylandMaxOutputs];
    int32_t outputCount;

    wl_surface* surface;
    xdg_surface* shellSurface;
    xdg_toplevel* toplevel;
    zxdg_toplevel_decoration_v1* decoration;
    wp_viewport* viewport;                    // the surface's size in logical pixels, when drawn
    wp_fractional_scale_v1* fractionalScale;  // at the output's pixels (both or neither)
    int32_t preferredScale;  // the compositor's scale for the surface in 120ths; 0: none given
    libdecor* frameLibrary;  // libdecor, where the window draws its own frame; else null
    libdecor_frame* frame;   // the frame it made: the window's xdg_surface and toplevel are its
    bool configured;         // the first configure has come and been acked
    int32_t pendingWidth, pendingHeight;  // the toplevel's last configure, logical pixels
    int32_t logicalWidth, logicalHeight;  // the window's size on the desktop
    int32_t bufferScale;                  // the outputs' integer scale, set_buffer_scale's
    bool deviceSized;  // the buffers are round(logical size × preferredScale / 120) pixels, shown
                       // through the viewport at the logical size (buffer scale 1)
    int32_t clientWidth, clientHeight;  // the demo's window surface
    TargetTraits traits;                // what the target is (platform/target.h)
    bool fullscreen;                    // over the whole output (the target's overScreen)
    int32_t scale;                      // the normal window's factor (1 for the plain window)
    bool scaled;   // the picture goes scaled into the buffers: fitted, or a factor > 1
    // Fitted, where the compositor has a viewporter and subsurfaces (and no fractional scale is
    // followed, at buffer scale 1): the window's surface shows one black pixel stretched over the
    // output, and the buffers are the square's alone, in a subsurface of its size above it.
    bool layered;
    wl_surface* squareSurface;       // layered: the square's surface, and its subsurface role
    wl_subsurface* squareSubsurface;
    WaylandBuffer background;  // layered: the one black pixel, made once, kept until the close
    bool resized;  // the buffers' size changed: they are made again before the next present
    bool closeRequested;

    // The buffers and what the present needs.
    WaylandBuffer buffers[waylandBufferSlots];
    int32_t bufferWidth, bufferHeight;  // buffer pixels
    int32_t shown;                      // the buffer last committed, or -1
    bool surfaceMade;                   // createWindowSurface has run
    bool noPictureReported;             // a size without buffers has been said
    uint32_t bandPixel;                 // the band's colour in new buffers: the last picture's
    int32_t pictureSide, bandWidth;     // scaled: the picture's geometry the square is laid for
    ScaledSquare square;                // scaled: where the picture goes in the buffers
    int32_t* sourceMap;                 // scaled: the picture's column of each square column
    uint32_t* rowBuffer;                // scaled: a picture row converted, one widened to copy
    PixelConverter converter;           // our order into the buffers' (a copy, made opaque)
};

// wayland_connection.cpp
// Connects to the compositor that WAYLAND_DISPLAY names (or the default one) and binds its globals;
// false with the reason in `error` when there is no compositor or it lacks what the window needs.
bool connectToCompositor(WaylandWindow& window, char* error, size_t errorSize);
void disconnectFromCompositor(WaylandWindow& window);
// Reads and handles every event that has arrived, waiting up to `milliseconds` for the first (0:
// not at all), and sends what is queued. A lost connection ends the program with one line.
void takeCompositorEvents(WaylandWindow& window, int32_t milliseconds);
// Sends what is queued, without waiting; a lost connection ends the program with one line.
void flushToCompositor(WaylandWindow& window);
// The shorter side of the largest output in logical pixels (its mode over its integer scale), and
// that output's logical size; 0 when no output has said its mode.
int32_t largestOutputRoom(const WaylandWindow& window, int32_t& width, int32_t& height);
// The integer scale of the outputs the window is on (before it is on any, of all outputs): the
// largest of them, at least 1.
int32_t outputScale(const WaylandWindow& window);

// wayland_window.cpp
// The xdg-shell toplevel with its title, app id, size limits or fullscreen state and decorations,
// shown once the compositor has configured it; false with the reason in `error`.
bool makeToplevel(WaylandWindow& window, const char* title, char* error, size_t errorSize);
void destroyToplevel(WaylandWindow& window);
// The surface has entered or left an output: the buffer scale may change.
void outputsChanged(WaylandWindow& window);

// wayland_frame.cpp
// Where the compositor draws no frame (no decoration manager) and the window is not fullscreen,
// the window's own through libdecor and its plugin: the toplevel with its title, app id and fixed
// size, configured as makeToplevel's is. False when libdecor's plugin is missing (one line says the
// window opens without a frame) or libdecor cannot start: the window is then made the plain way.
bool makeFramedToplevel(WaylandWindow& window, const char* title);
void destroyFrame(WaylandWindow& window);
// A configure of the toplevel: the size it gives (0 by 0: the client's choice) taken where the
// window takes sizes (fullscreen).
void takeConfiguredSize(WaylandWindow& window, int32_t width, int32_t height);

// wayland_buffers.cpp
// The buffers for the window's present size and scale, filled with the background (the band's
// colour, black around a fitted picture); false when memory is short or the size too large.
bool makeBuffers(WaylandWindow& window);
// Gives back every buffer; those the compositor still holds go as soon as it releases them.
void retireBuffers(WaylandWindow& window);
// Destroys every buffer at once (the connection is about to close).
void destroyBuffers(WaylandWindow& window);
// Shows the buffer that makeBuffers filled first, before any present.
void showBackground(WaylandWindow& window);
// The present, into a buffer the compositor does not hold: the plain window's one block copy of
// the picture (windowCopyOf `surface`, the demo's window surface, which has no pixels here), or
// the picture scaled into the buffers' square.
void presentToBuffers(WaylandWindow& window, const WindowSurface& surface, const PictureView& view);
// Gives back the scaled present's memory of our own.
void releaseScaledMemory(WaylandWindow& window);

// wayland_keyboard.cpp
// The seat's keyboard, when it has one: Escape ends the fullscreen window.
void seatCapabilitiesChanged(WaylandWindow& window, uint32_t capabilities);
void releaseKeyboard(WaylandWindow& window);
