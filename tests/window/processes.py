# SPDX-License-Identifier: MIT
"""The processes a test started, and what became of them: this process as the reaper of their
orphans, a process's state, and the processes of a folder of ours (never another run's)."""

import ctypes
import os
import subprocess

from waiting import wait_until

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Orphans of the programs under test (a music player, once the demo has gone) come to this
    process, so that a test can see how they ended."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl")


def end_process(process):
    """Ends a server that a test started: SIGTERM, and SIGKILL if it is still there 5 s later;
    nothing for None or a process that has ended."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def process_state(pid):
    """The state letter of a process ("S", "R", "Z", ...), or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return None


def writes_of(pid):
    """How many write system calls the process has made so far (syscw of /proc/PID/io, over all
    its threads): an X client's requests go out in them, a frame's at least one."""
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("syscw:"):
                return int(line.split()[1])
    raise ValueError("no syscw in /proc/%d/io" % pid)


def wait_for_writes(pid, count, timeout, what):
    """Waits until the process has made `count` more write system calls than it had so far."""
    before = writes_of(pid)
    wait_until(lambda: writes_of(pid) >= before + count, timeout, what)


def live_processes(belongs):
    """The process id and command line of every running process (not a zombie) for which
    `belongs(pid)` holds; a process that goes while it is looked at, or whose files may not be
    read, is left out."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        try:
            if not belongs(pid):
                continue
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if process_state(pid) not in (None, "Z"):
            found.append((pid, command))
    return found


def processes_of_prefix(prefix):
    """Running processes (not zombies) of the Wine prefix `prefix`: those whose environment names
    it, which only a test that made that prefix starts."""
    wanted = b"WINEPREFIX=" + os.fsencode(prefix)

    def of_prefix(pid):
        with open("/proc/%d/environ" % pid, "rb") as f:
            return wanted in f.read().split(b"\0")

    return live_processes(of_prefix)


def processes_in(folder, name):
    """Running processes (not zombies) whose command line names `name` and whose working
    directory is `folder` or below it: only those a test of ours started there, never another
    run's or another user's."""
    folder = os.path.realpath(folder)

    def inside(pid):
        where = os.readlink("/proc/%d/cwd" % pid)
        # A folder removed under a process that still runs there: it is still that folder.
        if where.endswith(" (deleted)"):
            where = where[:-len(" (deleted)")]
        return where == folder or where.startswith(folder + os.sep)

    return [pid for pid, command in live_processes(inside) if name in command]
