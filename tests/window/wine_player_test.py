# SPDX-License-Identifier: MIT
"""The Linux demo with a Windows music player: the cross-built fake player placed as
music/a2t_play32.exe, run through Wine in a private prefix booted on the test's own Xvfb with
openbox. It must be started with sp2.a2t in the music folder, show no window of its own, and be
gone after the close and after a SIGKILL of the demo; without Wine on PATH the demo says so in one
line and runs silent."""

import os
import signal
import sys
import tempfile
import unittest

from wineprefix import make_prefix, remove_prefix
from xsession import DemoRun, XSession, become_subreaper, wait_for_lit, wait_until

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
        demo = DemoRun([DEMO], env or self.env, fake_player=WINDOWS_PLAYER)
        self.addCleanup(demo.finish)
        return demo

    def test_it_plays_through_wine_hidden_and_ends_with_the_demo(self):
        endings = {
            "the close": lambda demo, window:
                self.session.run(["wmctrl", "-i", "-c", str(window)]),
            "a SIGKILL of the demo": lambda demo, window: demo.process.send_signal(signal.SIGKILL),
        }
        for name, end in endings.items():
            with self.subTest(name), DemoRun([DEMO], self.env, fake_player=WINDOWS_PLAYER) as demo:
                window = demo.find_window(self.session, timeout=30)
                report = demo.report_text(timeout=60)
                self.assertRegex(report, r'(?m)^cmdline .*a2t_play32\.exe"? sp2\.a2t$')
                self.assertRegex(report, r"(?m)^cwd [A-Z]:\\.*\\music$")
                self.assertEqual(len(demo.players()), 1)
                wait_for_lit(self.session, window, 0, 10)
                self.assertEqual(self.session.visible_windows(), [TITLE])
                end(demo, window)
                self.assertIn(demo.finish(5), (0, -signal.SIGKILL))
                wait_until(lambda: not demo.players(), 10, "the player to be gone")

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


if __name__ == "__main__":
    if not os.path.exists(WINDOWS_PLAYER):
        print("skipped: the cross-built fake player %r is not there (scripts/build-windows "
              "makes it)" % WINDOWS_PLAYER)
        sys.exit(SKIPPED)
    unittest.main()
