# SPDX-License-Identifier: MIT
"""Every way the demo can end, against the real demo under Xvfb with openbox and the fake music
player: what must hold afterwards (the exit, the one line on standard error, no player left),
the player's end seen by this process as the subreaper that its orphans come to."""

import os
import re
import signal
import socket
import time
import unittest

from demo_run import DemoRun, Player
from processes import become_subreaper, process_state, wait_for_writes
from waiting import wait_until
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/tests/fake_player")
TITLE = "Kelvarine"


def start(env, player_env=None, player=Player.fake):
    """The demo in a scratch folder with the fake player in its music folder (or a wrapper script
    that runs it); SIGINT and SIGQUIT at their defaults whatever this process inherited."""
    return DemoRun(["env", "--default-signal=INT,QUIT", DEMO], env, player=player,
                   player_program=FAKE_PLAYER, player_env=player_env)


def gone(pid, timeout=5):
    """Waits until the process is gone (reaped, or a zombie of ours, which is then reaped)."""
    wait_until(lambda: process_state(pid) in (None, "Z"), timeout, "process %d to end" % pid)
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass
    return True


def player_end(pid, timeout=5):
    """How the player ended: ("signal", N) or ("exit", N), from waiting for it as the subreaper
    (it is our orphan once the demo is gone); pid -1 waits for whichever orphan comes."""
    deadline = time.monotonic() + timeout
    while True:
        reaped, status = os.waitpid(pid, os.WNOHANG)
        if reaped != 0:
            if os.WIFSIGNALED(status):
                return ("signal", os.WTERMSIG(status))
            return ("exit", os.WEXITSTATUS(status))
        if time.monotonic() > deadline:
            raise TimeoutError("the player is still running")
        time.sleep(0.01)


class EndingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def setUp(self):
        self.session = XSession(1024, 768).__enter__()
        self.addCleanup(self.session.stop)

    def close_box(self, window):
        geometry = self.session.geometry(window)
        _, right, top, _ = geometry["extents"]
        self.assertGreater(top, 0, "the window manager gave the window no title bar")
        # openbox puts the close box at the right end of the title bar.
        self.session.click(geometry["x"] + geometry["width"] + right - 12,
                           geometry["y"] - top // 2)

    def test_each_way_of_ending_leaves_no_player(self):
        def send(number):
            return lambda run, window: run.process.send_signal(number)
        cases = [
            # (name, how, the return code or the codes allowed, the one stderr line or None)
            ("the close box", lambda run, window: self.close_box(window), 0, None),
            ("Alt+F4", lambda run, window: self.session.alt_f4(window, run.process), 0, None),
            ("the window manager's close",
             lambda run, window: self.session.run(["wmctrl", "-i", "-c", str(window)]), 0, None),
            ("SIGINT", send(signal.SIGINT), 0, None),
            ("SIGTERM", send(signal.SIGTERM), 0, None),
            ("SIGHUP", send(signal.SIGHUP), 0, None),
            ("SIGKILL", send(signal.SIGKILL), -signal.SIGKILL, None),
            ("SIGQUIT", send(signal.SIGQUIT), -signal.SIGQUIT, None),
            # A sanitizer build reports the crash itself and exits 1.
            ("a crash", send(signal.SIGSEGV), (-signal.SIGSEGV, 1), None),
        ]
        for name, how, code, line in cases:
            with self.subTest(name), start(self.session.env) as run:
                player = run.player_pid()
                window = self.session.find_window(TITLE)
                how(run, window)
                ended = run.finish(2.0)
                self.assertIn(ended, code if isinstance(code, tuple) else (code,), run.stderr)
                if code == 0:
                    self.assertEqual(run.stderr, "")
                self.assertEqual(player_end(player), ("signal", signal.SIGKILL))

    def test_a_lost_display_ends_the_demo_with_one_line_and_the_player(self):
        run = start(self.session.env)
        self.addCleanup(run.finish)
        player = run.player_pid()
        self.session.find_window(TITLE)
        self.session.xvfb.kill()
        self.assertEqual(run.finish(5.0), 1)
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertRegex(lines[0], r"^kelvarine: lost the connection to the X display \"%s\"" %
                         re.escape(self.session.display))
        self.assertEqual(player_end(player), ("signal", signal.SIGKILL))

    def test_a_backlog_of_input_does_not_delay_the_close(self):
        backlogs = {
            "5000 pointer moves in and out": lambda geometry: ["mousemove", "--sync", "1", "1"] + [
                arg for i in range(2500) for arg in (
                    "mousemove", str(geometry["x"] + 100 + i % 200), str(geometry["y"] + 100),
                    "mousemove", "2", str(2 + i % 50))],
            "2000 clicks": lambda geometry: [
                "mousemove", "--sync", str(geometry["x"] + 200), str(geometry["y"] + 200),
                "click", "--repeat", "2000", "--delay", "0", "1"],
        }
        for name, actions in backlogs.items():
            with self.subTest(name), start(self.session.env) as run:
                player = run.player_pid()
                window = self.session.find_window(TITLE)
                run.process.send_signal(signal.SIGSTOP)  # the backlog piles up unread
                self.session.run(["xdotool"] + actions(self.session.geometry(window)))
                self.session.run(["wmctrl", "-i", "-c", str(window)])
                run.process.send_signal(signal.SIGCONT)
                self.assertEqual(run.finish(1.0), 0, "the close took over a second")
                self.assertEqual(player_end(player), ("signal", signal.SIGKILL))

    def test_a_player_that_ends_early_is_not_left_a_zombie(self):
        run = start(self.session.env, {"KELVARINE_FAKE_PLAYER_EXIT": "1"})
        self.addCleanup(run.finish)
        player = run.player_pid()
        window = self.session.find_window(TITLE)
        wait_until(lambda: process_state(player) is None, 5, "the ended player to be reaped")
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(run.finish(2.0), 0, run.stderr)
        self.assertEqual(run.stderr, "")


class TieTest(unittest.TestCase):
    """What the player starts ends with the demo too, and the demo ends however its display
    behaves."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_a_wrapper_player_and_a_player_that_starts_a_helper_end_with_the_demo(self):
        kinds = {
            "a wrapper script without exec": dict(player=Player.wrapped),
            "a player that starts a helper and exits":
                dict(player_env={"KELVARINE_FAKE_PLAYER_HELPER": "1",
                                 "KELVARINE_FAKE_PLAYER_EXIT": "1"}),
        }
        endings = {
            "a close": lambda session, run, window:
                session.run(["wmctrl", "-i", "-c", str(window)]),
            "SIGKILL of the demo": lambda session, run, window:
                run.process.send_signal(signal.SIGKILL),
        }
        with XSession(1024, 768) as session:
            for kind, options in kinds.items():
                for ending, end in endings.items():
                    with self.subTest(kind=kind, ending=ending), \
                            start(session.env, **options) as run:
                        pids = [run.player_pid()]
                        if "helper" in kind:
                            pids.append(run.helper_pid())
                        window = session.find_window(TITLE)
                        end(session, run, window)
                        self.assertIn(run.finish(3.0), (0, -signal.SIGKILL))
                        for pid in pids:
                            self.assertTrue(gone(pid))

    def test_a_close_signal_ends_it_on_a_display_that_stopped_answering(self):
        for name, options in (("shared memory", {}),
                              ("plain images", {"extensions_off": ["MIT-SHM"]})):
            with self.subTest(name), XSession(1024, 768, **options) as session, \
                    start(session.env) as run:
                player = run.player_pid()
                session.find_window(TITLE)
                os.kill(session.xvfb.pid, signal.SIGSTOP)
                try:
                    # Held up by the server once it has sent it a frame, which nobody reads.
                    wait_for_writes(run.process.pid, 1, 10, "a frame sent to the stopped server")
                    began = time.monotonic()
                    run.process.send_signal(signal.SIGTERM)
                    code = run.finish(3.0)
                    self.assertLess(time.monotonic() - began, 3.0)
                finally:
                    os.kill(session.xvfb.pid, signal.SIGCONT)
                self.assertIn(code, (0, 1), run.stderr)
                if code == 1:
                    self.assertRegex(run.stderr, r'^kelvarine: the X display "%s" stopped '
                                     r'answering; exiting\n$' % re.escape(session.display))
                self.assertEqual(player_end(player), ("signal", signal.SIGKILL))

    def test_a_window_destroyed_by_another_program_ends_it_and_one_unmapped_does_not(self):
        with XSession(1024, 768) as session, start(session.env) as run:
            player = run.player_pid()
            window = session.find_window(TITLE)
            session.run(["xdotool", "windowunmap", "--sync", str(window)])
            # Many frames, any of which would have ended it.
            wait_for_writes(run.process.pid, 10, 10, "frames drawn into the unmapped window")
            self.assertIsNone(run.process.poll())
            session.run(["xdotool", "windowmap", "--sync", str(window)])
            session.run(["xdotool", "windowclose", str(window)])
            self.assertEqual(run.finish(2.0), 0, run.stderr)
            self.assertEqual(run.stderr, "")
            self.assertEqual(player_end(player), ("signal", signal.SIGKILL))

    def test_a_colour_mapped_screen_is_refused_with_one_line(self):
        with XSession(1024, 768, depth=8, window_manager=False) as session, \
                start(session.env) as run:
            self.assertEqual(run.finish(10), 1)
            lines = run.stderr.splitlines()
            self.assertEqual(len(lines), 1, run.stderr)
            self.assertIn("needs a TrueColor screen", lines[0])
            self.assertEqual(player_end(-1), ("signal", signal.SIGKILL))


class StartUpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_a_display_that_never_answers_still_lets_ctrl_c_and_sigterm_end_it(self):
        # A socket where an X server would be, which takes the connection and never answers.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        # The first free number that this test can take: another run may take one at once.
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for number in range(4000, 5000):
            path = "/tmp/.X11-unix/X%d" % number
            try:
                silent.bind(path)
                break
            except OSError:
                continue
        silent.listen(8)
        self.addCleanup(os.unlink, path)
        self.addCleanup(silent.close)
        for number_ in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number_.name), \
                    start(dict(os.environ, DISPLAY=":%d" % number)) as run:
                player = run.player_pid()
                silent.settimeout(10)
                connection, _ = silent.accept()  # the demo now waits for an answer
                self.addCleanup(connection.close)
                self.assertIsNone(run.process.poll())
                run.process.send_signal(number_)
                self.assertEqual(run.finish(2.0), -number_)
                self.assertEqual(player_end(player), ("signal", signal.SIGKILL))

    def test_without_a_display_it_says_which_and_ends_the_player(self):
        cases = [
            ("DISPLAY unset", None, "DISPLAY is not set"),
            ("no server there", ":99999", 'cannot connect to the X display ":99999"'),
        ]
        for name, display, words in cases:
            env = dict(os.environ)
            env.pop("DISPLAY", None)
            if display is not None:
                env["DISPLAY"] = display
            with self.subTest(name), start(env) as run:
                # The demo may end before the player has written its report: whichever child
                # comes to this process is the player.
                self.assertEqual(run.finish(10), 1)
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertIn("cannot open the window", lines[0])
                self.assertIn(words, lines[0])
                self.assertEqual(player_end(-1), ("signal", signal.SIGKILL))


if __name__ == "__main__":
    unittest.main()
