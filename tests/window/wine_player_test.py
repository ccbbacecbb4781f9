# SPDX-License-Identifier: MIT
"""The Linux demo with a Windows music player: the cross-built fake player placed as
music/a2t_play32.exe, run through Wine in a private prefix booted on the test's own Xvfb with
openbox. It must be started with sp2.a2t in the music folder, hidden (a player with a window of its
own shows none, and the demo keeps the focus), and be gone after the close and after a SIGKILL of
the demo; without Wine on PATH the demo says so in one line and runs silent. On a brand-new prefix,
which Wine makes on its first start, the demo closed or killed while Wine is still at it leaves the
prefix complete and nothing of Wine running once Wine has ended."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from demo_run import DemoRun, Player
from pictures import wait_for_lit
from processes import become_subreaper, live_processes
from waiting import wait_until
from wineprefix import WINESERVER, make_prefix, remove_prefix
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
WINDOWS_PLAYER = os.environ.get("KELVARINE_WINDOWS_FAKE_PLAYER", "")
TITLE = "Kelvarine"
SKIPPED = 77


class WinePlayerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()
        cls.session = XSession(1024, 768).__enter__()
        try:
            # Wine's own settings come from the demo; the prefix is this test's.
            cls.env = make_prefix(cls.session.env)
            for name in ("WINEDEBUG", "WINEDLLOVERRIDES"):
                cls.env.pop(name, None)
        except BaseException:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        remove_prefix(dict(cls.env, WINEDEBUG="-all"))
        cls.session.stop()

    def start(self, env=None):
        demo = DemoRun([DEMO], env or self.env, player=Player.fake, player_program=WINDOWS_PLAYER)
        self.addCleanup(demo.finish)
        return demo

    def test_it_plays_through_wine_hidden_and_ends_with_the_demo(self):
        endings = {
            "the close": lambda demo, window:
                self.session.run(["wmctrl", "-i", "-c", str(window)]),
            "a SIGKILL of the demo": lambda demo, window: demo.process.send_signal(signal.SIGKILL),
        }
        for name, end in endings.items():
            with self.subTest(name), DemoRun([DEMO], self.env, player=Player.fake,
                                             player_program=WINDOWS_PLAYER,
                                             player_env={"KELVARINE_FAKE_PLAYER_WINDOW": "1"}) \
                    as demo:
                window = demo.find_window(self.session, timeout=30)
                # Written once the player's own window has been shown as it was asked.
                report = demo.report_text(timeout=60)
                self.assertRegex(report, r'(?m)^cmdline .*a2t_play32\.exe"? sp2\.a2t$')
                self.assertRegex(report, r"(?m)^cwd [A-Z]:\\.*\\music$")
                self.assertIn("show set 0\n", report)
                self.assertIn("console no\n", report)
                self.assertEqual(len(demo.players()), 1)
                wait_for_lit(self.session, window, 0, 10)
                # Whatever Wine maps comes within moments of the show: look for a while.
                for _ in range(5):
                    self.assertEqual(self.session.visible_windows(), [TITLE])
                    time.sleep(0.2)
                self.assertEqual(self.session.run(["xdotool", "getwindowfocus"]).strip(),
                                 str(window))
                end(demo, window)
                self.assertIn(demo.finish(5), (0, -signal.SIGKILL))
                wait_until(lambda: not demo.players(), 10, "the player to be gone")

    def test_with_path_unset_it_finds_wine_where_execvp_would(self):
        env = dict(self.env)
        env.pop("PATH", None)
        with DemoRun([DEMO], env, player=Player.fake, player_program=WINDOWS_PLAYER) as demo:
            window = demo.find_window(self.session, timeout=30)
            self.assertRegex(demo.report_text(timeout=60), r"(?m)^cmdline .* sp2\.a2t$")
            self.session.run(["wmctrl", "-i", "-c", str(window)])
            self.assertEqual(demo.finish(5), 0)
            wait_until(lambda: not demo.players(), 10, "the player to be gone")
        self.assertEqual(demo.stderr, "")

    def test_without_wine_on_path_it_says_so_and_runs_silent(self):
        empty = tempfile.mkdtemp(prefix="kelvarine-no-wine-")
        self.addCleanup(os.rmdir, empty)
        demo = self.start(dict(self.env, PATH=empty))
        window = demo.find_window(self.session, timeout=30)
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(5), 0)
        lines = demo.stderr.splitlines()
        self.assertEqual(len(lines), 1, demo.stderr)
        self.assertRegex(lines[0], r'^kelvarine: music player ".*/music/a2t_play32\.exe" is a '
                                   r"Windows program; install Wine \(Debian: wine\) to hear it$")
        self.assertEqual(demo.players(), [])


PNF_FILES = ("input.pnf", "winebus.pnf", "winehid.pnf", "wineusb.pnf")


def wine_processes(prefix):
    """The command lines of the processes (not zombies) that run in the Wine prefix `prefix`,
    this test's own: Wine's programs and its server all carry WINEPREFIX in their environment.
    Left out: the session bus that D-Bus starts for the X display when none runs (a desktop has
    one), which ends with the test's X server."""
    mark = b"WINEPREFIX=" + os.fsencode(prefix) + b"\0"

    def inside(pid):
        with open("/proc/%d/environ" % pid, "rb") as f:
            return mark in f.read() + b"\0"

    bus = ("dbus-launch", "dbus-daemon")
    return [command for _, command in live_processes(inside)
            if os.path.basename(command.split(" ")[0]) not in bus]


