// SPDX-License-Identifier: MIT
// The window's own frame where the compositor draws none (GNOME's mutter and Weston offer no
// decoration manager): libdecor makes the xdg-shell toplevel and, through its plugin, draws a
// title bar with the title, a close box, a move by the title bar and a shadow around the window's
// own surface, which stays the demo's 512 by 512 pixels. The plain window can neither be resized
// nor made full screen or minimised from the frame; the fullscreen window is made without one.
// libdecor's plugins live in a folder of their own (LIBDECOR_PLUGIN_DIR, else the one libdecor was
// built for); where it holds none, the window opens without a frame and one line says so.
#include <dirent.h>
#include <libdecor.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/wayland/wayland_internal.h"

namespace {

// Whether `folder` holds a plugin libdecor would try (libdecor-NAME.so).
bool holdsPlugin(const char* folder) {
    DIR* listing = opendir(folder);
    if (listing == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        const size_t length = std::strlen(entry->d_name);
        if (std::strncmp(entry->d_name, "libdecor-", 9) == 0 && length > 12 &&
            std::strcmp(entry->d_name + length - 3, ".so") == 0) {
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

const char* pluginFolder() {
    const char* named = std::getenv("LIBDECOR_PLUGIN_DIR");
    return named != nullptr && named[0] != '\0' ? named : KELVARINE_LIBDECOR_PLUGIN_DIR;
}

void libraryError(libdecor* /*context*/, libdecor_error /*error*/, const char* message) {
    std::fprintf(stderr, "kelvarine: the window's frame: %s\n", message);
}
libdecor_interface libraryInterface{libraryError, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr,      nullptr, nullptr, nullptr, nullptr};

// A configure: the frame committed around the window's own size.
void frameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto& window = *static_cast<WaylandWindow*>(data);
    int width = 0;
    int height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) {
        width = height = 0;
    }
    takeConfiguredSize(window, width, height);
    libdecor_state* state = libdecor_state_new(window.logicalWidth, window.logicalHeight);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    window.configured = true;
}

void frameClose(libdecor_frame* /*frame*/, void* data) {
    static_cast<WaylandWindow*>(data)->closeRequested = true;
}

// The frame's parts are synchronised subsurfaces: they show with the window's next commit.
void frameCommit(libdecor_frame* /*frame*/, void* data) {
    wl_surface_commit(static_cast<WaylandWindow*>(data)->surface);
}

void dismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface frameInterface{
    frameConfigure, frameClose, frameCommit, dismissPopup, nullptr, nullptr, nullptr,
    nullptr,        nullptr,    nullptr,     nullptr,      nullptr, nullptr, nullptr};

}  // namespace

bool makeFramedToplevel(WaylandWindow& window, const char* title) {
    if (!holdsPlugin(pluginFolder())) {
        std::fprintf(stderr,
                     "kelvarine: the window opens without a frame: this compositor draws none and "
                     "libdecor's plugin (Debian: libdecor-0-plugin-1-cairo) is not installed\n");
        return false;
    }
    window.frameLibrary = libdecor_new(window.display, &libraryInterface);
    if (window.frameLibrary == nullptr) return false;
    // libdecor is ready for frames once the compositor has answered its first requests; before
    // that a frame has no toplevel yet to set its state on.
    if (wl_display_roundtrip(window.display) < 0) {
        destroyFrame(window);
        return false;
    }
    window.frame = libdecor_decorate(window.frameLibrary, window.surface, &frameInterface, &window);
    if (window.frame == nullptr) {
        destroyFrame(window);
        return false;
    }
    libdecor_frame_set_title(window.frame, title);
    libdecor_frame_set_app_id(window.frame, waylandApplicationId);
    libdecor_frame_unset_capabilities(
        window.frame,
        static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_MINIMIZE |
                                           LIBDECOR_ACTION_FULLSCREEN));
    libdecor_frame_set_min_content_size(window.frame, window.logicalWidth, window.logicalHeight);
    libdecor_frame_set_max_content_size(window.frame, window.logicalWidth, window.logicalHeight);
    // The first commit, without a buffer: the compositor answers it with the first configure.
    libdecor_frame_map(window.frame);
    return true;
}

void destroyFrame(WaylandWindow& window) {
    if (window.frame != nullptr) libdecor_frame_unref(window.frame);
    if (window.frameLibrary != nullptr) libdecor_unref(window.frameLibrary);
    window.frame = nullptr;
    window.frameLibrary = nullptr;
}
