# SPDX-License-Identifier: MIT
"""A private X session for the tests: Xvfb with a window manager, started and stopped by the tests
themselves, and the few things a test does to it (find a window, read its geometry and pixels,
act on it as a user would)."""

import ctypes
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time


PR_SET_CHILD_SUBREAPER = 36
BLACK = (0, 0, 0)


def become_subreaper():
    """Orphans of the programs under test (a music player, once the demo has gone) come to this
    process, so that a test can see how they ended."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl")


def process_state(pid):
    """The state letter of a process ("S", "R", "Z", ...), or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return None


def player_pid(report):
    """The process id in the fake music player's report, once it has written one."""
    wait_until(lambda: os.path.exists(report), 10, "the player's report")
    with open(report) as f:
        return int(re.search(r"^pid (\d+)$", f.read(), re.M).group(1))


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


def band_fault(pixels, colour, width=512, height=512, band=15):
    """The first pixel of the window's band (15 pixels on every side) that is not `colour`, as
    (x, y, pixel), or None when the whole band shows it."""
    for y, row in enumerate(pixels[:height]):
        for x, pixel in enumerate(row[:width]):
            inside = band <= x < width - band and band <= y < height - band
            if not inside and pixel != colour:
                return (x, y, pixel)
    return None


def probe_colour(x, y, negative=False):
    """The present probe's Canvas pixel (x, y) as (red, green, blue), or its negative's."""
    flip = 0xFF if negative else 0
    return ((x & 0xFF) ^ flip, (y & 0xFF) ^ flip, (((x + 3 * y) ^ 0x5A) & 0xFF) ^ flip)


