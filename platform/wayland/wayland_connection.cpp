// SPDX-License-Identifier: MIT
// The connection to the Wayland compositor: the connect, the globals the window needs (the
// compositor, wl_shm, xdg_wm_base; the decoration manager, the viewporter and the fractional
// scale manager, the seat and the outputs where there are some), the outputs' scales, the reading
// of events without waiting, and the one line and exit 1 when the compositor goes away, as a lost X
// display.
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/printable_text.h"
#include "fractional-scale-v1-client-protocol.h"
#include "platform/posix/children.h"
#include "platform/posix/clock.h"
#include "platform/posix/signals.h"
#include "platform/wayland/wayland_internal.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The versions the backend is written for: newer globals are bound at these.
constexpr uint32_t compositorVersion = 4;  // wl_surface.damage_buffer
// Ceilings, not minimums: an older offer is taken at its own version. wl_compositor is the
// exception, as globalAdded passes over one below version 4.
constexpr uint32_t wmBaseVersion = 5;
constexpr uint32_t seatVersion = 5;
constexpr uint32_t outputVersion = 2;  // wl_output.scale
constexpr uint32_t oneVersion = 1;

// Ends the program when the connection is lost: the compositor went away, or ended the
// connection over an error. What the demo started ends before the line.
[[noreturn]] void reportLostCompositor(WaylandWindow& window) {
    // _exit below runs no atexit handlers, so the children have to be ended here by hand.
    endEveryChildBeforeExit();
    const int error = wl_display_get_error(window.display);
    // EPROTO means that the compositor raised a protocol error, and only then does libwayland have
    // an error code and an interface to tell. The code's meaning depends on that interface, so the
    // line names both.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(window.display, &interface, &id);
        std::fprintf(stderr,
                     "kelvarine: the Wayland compositor \"%s\" ended the connection (error %u on "
                     "%s); exiting\n",
                     window.displayName, code, interface != nullptr ? interface->name : "?");
    } else {
        std::fprintf(stderr,
                     "kelvarine: lost the connection to the Wayland compositor \"%s\"; "
                     "exiting\n",
                     window.displayName);
    }
    // _exit does not flush stdio's buffers.
    std::fflush(stderr);
    _exit(1);
}

// The pong has to carry the ping's own serial. It is only queued here and leaves with a later
// flush, so a program that stops taking events also stops answering.
void answerPing(void* /*data*/, xdg_wm_base* wmBase, uint32_t serial) {
    xdg_wm_base_pong(wmBase, serial);
}
const xdg_wm_base_listener wmBaseListener{answerPing};

// The events that are of no use here still get empty handlers: libwayland aborts when an event
// arrives whose listener entry is null.
void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}
// Sizes are in the output's hardware pixels, before its scale; largestOutputRoom divides. Until a
// current mode has come, the output's size stays 0 by 0.
void outputMode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                int32_t /*refresh*/) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto& window = *static_cast<WaylandWindow*>(data);
    // The slot is looked up by its proxy at each event, because globalRemoved moves slots; a
    // slot's address as the listener's data could come to stand for another output.
    for (int32_t i = 0; i < window.outputCount; ++i) {
        if (window.outputs[i].output != output) continue;
        window.outputs[i].width = width;
        window.outputs[i].height = height;
    }
}
void outputDone(void*, wl_output*) {}
void outputScaleChanged(void* data, wl_output* output, int32_t factor) {
    auto& window = *static_cast<WaylandWindow*>(data);
    for (int32_t i = 0; i < window.outputCount; ++i) {
        // Never below 1, since largestOutputRoom divides by it.
        if (window.outputs[i].output == output) window.outputs[i].scale = std::max(1, factor);
    }
    outputsChanged(window);
}
void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener{outputGeometry,     outputMode, outputDone,
                                        outputScaleChanged, outputName, outputDescription};

