// SPDX-License-Identifier: MIT
// The end of every child of the demo's process: its children, with the orphans that come back to
// it as their subreaper, ended and reaped, but the one left to whoever reaps it after the demo.
#include "platform/posix/children.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A child that waits to be killed.
pid_t waitingChild() {
    const pid_t child = fork();
    if (child == 0) {
        for (;;) pause();
    }
    return child;
}

// A child that starts a grandchild in a session of its own (its id written to `report`), then
// waits to be killed: once it is, the grandchild comes back to this process.
pid_t childWithADaemon(int report) {
    const pid_t child = fork();
    if (child == 0) {
        const pid_t daemon = fork();
        if (daemon == 0) {
            setsid();
            for (;;) pause();
        }
        ssize_t ignored = write(report, &daemon, sizeof daemon);
        (void)ignored;
        for (;;) pause();
    }
    return child;
}

bool isChild(pid_t pid) {
    pid_t children[64];
    const int count = listChildren(children, 64);
    return std::find(children, children + count, pid) != children + count;
}

}  // namespace

TEST(Children, EveryChildAndTheOrphansThatCameBackEndAndTheOneLeftIsNotReaped) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t spared = waitingChild();
    const pid_t parent = childWithADaemon(report[1]);
    pid_t daemon = 0;
    ASSERT_EQ(read(report[0], &daemon, sizeof daemon), static_cast<ssize_t>(sizeof daemon));
    close(report[0]);
    close(report[1]);
    EXPECT_TRUE(isChild(spared));
    EXPECT_TRUE(isChild(parent));
    EXPECT_FALSE(isChild(daemon));  // not yet: its parent lives

    leaveUnreaped(spared);
    endEveryChild();
    leaveUnreaped(0);

    errno = 0;
    EXPECT_EQ(waitpid(parent, nullptr, WNOHANG), -1) << "the parent is reaped";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(kill(daemon, 0), -1) << "the daemon came back and was ended and reaped";
    int status = 0;
    ASSERT_EQ(waitpid(spared, &status, WNOHANG), spared) << "the one left, ended, not reaped";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}
