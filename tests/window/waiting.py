# SPDX-License-Identifier: MIT
"""Waiting for something a test looks for, with a deadline, rather than for a fixed time."""

import time


def wait_until(predicate, timeout, what):
    """The first true value of `predicate()`, tried every 10 ms; after `timeout` seconds raises
    TimeoutError naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(0.01)


def wait_for_no_fault(find_fault, timeout, what):
    """Waits until `find_fault()` finds nothing wrong (None); after `timeout` seconds fails the
    test with the last fault it found."""
    fault = ["nothing was looked at"]
    def clean():
        fault[:] = [find_fault()]
        return fault[0] is None
    try:
        wait_until(clean, timeout, what)
    except TimeoutError:
        raise AssertionError("%s: %s" % (what, fault[0])) from None
