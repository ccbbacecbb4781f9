// SPDX-License-Identifier: MIT
// The standard streams as the demo finds them at start, and its messages on standard error, which
// a reader that stopped reading (a full pipe) never holds up for long.
#pragma once

#include <cstddef>

// At start, before anything else opens a descriptor: each of 0, 1 and 2 that is closed is opened
// on /dev/null (so that no descriptor of ours takes a standard stream's number and is written to
// as one), and standard error is made ready for writeMessage; stderr writes through it.
void guardStandardStreams();
// Writes the text to standard error within a bound (a second at most, nothing more once one
// write has run out of it); what does not fit in time is dropped. False, with errno, when the
// stream refused it (an error other than being full). Async-signal-safe.
bool writeMessage(const char* text, size_t length);
