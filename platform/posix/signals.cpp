// SPDX-License-Identifier: MIT
// The signals the demo relies on to end, unblocked at start: a mask inherited with them blocked
// (from a program that blocks them for its own reasons and starts the demo) would leave it to be
// ended by SIGKILL alone, and the bound on a display that stopped answering would never fire.
#include <signal.h>

#include <initializer_list>

#include "platform/platform.h"

void unblockEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGCHLD}) sigaddset(&ending, number);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}