void seatCapabilities(void* data, wl_seat* /*seat*/, uint32_t capabilities) {
    seatCapabilitiesChanged(*static_cast<WaylandWindow*>(data), capabilities);
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{seatCapabilities, seatName};

template <typename Proxy>
Proxy* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
            uint32_t wanted) {
    // Binding above the offered version is a protocol error, hence the smaller of the two: wl_seat
    // offered at 7 is bound at 5, offered at 3 it is bound at 3. The cast is unchecked, so Proxy
    // and `interface` must name the same type.
    return static_cast<Proxy*>(
        wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void addOutput(WaylandWindow& window, wl_registry* registry, uint32_t name, uint32_t version) {
    // Outputs beyond the table's size are never bound, so they count neither for the scale nor for
    // the room.
    if (window.outputCount >= waylandMaxOutputs) return;
    WaylandOutput& slot = window.outputs[window.outputCount++];
    // Scale 1, no size and not entered, until the output's own events say otherwise.
    slot =
        WaylandOutput{bind<wl_output>(registry, name, &wl_output_interface, version, outputVersion),
                      name,
                      1,
                      0,
                      0,
                      false};
    wl_output_add_listener(slot.output, &outputListener, &window);
}

// Runs for the globals present at the connect and for those that appear later. The null checks
// keep the first of each kind, so that a second one does not overwrite a proxy in use; outputs are
// all taken while there is room. A kind that is not offered leaves its pointer null, which
// connectToCompositor accepts for the optional ones.
void globalAdded(void* data, wl_registry* registry, uint32_t name, const char* interface,
                 uint32_t version) {
    auto& window = *static_cast<WaylandWindow*>(data);
    const std::string kind = interface;
    if (kind == wl_compositor_interface.name && window.compositor == nullptr &&
        version >= compositorVersion) {
        window.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version,
                                                compositorVersion);
    } else if (kind == wl_subcompositor_interface.name && window.subcompositor == nullptr) {
        window.subcompositor =
            bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, oneVersion);
    } else if (kind == wl_shm_interface.name && window.shm == nullptr) {
        window.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, oneVersion);
    } else if (kind == xdg_wm_base_interface.name && window.wmBase == nullptr) {
        window.wmBase =
            bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, wmBaseVersion);
        xdg_wm_base_add_listener(window.wmBase, &wmBaseListener, &window);
    } else if (kind == zxdg_decoration_manager_v1_interface.name &&
               window.decorationManager == nullptr) {
        window.decorationManager = bind<zxdg_decoration_manager_v1>(
            registry, name, &zxdg_decoration_manager_v1_interface, version, oneVersion);
    } else if (kind == wp_viewporter_interface.name && window.viewporter == nullptr) {
        window.viewporter =
            bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, oneVersion);
    } else if (kind == wp_fractional_scale_manager_v1_interface.name &&
               window.fractionalScaleManager == nullptr) {
        window.fractionalScaleManager = bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, oneVersion);
    } else if (kind == wl_seat_interface.name && window.seat == nullptr) {
        window.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, seatVersion);
        // The listener is added right after the bind, before any dispatch can deliver the seat's
        // first capabilities.
        wl_seat_add_listener(window.seat, &seatListener, &window);
    } else if (kind == wl_output_interface.name) {
        addOutput(window, registry, name, version);
    }
}

// `name` is the registry's number for the global, kept in each output's slot. Only outputs are
// followed here; the removal of another kind of global changes nothing.
void globalRemoved(void* data, wl_registry* /*registry*/, uint32_t name) {
    auto& window = *static_cast<WaylandWindow*>(data);
    for (int32_t i = 0; i < window.outputCount; ++i) {
        if (window.outputs[i].name != name) continue;
        wl_output_destroy(window.outputs[i].output);
        // The last slot fills the gap, so the order is not kept: with three outputs and the first
        // removed, slot 2 moves to slot 0 and the count becomes 2. Removing the last one copies it
        // onto itself, past the new count.
        window.outputs[i] = window.outputs[--window.outputCount];
        // Called once the gap is closed, so that it sees only the outputs that remain.
        outputsChanged(window);
        return;
    }
}
const wl_registry_listener registryListener{globalAdded, globalRemoved};

constexpr int64_t firstAnswerMilliseconds = int64_t{firstAnswerSeconds} * 1000;

// `data` is the `done` flag on roundtripWithin's stack.
void answered(void* data, wl_callback* /*callback*/, uint32_t /*serial*/) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener answerListener{answered};

// How a round trip at start went: the answer came, none came before the deadline, or the
// connection was lost.
enum class Answer { came, none, lost };

