// SPDX-License-Identifier: MIT
// The music player's group stopped and continued with the demo (Linux): the player runs in a
// process group of its own, which the terminal's Ctrl+Z does not reach.
#pragma once

#include <sys/types.h>

// From now on a stop of the demo by SIGTSTP, SIGTTIN or SIGTTOU (one the demo was started with
// ignored stays ignored) stops `group` first, and SIGCONT continues it.
void followTheDemosStops(pid_t group);
// Back to the signals' defaults; the group is no longer touched.
void stopFollowingTheDemo();
// In the watcher of `group`, the demo's child: returns once the demo's end of the pipe read at
// `watcherEnd` has closed; meanwhile, at a look each half second, a demo seen stopped (SIGSTOP)
// stops the rest of the group by SIGTSTP, and one seen running again continues it.
void awaitTheDemosEnd(int watcherEnd, pid_t group);