def quantise(colour, tops):
    """A colour as a visual with these channel maxima holds it."""
    return tuple((c * top + 127) // 255 for c, top in zip(colour, tops))


def probe_fault(read, band_colour, negative=False):
    """What is wrong with the present probe's window, read as `raw_pixels` gives it, or None
    when every pixel inside the band is the probe's own (or its negative's) and the band shows
    `band_colour`."""
    rows, tops = read
    if (len(rows[0]), len(rows)) != (512, 512):
        return "the window is %d by %d" % (len(rows[0]), len(rows))
    band = quantise(band_colour, tops)
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if 15 <= x <= 496 and 15 <= y <= 496:
                expected = quantise(probe_colour(x + 15, y + 15, negative), tops)
            else:
                expected = band
            if pixel != expected:
                return "window pixel (%d, %d) is %s, not %s" % (x, y, pixel, expected)
    return None


class PresentProbe:
    """The present probe (tests/window/present_probe.cpp), started by `command` and waited for
    until it has presented; `again` presents once more (its negative with b"negative") and waits
    for that; `finish` ends it and returns its exit code. A context manager."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_ready()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.finish()

    def wait_ready(self):
        # Under Wine the probe's line ends in \r\n.
        if self.process.stdout.readline().rstrip(b"\r\n") != b"ready":
            self.process.stdin.close()
            raise AssertionError("the probe did not draw: " + self.process.stderr.read().decode())

    def again(self, line=b""):
        self.process.stdin.write(line + b"\n")
        self.process.stdin.flush()
        self.wait_ready()

    def finish(self, timeout=30):
        if not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        return code


def lit_pixels(pixels, black=(0, 0, 0)):
    """How many pixels of the picture inside the band are not black."""
    return sum(1 for row in pixels[15:497] for pixel in row[15:497] if pixel != black)


# The picture scaled into an area of another size (the added modes): the square it takes, and
# what may be wrong with it.

def square(width, height):
    """Where the picture goes in an area: 482k when it fits, smaller otherwise; centred."""
    shorter = min(width, height)
    side = 482 * (shorter // 482) if shorter >= 482 else shorter
    return (width - side) // 2, (height - side) // 2, side


def square_fault(pixels, check):
    """The first pixel that breaks `check(i, j, pixel, cell)` inside the square (i, j from its
    corner; `cell(i, j)` the pixel there), or that is not black outside it; None when all hold."""
    height, width = len(pixels), len(pixels[0])
    left, top, side = square(width, height)
    def cell(i, j):
        return pixels[top + j][left + i]
    for y, row in enumerate(pixels):
        for x, pixel in enumerate(row):
            i, j = x - left, y - top
            inside = 0 <= i < side and 0 <= j < side
            if inside and not check(i, j, pixel, cell):
                return "square pixel (%d, %d) at (%d, %d) is %s" % (i, j, x, y, pixel)
            if not inside and pixel != BLACK:
                return "pixel (%d, %d) outside the %d square is %s" % (x, y, side, pixel)
    return None


def scaled_picture_fault(data, place=None, around=BLACK, negative=False):
    """What is wrong with the present probe's picture scaled into the window of the xwd dump
    `data`, or None when all is right: each square of `place`, one (left, top, side) or a list of
    them (by default the one where `square` puts it), shows at its pixel (i, j) the probe's Canvas
    pixel 30 + i * 482 // side, 30 + j * 482 // side, every pixel around them is `around`, both as
    the visual holds them (every cell of a square one source pixel). Compares rows of bytes, so
    that a 4K dump takes a moment."""
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    masks, ncolors = header[14:17], header[19]
    if bits_per_pixel not in (16, 32):
        return "unexpected xwd image: %d bits a pixel" % bits_per_pixel
    step = bits_per_pixel // 8
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    tops = tuple(mask >> shift for mask, shift in zip(masks, shifts))
    endian = "big" if byte_order else "little"
    def pack(colour):
        value = sum(c << shift for c, shift in zip(quantise(colour, tops), shifts))
        return value.to_bytes(step, endian)
    if place is None:
        place = square(width, height)
    squares = place if isinstance(place, list) else [place]
    offset = header_size + ncolors * 12
    full_around = pack(around) * width
    rows = {}
    def picture_row(j, side):
        if (j, side) not in rows:
            cells = [pack(probe_colour(30 + c, 30 + j, negative)) for c in range(482)]
            rows[j, side] = b"".join(cells[i * 482 // side] for i in range(side))
        return rows[j, side]
    for y in range(height):
        line = data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * step]
        expected = bytearray(full_around)
        for left, top, side in squares:
            if top <= y < top + side:
                expected[left * step:(left + side) * step] = picture_row((y - top) * 482 // side,
                                                                         side)
        if line != expected:
            x = next(x for x in range(width)
                     if line[x * step:x * step + step] != expected[x * step:x * step + step])
            return "pixel (%d, %d) of the %d by %d window (squares %s) is %s, not %s" % (
                x, y, width, height, squares, line[x * step:x * step + step].hex(),
                expected[x * step:x * step + step].hex())
    return None


def cell_rule(factor):
    """Every factor by factor cell of the square has one colour."""
    return lambda i, j, pixel, cell: pixel == cell(i - i % factor, j - j % factor)


def spiral_fault(pixels, factor=None):
    """What is wrong with the demo's scaled picture: its square's middle still black, a cell of
    factor by factor pixels not of one colour (with `factor`), or colour outside the square."""
    left, top, side = square(len(pixels[0]), len(pixels))
    if side == 0 or pixels[top + side // 2][left + side // 2] == (0, 0, 0):
        return "the square's middle is still black"
    return square_fault(pixels, cell_rule(factor) if factor else lambda i, j, pixel, cell: True)


def wait_for_lit(session, window, more_than, timeout):
    """The window's pixels once more than `more_than` of the picture inside the band have colour."""
    def lit():
        pixels = session.pixels(window)
        return pixels if lit_pixels(pixels) > more_than else None
    return wait_until(lit, timeout, "more than %d lit pixels" % more_than)


class DemoRun:
    """One run of a demo program (the Linux demo, or the Windows one under Wine) in a scratch
    folder of its own, with the fake music player in its music folder unless asked otherwise.
    The player's report and the demo's standard error go to a second folder of plain letters.
    `prepare(folder)`, when given, is called before the demo starts. `finish` never raises and
    leaves nothing behind."""

    PLAYER = "a2t_play32.exe"

    def __init__(self, command, env, fake_player=None, player_env=None,
                 folder_prefix="kelvarine demo ", wrapper=False, folder_as_player=False,
                 prepare=None):
        self.dir = tempfile.mkdtemp(prefix=folder_prefix)
        self.notes = tempfile.mkdtemp(prefix="kelvarine-notes-")
        self.report = os.path.join(self.notes, "player-report")
        if fake_player is not None and wrapper:
            # A shell script that runs the real player as its child, without exec.
            os.mkdir(os.path.join(self.dir, "music"))
            real = os.path.join(self.dir, "music", "real-player")
            shutil.copy(fake_player, real)
            script = os.path.join(self.dir, "music", self.PLAYER)
            with open(script, "w") as f:
                f.write('#!/bin/sh\n"%s" "$@"\necho "the player ended"\n' % real)
            os.chmod(script, 0o755)
        elif fake_player is not None:
            os.mkdir(os.path.join(self.dir, "music"))
            shutil.copy(fake_player, os.path.join(self.dir, "music", self.PLAYER))
        elif folder_as_player:
            os.makedirs(os.path.join(self.dir, "music", self.PLAYER))
        if prepare is not None:
            prepare(self.dir)
        environment = dict(env, KELVARINE_FAKE_PLAYER_REPORT=self.report, **(player_env or {}))
        self.stderr_path = os.path.join(self.notes, "stderr")
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(command, cwd=self.dir, env=environment,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=stderr)
        self.stderr = ""
        self.window = None
        self.finished = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.finish()

    def find_window(self, session, title="Kelvarine", timeout=10):
        self.window = session.find_window(title, timeout)
        return self.window

    def player_pid(self):
        """The fake player's own process id, from its report (Linux)."""
        return player_pid(self.report)

    def helper_pid(self):
        """The helper the fake player started, from its report (Linux)."""
        return int(re.search(r"^helper (\d+)$", self.report_text(), re.M).group(1))

    def report_text(self, timeout=20):
        wait_until(lambda: os.path.exists(self.report), timeout, "the player's report")
        with open(self.report, encoding="latin-1") as f:
            return f.read()

    def players(self):
        """The fake players running in this run's folder (not the Linux demo's hidden start of a
        Windows player, which names the player too)."""
        def hidden_start(pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    return b"kelvarine-start-hidden.exe" in f.read()
            except OSError:
                return False
        return [pid for pid in processes_in(self.dir, self.PLAYER) if not hidden_start(pid)]

    def finish(self, timeout=0):
        """The demo's return code (negative: the signal that ended it), or None when it was
        still running after `timeout` seconds and had to be killed. Never raises."""
        code = None
        if not self.finished:
            self.finished = True
            try:
                code = self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            try:
                with open(self.stderr_path, errors="replace") as f:
                    self.stderr = f.read()
            except OSError:
                pass
            shutil.rmtree(self.dir, ignore_errors=True)
            shutil.rmtree(self.notes, ignore_errors=True)
        return code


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


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(0.01)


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
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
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


def parse_xwd(data, raw=False):
    """Rows of (red, green, blue) from an xwd dump of a true- or direct-colour window; a
    direct-colour window's pixels are read through its colormap. With `raw`, the visual's own
    channel values and the largest value of each channel."""
    header = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, visual_class, red_mask, green_mask,
     blue_mask, _bits_per_rgb, _entries, ncolors) = header[:20]
    if pixmap_format != 2 or bits_per_pixel not in (16, 24, 32):
        raise ValueError("unexpected xwd image: format %d, %d bits" % (pixmap_format,
                                                                       bits_per_pixel))
    order = ">" if byte_order else "<"
    colormap = {}
    for index in range(ncolors):
        base = header_size + index * 12
        pixel, red, green, blue = struct.unpack(order + "I3H", data[base:base + 10])
        colormap[pixel] = (red >> 8, green >> 8, blue >> 8)
    direct = visual_class == 5 and colormap
    shifts = [(mask & -mask).bit_length() - 1 for mask in (red_mask, green_mask, blue_mask)]
    masks = (red_mask, green_mask, blue_mask)
    step = bits_per_pixel // 8
    offset = header_size + ncolors * 12
    entries = sorted(colormap.items())
    def colour(value):
        channels = [(value & m) >> s for m, s in zip(masks, shifts)]
        if raw:
            return tuple(channels)
        if direct:
            return tuple(entries[c][1][k] if c < len(entries) else c
                         for k, c in enumerate(channels))
        return tuple(channels)
    rows = []
    for y in range(height):
        start = offset + y * bytes_per_line
        row = []
        for x in range(width):
            chunk = data[start + x * step:start + x * step + step]
            row.append(colour(int.from_bytes(chunk, "big" if byte_order else "little")))
        rows.append(row)
    if raw:
        return rows, tuple(m >> s for m, s in zip(masks, shifts))
    return rows
