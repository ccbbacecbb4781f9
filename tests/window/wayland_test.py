# SPDX-License-Identifier: MIT
"""The real demo on a real Wayland compositor: Weston, headless, with its pixman renderer, started
and stopped by each test on a socket in a private runtime folder, its output read back whole with
weston-screenshooter. The window's size, band and picture (equal to the renderer's frame that it
shows, and the present probe's pixels exact), its title and app id, SIGTERM and the player, the
compositor going away or stopping, the fullscreen and scaled pictures cell by cell, an output of
scale 2, Escape (through Weston in a window of Xvfb, which passes keys on), and the choice of the
backend."""

import io
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image, ImageChops

from demo_run import DemoRun, Player, PresentProbe
from layout import BAND, BLACK, CANVAS_SHOWN, PICTURE_SIDE, WINDOW_SIDE
from pictures import band_fault, probe_colour, square
from processes import become_subreaper, end_process, process_state
from waiting import wait_for_no_fault, wait_until
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/tests/fake_player")
RENDER = os.environ.get("KELVARINE_RENDER", "../../build/kelvarine-render")
PROBE = os.environ.get("KELVARINE_PRESENT_PROBE", "../../build/tests/present_probe")
BUTTON_FACE = (240, 240, 240)
# The desktop behind the window: a colour the demo never shows in its band or around its picture.
DESKTOP = (32, 48, 64)


