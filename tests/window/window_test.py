# SPDX-License-Identifier: MIT
"""The real demo under a real X server (Xvfb) with a real window manager (openbox), used as a user
would: found by its title, looked at, resized, covered, poked with keys and clicks; with a fake music
player beside it where a case needs one. Every way of ending it is in ending_test.py."""

import itertools
import os
import signal
import subprocess
import unittest

from demo_run import DemoRun, Player
from layout import BLACK, PICTURE_FIRST, PICTURE_LAST, WINDOW_SIDE
from pictures import band_fault, wait_for_lit
from processes import become_subreaper, process_state
from waiting import wait_until
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/tests/fake_player")
TITLE = "Kelvarine"
BUTTON_FACE = (240, 240, 240)


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()
        cls.session = XSession(1024, 768).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def start(self, player=Player.none):
        demo = DemoRun([DEMO], self.session.env, player=player,
                       player_program=FAKE_PLAYER if player is Player.fake else None)
        self.addCleanup(demo.finish)
        demo.find_window(self.session)
        return demo

    def assert_band(self, pixels):
        self.assertIsNone(band_fault(pixels, BUTTON_FACE))

    def wait_frames(self, demo, count=2):
        """Waits (5 s at most) until the picture has changed `count` times: the demo has gone
        through that many more frames, and so through every event that came before them."""
        seen = [self.session.pixels(demo.window)]
        def changed():
            now = self.session.pixels(demo.window)
            if now != seen[-1]:
                seen.append(now)
            return len(seen) > count
        wait_until(changed, 5, "%d more frames" % count)
        return seen[-1]

    def test_the_window_is_512_by_512_centred_framed_by_the_band_and_fixed(self):
        demo = self.start()
        geometry = self.session.geometry(demo.window)
        self.assertEqual((geometry["width"], geometry["height"]), (WINDOW_SIDE, WINDOW_SIDE))
        left, right, top, bottom = geometry["extents"]
        outer_width, outer_height = WINDOW_SIDE + left + right, WINDOW_SIDE + top + bottom
        self.assertEqual(geometry["x"] - left, (1024 - outer_width) // 2)
        self.assertEqual(geometry["y"] - top, (768 - outer_height) // 2)

        pixels = self.session.pixels(demo.window)
        self.assertEqual((len(pixels[0]), len(pixels)), (WINDOW_SIDE, WINDOW_SIDE))
        self.assert_band(pixels)
        # The spiral starts at the middle: the picture's corners are still black.
        for x, y in itertools.product((PICTURE_FIRST, PICTURE_LAST), repeat=2):
            self.assertEqual(pixels[y][x], BLACK, (x, y))

        hints = self.session.run(["xprop", "-id", str(demo.window), "_MOTIF_WM_HINTS",
                                  "WM_NORMAL_HINTS", "_NET_WM_ICON", "WM_NAME", "_NET_WM_NAME",
                                  "WM_CLASS", "_NET_WM_PID", "WM_PROTOCOLS"])
        self.assertIn('WM_NAME(STRING) = "Kelvarine"', hints)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Kelvarine"', hints)
        self.assertIn('WM_CLASS(STRING) = "kelvarine", "Kelvarine"', hints)
        self.assertIn("_NET_WM_PID(CARDINAL) = %d" % demo.process.pid, hints)
        self.assertIn("WM_DELETE_WINDOW", hints)
        self.assertIn("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a", hints)
        for bound in ("minimum", "maximum"):
            self.assertIn("program specified %s size: %d by %d" % (bound, WINDOW_SIDE, WINDOW_SIDE),
                          hints)
        self.assertIn("Icon (32 x 32)", hints)

        # Neither maximising nor a resize changes the size.
        self.session.run(["wmctrl", "-i", "-r", str(demo.window), "-b",
                          "add,maximized_vert,maximized_horz"])
        self.session.run(["wmctrl", "-i", "-r", str(demo.window), "-e", "0,-1,-1,700,650"])
        self.session.run(["xdotool", "windowsize", str(demo.window), "600", "600"])
        self.session.run(["xprop", "-id", str(demo.window), "WM_NAME"])  # a round trip
        geometry = self.session.geometry(demo.window)
        self.assertEqual((geometry["width"], geometry["height"]), (WINDOW_SIDE, WINDOW_SIDE))
        self.assertIsNone(demo.process.poll())

    def test_after_a_second_the_picture_moves_and_the_band_stays(self):
        demo = self.start()
        first = self.session.pixels(demo.window)
        later = wait_for_lit(self.session, demo.window, 500, 5)
        self.assert_band(later)
        self.assertNotEqual(first, later)

    def test_keys_clicks_focus_and_moves_do_not_end_the_demo(self):
        demo = self.start()
        window = str(demo.window)
        geometry = self.session.geometry(demo.window)
        inside_x, inside_y = geometry["x"] + 200, geometry["y"] + 200
        self.session.activate(window)
        actions = [
            ["xdotool", "key", "a", "Escape", "Return", "space", "q", "ctrl+c", "F4"],
            ["xdotool", "mousemove", "--sync", str(inside_x), str(inside_y), "click", "1",
             "click", "3", "click", "4", "click", "5"],
            ["xdotool", "mousemove", "--sync", "5", "5", "mousemove", "--sync", str(inside_x),
             str(inside_y)],
            ["wmctrl", "-i", "-r", window, "-e", "0,40,30,-1,-1"],
            ["wmctrl", "-i", "-r", window, "-b", "add,shaded"],
            ["wmctrl", "-i", "-r", window, "-b", "remove,shaded"],
            ["xdotool", "windowminimize", "--sync", window],
            ["xdotool", "windowactivate", "--sync", window],
        ]
        for action in actions:
            self.session.run(action)
        self.session.wait_viewable(demo.window)
        # Let the demo run through every event the actions made.
        pixels = self.wait_frames(demo)
        self.assertIsNone(demo.process.poll())
        self.assert_band(pixels)
        self.session.run(["wmctrl", "-i", "-c", window])
        self.assertEqual(demo.finish(1.0), 0)

    def test_a_part_covered_and_uncovered_shows_the_background_until_the_next_frame(self):
        demo = self.start()
        geometry = self.session.geometry(demo.window)
        # Stop the demo so that no frame comes between the uncover and the look.
        demo.process.send_signal(signal.SIGSTOP)
        wait_until(lambda: process_state(demo.process.pid) == "T", 5, "the demo to stop")
        cover = subprocess.Popen(
            ["xmessage", "-geometry", "200x200+%d+%d" % (geometry["x"] + 100, geometry["y"] + 100),
             "cover"], env=self.session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.session.find_window("xmessage")
            self.session.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                              "^xmessage$"])
        finally:
            cover.kill()
            cover.wait()
        wait_until(lambda: not self.session.run(["xdotool", "search", "--onlyvisible", "--name",
                                                  "^xmessage$"]).strip(), 5, "the cover to go")
        pixels = self.session.pixels(demo.window)
        self.assertEqual(pixels[200][200], BUTTON_FACE)  # inside the picture, uncovered
        self.assertEqual(pixels[120][120], BUTTON_FACE)
        self.assertEqual(pixels[50][50], BLACK)  # never covered
        self.assert_band(pixels)

        demo.process.send_signal(signal.SIGCONT)
        def repainted():
            return self.session.pixels(demo.window)[200][200] != BUTTON_FACE
        wait_until(repainted, 5, "the next present")
        self.session.run(["wmctrl", "-i", "-c", str(demo.window)])
        self.assertEqual(demo.finish(1.0), 0)

    def test_the_player_plays_while_the_window_is_open_and_is_killed_at_close(self):
        demo = self.start(player=Player.fake)
        player = demo.player_pid()
        with open(demo.report) as f:
            report = f.read()
        self.assertIn("arg music/a2t_play32.exe\narg sp2.a2t\n", report)
        self.assertIn("cwd %s/music\n" % demo.dir, report)
        self.assertIn("fds 0 1 2\n", report)
        self.assertIn("pdeathsig %d\n" % signal.SIGKILL, report)
        self.wait_frames(demo, 1)
        self.assertIn(process_state(player), ("S", "R"))
        self.session.run(["wmctrl", "-i", "-c", str(demo.window)])
        self.assertEqual(demo.finish(1.0), 0)
        _, status = os.waitpid(player, 0)
        self.assertTrue(os.WIFSIGNALED(status))
        self.assertEqual(os.WTERMSIG(status), signal.SIGKILL)
        self.assertEqual(demo.stderr, "")

    def test_without_a_player_the_demo_runs_silent_and_exits_0(self):
        demo = self.start()
        wait_for_lit(self.session, demo.window, 0, 5)
        self.session.run(["wmctrl", "-i", "-c", str(demo.window)])
        self.assertEqual(demo.finish(1.0), 0)
        lines = demo.stderr.splitlines()
        self.assertEqual(len(lines), 1, demo.stderr)
        self.assertIn("music/a2t_play32.exe", lines[0])


class SmallScreenTest(unittest.TestCase):
    def test_on_a_screen_smaller_than_the_window_it_is_cut_and_placed_at_0(self):
        with XSession(400, 300) as session:
            demo = DemoRun([DEMO], session.env)
            self.addCleanup(demo.finish)
            window = demo.find_window(session)
            geometry = session.geometry(window)
            left, right, top, bottom = geometry["extents"]
            self.assertEqual(geometry["width"] + left + right, 400)
            self.assertEqual(geometry["height"] + top + bottom, 300)
            self.assertEqual((geometry["x"] - left, geometry["y"] - top), (0, 0))
            pixels = session.pixels(window)
            self.assertEqual(pixels[0][0], BUTTON_FACE)
            self.assertEqual(pixels[14][100], BUTTON_FACE)
            session.run(["wmctrl", "-i", "-c", str(window)])
            self.assertEqual(demo.finish(1.0), 0)


if __name__ == "__main__":
    unittest.main()
