# SPDX-License-Identifier: MIT
"""The real X11 present, read back from the X server: a picture whose every pixel says where it is,
each channel different, drawn through the window's present on a 24-bit screen, on 16- and 30-bit
screens and with MIT-SHM turned off; and the demo's shared memory, which no other user can read and
which goes away with the demo however it ends."""

import os
import signal
import unittest

from demo_run import DemoRun, PresentProbe
from layout import BAND, PICTURE_SIDE, WINDOW_SIDE
from pictures import probe_fault, scaled_picture_fault
from waiting import wait_for_no_fault, wait_until
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
PROBE = os.path.abspath(os.environ.get("KELVARINE_PRESENT_PROBE",
                                       "../../build/tests/present_probe"))
TITLE = "Kelvarine"
# The band's colour where the desktop has none of its own.
BUTTON_FACE = (240, 240, 240)


def demo_segments(pid):
    """(permissions, attached) of the System V shared-memory segments that `pid` made."""
    segments = []
    with open("/proc/sysvipc/shm") as table:
        columns = table.readline().split()
        for line in table:
            row = dict(zip(columns, line.split()))
            if int(row["cpid"]) == pid:
                segments.append((int(row["perms"], 8), int(row["nattch"])))
    return segments


class PresentTest(unittest.TestCase):
    def check_present(self, **session_options):
        with XSession(1024, 768, **session_options) as session, \
                PresentProbe([PROBE], session.env) as probe:
            window = session.find_window(TITLE)
            # The present is on its way when the probe says ready: wait for the server to show
            # it, 5 s at most, then say what is wrong.
            wait_for_no_fault(lambda: probe_fault(session.raw_pixels(window), BUTTON_FACE), 5,
                              "the probe's picture")
            self.assertEqual(probe.finish(), 0)

    def test_a_24_bit_screen_shows_every_pixel_exactly(self):
        self.check_present()

    def test_a_16_bit_screen_shows_every_pixel_converted(self):
        self.check_present(depth=16)

    def test_a_30_bit_screen_shows_every_pixel_converted(self):
        self.check_present(depth=30)

    def test_without_shared_memory_the_plain_put_shows_every_pixel(self):
        self.check_present(extensions_off=["MIT-SHM"])


class ScaledWindowTest(unittest.TestCase):
    def test_a_scaled_window_is_n_times_as_large_with_band_and_picture_in_exact_cells(self):
        # --scale auto takes the desktop's DPI setting: 192 dots an inch is twice 96.
        cases = [(["--scale", "2"], None, 2), (["--scale=3"], None, 3),
                 (["--scale", "auto"], "Xft.dpi:\t192\n", 2), (["--scale", "1"], None, 1)]
        for options, resources, factor in cases:
            for depth in (24, 16):
                with self.subTest(options=options, depth=depth), \
                        XSession(1700, 1650, depth=depth) as session:
                    if resources:
                        session.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                                     "RESOURCE_MANAGER", resources], check=True)
                    with PresentProbe([PROBE, *options], session.env) as probe:
                        window = session.find_window(TITLE)
                        geometry = session.geometry(window)
                        self.assertEqual((geometry["width"], geometry["height"]),
                                         (WINDOW_SIDE * factor, WINDOW_SIDE * factor))
                        place = (BAND * factor, BAND * factor, PICTURE_SIDE * factor)
                        wait_for_no_fault(lambda: scaled_picture_fault(
                            session.xwd(window), place, BUTTON_FACE), 5, "the scaled window")
                        self.assertEqual(probe.finish(), 0)


    def test_a_scale_too_large_for_the_screen_gives_way_to_the_largest_that_fits(self):
        # (screen, --scale, the factor taken): a window and its frame fit the shorter side.
        for screen, asked, factor in [((1280, 1024), 2, 1), ((1280, 1200), 3, 2)]:
            with self.subTest(screen=screen, scale=asked), XSession(*screen) as session, \
                    DemoRun([DEMO, "--scale", str(asked)], session.env) as demo:
                window = demo.find_window(session)
                geometry = session.geometry(window)
                self.assertEqual((geometry["width"], geometry["height"]),
                                 (WINDOW_SIDE * factor, WINDOW_SIDE * factor))
                session.run(["wmctrl", "-i", "-c", str(window)])
                self.assertEqual(demo.finish(5), 0)
                lines = [line for line in demo.stderr.splitlines() if "music player" not in line]
                self.assertEqual(lines, ["kelvarine: --scale %d does not fit the screen of %d by "
                                         "%d pixels; the window takes %d, the largest that fits"
                                         % (asked, screen[0], screen[1], factor)])


class SharedMemoryTest(unittest.TestCase):
    def test_the_segment_is_private_and_gone_after_the_demo_however_it_ends(self):
        for ending in ("close", "SIGKILL"):
            with self.subTest(ending=ending), XSession(1024, 768) as session, \
                    DemoRun([DEMO], session.env) as demo:
                window = demo.find_window(session)
                segments = demo_segments(demo.process.pid)
                self.assertEqual(len(segments), 1, segments)
                permissions, attached = segments[0]
                self.assertEqual(permissions & 0o077, 0, "readable by other users")
                if ending == "close":
                    session.run(["wmctrl", "-i", "-c", str(window)])
                    self.assertEqual(demo.finish(5), 0)
                else:
                    demo.process.send_signal(signal.SIGKILL)
                    demo.finish(5)
                wait_until(lambda: not demo_segments(demo.process.pid), 5, "the segment to go")


if __name__ == "__main__":
    unittest.main()
