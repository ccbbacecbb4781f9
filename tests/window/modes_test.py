# SPDX-License-Identifier: MIT
"""The demo's added modes, against the real programs under Xvfb: a screen saver's hack on the root
window and in a window of another program (by --window-id and by XSCREENSAVER_WINDOW), and the
demo's own window over the whole screen under openbox. The scaled present is checked pixel for
pixel with the present probe's known picture; the demo itself for its square, its 2 by 2 cells,
the black around, its endings and its music player (none in a hack's modes)."""

import ctypes
import os
import signal
import subprocess
import time
import unittest

from demo_run import DemoRun, Player, PresentProbe
from layout import CANVAS_SHOWN, PICTURE_SIDE
from pictures import probe_colour, scaled_picture_fault, spiral_fault, square_fault
from processes import become_subreaper
from waiting import wait_for_no_fault, wait_until
from xsession import XSession
from xwd import parse_xwd

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/tests/fake_player")
PROBE = os.path.abspath(os.environ.get("KELVARINE_PRESENT_PROBE",
                                       "../../build/tests/present_probe"))
TITLE = "Kelvarine"


def scaled_probe_colour(i, j, side):
    """The probe's picture at pixel (i, j) of a square of `side`: Canvas pixel 30 + i * 482 / side."""
    return probe_colour(CANVAS_SHOWN + i * PICTURE_SIDE // side,
                        CANVAS_SHOWN + j * PICTURE_SIDE // side)


class BareWindow:
    """A plain window of this test's own on the display, as a screen saver would make one."""

    def __init__(self, display, width, height, input_only=False):
        self.x = x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint,
                                    ctypes.c_uint]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XCreateWindow.restype = ctypes.c_ulong
        x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.c_void_p]
        self.display = x.XOpenDisplay(display.encode())
        assert self.display, "cannot open the display"
        root = x.XDefaultRootWindow(self.display)
        if input_only:
            input_only_class = 2
            self.id = x.XCreateWindow(self.display, root, 0, 0, width, height, 0, 0,
                                      input_only_class, None, 0, None)
        else:
            self.id = x.XCreateSimpleWindow(self.display, root, 0, 0, width, height, 0, 0,
                                            0x808080)
        x.XMapWindow(self.display, self.id)
        x.XSync(self.display, 0)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def resize(self, width, height):
        self.x.XResizeWindow(self.display, self.id, width, height)
        self.x.XSync(self.display, 0)

    def destroy(self):
        self.x.XDestroyWindow(self.display, self.id)
        self.x.XSync(self.display, 0)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None


class MonitorInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


class ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                ("ncrtc", ctypes.c_int), ("crtcs", ctypes.c_void_p), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong))]


