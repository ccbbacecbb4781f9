// SPDX-License-Identifier: MIT
// The seat's keyboard, read through xkbcommon with the keymap the compositor sends: the key that
// is Escape in the user's layout ends the fullscreen window. No other key does anything.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/wayland/wayland_internal.h"

namespace {

// The evdev code of a key plus this is its xkb keycode.
constexpr uint32_t evdevToXkb = 8;

// Nulling both pointers makes a second call harmless, and a null keyState is what tells keyChanged
// and modifiersChanged to ignore their events.
void dropKeymap(WaylandWindow& window) {
    if (window.keyState != nullptr) xkb_state_unref(window.keyState);
    if (window.keymap != nullptr) xkb_keymap_unref(window.keymap);
    window.keyState = nullptr;
    window.keymap = nullptr;
}

void keymapArrived(void* data, wl_keyboard* /*keyboard*/, uint32_t format, int fd, uint32_t size) {
    auto& window = *static_cast<WaylandWindow*>(data);
    // The old keymap goes before the new one is read, so if mapping or compiling fails, keys are
    // ignored rather than read in an outdated layout.
    dropKeymap(window);
    void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0
                     ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    // The descriptor belongs to the client and is closed on every path, a refused format included;
    // a mapping already made stays valid without it.
    close(fd);
    if (text == MAP_FAILED) return;
    // Made at the first keymap and reused for later ones, until releaseKeyboard.
    if (window.xkbContext == nullptr) window.xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (window.xkbContext != nullptr) {
        // The size sent counts the text's terminating zero byte, hence size - 1: 4096 bytes hold
        // 4095 of text.
        window.keymap =
            xkb_keymap_new_from_buffer(window.xkbContext, static_cast<char*>(text), size - 1,
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    munmap(text, size);
    if (window.keymap != nullptr) window.keyState = xkb_state_new(window.keymap);
}

void keyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void keyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

void keyChanged(void* data, wl_keyboard* /*keyboard*/, uint32_t /*serial*/, uint32_t /*time*/,
                uint32_t key, uint32_t state) {
    auto& window = *static_cast<WaylandWindow*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || window.keyState == nullptr) return;
    // The symbol decides, not the key's position: evdev code 1 becomes keycode 9, and it counts
    // only if the layout gives Escape there. A Caps Lock mapped to Escape works as well.
    if (window.traits.endingInput == EndingInput::escapeKey &&
        xkb_state_key_get_one_sym(window.keyState, key + evdevToXkb) == XKB_KEY_Escape) {
        window.closeRequested = true;
    }
}

void modifiersChanged(void* data, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                      uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    auto& window = *static_cast<WaylandWindow*>(data);
    if (window.keyState != nullptr) {
        // The compositor has already worked out the layout in force, so it goes in whole as the
        // locked layout, with the depressed and latched ones 0.
        xkb_state_update_mask(window.keyState, depressed, latched, locked, 0, 0, group);
    }
}

void repeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

// The order is that of the protocol's events. libwayland aborts on an event whose handler is null,
// hence the empty functions.
const wl_keyboard_listener keyboardListener{keymapArrived, keyboardEnter,    keyboardLeave,
                                            keyChanged,    modifiersChanged, repeatInfo};

}  // namespace

// Acts only when the keyboard comes or goes, so a repeated announcement neither makes a second
// keyboard nor releases twice.
void seatCapabilitiesChanged(WaylandWindow& window, uint32_t capabilities) {
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && window.keyboard == nullptr) {
        window.keyboard = wl_seat_get_keyboard(window.seat);
        wl_keyboard_add_listener(window.keyboard, &keyboardListener, &window);
    } else if (!hasKeyboard && window.keyboard != nullptr) {
        releaseKeyboard(window);
    }
}

void releaseKeyboard(WaylandWindow& window) {
    if (window.keyboard != nullptr) {
        // An older wl_keyboard has no release request, so only the client's proxy is destroyed.
        if (wl_keyboard_get_version(window.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(window.keyboard);
        } else {
            wl_keyboard_destroy(window.keyboard);
        }
    }
    window.keyboard = nullptr;
    dropKeymap(window);
    if (window.xkbContext != nullptr) xkb_context_unref(window.xkbContext);
    window.xkbContext = nullptr;
}
