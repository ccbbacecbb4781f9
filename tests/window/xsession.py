# SPDX-License-Identifier: MIT
"""A private X session for the tests: Xvfb on a free display with a window manager, started and
stopped by the tests themselves, and the few things a test does to it (find a window, read its
geometry and pixels, act on it as a user would)."""

import os
import re
import shutil
import subprocess
import tempfile

from processes import end_process
from waiting import wait_until
from xwd import parse_xwd


class XSession:
    """Xvfb on a free display with openbox on it. Use as a context manager."""

    def __init__(self, width=1024, height=768, window_manager=True, depth=24, extensions_off=()):
        self.width = width
        self.height = height
        self.depth = depth
        self.extensions_off = list(extensions_off)
        self.window_manager = window_manager
        self.xvfb = None
        self.wm = None
        self.display = None
        self.scratch = tempfile.mkdtemp(prefix="kelvarine-x-")

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx%d" % (self.width, self.height, self.depth), "-nolisten", "tcp", "-noreset"]
            + [arg for name in self.extensions_off for arg in ("-extension", name)],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as ready:
            while not number.endswith(b"\n"):
                chunk = ready.read(1)
                if not chunk:
                    self.stop()
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("SDL_VIDEODRIVER", None)
        if self.window_manager:
            try:
                self._start_window_manager()
            except BaseException:
                self.stop()
                raise
        return self

    def _start_window_manager(self):
        # An empty configuration folder: openbox runs with its system-wide defaults.
        config = os.path.join(self.scratch, "openbox")
        os.makedirs(config)
        self.wm = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(self.env, XDG_CONFIG_HOME=config),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # openbox names itself first and sets up its desktops last: a window mapped in between
        # may be left unmanaged and unmapped. It is ready once the work area is there.
        wait_until(lambda: "_NET_WORKAREA(CARDINAL)" in
                   self.run(["xprop", "-root", "_NET_WORKAREA"]), 10, "the window manager")

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        for process in (self.wm, self.xvfb):
            end_process(process)
        self.wm = self.xvfb = None
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run(self, command, check=False):
        result = subprocess.run(command, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed" % command)
        return result.stdout

    def visible_windows(self):
        """The titles of the windows on the screen. xdotool fails when a window goes while it
        walks the tree (Wine's own windows come and go): the search is then made again, and a
        window gone before its title is read is left out."""
        def search():
            # In a tuple so that a search that succeeds is taken even when it finds no window.
            try:
                return (self.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                 check=True).split(),)
            except RuntimeError:
                return None
        titles = []
        for window in wait_until(search, 10, "a search of the windows on the screen")[0]:
            try:
                titles.append(self.run(["xdotool", "getwindowname", window], check=True).strip())
            except RuntimeError:
                pass
        return sorted(titles)

    def find_window(self, title, timeout=10):
        """The client window whose title is exactly `title`, once it is mapped."""
        def search():
            out = self.run(["xdotool", "search", "--onlyvisible", "--name",
                            "^%s$" % re.escape(title)])
            ids = [int(line) for line in out.split()]
            return ids[0] if ids else None
        return wait_until(search, timeout, "the window " + title)

    def geometry(self, window):
        """Client position on the screen and size, and the frame's extents (left, right, top,
        bottom)."""
        info = self.run(["xwininfo", "-id", str(window)], check=True)
        def field(name):
            return int(re.search(name + r":\s+(-?\d+)", info).group(1))
        extents = (0, 0, 0, 0)
        prop = self.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", prop)
        if found:
            extents = tuple(int(v) for v in found.groups())
        return {"x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
                "width": field("Width"), "height": field("Height"), "extents": extents}

    def wait_viewable(self, window, timeout=10):
        """Waits until `window` and all its ancestors are mapped: right after a minimise and an
        activate, or a shade and an unshade, xwd of a window not yet viewable fails (BadMatch)."""
        wait_until(lambda: "Map State: IsViewable" in self.run(["xwininfo", "-id", str(window)]),
                   timeout, "window %s to be viewable" % window)

    def pixels(self, window):
        """The window's pixels as rows of (red, green, blue)."""
        return parse_xwd(self.xwd(window))

    def raw_pixels(self, window):
        """The window's pixels as rows of the visual's own channel values, and the largest value
        of each channel (255 on a 24-bit screen, 31, 63 and 31 on a 16-bit one)."""
        return parse_xwd(self.xwd(window), raw=True)

    def xwd(self, window):
        return subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env,
                              stdout=subprocess.PIPE, check=True, timeout=20).stdout

    def key(self, keys):
        self.run(["xdotool", "key", keys], check=True)

    def wait_for_focus(self, window, timeout=10):
        """Waits until the keyboard's focus is on `window`, so that keys pressed next reach it or
        the window manager's bindings for it."""
        wait_until(lambda: self.run(["xdotool", "getwindowfocus"]).strip() == str(window),
                   timeout, "the focus on window %s" % window)

    def activate(self, window):
        """Asks the window manager to focus `window`, then waits for the focus itself: the
        manager's _NET_ACTIVE_WINDOW, which is all that windowactivate --sync waits for, can
        still name an ended window whose id the new one reuses (the X server hands a new client
        the ids of the one that went), before the manager has focused the new window."""
        self.run(["xdotool", "windowactivate", "--sync", str(window)])
        self.wait_for_focus(window)

    def alt_f4(self, window, process):
        """Alt+F4 to `window` once it has the focus, and once more if `process` still runs 2 s
        later: now and then (about once in 40 runs here) openbox lets the press through to
        nothing, with the window focused and active, and a second press closes it. That the
        program ends at its window manager's first close is what the close box and the
        manager's own close show, each sent once."""
        self.activate(window)
        self.key("alt+F4")
        try:
            process.wait(2)
        except subprocess.TimeoutExpired:
            self.key("alt+F4")

    def click(self, x, y):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)
