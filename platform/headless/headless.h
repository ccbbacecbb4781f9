// SPDX-License-Identifier: MIT
// The window kept in memory: the same contract as the real window with no display behind it, for
// the offline renderer and the tests. The calls below let a test script the poll and see what the
// demo asked of the platform.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Queues an event code that a later poll returns, oldest first.
void queueHeadlessEvent(int32_t code);

// The counts are 64-bit: a run of every frame the renderer allows (2^31, each presenting 2^18
// pixels) stays far within them.
struct HeadlessRecord {
    int64_t presents;             // presentPicture calls
    int64_t presentedPixels;      // window pixels they wrote, added up
    int64_t sleeps;               // sleepMilliseconds calls
    int64_t sleptMilliseconds;    // their durations, added up
    int64_t polls;                // pollWindowEvent calls
    int64_t presentsAtFirstPoll;  // presents before the first poll
    bool windowSurfaceHeld;       // the window surface is made and not yet released
};

// What the demo asked so far; cleared by openWindow.
HeadlessRecord headlessRecord();