def missing_pnf_files(prefix):
    inf = os.path.join(prefix, "drive_c", "windows", "inf")
    return [name for name in PNF_FILES if not os.path.exists(os.path.join(inf, name))]


# The states of a prefix that Wine is making, as the test sees them: the folder made (within a
# moment of Wine's start), then the Windows folders, the setup files last (the longest stretch).
def wine_makes_the_prefix(prefix):
    return os.path.isdir(prefix) and bool(missing_pnf_files(prefix))


def wine_writes_the_setup_files(prefix):
    inf = os.path.join(prefix, "drive_c", "windows", "inf")
    return os.path.isdir(inf) and bool(missing_pnf_files(prefix))


class WineFirstStartTest(unittest.TestCase):
    """A brand-new prefix for each case, in a folder of the test's own, removed afterwards."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()
        cls.session = XSession(1024, 768).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def test_a_new_prefix_is_complete_however_the_demo_ends_during_wines_first_start(self):
        close = lambda demo, window: self.session.run(["wmctrl", "-i", "-c", str(window)])
        kill = lambda demo, window: demo.process.send_signal(signal.SIGKILL)
        # Each ending comes on a state of the prefix the test sees; when Wine is whole before the
        # test has ended the demo, it tries again, ending on an earlier state where there is one
        # (a close cannot come before the window), and fails once the states are spent.
        endings = {
            "the close while Wine makes the prefix": (close, True, [
                wine_makes_the_prefix, wine_makes_the_prefix]),
            "a SIGKILL while Wine writes the setup files": (kill, False, [
                wine_writes_the_setup_files, wine_makes_the_prefix, wine_makes_the_prefix]),
        }
        for name, (end, needs_window, states) in endings.items():
            with self.subTest(name):
                missed = []
                for state in states:
                    caught = self.end_during_a_first_start(end, needs_window, state)
                    if caught:
                        break
                    missed.append(state.__name__)
                    print("Wine made the prefix whole before the ending on %s; trying again"
                          % state.__name__, file=sys.stderr)
                else:
                    self.fail("Wine made the prefix whole before the ending each time (%s)"
                              % ", ".join(missed))

    def end_during_a_first_start(self, end, needs_window, state):
        """Ends a demo whose player starts Wine in a brand-new prefix as soon as `state(prefix)`
        holds, then checks that the prefix is whole once Wine has ended; False when Wine was
        whole before the ending."""
        scratch = tempfile.mkdtemp(prefix="kelvarine-first-start-")
        prefix = os.path.join(scratch, "prefix")
        # Wine's own first start, as a user meets it: no prefix, no settings of ours.
        env = dict(self.session.env, WINEPREFIX=prefix, WINEDLLOVERRIDES="winemenubuilder.exe=d")
        env.pop("WINEDEBUG", None)
        try:
            with DemoRun([DEMO], env, player=Player.fake, player_program=WINDOWS_PLAYER) as demo:
                window = demo.find_window(self.session, timeout=30) if needs_window else None
                wait_until(lambda: state(prefix) or not missing_pnf_files(prefix), 60,
                           "Wine to make the prefix")
                end(demo, window)
                code = demo.finish(5)
                # The demo ended during the first start when the prefix is not whole once it has
                # gone.
                if not missing_pnf_files(prefix):
                    return False
                self.assertIn(code, (0, -signal.SIGKILL))
                wait_until(lambda: not demo.players(), 10, "the player to be gone")
            # Wine goes on until the prefix is made, then its server ends a few seconds later.
            left = []
            def wine_ended():
                left[:] = wine_processes(prefix)
                return not left
            try:
                wait_until(wine_ended, 180, "Wine to end")
            except TimeoutError:
                self.fail("Wine still runs in the prefix: %s" % left)
            self.assertEqual(missing_pnf_files(prefix), [])
            with open(os.path.join(prefix, ".update-timestamp")) as f:
                self.assertRegex(f.read(), r"^\d+")
            self.assertEqual(demo.stderr, "")
            return True
        finally:
            subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    if not os.path.exists(WINDOWS_PLAYER):
        print("skipped: the cross-built fake player %r is not there (scripts/build-windows "
              "makes it)" % WINDOWS_PLAYER)
        sys.exit(SKIPPED)
    unittest.main()
