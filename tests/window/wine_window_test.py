# SPDX-License-Identifier: MIT
"""The Windows demo under Wine, in a private Xvfb with openbox, used as a user would: found by its
title, measured, looked at, closed with the close box, Alt+F4 and the window manager; with the
cross-built fake player, which must be started hidden and without a console in the music folder and
be gone after the close, also when the demo is killed by force; and with no player, where the
shell's own report comes first and the demo then runs silent. Wine gets a prefix of its own for
these tests, booted on their X display (one wineserver serves one desktop on one display), with
crash dialogs off and a button-face colour no theme has, removed afterwards."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from xsession import XSession, wait_until

EXE = os.environ.get("KELVARINE_EXE", "../../build/windows/kelvarine.exe")
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/windows/tests/fake_player.exe")
WINE = os.environ.get("KELVARINE_WINE", "wine")
TITLE = "Kelvarine"
# A button-face colour no theme has, set in the prefix for these runs: the band must show it.
BUTTON_FACE = (200, 180, 100)
BLACK = (0, 0, 0)


WINESERVER = os.path.join(os.path.dirname(os.path.realpath(shutil.which(WINE) or WINE)),
                          "wineserver")
if not os.path.exists(WINESERVER):
    WINESERVER = "wineserver"


def make_prefix(display_env):
    """A fresh prefix on this display, its wineserver kept up; returns the environment."""
    env = dict(display_env, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               WINEPREFIX=tempfile.mkdtemp(prefix="kelvarine-wine-prefix-"))
    quiet = dict(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    subprocess.run([WINESERVER, "-p"], check=True, **quiet)
    subprocess.run(["wineboot", "--init"], check=True, **quiet)
    settings = [
        (r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Debugger", "none"),
        (r"HKCU\Control Panel\Colors", "ButtonFace", "%d %d %d" % BUTTON_FACE),
    ]
    for key, name, value in settings:
        subprocess.run([WINE, "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                       check=True, **quiet)
    # The desktop read the colours when it started: start it again with the new ones.
    subprocess.run([WINESERVER, "-k"], **quiet)
    subprocess.run([WINESERVER, "-w"], **quiet)
    subprocess.run([WINESERVER, "-p"], check=True, **quiet)
    return env


def remove_prefix(env):
    subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    shutil.rmtree(env["WINEPREFIX"], ignore_errors=True)


def players(scope):
    """Unix processes of running fake players (not zombies) started in the folder `scope`: the
    music folder of one demo of ours, never another run's or another user's player."""
    found = []
    scope = os.path.realpath(scope)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read()
            with open("/proc/%s/stat" % entry) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            folder = os.path.realpath("/proc/%s/cwd" % entry)
        except OSError:
            continue
        inside = folder == scope or folder.startswith(scope + os.sep)
        if b"a2t_play32.exe" in command and state != "Z" and inside:
            found.append(int(entry))
    return found


class WineDemo:
    def __init__(self, session, env, with_player=True, folder_prefix="kelvarine-wine-"):
        self.dir = tempfile.mkdtemp(prefix=folder_prefix)
        # The report goes to a folder of plain letters: the fake player itself uses the Western
        # code page, whatever the demo's folder is named.
        self.reports = tempfile.mkdtemp(prefix="kelvarine-wine-report-")
        self.report = os.path.join(self.reports, "player-report")
        if with_player:
            os.mkdir(os.path.join(self.dir, "music"))
            shutil.copy(FAKE_PLAYER, os.path.join(self.dir, "music", "a2t_play32.exe"))
        self.process = subprocess.Popen(
            [WINE, os.path.abspath(EXE)], cwd=self.dir,
            env=dict(env, KELVARINE_FAKE_PLAYER_REPORT=self.report),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session = session

    def players(self):
        return players(self.dir)

    def report_text(self):
        wait_until(lambda: os.path.exists(self.report), 20, "the player's report")
        with open(self.report, encoding="latin-1") as f:
            return f.read()

    def finish(self, timeout):
        """The demo's exit code, or None when it had to be killed; never raises."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self.dir, ignore_errors=True)
            shutil.rmtree(self.reports, ignore_errors=True)


class WineWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = XSession(1024, 768).__enter__()
        try:
            cls.env = make_prefix(cls.session.env)
        except BaseException:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        remove_prefix(cls.env)
        cls.session.stop()

    def start(self, **kwargs):
        demo = WineDemo(self.session, self.env, **kwargs)
        self.addCleanup(demo.finish, 0)
        return demo

    def close_box(self, window):
        geometry = self.session.geometry(window)
        _, right, top, _ = geometry["extents"]
        self.session.click(geometry["x"] + geometry["width"] + right - 12,
                           geometry["y"] - top // 2)

    def test_the_window_its_picture_its_player_and_every_close(self):
        closes = {
            "the close box": self.close_box,
            "Alt+F4": lambda window: (
                self.session.run(["xdotool", "windowactivate", "--sync", str(window)]),
                self.session.key("alt+F4")),
            "the window manager's close":
                lambda window: self.session.run(["wmctrl", "-i", "-c", str(window)]),
        }
        for name, close in closes.items():
            with self.subTest(name):
                demo = self.start()
                window = self.session.find_window(TITLE, timeout=30)
                report = demo.report_text()
                self.assertIn('cmdline "music\\a2t_play32.exe" sp2.a2t\n', report)
                self.assertRegex(report, r"cwd [A-Z]:\\.*\\kelvarine-wine-[^\\]+\\music\n")
                self.assertIn("show set 0\n", report)  # SW_HIDE
                self.assertIn("console no\n", report)
                self.assertEqual(len(demo.players()), 1)

                geometry = self.session.geometry(window)
                self.assertEqual((geometry["width"], geometry["height"]), (512, 512))
                left, right, top, bottom = geometry["extents"]
                self.assertEqual(geometry["x"] - left, (1024 - (512 + left + right)) // 2)
                self.assertEqual(geometry["y"] - top, (768 - (512 + top + bottom)) // 2)

                first = self.session.pixels(window)
                time.sleep(1.0)
                later = self.session.pixels(window)
                for y, row in enumerate(later):
                    for x, pixel in enumerate(row):
                        if (x < 15 or x > 496 or y < 15 or y > 496) and pixel != BUTTON_FACE:
                            self.fail("band pixel (%d, %d) is %s" % (x, y, pixel))
                lit = sum(1 for row in later[15:497] for pixel in row[15:497] if pixel != BLACK)
                self.assertGreater(lit, 500)
                self.assertNotEqual(first, later)

                close(window)
                self.assertEqual(demo.finish(5), 0)
                wait_until(lambda: not demo.players(), 10, "the player to be gone")

    def test_killed_by_force_the_demo_takes_the_player_with_it(self):
        demo = self.start()
        self.session.find_window(TITLE, timeout=30)
        demo.report_text()
        self.assertEqual(len(demo.players()), 1)
        demo.process.send_signal(signal.SIGKILL)
        demo.finish(5)
        wait_until(lambda: not demo.players(), 10, "the player to be gone")

    def test_from_a_folder_named_outside_the_western_code_page_the_player_starts(self):
        # Greek and Japanese letters: none of them is in Windows-1252.
        demo = self.start(folder_prefix="kelvarine-wine-\u0394\u03bf\u03ba\u03b9\u03bc\u03ae-"
                                        "\u30c9\u30e9\u30e0-")
        window = self.session.find_window(TITLE, timeout=30)
        self.assertIn('cmdline "music\\a2t_play32.exe" sp2.a2t\n', demo.report_text())
        self.assertEqual(len(demo.players()), 1)
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(5), 0)
        wait_until(lambda: not demo.players(), 10, "the player to be gone")

    def test_without_a_player_the_shell_reports_it_and_the_demo_runs_silent(self):
        demo = self.start(with_player=False)
        # The shell's own report of the second attempt comes first; the user dismisses it.
        report = self.session.find_window("Error", timeout=30)
        self.session.run(["wmctrl", "-i", "-c", str(report)])
        window = self.session.find_window(TITLE, timeout=30)
        time.sleep(0.5)
        self.assertEqual(demo.players(), [])
        pixels = self.session.pixels(window)
        self.assertTrue(any(pixel != BLACK for row in pixels[15:497] for pixel in row[15:497]))
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(5), 0)


if __name__ == "__main__":
    unittest.main()
