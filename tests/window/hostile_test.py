# SPDX-License-Identifier: MIT
"""Hostile cases against the real demo under Xvfb: text from outside that would act on a terminal,
players that are no program or would stop it, targets it cannot serve or that go at once, and a
signal mask that would leave it unkillable. Each ends with one line, or none, and nothing left.
Also a player that reads its standard input, with the demo started from a pseudo-terminal."""

import fcntl
import os
import pty
import random
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time
import unittest

from demo_run import DemoRun
from modes_test import BareWindow, screenshot
from pictures import spiral_fault
from processes import become_subreaper, process_state, wait_for_writes
from waiting import wait_for_no_fault, wait_until
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
TITLE = "Kelvarine"
TERMINAL_CONTROLS = ("\x1b", "\x07", "\r")


def segments_made_by(pid):
    """The System V shared memory segments that process `pid` made and that are still there."""
    with open("/proc/sysvipc/shm") as f:
        header = f.readline().split()
        return [line for line in f if dict(zip(header, line.split()))["cpid"] == str(pid)]


def install_script(run_dir, text):
    """A player at music/a2t_play32.exe that is this script."""
    music = os.path.join(run_dir, "music")
    os.makedirs(music, exist_ok=True)
    path = os.path.join(music, DemoRun.PLAYER)
    with open(path, "w", newline="") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


class HostileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def setUp(self):
        self.session = XSession(1024, 768, window_manager=False).__enter__()
        self.addCleanup(self.session.stop)

    def demo(self, arguments=(), env=None, **options):
        run = DemoRun([DEMO, *arguments], env or self.session.env, **options)
        self.addCleanup(run.finish)
        return run

    def assert_one_clean_line(self, run, *words):
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        for control in TERMINAL_CONTROLS:
            self.assertNotIn(control, run.stderr)
        for word in words:
            self.assertIn(word, lines[0])

    def close_by_sigterm(self, run):
        run.find_window(self.session)
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.finish(2), 0, run.stderr)

    # The cases.

    def an_argument_that_would_drive_the_terminal(self):
        run = self.demo(["\x1b]0;x\x07\x1b[2J"])
        self.assertEqual(run.finish(5), 2)
        self.assertEqual(run.stderr, "kelvarine: unknown argument '\\e]0;x\\a\\e[2J'\n"
                                     "Try 'kelvarine --help'.\n")

    def a_start_folder_whose_name_breaks_the_line(self):
        run = self.demo(folder_prefix="kelvarine\n\x1b[2J demo ")
        self.close_by_sigterm(run)
        self.assert_one_clean_line(run, "kelvarine\\n\\e[2J demo ", "No such file or directory")

    def a_player_script_written_on_windows(self):
        run = self.demo(prepare=lambda folder: install_script(folder, "#!/bin/sh\r\necho x\r\n"))
        self.close_by_sigterm(run)
        self.assert_one_clean_line(run, "its first line ends in a carriage return")

    def a_fifo_at_the_players_path(self):
        def fifo(folder):
            os.makedirs(os.path.join(folder, "music"))
            os.mkfifo(os.path.join(folder, "music", DemoRun.PLAYER))
        run = self.demo(prepare=fifo)
        self.close_by_sigterm(run)  # the window came: nothing blocked before it
        self.assert_one_clean_line(run, "it is a FIFO, not a program")

    def an_input_only_target(self):
        with BareWindow(self.session.display, 300, 200, input_only=True) as target:
            run = self.demo(["--window-id", str(target.id)])
            self.assertEqual(run.finish(10), 1)
            self.assert_one_clean_line(run, "0x%x is InputOnly" % target.id)

    def a_huge_target(self):
        with BareWindow(self.session.display, 32767, 32767) as target:
            run = self.demo(["--window-id", str(target.id)])
            began = time.monotonic()
            self.assertEqual(run.finish(10), 1)
            self.assertLess(time.monotonic() - began, 5)
            self.assert_one_clean_line(run, "32767 by 32767 pixels", "more than the demo serves")
            self.assertEqual(segments_made_by(run.process.pid), [])

    def the_largest_target_served(self):
        # 8192 by 4096, 2^25 pixels: frames take long, a sanitized build's longer than the close's
        # grace, yet a close on a display that answers is never said to be a frozen one.
        with BareWindow(self.session.display, 8192, 4096) as target:
            run = self.demo(["--window-id", str(target.id)])
            time.sleep(1.5)
            self.assertIsNone(run.process.poll(), run.stderr)
            run.process.send_signal(signal.SIGTERM)
            self.assertEqual(run.finish(30), -signal.SIGTERM, run.stderr)
            self.assertEqual(run.stderr, "")
            self.assertEqual(segments_made_by(run.process.pid), [])

    def a_target_that_grows_huge_and_comes_back(self):
        with BareWindow(self.session.display, 300, 200) as target:
            run = self.demo(["--window-id", str(target.id)])
            wait_for_no_fault(lambda: spiral_fault(screenshot(self.session, target.id)), 10,
                              "the picture")
            target.resize(32767, 32767)
            # A failure that lasts is said once.
            wait_until(lambda: os.path.getsize(run.stderr_path) > 0, 5, "the line")
            target.resize(400, 300)
            wait_for_no_fault(lambda: spiral_fault(screenshot(self.session, target.id)), 10,
                              "the picture again, at the new size")
            run.process.send_signal(signal.SIGTERM)
            self.assertEqual(run.finish(5), -signal.SIGTERM)
            self.assert_one_clean_line(run, "32767 by 32767", "when its size changes")

    def targets_destroyed_at_once(self):
        # The demo must hear of a destroy that comes while it starts: 200 runs, 8 at a time,
        # each target destroyed after a random delay around the demo's look at it (measured: the
        # look comes within the first 5 ms of a release build, later under the sanitizers). A
        # demo that looked before it asked to hear of the destroy ran forever in 1 run in 25.
        failures = []
        def one(seed):
            with BareWindow(self.session.display, 64, 64) as target:
                run = DemoRun([DEMO, "--window-id", str(target.id)], self.session.env)
                time.sleep(random.Random(seed).uniform(0, 0.006 if seed % 2 else 0.04))
                target.destroy()
                code = run.finish(5)
                if code not in (0, 1):
                    failures.append((seed, code, run.stderr))
        for first in range(0, 200, 8):
            threads = [threading.Thread(target=one, args=(seed,))
                       for seed in range(first, first + 8)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
        self.assertEqual(failures, [])

    def a_mask_that_blocks_the_ending_signals(self):
        blocked = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM}
        with BareWindow(self.session.display, 300, 200) as target:
            run = DemoRun(["python3", "-c", "import os, signal, sys; "
                           "signal.pthread_sigmask(signal.SIG_BLOCK, %s); "
                           "os.execv(sys.argv[1], sys.argv[1:])" % sorted(int(s) for s in blocked),
                           DEMO, "--window-id", str(target.id)], self.session.env)
            self.addCleanup(run.finish)
            wait_for_no_fault(lambda: spiral_fault(screenshot(self.session, target.id)), 10,
                              "the picture")
            # On a display that stopped answering the bound must fire too.
            os.kill(self.session.xvfb.pid, signal.SIGSTOP)
            try:
                # Held up by the server once it has sent it a frame, which nobody reads.
                wait_for_writes(run.process.pid, 1, 10, "a frame sent to the stopped server")
                began = time.monotonic()
                run.process.send_signal(signal.SIGTERM)
                code = run.finish(4)
                self.assertLess(time.monotonic() - began, 4)
            finally:
                os.kill(self.session.xvfb.pid, signal.SIGCONT)
            self.assertIn(code, (-signal.SIGTERM, 1), run.stderr)

    def test_each_hostile_case(self):
        for case in (self.an_argument_that_would_drive_the_terminal,
                     self.a_start_folder_whose_name_breaks_the_line,
                     self.a_player_script_written_on_windows,
                     self.a_fifo_at_the_players_path,
                     self.an_input_only_target,
                     self.a_huge_target,
                     self.the_largest_target_served,
                     self.a_target_that_grows_huge_and_comes_back,
                     self.targets_destroyed_at_once,
                     self.a_mask_that_blocks_the_ending_signals):
            with self.subTest(case.__name__.replace("_", " ")):
                case()