def split_into_monitors(display, rectangles):
    """Splits the screen into RandR monitors, one a rectangle (x, y, width, height), as
    `xrandr --setmonitor NAME GEOMETRY OUTPUT` does (the first takes the screen's one output,
    so that the output's own monitor goes; the others none). xrandr 1.5.1's --setmonitor
    sends nothing to this Xvfb, so the requests are made here through libXrandr."""
    x = ctypes.CDLL("libX11.so.6")
    randr = ctypes.CDLL("libXrandr.so.2")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    randr.XRRGetScreenResourcesCurrent.restype = ctypes.POINTER(ScreenResources)
    randr.XRRGetScreenResourcesCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    randr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(MonitorInfo)]
    connection = x.XOpenDisplay(display.encode())
    assert connection, "cannot open the display"
    try:
        root = x.XDefaultRootWindow(connection)
        resources = randr.XRRGetScreenResourcesCurrent(connection, root).contents
        output = (ctypes.c_ulong * 1)(resources.outputs[0])
        for index, (left, top, width, height) in enumerate(rectangles):
            monitor = MonitorInfo(name=x.XInternAtom(connection, b"MONITOR-%d" % index, 0),
                                  x=left, y=top, width=width, height=height,
                                  mwidth=width // 4, mheight=height // 4)
            if index == 0:
                monitor.noutput = 1
                monitor.outputs = ctypes.cast(output, ctypes.POINTER(ctypes.c_ulong))
            randr.XRRSetMonitor(connection, root, ctypes.byref(monitor))
        x.XSync(connection, 0)
    finally:
        x.XCloseDisplay(connection)


def xwd_dump(session, window=None):
    command = ["xwd", "-silent"] + (["-id", str(window)] if window else ["-root"])
    return subprocess.run(command, env=session.env, stdout=subprocess.PIPE, check=True,
                          timeout=30).stdout


def screenshot(session, window=None):
    return parse_xwd(xwd_dump(session, window))


def probe_rule(side):
    return lambda i, j, pixel, cell: pixel == scaled_probe_colour(i, j, side)


class ScaledPresentTest(unittest.TestCase):
    """The probe's known picture, scaled, read back from the X server."""

    def shows(self, session, window, side):
        wait_for_no_fault(lambda: square_fault(screenshot(session, window), probe_rule(side)), 10,
                          "the scaled picture")

    def test_on_the_root_window_it_is_doubled_and_centred(self):
        with XSession(1280, 1024, window_manager=False) as session:
            probe = PresentProbe([PROBE, "--root"], session.env)
            try:
                self.shows(session, None, 964)
            finally:
                self.assertEqual(probe.finish(), 0)

    def test_in_a_small_window_it_shrinks_and_follows_a_new_size(self):
        with XSession(1024, 768, window_manager=False) as session, \
                BareWindow(session.display, 300, 200) as target:
            probe = PresentProbe([PROBE, "--window-id", "0x%x" % target.id], session.env)
            try:
                self.shows(session, target.id, 200)
                target.resize(700, 600)
                probe.again()
                self.shows(session, target.id, PICTURE_SIDE)
            finally:
                self.assertEqual(probe.finish(), 0)


class ExactScaledPresentTest(unittest.TestCase):
    """Every cell of the scaled picture one source pixel, as the X server holds it, through each
    way the present has: RENDER scaling in the server (24 bits), the demo's own copy in the
    target's format (30 and 16 bits, or a server without RENDER, and every target smaller than
    the picture), plain puts without MIT-SHM."""

    def exact(self, session, probe, window, what):
        def fault():
            return scaled_picture_fault(xwd_dump(session, window))
        wait_for_no_fault(fault, 10, what)

    def on_the_root_window(self, session):
        with PresentProbe([PROBE, "--root"], session.env) as probe:
            self.exact(session, probe, None, "the doubled picture on the root window")
            # An exposure brings the root's own background back where a window was: the black
            # around the square is drawn again at the next present.
            with BareWindow(session.display, 60, 40) as cover:
                cover.destroy()
            def fault():
                probe.again()
                return scaled_picture_fault(xwd_dump(session))
            wait_for_no_fault(fault, 10, "the black around the square after an exposure")
            self.assertEqual(probe.finish(), 0)

    def in_another_programs_window(self, session):
        with BareWindow(session.display, 1460, 1450) as target, \
                PresentProbe([PROBE, "--window-id", str(target.id)], session.env) as probe:
            self.exact(session, probe, target.id, "the trebled picture")
            for width, height in ((700, 600), (300, 200), (1000, 990)):
                target.resize(width, height)
                probe.again()
                self.exact(session, probe, target.id, "the picture at %d by %d" % (width, height))
            self.assertEqual(probe.finish(), 0)

    def test_two_randr_monitors_get_a_square_each(self):
        # Monitors of two sizes: each square is the smaller's, centred on its own monitor.
        for depth, off in ((24, ()), (24, ("RENDER",)), (16, ())):
            with self.subTest(depth=depth, without=off), \
                    XSession(1800, 1100, window_manager=False, depth=depth,
                             extensions_off=off) as session:
                split_into_monitors(session.display, [(0, 0, 1000, 1100), (1000, 0, 800, 600)])
                with PresentProbe([PROBE, "--root"], session.env) as probe:
                    places = [(259, 309, PICTURE_SIDE), (1159, 59, PICTURE_SIDE)]
                    wait_for_no_fault(lambda: scaled_picture_fault(xwd_dump(session), places),
                                      10, "a square on each monitor")
                    self.assertEqual(probe.finish(), 0)

    def test_on_24_30_and_16_bit_screens_with_and_without_render_and_shared_memory(self):
        for depth in (24, 30, 16):
            for off in ((), ("RENDER",), ("MIT-SHM",)):
                for target in (self.on_the_root_window, self.in_another_programs_window):
                    with self.subTest(depth=depth, without=off, target=target.__name__), \
                            XSession(1600, 1500, window_manager=False, depth=depth,
                                     extensions_off=off) as session:
                        target(session)


class ModesTest(unittest.TestCase):
    """The demo itself in its modes."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def start(self, session, *options, env=None):
        demo = DemoRun([DEMO, *options], env or session.env, player=Player.fake,
                       player_program=FAKE_PLAYER)
        self.addCleanup(demo.finish)
        return demo

    def spiral_shows(self, session, window, factor):
        """Waits until the picture fills its square with colour in cells of factor by factor
        pixels, black around it."""
        wait_for_no_fault(lambda: spiral_fault(screenshot(session, window), factor), 10,
                          "the spiral in its square")

    def assert_no_player(self, demo):
        self.assertFalse(os.path.exists(demo.report), "a hack's mode started the music player")
        self.assertEqual(demo.players(), [])

    def test_the_root_window_as_a_hack_dies_by_the_signal_that_ends_it_and_starts_no_music(self):
        # As every hack does, so that the screen saver (and a shell) sees the death by SIGTERM.
        for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(ending=ending.name), \
                    XSession(1280, 1024, window_manager=False) as session:
                demo = self.start(session, "--root")
                self.spiral_shows(session, None, 2)
                began = time.monotonic()
                demo.process.send_signal(ending)
                self.assertEqual(demo.finish(2), -ending)
                self.assertLess(time.monotonic() - began, 0.5)
                self.assertEqual(demo.stderr, "")
                self.assert_no_player(demo)

    def test_another_programs_window_by_id_and_by_the_screen_savers_variable(self):
        ways = {
            "--window-id": lambda target: (["--window-id", str(target.id)], None),
            "-window-id in hex": lambda target: (["-window-id", "0x%x" % target.id], None),
            "XSCREENSAVER_WINDOW": lambda target: ([], {"XSCREENSAVER_WINDOW": "0x%x" % target.id}),
            "--root with XSCREENSAVER_WINDOW, its virtual root":
                lambda target: (["--root"], {"XSCREENSAVER_WINDOW": str(target.id)}),
        }
        for name, way in ways.items():
            with self.subTest(name), XSession(1024, 768, window_manager=False) as session, \
                    BareWindow(session.display, 300, 200) as target:
                options, extra = way(target)
                demo = self.start(session, *options, env=dict(session.env, **(extra or {})))
                self.spiral_shows(session, target.id, 1)
                target.resize(1000, 760)
                self.spiral_shows(session, target.id, 1)
                # The target going away ends the demo.
                target.destroy()
                self.assertEqual(demo.finish(2), 0, demo.stderr)
                self.assertEqual(demo.stderr, "")
                self.assert_no_player(demo)

    def test_the_display_option_opens_that_display(self):
        with XSession(1024, 768, window_manager=False) as session:
            env = dict(session.env)
            env.pop("DISPLAY")
            demo = self.start(session, "-root", "-display", session.display, "-fps", env=env)
            self.spiral_shows(session, None, 1)
            demo.process.send_signal(signal.SIGTERM)
            self.assertEqual(demo.finish(2), -signal.SIGTERM)
            self.assertEqual(demo.stderr, "")

    def test_a_window_id_that_names_no_window_is_one_line_and_exit_1(self):
        with XSession(640, 480, window_manager=False) as session:
            demo = self.start(session, "--window-id", "0x7ffffff")
            self.assertEqual(demo.finish(10), 1)
            self.assertIn("there is no window 0x7ffffff", demo.stderr)
            self.assertEqual(len(demo.stderr.splitlines()), 1, demo.stderr)

    def test_full_screen_under_a_window_manager_covers_the_screen_and_escape_ends_it(self):
        with XSession(1024, 768) as session:
            demo = self.start(session, "--fullscreen")
            window = demo.find_window(session)
            player = demo.player_pid()
            def covers():
                geometry = session.geometry(window)
                return (geometry["x"], geometry["y"], geometry["width"],
                        geometry["height"]) == (0, 0, 1024, 768)
            wait_until(covers, 10, "the window to cover the screen")
            self.spiral_shows(session, window, 1)
            session.activate(window)
            session.key("Escape")
            self.assertEqual(demo.finish(2), 0, demo.stderr)
            wait_until(lambda: not demo.players() and player not in demo.players(), 5,
                       "the player to end")

    def test_help_version_and_a_wrong_argument(self):
        cases = [
            (["--help"], 0, "usage: kelvarine", ""),
            (["--version"], 0, "kelvarine ", ""),
            (["--bogus"], 2, "", "kelvarine: unknown argument '--bogus'\n"
                                 "Try 'kelvarine --help'.\n"),
            (["--window-id"], 2, "", "kelvarine: '--window-id' needs a window id\n"
                                     "Try 'kelvarine --help'.\n"),
            (["--window-id", "12x"], 2, "", "kelvarine: '12x' is not a window id (decimal or 0x "
                                            "hex, 32 bits)\nTry 'kelvarine --help'.\n"),
            (["--root", "extra"], 2, "", "kelvarine: unknown argument 'extra'\n"
                                         "Try 'kelvarine --help'.\n"),
        ]
        for arguments, code, out, err in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([DEMO, *arguments], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=10,
                                        env=dict(os.environ, DISPLAY=""))
                self.assertEqual(result.returncode, code)
                self.assertTrue(result.stdout.startswith(out), result.stdout)
                self.assertEqual(result.stderr, err)


if __name__ == "__main__":
    unittest.main()