class Weston:
    """Weston headless on a socket of its own, in a private runtime folder, with a plain desktop
    (one colour, no panel) so that the window is all that is not that colour. A context
    manager; `env` is what a client of it runs with (no X display)."""

    def __init__(self, width=1024, height=768, scale=1, x_display=None):
        """With `x_display`, Weston runs in a window of that X server (its x11 backend), which
        passes the keys pressed there on to its clients; else headless."""
        self.width, self.height, self.scale = width, height, scale
        self.x_display = x_display
        self.runtime = tempfile.mkdtemp(prefix="kelvarine-wayland-")  # mode 0700
        self.log = os.path.join(self.runtime, "weston.log")
        self.process = None

    def __enter__(self):
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\nbackground-color=0xff%02x%02x%02x\n"
                    "panel-position=none\n" % DESKTOP)
        self.socket = "kelvarine-test"
        # The session bus where a desktop has it, in the runtime folder: here none listens, so
        # that nothing a client asks of D-Bus (libdecor's plugin reads the desktop's settings)
        # starts a bus of its own for the X display some tests give it.
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket,
                        DBUS_SESSION_BUS_ADDRESS="unix:path=%s/bus" % self.runtime)
        for name in ("DISPLAY", "KELVARINE_BACKEND", "XSCREENSAVER_WINDOW"):
            self.env.pop(name, None)
        backend = "x11-backend.so" if self.x_display else "headless-backend.so"
        self.process = subprocess.Popen(
            ["weston", "--backend=" + backend, "--use-pixman",
             "--width=%d" % self.width, "--height=%d" % self.height, "--scale=%d" % self.scale,
             "--socket=" + self.socket, "--debug", "--config=" + config, "--log=" + self.log,
             "--logger-scopes=log,proto"],
            env=dict(self.env, DISPLAY=self.x_display) if self.x_display else self.env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # Ready once its desktop is drawn: the whole output shows the desktop's colour.
            wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket)), 10,
                       "Weston's socket")
            middle = (self.width * self.scale // 2, self.height * self.scale // 2)

            def desktop_shown():
                try:
                    return self.screenshot().getpixel(middle) == DESKTOP
                except AssertionError:
                    # The socket is there from its bind, a moment before Weston listens on it.
                    return False
            wait_until(desktop_shown, 10, "Weston's desktop")
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        end_process(self.process)
        self.process = None
        shutil.rmtree(self.runtime, ignore_errors=True)

    def screenshot(self):
        """The whole output as an RGB image, in output pixels."""
        folder = tempfile.mkdtemp(prefix="shot-", dir=self.runtime)
        try:
            result = subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
            names = os.listdir(folder)
            if result.returncode != 0 or len(names) != 1:
                raise AssertionError("weston-screenshooter failed: %s" % result.stderr.decode())
            with open(os.path.join(folder, names[0]), "rb") as f:
                return Image.open(io.BytesIO(f.read())).convert("RGB")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def window_box(self, image):
        """(left, top, right, bottom) of everything on the output that is not the desktop: the
        window with its frame, where it has one, without the frame's shadow."""
        box = ImageChops.difference(image, Image.new("RGB", image.size, DESKTOP)).getbbox()
        if box is None:
            return None
        left, top, right, bottom = box
        middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
        # The shadow is the desktop darkened, a few dozen pixels wide at most.
        while left < right and in_shadow(image.getpixel((left, middle_y))):
            left += 1
        while right > left and in_shadow(image.getpixel((right - 1, middle_y))):
            right -= 1
        while top < bottom and in_shadow(image.getpixel((middle_x, top))):
            top += 1
        while bottom > top and in_shadow(image.getpixel((middle_x, bottom - 1))):
            bottom -= 1
        return (left, top, right, bottom)

    def content_box(self, image, width, height):
        """The box of the window's own surface of `width` by `height` on the output (under its
        title bar, where it has a frame), or None when no such window stands there."""
        box = self.window_box(image)
        if box is None or box[2] - box[0] != width or not 0 <= box[3] - box[1] - height <= 80:
            return None
        return (box[0], box[3] - height, box[2], box[3])

    def protocol_log(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def commits(self):
        """How many surface commits the clients have made so far: a frame of the demo's is one."""
        return len(re.findall(r"wl_surface@\d+\.commit\(\)", self.protocol_log()))


def client_requests(log, mark):
    """The requests in Weston's protocol log of the client, still connected, that made the request
    containing `mark`, from its connection on (a client gone may have had the same address)."""
    lines = log.splitlines()
    found = next(i for i, line in enumerate(lines) if mark in line)
    client = re.search(r"client (0x[0-9a-f]+) rq", lines[found]).group(1)
    mine = [i for i, line in enumerate(lines) if "client %s rq" % client in line]
    start = max(i for i in mine if i <= found and "get_registry(new id wl_registry@2)" in lines[i])
    return "\n".join(lines[i] for i in mine if i >= start)


def in_shadow(pixel):
    """Whether `pixel` is the desktop's colour darkened (a window frame's shadow): every channel
    the desktop's times one factor, from a half to 1, give or take one."""
    factor = pixel[2] / DESKTOP[2]
    return 0.5 <= factor <= 1 and all(abs(c - d * factor) <= 1.01 for c, d in zip(pixel, DESKTOP))


def rows(image):
    width, height = image.size
    data = list(image.getdata())
    return [data[y * width:(y + 1) * width] for y in range(height)]


def renderer_frames(first, count):
    """The renderer's window frames `first` .. `first + count - 1` (any seed), as RGB images."""
    stream = subprocess.run([RENDER, "--frames", str(first), "--count", str(count), "--format",
                             "ppm", "--quiet", "--output", "-"], stdout=subprocess.PIPE,
                            check=True, timeout=300).stdout
    header = b"P6\n%d %d\n255\n" % (WINDOW_SIDE, WINDOW_SIDE)
    size = len(header) + WINDOW_SIDE * WINDOW_SIDE * 3
    frames = []
    for start in range(0, len(stream), size):
        chunk = stream[start:start + size]
        if not chunk.startswith(header):
            raise AssertionError("unexpected PPM header from the renderer: %r" % chunk[:20])
        frames.append(Image.frombytes("RGB", (WINDOW_SIDE, WINDOW_SIDE), chunk[len(header):]))
    return frames


def same_picture_but_colours(window, frame):
    """Whether the window shows the renderer's frame up to the spark's random colours: a colour
    of one is always the same colour of the other, both ways (every pixel came from the same
    spark's ray, moved the same way)."""
    pairs = set(zip(window.getdata(), frame.getdata()))
    return len(pairs) == len({a for a, _ in pairs}) == len({b for _, b in pairs})


class WaylandWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def start_weston(self, **size):
        weston = Weston(**size).__enter__()
        self.addCleanup(weston.stop)
        return weston

    def start_demo(self, weston, arguments=(), with_player=False):
        player, program = (Player.fake, FAKE_PLAYER) if with_player else (Player.none, None)
        demo = DemoRun([DEMO] + list(arguments), weston.env, player=player,
                       player_program=program)
        self.addCleanup(demo.finish)
        return demo

    def start_with_player(self):
        """Weston, the demo with its player on it, once its window is shown, and the player's
        process id."""
        weston = self.start_weston()
        demo = self.start_demo(weston, with_player=True)
        player = demo.player_pid()
        self.wait_for_window(weston, WINDOW_SIDE, WINDOW_SIDE)
        return weston, demo, player

    def wait_for_window(self, weston, width, height):
        """The output's picture once a window of `width` by `height` (without its frame, where
        it has one) stands on the desktop, and that window's box."""
        def shown():
            image = weston.screenshot()
            box = weston.content_box(image, width, height)
            return (image, box) if box else None
        return wait_until(shown, 10, "a window of %d by %d on Weston" % (width, height))

    def stopped(self, demo):
        demo.process.send_signal(signal.SIGSTOP)
        wait_until(lambda: process_state(demo.process.pid) == "T", 5, "the demo to stop")
        self.addCleanup(lambda: demo.process.poll() is None and demo.process.send_signal(
            signal.SIGCONT))

    def test_the_window_is_512_by_512_with_the_band_and_the_renderers_picture(self):
        weston = self.start_weston()
        demo = self.start_demo(weston)
        self.wait_for_window(weston, WINDOW_SIDE, WINDOW_SIDE)
        # Some frames, then the demo stopped so that the look sees one whole frame.
        wait_until(lambda: len(weston.screenshot().crop((0, 0, 1024, 768)).getcolors(1 << 20))
                   > 40, 10, "the spiral")
        self.stopped(demo)
        image, box = self.wait_for_window(weston, WINDOW_SIDE, WINDOW_SIDE)
        window = image.crop(box)
        self.assertIsNone(band_fault(rows(window), BUTTON_FACE))
        black = dict((colour, count) for count, colour in window.getcolors(1 << 20)).get(BLACK)
        matches = []
        first = 1
        for frame in renderer_frames(first, 600):
            counts = dict((colour, count) for count, colour in frame.getcolors(1 << 20))
            if counts.get(BLACK) == black and same_picture_but_colours(window, frame):
                matches.append(first)
            first += 1
        self.assertEqual(len(matches), 1, "the window matches the renderer's frames %s" % matches)
        demo.process.send_signal(signal.SIGCONT)
        demo.process.send_signal(signal.SIGTERM)
        self.assertEqual(demo.finish(5), 0)

    def test_the_present_probes_picture_is_exact(self):
        weston = self.start_weston()
        with PresentProbe([PROBE], weston.env):
            def fault():
                image, box = self.wait_for_window(weston, WINDOW_SIDE, WINDOW_SIDE)
                return exact_picture_fault(image.crop(box), fullscreen=False)
            wait_for_no_fault(fault, 10, "the probe's picture")

    def test_its_title_and_app_id(self):
        weston = self.start_weston()
        self.start_demo(weston)
        self.wait_for_window(weston, WINDOW_SIDE, WINDOW_SIDE)
        log = weston.protocol_log()
        self.assertRegex(log, r'xdg_toplevel@\d+\.set_title\("Kelvarine"\)')
        self.assertRegex(log, r'xdg_toplevel@\d+\.set_app_id\("io\.github\.kelvarine\.Kelvarine"\)')
        for request in ("set_min_size", "set_max_size"):
            self.assertRegex(log, r"xdg_toplevel@\d+\.%s\(%d, %d\)" % (request, WINDOW_SIDE,
                                                                      WINDOW_SIDE))

    def test_sigterm_ends_it_with_0_and_the_player_with_it(self):
        weston, demo, player = self.start_with_player()
        demo.process.send_signal(signal.SIGTERM)
        self.assertEqual(demo.finish(5), 0)
        _, status = os.waitpid(player, 0)
        self.assertTrue(os.WIFSIGNALED(status))
        self.assertEqual(os.WTERMSIG(status), signal.SIGKILL)
        self.assertEqual(demo.stderr, "")
        # The window has gone from the desktop.
        wait_until(lambda: weston.window_box(weston.screenshot()) is None, 5, "the window to go")

    def test_a_compositor_that_goes_away_is_one_line_and_exit_1(self):
        weston, demo, player = self.start_with_player()
        weston.process.kill()
        weston.process.wait()
        self.assertEqual(demo.finish(5), 1)
        os.waitpid(player, 0)
        lines = demo.stderr.splitlines()
        self.assertEqual(len(lines), 1, demo.stderr)
        self.assertIn('lost the connection to the Wayland compositor "kelvarine-test"', lines[0])

    def test_a_compositor_that_stopped_answering_still_lets_sigterm_end_it(self):
        weston, demo, player = self.start_with_player()
        weston.process.send_signal(signal.SIGSTOP)
        self.addCleanup(weston.process.send_signal, signal.SIGCONT)
        wait_until(lambda: process_state(weston.process.pid) == "T", 5, "Weston to stop")
        # The demo waits for nothing of the compositor's: the close goes through.
        demo.process.send_signal(signal.SIGTERM)
        self.assertEqual(demo.finish(5), 0)
        os.waitpid(player, 0)
        self.assertEqual(demo.stderr, "")

    def test_a_scale_too_large_for_the_output_gives_way_to_the_largest_that_fits(self):
        weston = self.start_weston(width=1200, height=1000)
        demo = self.start_demo(weston, ["--scale", "2"])
        self.wait_for_window(weston, WINDOW_SIDE, WINDOW_SIDE)
        demo.process.send_signal(signal.SIGTERM)
        self.assertEqual(demo.finish(5), 0)
        lines = [line for line in demo.stderr.splitlines() if "music player" not in line]
        self.assertEqual(lines, ["kelvarine: --scale 2 does not fit the screen of 1200 by 1000 "
                                 "pixels; the window takes 1, the largest that fits"])

    def test_fullscreen_and_scaled_pictures_are_exact_cells(self):
        # (output width, height, scale, the probe's arguments, the window's size on the output)
        cases = [
            (1024, 768, 1, ["--fullscreen"], (1024, 768)),
            (1100, 1000, 1, ["--fullscreen"], (1100, 1000)),
            (1200, 1100, 1, ["--scale", "2"], (1024, 1024)),
            (2048, 1536, 2, [], (1024, 1024)),
        ]
        for width, height, scale, arguments, size in cases:
            with self.subTest(output=(width, height, scale), arguments=arguments):
                weston = Weston(width, height, scale).__enter__()
                env = weston.env
                if scale > 1:
                    # libdecor 0.1.1's shadow, drawn above the window, reaches one device pixel
                    # into its right and bottom edges at scale 2: these cells are looked at
                    # without the frame.
                    env = dict(env, LIBDECOR_PLUGIN_DIR=weston.runtime)
                try:
                    with PresentProbe([PROBE] + arguments, env):
                        fullscreen = "--fullscreen" in arguments
                        def fault():
                            image, box = self.wait_for_window(weston, *size)
                            return exact_picture_fault(image.crop(box), fullscreen)
                        wait_for_no_fault(fault, 10, "the probe's picture")
                finally:
                    weston.stop()

    def test_fullscreen_is_one_black_pixel_stretched_under_a_square_of_its_own(self):
        # Weston offers the viewporter and subsurfaces: the window's own buffer is one pixel,
        # shown at the output's size, and the only other buffers are the square's, placed in a
        # subsurface where the picture goes; the output still shows whole cells, black around.
        width, height = 1100, 1000
        left, top, side = square(width, height)
        weston = self.start_weston(width=width, height=height)
        with PresentProbe([PROBE, "--fullscreen"], weston.env) as probe:
            def fault():
                image, box = self.wait_for_window(weston, width, height)
                return exact_picture_fault(image.crop(box), fullscreen=True)
            wait_for_no_fault(fault, 10, "the probe's picture")
            # No frame is shown, so none is made: libdecor's plugin stays unloaded.
            self.assertNotIn("libdecor-cairo", mapped_files(probe.process.pid))
            # The demo's client: the one that made the one pixel (XRGB8888).
            log = client_requests(weston.protocol_log(), ", 0, 1, 1, 4, 1)")
        sizes = re.findall(r"wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@\d+, 0, (\d+), "
                           r"(\d+),", log)
        self.assertIn(("1", "1"), sizes)
        self.assertEqual({size for size in sizes if size != ("1", "1")}, {(str(side),) * 2})
        self.assertLessEqual(len(sizes), 1 + 3)  # the pixel, and at most three squares
        self.assertRegex(log, r"wl_subcompositor@\d+\.get_subsurface\(")
        self.assertRegex(log, r"wl_subsurface@\d+\.set_position\(%d, %d\)" % (left, top))
        self.assertRegex(log, r"wp_viewport@\d+\.set_destination\(%d, %d\)" % (width, height))


class WaylandFrameTest(unittest.TestCase):
    """The frame that libdecor draws where the compositor draws none (Weston, as GNOME's mutter):
    the title bar above the exact picture, its close box and a drag by it as a user does them
    (Weston in a window of Xvfb passes the pointer on), and the window without a frame, said in
    one line, where libdecor's plugin is missing."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_the_title_bar_stands_above_the_exact_picture(self):
        with Weston() as weston, PresentProbe([PROBE], weston.env) as probe:
            def fault():
                image = weston.screenshot()
                content = weston.content_box(image, WINDOW_SIDE, WINDOW_SIDE)
                if content is None:
                    return "no window of %d by %d" % (WINDOW_SIDE, WINDOW_SIDE)
                frame = weston.window_box(image)
                bar = image.crop((frame[0], frame[1], frame[2], content[1]))
                if bar.height < 16:
                    return "a title bar of %d rows" % bar.height
                # The title in the bar's middle; its left end the bar's colour alone.
                third = bar.width // 3
                if len(bar.crop((0, 0, third // 2, bar.height)).getcolors()) != 1:
                    return "the title bar's left end is not of one colour"
                if len(bar.crop((third, 0, 2 * third, bar.height)).getcolors(1 << 16)) < 3:
                    return "no title in the title bar"
                return exact_picture_fault(image.crop(content), fullscreen=False)
            wait_for_no_fault(fault, 10, "the framed window")
            self.assertRegex(weston.protocol_log(), r'xdg_toplevel@\d+\.set_title\("Kelvarine"\)')
            self.assertIn("libdecor-cairo", mapped_files(probe.process.pid))

    def test_without_libdecors_plugin_the_window_has_no_frame_and_one_line_says_so(self):
        with Weston() as weston:
            plugins = tempfile.mkdtemp(prefix="no-plugins-", dir=weston.runtime)
            demo = DemoRun([DEMO], dict(weston.env, LIBDECOR_PLUGIN_DIR=plugins),
                           player=Player.fake, player_program=FAKE_PLAYER)
            self.addCleanup(demo.finish)
            demo.player_pid()
            image = wait_until(lambda: (lambda image: weston.window_box(image) and image)(
                weston.screenshot()), 10, "the window")
            box = weston.window_box(image)
            self.assertEqual((box[2] - box[0], box[3] - box[1]), (WINDOW_SIDE, WINDOW_SIDE))
            demo.process.send_signal(signal.SIGTERM)
            self.assertEqual(demo.finish(5), 0)
            lines = demo.stderr.splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn("the window opens without a frame", lines[0])
            self.assertIn("libdecor-0-plugin-1-cairo", lines[0])

    def test_a_drag_by_the_title_bar_moves_it_and_its_close_box_ends_it_with_0(self):
        with XSession(1280, 1024, window_manager=False) as session, \
                Weston(x_display=session.display) as weston:
            demo = DemoRun([DEMO], weston.env, player=Player.fake, player_program=FAKE_PLAYER)
            self.addCleanup(demo.finish)
            player = demo.player_pid()
            image, content = WaylandWindowTest.wait_for_window(self, weston, WINDOW_SIDE,
                                                               WINDOW_SIDE)
            frame = weston.window_box(image)
            bar_y = (frame[1] + content[1]) // 2

            def pointer(*actions):
                session.run(["xdotool"] + [str(word) for word in actions], check=True)
            # Weston's output stands at the X screen's corner; it takes the pointer in as it
            # enters from outside. Pressed on the title, the window is Weston's to move once the
            # demo has asked.
            start = (frame[0] + 40, bar_y)
            pointer("mousemove", "--sync", 1270, 1010)
            pointer("mousemove", "--sync", *start, "mousedown", "1")
            wait_until(lambda: re.search(r"xdg_toplevel@\d+\.move\(", weston.protocol_log()),
                       10, "the demo's request to move its window")
            pointer("mousemove", "--sync", start[0] + 120, start[1] - 60, "mouseup", "1")
            moved = (content[0] + 120, content[1] - 60)
            def at_new_place():
                image = weston.screenshot()
                box = weston.content_box(image, WINDOW_SIDE, WINDOW_SIDE)
                return box if box and box[:2] == moved else None
            content = wait_until(at_new_place, 10, "the window moved by the drag")
            frame = (frame[0] + 120, frame[1] - 60, frame[2] + 120, frame[3] - 60)
            # The close box: the title bar's last button, at its right end.
            bar_y = (frame[1] + content[1]) // 2
            pointer("mousemove", "--sync", frame[2] - 16, bar_y, "click", "1")
            self.assertEqual(demo.finish(10), 0)
            _, status = os.waitpid(player, 0)
            self.assertTrue(os.WIFSIGNALED(status))
            self.assertEqual(demo.stderr, "")


class WaylandKeysTest(unittest.TestCase):
    """Keys through a real compositor: Weston in a window of a private Xvfb, the keys pressed
    there as a user would."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_escape_ends_the_fullscreen_window_and_nothing_else_does(self):
        with XSession(1280, 1024, window_manager=False) as session, \
                Weston(x_display=session.display) as weston:
            # Keys go to Weston's X window, the pointer away from it (Weston would draw it).
            session.run(["xdotool", "mousemove", "--sync", "1270", "1010"], check=True)
            tree = session.run(["xwininfo", "-root", "-children"], check=True)
            window = re.search(r"(0x[0-9a-f]+) \"Weston Compositor", tree).group(1)
            session.run(["xdotool", "windowfocus", "--sync", window], check=True)
            for arguments, ends in (([], False), (["--fullscreen"], True)):
                with self.subTest(arguments=arguments):
                    demo = DemoRun([DEMO] + arguments, weston.env, player=Player.fake,
                                   player_program=FAKE_PLAYER)
                    self.addCleanup(demo.finish)
                    player = demo.player_pid()
                    wait_until(lambda: weston.window_box(weston.screenshot()), 10,
                               "the window on Weston")
                    session.run(["xdotool", "key", "a", "q", "Return", "space", "ctrl+c"],
                                check=True)
                    session.key("Escape")
                    if ends:
                        self.assertEqual(demo.finish(5), 0)
                        os.waitpid(player, 0)
                        continue
                    # The keys have reached the demo once the compositor has answered a
                    # screenshot after them, and been taken a few frames later; it still runs.
                    weston.screenshot()
                    frames = weston.commits()
                    wait_until(lambda: weston.commits() >= frames + 5, 10, "frames after the keys")
                    self.assertIsNone(demo.process.poll())
                    demo.process.send_signal(signal.SIGTERM)
                    self.assertEqual(demo.finish(5), 0)
                    os.waitpid(player, 0)


class BackendChoiceTest(unittest.TestCase):
    """Which window system the demo takes: forced by --backend or KELVARINE_BACKEND, else Wayland
    where WAYLAND_DISPLAY's compositor answers, else X11; the screen saver's modes are X11's."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def run_demo(self, env, arguments=()):
        demo = DemoRun([DEMO] + list(arguments), env)
        self.addCleanup(demo.finish)
        code = demo.finish(10)
        return code, demo.stderr.splitlines()

    def test_a_window_system_that_cannot_be_had_is_one_line_and_exit_1(self):
        with Weston() as weston:
            cases = [
                # (arguments, environment added, what the one line says)
                (["--backend=x11"], {}, "no X display: DISPLAY is not set"),
                ([], {"KELVARINE_BACKEND": "x11"}, "no X display: DISPLAY is not set"),
                ([], {"KELVARINE_BACKEND": "mir"},
                 'KELVARINE_BACKEND is "mir"; it takes x11 or wayland'),
                (["--root"], {}, "no X display: DISPLAY is not set"),
                (["--window-id", "0x123"], {}, "no X display: DISPLAY is not set"),
                (["--backend", "wayland", "--root"], {}, "draw on X11 only"),
                (["--backend=wayland"], {"WAYLAND_DISPLAY": "nothing-here"},
                 'cannot connect to the Wayland compositor "nothing-here"'),
                ([], {"WAYLAND_DISPLAY": "nothing-here"},
                 'cannot connect to the Wayland compositor "nothing-here"; and no X display'),
                ([], {"KELVARINE_BACKEND": "wayland", "WAYLAND_DISPLAY": ""},
                 'the Wayland compositor "wayland-0": WAYLAND_DISPLAY is not set'),
                ([], {"WAYLAND_DISPLAY": "nothing-here", "XDG_RUNTIME_DIR": ""},
                 "XDG_RUNTIME_DIR is not set"),
            ]
            for arguments, added, said in cases:
                with self.subTest(arguments=arguments, environment=added):
                    code, lines = self.run_demo(dict(weston.env, **added), arguments)
                    self.assertEqual(code, 1)
                    # Besides the line of the missing player, in the modes that start one.
                    lines = [line for line in lines if "music/a2t_play32.exe" not in line]
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("kelvarine: cannot open the window: ", lines[0])
                    self.assertIn(said, lines[0])
            code, lines = self.run_demo(weston.env, ["--backend=vulkan"])
            self.assertEqual(code, 2)
            self.assertIn("'vulkan' is not a window system (x11 or wayland)", lines[0])

    def test_without_a_compositor_or_when_asked_the_window_is_on_x11(self):
        with XSession(1024, 768) as session, Weston() as weston:
            cases = [
                ({"WAYLAND_DISPLAY": "nothing-here", "XDG_RUNTIME_DIR": weston.runtime}, []),
                (dict(weston.env, DISPLAY=session.display), ["--backend=x11"]),
                (dict(weston.env, DISPLAY=session.display, KELVARINE_BACKEND="x11"), []),
            ]
            for added, arguments in cases:
                with self.subTest(arguments=arguments, environment=added):
                    demo = DemoRun([DEMO] + arguments, dict(session.env, **added))
                    self.addCleanup(demo.finish)
                    window = demo.find_window(session)
                    self.assertIsNone(weston.window_box(weston.screenshot()))
                    session.run(["wmctrl", "-i", "-c", str(window)])
                    self.assertEqual(demo.finish(5), 0)
            # And with both there, Wayland by default.
            demo = DemoRun([DEMO], dict(weston.env, DISPLAY=session.display))
            self.addCleanup(demo.finish)
            wait_until(lambda: weston.window_box(weston.screenshot()), 10, "the window on Weston")
            self.assertEqual(session.run(["xdotool", "search", "--name", "^Kelvarine$"]), "")
            demo.process.send_signal(signal.SIGTERM)
            self.assertEqual(demo.finish(5), 0)


def probe_picture():
    """The present probe's picture: its Canvas pixels 30..511 on each axis, as an RGB image."""
    shown = range(CANVAS_SHOWN, CANVAS_SHOWN + PICTURE_SIDE)
    data = bytes(channel for y in shown for x in shown for channel in probe_colour(x, y))
    return Image.frombytes("RGB", (PICTURE_SIDE, PICTURE_SIDE), data)


def mapped_files(pid):
    """The files the process has mapped (its libraries), one path a line."""
    with open("/proc/%d/maps" % pid) as maps:
        fields = [line.split(None, 5) for line in maps]
    return "\n".join(sorted({f[5].strip() for f in fields if len(f) == 6}))


def exact_picture_fault(window, fullscreen):
    """What is wrong with the probe's picture in a window (fullscreen: scaled into the largest
    square of whole factor, black around; else the whole window scaled, band included), or
    None."""
    width, height = window.size
    if fullscreen:
        left, top, side = square(width, height)
        expected = Image.new("RGB", window.size, BLACK)
    else:
        factor = width // WINDOW_SIDE
        left, top, side = BAND * factor, BAND * factor, PICTURE_SIDE * factor
        expected = Image.new("RGB", window.size, BUTTON_FACE)
    # Nearest sampling by a whole factor k: square pixel i shows picture pixel i // k.
    expected.paste(probe_picture().resize((side, side), Image.NEAREST), (left, top))
    box = ImageChops.difference(window, expected).getbbox()
    if box is None:
        return None
    x, y = box[0], box[1]
    while window.getpixel((x, y)) == expected.getpixel((x, y)):
        x += 1
    return "pixel (%d, %d) of the %d by %d window is %s, not %s" % (
        x, y, width, height, window.getpixel((x, y)), expected.getpixel((x, y)))


if __name__ == "__main__":
    unittest.main()