// One wait for the compositor's events, up to `milliseconds`, and their dispatch; false when the
// connection is lost.
bool readWithin(wl_display* display, int milliseconds) {
    // The prepare fails while events are still queued, so these are dispatched first. Once it
    // succeeds, each path must either read or cancel, or the display stays marked as being read.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    // Flushed before the wait, or the compositor might never see the request whose answer is
    // awaited. EAGAIN only means that its socket is full; the rest stays queued.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd connection{wl_display_get_fd(display), POLLIN, 0};
    // A hang-up also makes poll return above 0, and the read then reports the loss. A timeout or
    // an interrupting signal goes to the cancel and is no loss.
    if (poll(&connection, 1, milliseconds) > 0) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    // The read only queues the events; the listeners run here.
    return wl_display_dispatch_pending(display) >= 0;
}

// wl_display_roundtrip, but waiting no later than `deadline` (monotonic milliseconds).
Answer roundtripWithin(wl_display* display, int64_t deadline) {
    // The compositor handles requests in order, so once this callback fires, the events it sent in
    // answer to earlier requests have been dispatched too.
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &answerListener, &done);
    Answer answer = Answer::came;
    while (!done && answer == Answer::came) {
        // Reckoned anew on each turn, so that unrelated events or signals cannot stretch the wait
        // past the deadline.
        const int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) {
            answer = Answer::none;
        } else if (!readWithin(display, static_cast<int>(left))) {
            answer = Answer::lost;
        }
    }
    // Needed without an answer as well: a late one would otherwise write to `done` after this
    // function has returned.
    wl_callback_destroy(sync);
    return answer;
}

// `format` must hold exactly one %s, for `detail`. The false it returns lets a caller report and
// leave in one statement.
bool fail(char* error, size_t errorSize, const char* format, const char* detail) {
    std::snprintf(error, errorSize, format, detail);
    return false;
}

}  // namespace

// On false, `error` holds the reason, and what was made so far stays in `window` for
// disconnectFromCompositor to give back. The listeners keep the address of `window`, so it must
// not move while the connection lasts.
bool connectToCompositor(WaylandWindow& window, char* error, size_t errorSize) {
    const char* named = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset.
    const bool nameSet = named != nullptr && named[0] != '\0';
    const std::string name = nameSet ? named : "wayland-0";
    std::snprintf(window.displayName, sizeof window.displayName, "%s", printableText(name).c_str());
    // libwayland says this on its own terminal line otherwise; the demo says it in its one line.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An absolute path is used as it is, without the runtime directory.
    if (name[0] != '/' && (runtime == nullptr || runtime[0] == '\0')) {
        return fail(error, errorSize,
                    "no Wayland compositor: XDG_RUNTIME_DIR is not set, so \"%s\" cannot be found",
                    window.displayName);
    }
    window.display = wl_display_connect(name.c_str());
    if (window.display == nullptr) {
        return fail(error, errorSize,
                    nameSet ? "cannot connect to the Wayland compositor \"%s\""
                            : "cannot connect to the Wayland compositor \"%s\": "
                              "WAYLAND_DISPLAY is not set, and no compositor runs there",
                    window.displayName);
    }
    window.registry = wl_display_get_registry(window.display);
    wl_registry_add_listener(window.registry, &registryListener, &window);
    // The globals, then the events they send at once (the outputs' scales, the seat's keyboard),
    // within a bound: a compositor that takes the connection and stays silent leaves X11 to try.
    const int64_t deadline = monotonicMilliseconds() + firstAnswerMilliseconds;
    // One deadline covers both trips: time spent on the first is gone for the second. The first
    // brings the globals, which globalAdded binds; the second brings what the bound objects send.
    const Answer first = roundtripWithin(window.display, deadline);
    // A failed first trip hands its answer on, so the two tests below cover both.
    const Answer second = first == Answer::came ? roundtripWithin(window.display, deadline) : first;
    if (second == Answer::none) {
        return fail(error, errorSize,
                    "the Wayland compositor \"%s\" took the connection but did not answer",
                    window.displayName);
    }
    if (second == Answer::lost) {
        return fail(error, errorSize, "the Wayland compositor \"%s\" closed the connection",
                    window.displayName);
    }
    // Only the first one missing is named. A wl_compositor that is too old was never bound, so it
    // shows up here as missing.
    const char* missing = window.compositor == nullptr ? "wl_compositor (version 4 or later)"
                          : window.shm == nullptr      ? "wl_shm"
                          : window.wmBase == nullptr   ? "xdg_wm_base (xdg-shell)"
                                                       : nullptr;
    if (missing != nullptr) {
        std::snprintf(error, errorSize, "the Wayland compositor \"%s\" does not offer %s",
                      window.displayName, missing);
        return false;
    }
    return true;
}

