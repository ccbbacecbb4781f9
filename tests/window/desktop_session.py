# SPDX-License-Identifier: MIT
"""A desktop's compositor started by a test as its users run it, but seeing only what the test
made: a home, a runtime folder and a D-Bus session bus of its own, every process it starts
stopped (the last first) and every file removed at the end."""

import os
import shutil
import subprocess
import tempfile

import dbus
import dbus.mainloop.glib

from processes import end_process
from waiting import wait_until


class DesktopSession:
    """A context manager; `env` is what the session's programs run with, `bus` the session bus.
    Subclasses start their compositor in `start_desktop`."""

    def __init__(self, prefix):
        self.home = tempfile.mkdtemp(prefix=prefix)  # mode 0700
        self.runtime = os.path.join(self.home, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.processes = []
        self.logs = []

    def __enter__(self):
        try:
            self._start_bus()
            self.start_desktop()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self, name, command, env=None):
        """Starts `command` in the session, its output to NAME.log in the session's home."""
        log = open(os.path.join(self.home, name + ".log"), "wb")
        self.logs.append(log)
        process = subprocess.Popen(command, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def _start_bus(self):
        address = "unix:path=%s/bus" % self.runtime
        self.env = {name: value for name, value in os.environ.items()
                    if name not in ("DISPLAY", "WAYLAND_DISPLAY", "KELVARINE_BACKEND",
                                    "XSCREENSAVER_WINDOW")}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        DBUS_SESSION_BUS_ADDRESS=address,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_STATE_HOME=os.path.join(self.home, "state"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"))
        self.start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address=" + address])
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, "bus")), 10,
                   "the session bus")
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        self.bus = dbus.bus.BusConnection(address)

    def wait_for_socket(self, socket):
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, socket)), 20,
                   "the compositor's socket")

    def stop(self):
        for process in reversed(self.processes):
            end_process(process)
        self.processes = []
        for log in self.logs:
            log.close()
        self.logs = []
        shutil.rmtree(self.home, ignore_errors=True)
