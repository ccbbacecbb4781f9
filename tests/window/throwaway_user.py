# SPDX-License-Identifier: MIT
"""An unprivileged user made for one test, for the programs that refuse to run as root
(XScreenSaver's hacks, sway): a name no other run takes, a private home, and nothing of it left
once the test ends."""

import os
import pwd
import secrets
import shutil
import signal
import subprocess
import tempfile
import time

from processes import live_processes


def retried(command, attempts=50):
    """Runs a user-database command; another run's useradd may hold the lock on /etc/passwd for a
    moment ("cannot lock"), and the command is then tried again."""
    for _ in range(attempts):
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=60)
        if result.returncode == 0 or "lock" not in result.stdout:
            return result
        time.sleep(0.1)
    return result


def processes_of(uid):
    """The running processes (not zombies) of the user `uid`: only this test's own user."""
    return live_processes(lambda pid: os.stat("/proc/%d" % pid).st_uid == uid)


class ThrowawayUser:
    """An unprivileged user made for one test, with a private home; `remove` ends its processes
    and removes it, its group and its home. A context manager."""

    def __init__(self):
        self.name = "kvss%d%s" % (os.getpid() % 100000, secrets.token_hex(3))
        result = retried(["useradd", "--system", "--user-group", "--no-create-home",
                          "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                          self.name])
        if result.returncode != 0:
            raise RuntimeError("useradd failed: " + result.stdout)
        self.uid = pwd.getpwnam(self.name).pw_uid
        self.home = tempfile.mkdtemp(prefix="kelvarine-saver-home-")
        os.chown(self.home, self.uid, -1)
        os.chmod(self.home, 0o700)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()

    def run_as(self, command, env, **options):
        """Starts `command` as this user with a clean environment of its own."""
        environment = {"HOME": self.home, "USER": self.name, "LOGNAME": self.name,
                       "PATH": "/usr/bin:/bin", **env}
        return subprocess.Popen(["runuser", "-u", self.name, "--", "env", "-i"] +
                                ["%s=%s" % item for item in environment.items()] + command,
                                **options)

    def remove(self):
        for _ in range(100):
            left = processes_of(self.uid)
            if not left:
                break
            for pid, _ in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.05)
        retried(["userdel", self.name])
        shutil.rmtree(self.home, ignore_errors=True)
