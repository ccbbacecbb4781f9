# SPDX-License-Identifier: MIT
"""The real demo on KDE's compositor: KWin on a virtual output of a fractional scale, in a private
session, its output read back at the output's own pixels through KWin's ScreenShot2. KWin offers
wp_fractional_scale_v1 and wp_viewporter, so the demo draws the window at the output's pixels: at
1.25, 1.5 and 1.75 the window is 512 logical pixels (round(512 × scale) on the output) and shows
no colour that the 1× window lacks (nothing blended by a compositor's scaling); at 2, exact
cells."""

import os
import shutil
import unittest

import dbus
from PIL import Image

from demo_run import PresentProbe
from desktop_session import DesktopSession
from layout import CANVAS_SHOWN, PICTURE_SIDE, WINDOW_SIDE
from pictures import band_box, probe_colour
from processes import become_subreaper
from waiting import wait_for_no_fault, wait_until
from wayland_test import BUTTON_FACE, exact_picture_fault

PROBE = os.environ.get("KELVARINE_PRESENT_PROBE", "../../build/tests/present_probe")
SCREENSHOT = "org.kde.KWin.ScreenShot2"


class KWin(DesktopSession):
    """kwin_wayland on a virtual output of `width` by `height` logical pixels at `scale`."""

    def __init__(self, scale, width=1024, height=768):
        super().__init__("kelvarine-kde-")
        self.scale, self.width, self.height = scale, width, height

    def start_desktop(self):
        # A copy of the program, named as it is (KWin's own Qt platform plugin loads into nothing
        # else): the installed one carries a file capability, which these machines refuse to
        # run, and a copy of the bytes carries none.
        folder = os.path.join(self.home, "bin")
        os.mkdir(folder)
        program = os.path.join(folder, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), program)
        os.chmod(program, 0o755)
        self.socket = "kelvarine-test"
        self.env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1"
        self.start("kwin", [program, "--virtual", "--width", str(self.width), "--height",
                            str(self.height), "--scale", str(self.scale), "--socket", self.socket,
                            "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"])
        wait_until(lambda: self.bus.name_has_owner(SCREENSHOT), 30, "KWin's screenshots")
        self.wait_for_socket(self.socket)
        self.env = dict(self.env, WAYLAND_DISPLAY=self.socket)

    def screenshot(self):
        """The output at its own pixels, as an RGB image."""
        shots = dbus.Interface(self.bus.get_object(SCREENSHOT, "/org/kde/KWin/ScreenShot2"),
                               SCREENSHOT)
        read, write = os.pipe()
        try:
            facts = shots.CaptureActiveScreen({"native-resolution": True},
                                              dbus.types.UnixFd(write))
        finally:
            os.close(write)
        with os.fdopen(read, "rb") as pipe:
            data = pipe.read()
        width, height, stride = (int(facts[name]) for name in ("width", "height", "stride"))
        return Image.frombuffer("RGBA", (width, height), data, "raw", "BGRA", stride,
                                1).convert("RGB")


def one_x_colours():
    """Every colour of the probe's 1× window: its band and picture."""
    shown = range(CANVAS_SHOWN, CANVAS_SHOWN + PICTURE_SIDE)
    return {probe_colour(x, y) for y in shown for x in shown} | {BUTTON_FACE}


class FractionalScaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_at_fractional_scales_the_window_is_512_logical_pixels_of_the_1x_colours(self):
        colours = one_x_colours()
        for scale in (1.25, 1.5, 1.75, 2):
            side = round(WINDOW_SIDE * scale)
            with self.subTest(scale=scale), KWin(scale) as kwin, \
                    PresentProbe([PROBE], kwin.env):
                def fault():
                    image = kwin.screenshot()
                    box = band_box(image, side, BUTTON_FACE)
                    if box is None:
                        return "no window of %d by %d on the output" % (side, side)
                    window = image.crop(box)
                    if scale == int(scale):
                        # A whole scale: exact cells.
                        return exact_picture_fault(window, fullscreen=False)
                    foreign = set(window.getdata()) - colours
                    if foreign:
                        return "%d colours the 1x window lacks, such as %s" % (
                            len(foreign), sorted(foreign)[0])
                    return None
                wait_for_no_fault(fault, 20, "the window at %s" % scale)


if __name__ == "__main__":
    unittest.main()
