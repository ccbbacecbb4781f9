// SPDX-License-Identifier: MIT
// The window kept in memory: the same contract as the real window with no display behind it, for
// the offline renderer and the tests. The calls below let a test script the poll and see what the
// demo asked of the platform.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Queues an event code that a later poll returns, oldest first.
void queueHeadlessEvent(int32_t code);

struct HeadlessRecord {
    int32_t presents;             // presentPicture calls
    int32_t presentedPixels;      // window pixels they wrote, added up
    int32_t sleeps;               // sleepMilliseconds calls
    int32_t sleptMilliseconds;    // their durations, added up
    int32_t polls;                // pollWindowEvent calls
    int32_t presentsAtFirstPoll;  // presents before the first poll
    bool windowSurfaceHeld;       // the window surface is made and not yet released
};

// What the demo asked so far; cleared by openWindow.
HeadlessRecord headlessRecord();
