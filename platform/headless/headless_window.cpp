// SPDX-License-Identifier: MIT
// The window kept in memory: a client area in ordinary memory filled with the background colour, a
// scripted event queue, a sleep that only counts, and a record of every call for the tests.
#include <deque>

#include "platform/common/memory_surfaces.h"
#include "platform/headless/headless.h"

namespace {

struct HeadlessWindow {
    int32_t width;
    int32_t height;
};

HeadlessWindow theWindow;
bool windowIsOpen = false;
std::deque<int32_t> pendingEvents;
HeadlessRecord record;

}  // namespace

// The window kept in memory shows no messages.
void showMessage(const char* /*title*/, const char* /*text*/, uint64_t /*ownerWindow*/,
                 MessageKind /*kind*/) {}

std::FILE* textStream(bool error) { return error ? stderr : stdout; }

void queueHeadlessEvent(int32_t code) { pendingEvents.push_back(code); }

HeadlessRecord headlessRecord() { return record; }

// The window kept in memory is the demo's own fixed one, whatever the target.
bool openWindow(const WindowTarget& /*target*/, const char* /*title*/, int32_t clientWidth,
                int32_t clientHeight) {
    record = HeadlessRecord{};
    record.presentsAtFirstPoll = -1;
    if (windowIsOpen || clientWidth <= 0 || clientHeight <= 0) return false;
    theWindow = HeadlessWindow{clientWidth, clientHeight};
    windowIsOpen = true;
    return true;
}

const char* windowError() { return "the window is already open or has no size"; }

Surface createMemorySurface(int32_t width, int32_t height) {
    return createPlainMemorySurface(width, height);
}

WindowSurface createWindowSurface() {
    if (!windowIsOpen) return WindowSurface{};
    WindowSurface surface = allocateSurface(theWindow.width, theWindow.height);
    if (surface.pixels == nullptr) return WindowSurface{};
    for (int32_t i = 0; i < surface.width * surface.height; ++i) {
        surface.pixels[i] = fallbackButtonFacePixel;
    }
    record.windowSurfaceHeld = true;
    return surface;
}

void releaseSurfaces(WindowSurface& windowSurface, TileStrip& tileStrip, Canvas& canvas) {
    releaseMemorySurfaces(tileStrip, canvas);
    if (windowSurface.pixels != nullptr) record.windowSurfaceHeld = false;
    freeSurface(windowSurface);
}

void presentPicture(const WindowSurface& windowSurface, const PictureView& view) {
    const TrimmedCopy copy = windowCopyOf(windowSurface, view);
    copyIntoWindow(windowSurface, view);
    ++record.presents;
    record.presentedPixels += static_cast<int64_t>(copy.w) * copy.h;
}

int32_t pollWindowEvent() {
    if (record.polls++ == 0) record.presentsAtFirstPoll = record.presents;
    if (pendingEvents.empty()) return 0;
    int32_t code = pendingEvents.front();
    pendingEvents.pop_front();
    return code;
}

void closeWindow() {
    if (!windowIsOpen) return;
    theWindow = HeadlessWindow{};
    windowIsOpen = false;
    pendingEvents.clear();
}

void sleepMilliseconds(int32_t milliseconds) {
    ++record.sleeps;
    record.sleptMilliseconds += milliseconds;
}