class TerminalTest(unittest.TestCase):
    """Started from a terminal, the demo and its player in a process group of its own."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_a_player_that_reads_its_input_is_not_stopped_and_goes_with_a_killed_demo(self):
        notes = tempfile.mkdtemp(prefix="kelvarine-notes-")
        self.addCleanup(shutil.rmtree, notes, ignore_errors=True)
        pid_file = os.path.join(notes, "player-pid")
        read_file = os.path.join(notes, "player-read")
        folder = tempfile.mkdtemp(prefix="kelvarine pty ")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        install_script(folder, '#!/bin/sh\necho $$ > "%s"\nread line\n'
                               'echo read > "%s"\nexec sleep 600\n' % (pid_file, read_file))
        controller, terminal = pty.openpty()
        self.addCleanup(os.close, controller)

        def in_the_terminal():
            # A session of its own whose controlling terminal is the pseudo-terminal, the demo in
            # its foreground, as a shell starts it.
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        with XSession(1024, 768, window_manager=False) as session:
            demo = subprocess.Popen([DEMO], cwd=folder, env=session.env, stdin=terminal,
                                    stdout=terminal, stderr=terminal, preexec_fn=in_the_terminal)
            os.close(terminal)
            try:
                session.find_window(TITLE)
                wait_until(lambda: os.path.exists(pid_file), 10, "the player to start")
                with open(pid_file) as f:
                    player = int(f.read())
                wait_until(lambda: os.path.exists(read_file), 5,
                           "the player's read to end (it is in state %s)" % process_state(player))
                self.assertEqual(process_state(player), "S")
            finally:
                demo.send_signal(signal.SIGKILL)
                self.assertEqual(demo.wait(5), -signal.SIGKILL)
            wait_until(lambda: process_state(player) in (None, "Z"), 5, "the player to end")
            try:
                os.waitpid(player, os.WNOHANG)
            except ChildProcessError:
                pass


if __name__ == "__main__":
    unittest.main()
