# SPDX-License-Identifier: MIT
"""The real demo on sway, headless, as an ordinary user runs it: sway refuses root, so it runs as
a throwaway user the test makes and removes, with a runtime folder of its own and no XWayland. The
output is read back with grim, the window asked to close with `swaymsg kill` (the real
xdg_toplevel.close): the close ending the demo with 0 and its player, and at output scale 2 the
window twice as large in exact cells, also in the first present after the scale changed."""

import glob
import io
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from PIL import Image

from demo_run import DemoRun, Player, PresentProbe
from layout import WINDOW_SIDE
from pictures import band_box
from processes import become_subreaper, end_process
from throwaway_user import ThrowawayUser
from waiting import wait_for_no_fault, wait_until
from wayland_test import BUTTON_FACE, exact_picture_fault

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/tests/fake_player")
PROBE = os.environ.get("KELVARINE_PRESENT_PROBE", "../../build/tests/present_probe")
OUTPUT = "HEADLESS-1"


class Sway:
    """sway headless as a throwaway user, its output WIDTH by HEIGHT pixels at `scale`. A context
    manager; `env` is what a client of it runs with (as root, which may use the user's sockets)."""

    def __init__(self, width=1024, height=768, scale=1):
        self.width, self.height, self.scale = width, height, scale
        self.user = None
        self.runtime = None
        self.process = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _start(self):
        self.user = ThrowawayUser()
        self.runtime = tempfile.mkdtemp(prefix="kelvarine-sway-")
        os.chown(self.runtime, self.user.uid, -1)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.user.home, "config")
        with open(config, "w") as f:
            f.write("xwayland disable\noutput %s resolution %dx%d scale %s\n"
                    % (OUTPUT, self.width, self.height, self.scale))
        os.chown(config, self.user.uid, -1)
        self.log = open(os.path.join(self.user.home, "sway.log"), "wb")
        self.process = self.user.run_as(
            ["sway", "-c", config],
            {"XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
             "WLR_LIBINPUT_NO_DEVICES": "1"},
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        sockets = wait_until(lambda: glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock")),
                             20, "sway's socket")
        self.env = {name: value for name, value in os.environ.items()
                    if name not in ("DISPLAY", "KELVARINE_BACKEND", "XSCREENSAVER_WINDOW")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY="wayland-1",
                        SWAYSOCK=sockets[0])
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, "wayland-1")), 20,
                   "sway's Wayland socket")

    def message(self, *words):
        subprocess.run(["swaymsg"] + list(words), env=self.env, check=True, timeout=20,
                       stdout=subprocess.DEVNULL)

    def screenshot(self):
        shot = subprocess.run(["grim", "-"], env=self.env, check=True, timeout=20,
                              stdout=subprocess.PIPE).stdout
        return Image.open(io.BytesIO(shot)).convert("RGB")

    def stop(self):
        end_process(self.process)
        self.process = None
        if self.user is not None:
            self.log.close()
            self.user.remove()
            self.user = None
        if self.runtime is not None:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None


def exact_window(sway, factor):
    """A fault finder: what is wrong with the probe's window `factor` times as large, or None."""
    def fault():
        image = sway.screenshot()
        box = band_box(image, WINDOW_SIDE * factor, BUTTON_FACE)
        if box is None:
            return "no window of %d by %d" % (WINDOW_SIDE * factor, WINDOW_SIDE * factor)
        return exact_picture_fault(image.crop(box), fullscreen=False)
    return fault


class SwayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_swaymsg_kill_ends_it_with_0_and_the_player_with_it(self):
        with Sway() as sway:
            demo = DemoRun([DEMO], sway.env, player=Player.fake, player_program=FAKE_PLAYER)
            self.addCleanup(demo.finish)
            player = demo.player_pid()
            wait_until(lambda: band_box(sway.screenshot(), WINDOW_SIDE, BUTTON_FACE), 10,
                       "the window on sway")
            sway.message("kill")
            self.assertEqual(demo.finish(10), 0)
            _, status = os.waitpid(player, 0)
            self.assertTrue(os.WIFSIGNALED(status))
            self.assertEqual(os.WTERMSIG(status), signal.SIGKILL)

    def test_at_output_scale_2_the_window_is_in_exact_cells_from_the_first_present(self):
        with Sway(2048, 1536, scale=2) as sway, PresentProbe([PROBE], sway.env):
            wait_for_no_fault(exact_window(sway, 2), 10, "the window at scale 2")
        # The scale changed under the window: the one present after it is at the new size.
        with Sway(2048, 1536, scale=1) as sway, PresentProbe([PROBE], sway.env) as probe:
            wait_for_no_fault(exact_window(sway, 1), 10, "the window at scale 1")
            sway.message("output", OUTPUT, "scale", "2")
            # The window stays where it was, now partly off the output: back to the middle.
            sway.message('[title="Kelvarine"]', "move", "position", "center")
            # Once sway shows the old picture enlarged, it has told the demo of the change.
            wait_until(lambda: band_box(sway.screenshot(), 2 * WINDOW_SIDE, BUTTON_FACE), 10,
                       "sway to enlarge the window")
            probe.again()
            wait_for_no_fault(exact_window(sway, 2), 10, "the window after the change")


if __name__ == "__main__":
    unittest.main()
