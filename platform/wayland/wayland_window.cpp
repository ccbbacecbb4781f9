// SPDX-License-Identifier: MIT
// The window as an xdg-shell toplevel: its title and app id (the desktop entry's name), a fixed
// size (the minimum and the maximum the same) or the fullscreen state, server-side decorations
// where the compositor offers the decoration manager (elsewhere libdecor draws the frame:
// wayland_frame.cpp), the configure handshake, the close request, and the outputs it is on, whose
// scale the buffers follow. Where a new window goes on the desktop is the compositor's choice: a
// Wayland client cannot place itself.
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/wayland/wayland_internal.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int32_t configureWaitMilliseconds = 2000;  // for the compositor's first configure

void toplevelConfigure(void* data, xdg_toplevel* /*toplevel*/, int32_t width, int32_t height,
                       wl_array* /*states*/) {
    auto& window = *static_cast<WaylandWindow*>(data);
    window.pendingWidth = width;
    window.pendingHeight = height;
}

void toplevelClose(void* data, xdg_toplevel* /*toplevel*/) {
    static_cast<WaylandWindow*>(data)->closeRequested = true;
}

void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                             toplevelCapabilities};

// The configure is complete: acknowledged at once.
void surfaceConfigure(void* data, xdg_surface* shellSurface, uint32_t serial) {
    auto& window = *static_cast<WaylandWindow*>(data);
    xdg_surface_ack_configure(shellSurface, serial);
    window.configured = true;
    takeConfiguredSize(window, window.pendingWidth, window.pendingHeight);
}
const xdg_surface_listener surfaceListener{surfaceConfigure};

void markOutput(WaylandWindow& window, wl_output* output, bool entered) {
    for (int32_t i = 0; i < window.outputCount; ++i) {
        if (window.outputs[i].output == output) window.outputs[i].entered = entered;
    }
    outputsChanged(window);
}
void surfaceEnter(void* data, wl_surface* /*surface*/, wl_output* output) {
    markOutput(*static_cast<WaylandWindow*>(data), output, true);
}
void surfaceLeave(void* data, wl_surface* /*surface*/, wl_output* output) {
    markOutput(*static_cast<WaylandWindow*>(data), output, false);
}
const wl_surface_listener wlSurfaceListener{surfaceEnter, surfaceLeave};

// The compositor's scale for the surface (120ths): the buffers follow it.
void preferredScale(void* data, wp_fractional_scale_v1* /*scale*/, uint32_t scale) {
    auto& window = *static_cast<WaylandWindow*>(data);
    const auto given = static_cast<int32_t>(std::min<uint32_t>(scale, 120u * 16u));
    if (given <= 0 || given == window.preferredScale) return;
    window.preferredScale = given;
    window.resized = true;
}
const wp_fractional_scale_v1_listener fractionalScaleListener{preferredScale};

// Where the compositor tells the scale it wants to the 120th and can show a buffer at another
// size, the window is drawn at the output's own pixels.
void followFractionalScale(WaylandWindow& window) {
    if (window.viewporter == nullptr || window.fractionalScaleManager == nullptr) return;
    window.viewport = wp_viewporter_get_viewport(window.viewporter, window.surface);
    window.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(
        window.fractionalScaleManager, window.surface);
    wp_fractional_scale_v1_add_listener(window.fractionalScale, &fractionalScaleListener, &window);
}

void askForDecorations(WaylandWindow& window) {
    if (window.decorationManager == nullptr) return;
    window.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(window.decorationManager,
                                                                           window.toplevel);
    zxdg_toplevel_decoration_v1_set_mode(window.decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

// The toplevel made here, with server-side decorations where the compositor offers them.
void makePlainToplevel(WaylandWindow& window, const char* title) {
    window.shellSurface = xdg_wm_base_get_xdg_surface(window.wmBase, window.surface);
    xdg_surface_add_listener(window.shellSurface, &surfaceListener, &window);
    window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
    xdg_toplevel_add_listener(window.toplevel, &toplevelListener, &window);
    xdg_toplevel_set_title(window.toplevel, title);
    xdg_toplevel_set_app_id(window.toplevel, waylandApplicationId);
    if (window.fullscreen) {
        xdg_toplevel_set_fullscreen(window.toplevel, nullptr);
    } else {
        xdg_toplevel_set_min_size(window.toplevel, window.logicalWidth, window.logicalHeight);
        xdg_toplevel_set_max_size(window.toplevel, window.logicalWidth, window.logicalHeight);
    }
    askForDecorations(window);
    // The first commit carries no buffer: the compositor answers it with the first configure.
    wl_surface_commit(window.surface);
}

}  // namespace

void takeConfiguredSize(WaylandWindow& window, int32_t width, int32_t height) {
    // The plain window keeps its size whatever the compositor suggests; the fullscreen one takes
    // the size it is given.
    if (!window.fullscreen || width <= 0 || height <= 0) return;
    if (width != window.logicalWidth || height != window.logicalHeight) {
        window.logicalWidth = width;
        window.logicalHeight = height;
        window.resized = true;
    }
}

bool makeToplevel(WaylandWindow& window, const char* title, char* error, size_t errorSize) {
    window.surface = wl_compositor_create_surface(window.compositor);
    wl_surface_add_listener(window.surface, &wlSurfaceListener, &window);
    followFractionalScale(window);
    // A fullscreen window shows no frame: it is made without libdecor, whose plugin and its
    // libraries would cost memory for nothing.
    if (window.decorationManager != nullptr || window.fullscreen ||
        !makeFramedToplevel(window, title)) {
        makePlainToplevel(window, title);
    }
    for (int32_t waited = 0; !window.configured && waited < configureWaitMilliseconds;
         waited += 10) {
        takeCompositorEvents(window, 10);
    }
    if (!window.configured) {
        std::snprintf(error, errorSize,
                      "the Wayland compositor \"%s\" did not configure the window within %d ms",
                      window.displayName, configureWaitMilliseconds);
        return false;
    }
    return true;
}

void destroyToplevel(WaylandWindow& window) {
    destroyFrame(window);
    if (window.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(window.decoration);
    if (window.toplevel != nullptr) xdg_toplevel_destroy(window.toplevel);
    if (window.shellSurface != nullptr) xdg_surface_destroy(window.shellSurface);
    if (window.fractionalScale != nullptr) wp_fractional_scale_v1_destroy(window.fractionalScale);
    if (window.viewport != nullptr) wp_viewport_destroy(window.viewport);
    if (window.surface != nullptr) wl_surface_destroy(window.surface);
    window.decoration = nullptr;
    window.toplevel = nullptr;
    window.shellSurface = nullptr;
    window.fractionalScale = nullptr;
    window.viewport = nullptr;
    window.surface = nullptr;
}

void outputsChanged(WaylandWindow& window) {
    const int32_t scale = outputScale(window);
    if (scale == window.bufferScale) return;
    window.bufferScale = scale;
    window.resized = true;
}
