// SPDX-License-Identifier: MIT
// Messages and text on POSIX desktops: standard error and standard output, as a terminal or the
// desktop's log shows them. No window of ours carries a message.
#include <cstdio>

#include "platform/platform.h"

void showMessage(const char* title, const char* text, uint64_t /*ownerWindow*/,
                 MessageKind /*kind*/) {
    std::fprintf(stderr, "%s: %s\n", title, text);
}

std::FILE* textStream(bool error) { return error ? stderr : stdout; }