// Does nothing without a display, so it may follow a failed connect or an earlier call. Surfaces
// and buffers must be gone by then, as releaseEverything sees to; proxies have to be destroyed
// before the display they belong to.
void disconnectFromCompositor(WaylandWindow& window) {
    if (window.display == nullptr) return;
    releaseKeyboard(window);
    for (int32_t i = 0; i < window.outputCount; ++i) wl_output_destroy(window.outputs[i].output);
    window.outputCount = 0;
    if (window.seat != nullptr) wl_seat_destroy(window.seat);
    if (window.decorationManager != nullptr) {
        zxdg_decoration_manager_v1_destroy(window.decorationManager);
    }
    if (window.fractionalScaleManager != nullptr) {
        wp_fractional_scale_manager_v1_destroy(window.fractionalScaleManager);
    }
    if (window.viewporter != nullptr) wp_viewporter_destroy(window.viewporter);
    if (window.subcompositor != nullptr) wl_subcompositor_destroy(window.subcompositor);
    if (window.wmBase != nullptr) xdg_wm_base_destroy(window.wmBase);
    if (window.shm != nullptr) wl_shm_destroy(window.shm);
    if (window.compositor != nullptr) wl_compositor_destroy(window.compositor);
    if (window.registry != nullptr) wl_registry_destroy(window.registry);
    // What is queued goes without waiting: a compositor that stopped reading holds up nothing.
    wl_display_flush(window.display);
    wl_display_disconnect(window.display);
    window.display = nullptr;
}

void flushToCompositor(WaylandWindow& window) {
    // EAGAIN: the compositor has not read what came before; the rest goes with a later flush.
    if (wl_display_flush(window.display) < 0 && errno != EAGAIN) reportLostCompositor(window);
}

// The same sequence as readWithin, but here a lost connection ends the program. With 0
// milliseconds it takes only what has already arrived. Listeners run inside, so on return buffers
// may be free and a close may have been requested.
void takeCompositorEvents(WaylandWindow& window, int32_t milliseconds) {
    wl_display* display = window.display;
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) reportLostCompositor(window);
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        reportLostCompositor(window);
    }
    pollfd connection{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&connection, 1, milliseconds) > 0) {
        if (wl_display_read_events(display) < 0) reportLostCompositor(window);
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) reportLostCompositor(window);
}

// The largest scale among the outputs that the window is on, or among all of them while it is on
// none. With outputs of scale 1 and 2, a window not yet shown gets 2, and one that entered only
// the first gets 1. Without outputs it is 1.
int32_t outputScale(const WaylandWindow& window) {
    bool onAny = false;
    for (int32_t i = 0; i < window.outputCount; ++i) onAny = onAny || window.outputs[i].entered;
    int32_t scale = 1;
    for (int32_t i = 0; i < window.outputCount; ++i) {
        if (window.outputs[i].entered || !onAny) scale = std::max(scale, window.outputs[i].scale);
    }
    return scale;
}

// The room is an output's shorter side in logical pixels. A 3840 by 2160 output at scale 2 gives
// 1920 by 1080, so 1080; a 1920 by 1200 one at scale 1 gives 1200 and wins. On a result of 0,
// `width` and `height` are left untouched.
int32_t largestOutputRoom(const WaylandWindow& window, int32_t& width, int32_t& height) {
    int32_t room = 0;
    for (int32_t i = 0; i < window.outputCount; ++i) {
        const WaylandOutput& output = window.outputs[i];
        const int32_t logicalWidth = output.width / output.scale;
        const int32_t logicalHeight = output.height / output.scale;
        // Also passes over outputs whose size is still 0; of two equal ones the first stays.
        if (std::min(logicalWidth, logicalHeight) <= room) continue;
        room = std::min(logicalWidth, logicalHeight);
        width = logicalWidth;
        height = logicalHeight;
    }
    return room;
}
