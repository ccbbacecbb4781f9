// The window kept in memory: a client-area buffer filled with the background colour, a scripted
// event queue, a sleep that only counts, and a record of every call for the tests.
#include <cstdlib>
#include <deque>

#include "platform/headless/headless.h"

struct NativeWindow {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
};

namespace {

NativeWindow theWindow;
bool windowIsOpen = false;
std::deque<int32_t> pendingEvents;
HeadlessRecord record;

}  // namespace

void queueHeadlessEvent(int32_t code) { pendingEvents.push_back(code); }

HeadlessRecord headlessRecord() { return record; }

void holdCloseSignals() {}

bool openWindow(const char* /*title*/, int32_t clientWidth, int32_t clientHeight) {
    record = HeadlessRecord{};
    record.showsAtFirstPoll = -1;
    if (windowIsOpen || clientWidth <= 0 || clientHeight <= 0) return false;
    theWindow = NativeWindow{nullptr, clientWidth, clientHeight};
    windowIsOpen = true;
    return true;
}

const char* windowError() { return "the window is already open or has no size"; }

NativeWindow* windowNativeHandle() { return windowIsOpen ? &theWindow : nullptr; }

WindowPixels acquireWindowPixels(NativeWindow* window) {
    if (window == nullptr) return WindowPixels{};
    if (window->pixels == nullptr) {
        size_t count = static_cast<size_t>(window->width) * static_cast<size_t>(window->height);
        window->pixels = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
        if (window->pixels == nullptr) return WindowPixels{};
        for (size_t i = 0; i < count; ++i) window->pixels[i] = ButtonFaceColour;
    }
    record.pixelsHeld = true;
    return WindowPixels{window->pixels, window->width, window->height, window->width};
}

void showWindowPixels(NativeWindow* /*window*/, int32_t /*x*/, int32_t /*y*/, int32_t width,
                      int32_t height) {
    ++record.shows;
    record.shownPixels += width * height;
}

void releaseWindowPixels(NativeWindow* window) {
    if (window == nullptr) return;
    std::free(window->pixels);
    window->pixels = nullptr;
    record.pixelsHeld = false;
}

int32_t pollWindowEvent() {
    if (record.polls++ == 0) record.showsAtFirstPoll = record.shows;
    if (pendingEvents.empty()) return 0;
    int32_t code = pendingEvents.front();
    pendingEvents.pop_front();
    return code;
}

void closeWindow() {
    if (!windowIsOpen) return;
    releaseWindowPixels(&theWindow);
    theWindow = NativeWindow{};
    windowIsOpen = false;
    pendingEvents.clear();
}

void sleepMilliseconds(int32_t milliseconds) {
    ++record.sleeps;
    record.sleptMilliseconds += milliseconds;
}
