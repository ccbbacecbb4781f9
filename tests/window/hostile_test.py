# SPDX-License-Identifier: MIT
"""Hostile cases against the real demo under Xvfb: text from outside that would act on a terminal,
players that are no program or would stop it, targets it cannot serve or that go at once, and a
signal mask that would leave it unkillable; closed standard streams, an outside SIGALRM, a stop
by Ctrl+Z, a player whose helpers leave its session, a standard error nobody reads, servers that
take the connection and stay silent. Each ends with one line, or none, and nothing left. Also a
player that reads its standard input, with the demo started from a pseudo-terminal, the
full-screen window on two monitors, and the start-up's figures."""

import ctypes
import fcntl
import os
import pty
import random
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import termios
import threading
import time
import unittest

from demo_run import DemoRun, PresentProbe
from modes_test import BareWindow, screenshot, split_into_monitors, xwd_dump
from layout import PICTURE_SIDE
from pictures import scaled_picture_fault, spiral_fault
from processes import become_subreaper, process_state, wait_for_writes
from waiting import wait_for_no_fault, wait_until
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
PROBE = os.path.abspath(os.environ.get("KELVARINE_PRESENT_PROBE",
                                       "../../build/tests/present_probe"))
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


def install_leaving_player(run_dir, notes):
    """A player whose two helpers leave its session: one by setsid, one by a double fork and
    setsid. Each writes its process id to a file of `notes`: player, lone, daemon."""
    return install_script(run_dir, (
        "#!/bin/sh\n"
        "setsid sh -c 'echo $$ > \"%(n)s/lone\"; exec sleep 600'"
        " </dev/null >/dev/null 2>&1 &\n"
        "( setsid sh -c 'echo $$ > \"%(n)s/daemon\"; exec sleep 600'"
        " </dev/null >/dev/null 2>&1 & )\n"
        "echo $$ > \"%(n)s/player\"\n"
        "exec sleep 600\n") % {"n": notes})


def pids_in(notes, names, timeout=10):
    def read(name):
        path = os.path.join(notes, name)
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout,
                   "the %s's process id" % name)
        with open(path) as f:
            return int(f.read())
    return {name: read(name) for name in names}


def all_gone(pids, timeout=5):
    """Waits until none of the processes runs (a zombie of ours is reaped); the names of those
    still running after `timeout`, each then killed."""
    def none_left():
        return all(process_state(pid) in (None, "Z") for pid in pids.values())
    try:
        wait_until(none_left, timeout, "the processes to end")
    except TimeoutError:
        pass
    left = sorted(name for name, pid in pids.items() if process_state(pid) not in (None, "Z"))
    for pid in pids.values():
        try:
            if process_state(pid) not in (None, "Z"):
                os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, os.WNOHANG)
        except (ChildProcessError, ProcessLookupError):
            pass
    return left


def full_fifo(folder):
    """A FIFO in `folder` whose buffer is full, with a reader that never reads; its path and the
    reader's descriptor."""
    path = os.path.join(folder, "stderr-fifo")
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    writer = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(writer, b"x" * 4096)
    except BlockingIOError:
        pass
    os.close(writer)
    return path, reader


def silent_socket(path):
    """A listening Unix socket at `path` that takes connections and never answers."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(8)
    return listener


class HintTakingWindowManager:
    """A window manager of this test's own that offers only _NET_WM_FULLSCREEN_MONITORS: it maps
    what asks to be mapped, leaves every size as asked, and keeps the data of each such hint it
    is sent (`hints`). A context manager; its events are taken in a thread of its own."""

    MAP_REQUEST, CLIENT_MESSAGE = 20, 33
    SUBSTRUCTURE_REDIRECT = 1 << 20

    def __init__(self, display):
        self.x = x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_void_p, ctypes.c_int]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = x.XOpenDisplay(display.encode())
        assert self.display, "cannot open the display"
        root = x.XDefaultRootWindow(self.display)
        self.hint = x.XInternAtom(self.display, b"_NET_WM_FULLSCREEN_MONITORS", 0)
        offered = (ctypes.c_ulong * 1)(self.hint)
        xa_atom = 4
        x.XChangeProperty(self.display, root, x.XInternAtom(self.display, b"_NET_SUPPORTED", 0),
                          xa_atom, 32, 0, offered, 1)
        x.XSelectInput(self.display, root, self.SUBSTRUCTURE_REDIRECT)
        x.XSync(self.display, 0)
        self.hints = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._serve)
        self.thread.start()

    def _serve(self):
        # An XEvent is 24 longs: the type first; a MapRequest's window at long 5, a
        # ClientMessage's type at long 5 and its five data longs from long 7.
        event = (ctypes.c_long * 24)()
        while not self.done.is_set():
            if self.x.XPending(self.display) == 0:
                time.sleep(0.005)
                continue
            self.x.XNextEvent(self.display, event)
            kind = event[0] & 0xFFFFFFFF
            if kind == self.MAP_REQUEST:
                self.x.XMapWindow(self.display, event[5])
                self.x.XSync(self.display, 0)
            elif kind == self.CLIENT_MESSAGE and event[5] == self.hint:
                self.hints.append(list(event[7:12]))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()
        self.x.XCloseDisplay(self.display)


class HostileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def setUp(self):
        self.session = XSession(1024, 768, window_manager=False).__enter__()
        self.addCleanup(self.session.stop)

    def demo(self, arguments=(), env=None, command=None, **options):
        run = DemoRun(command or [DEMO, *arguments], env or self.session.env, **options)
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

    def closed_standard_streams(self):
        # Each closed stream is /dev/null to the demo: no descriptor of its own (the player's
        # process descriptor, the X connection) takes a standard stream's number.
        for closing, numbers in (("2>&-", (2,)), (">&- 2>&-", (1, 2)),
                                 ("<&- >&- 2>&-", (0, 1, 2))):
            run = self.demo(env=self.session.env, command=["sh", "-c", 'exec "$0" %s' % closing,
                                                           DEMO])
            run.find_window(self.session)
            for number in numbers:
                self.assertEqual(os.readlink("/proc/%d/fd/%d" % (run.process.pid, number)),
                                 "/dev/null", closing)
            run.process.send_signal(signal.SIGTERM)
            self.assertEqual(run.finish(5), 0, closing)

    def an_outside_sigalrm(self):
        # Only the demo's own timer ends the bound on a stuck display.
        run = self.demo()
        run.find_window(self.session)
        for _ in range(3):
            run.process.send_signal(signal.SIGALRM)
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.finish(5), 0, run.stderr)
        self.assertNotIn("stopped answering", run.stderr)

    def a_stop_by_ctrl_z(self):
        # The player, in a group of its own, stops and continues with the demo; a SIGSTOP, which
        # the demo cannot see, its group's watcher sees.
        notes = tempfile.mkdtemp(prefix="kelvarine-notes-")
        self.addCleanup(shutil.rmtree, notes, ignore_errors=True)
        run = self.demo(prepare=lambda folder: install_script(
            folder, '#!/bin/sh\necho $$ > "%s/player"\nexec sleep 600\n' % notes))
        run.find_window(self.session)
        player = pids_in(notes, ["player"])["player"]
        for stop in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU, signal.SIGSTOP):
            run.process.send_signal(stop)
            wait_until(lambda: process_state(player) == "T" and
                       process_state(run.process.pid) == "T", 5,
                       "the demo and its player stopped by %s" % stop.name)
            run.process.send_signal(signal.SIGCONT)
            wait_until(lambda: process_state(player) in ("S", "R") and
                       process_state(run.process.pid) in ("S", "R"), 5,
                       "the demo and its player continued after %s" % stop.name)
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.finish(5), 0, run.stderr)
        self.assertEqual(all_gone({"player": player}), [])

    def a_player_whose_helpers_leave_its_session(self):
        notes = tempfile.mkdtemp(prefix="kelvarine-notes-")
        self.addCleanup(shutil.rmtree, notes, ignore_errors=True)
        run = self.demo(prepare=lambda folder: install_leaving_player(folder, notes))
        run.find_window(self.session)
        pids = pids_in(notes, ["player", "lone", "daemon"])
        self.assertNotEqual(os.getsid(pids["lone"]), os.getsid(pids["player"]))
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.finish(5), 0, run.stderr)
        self.assertEqual(all_gone(pids), [])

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
                     self.a_mask_that_blocks_the_ending_signals,
                     self.closed_standard_streams,
                     self.an_outside_sigalrm,
                     self.a_stop_by_ctrl_z,
                     self.a_player_whose_helpers_leave_its_session):
            with self.subTest(case.__name__.replace("_", " ")):
                case()


class OwnSessionTest(unittest.TestCase):
    """Cases that need an X session of their own (lost, stopped, split into monitors), or none."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def demo(self, command, env, **options):
        run = DemoRun(command, env, **options)
        self.addCleanup(run.finish)
        return run

    def test_each_end_over_a_standard_error_nobody_reads(self):
        # Standard error a full pipe: the line of a display lost or stuck waits a second at most,
        # and the player and its helpers outside its session end first.
        def lose(session, run):
            session.xvfb.kill()
            return run.finish(6)

        def stop(session, run):
            os.kill(session.xvfb.pid, signal.SIGSTOP)
            try:
                wait_for_writes(run.process.pid, 1, 10, "a frame sent to the stopped server")
                run.process.send_signal(signal.SIGTERM)
                return run.finish(8)
            finally:
                os.kill(session.xvfb.pid, signal.SIGCONT)

        for name, end in (("a lost display", lose), ("a display that stopped answering", stop)):
            with self.subTest(name), XSession(640, 480, window_manager=False) as session:
                notes = tempfile.mkdtemp(prefix="kelvarine-notes-")
                self.addCleanup(shutil.rmtree, notes, ignore_errors=True)
                fifo, reader = full_fifo(notes)
                self.addCleanup(os.close, reader)
                run = self.demo(["sh", "-c", 'exec "$0" 2>"$1"', DEMO, fifo], session.env,
                                prepare=lambda folder: install_leaving_player(folder, notes))
                run.find_window(session)
                pids = pids_in(notes, ["player", "lone", "daemon"])
                self.assertEqual(end(session, run), 1)
                self.assertEqual(all_gone(pids), [])

    def test_servers_that_take_the_connection_and_stay_silent(self):
        # One line and exit 1, as a display that stops answering later; the player ends first.
        folder = tempfile.mkdtemp(prefix="kelvarine-silent-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        for number in range(4000, 5000):
            try:
                x_server = silent_socket("/tmp/.X11-unix/X%d" % number)
                break
            except OSError:
                continue
        self.addCleanup(os.unlink, "/tmp/.X11-unix/X%d" % number)
        self.addCleanup(x_server.close)
        silent_compositor = os.path.join(folder, "wayland-silent")
        compositor = silent_socket(silent_compositor)
        self.addCleanup(compositor.close)
        plain = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        cases = [
            ("an X display", dict(plain, DISPLAY=":%d" % number),
             'the X display ":%d" took the connection but did not answer' % number),
            ("a Wayland compositor, no X display",
             dict(plain, XDG_RUNTIME_DIR=folder, WAYLAND_DISPLAY=silent_compositor),
             'the Wayland compositor "%s" took the connection but did not answer'
             % silent_compositor),
        ]
        for name, env, words in cases:
            with self.subTest(name):
                notes = tempfile.mkdtemp(prefix="kelvarine-notes-")
                self.addCleanup(shutil.rmtree, notes, ignore_errors=True)
                run = self.demo([DEMO], env,
                                prepare=lambda folder: install_leaving_player(folder, notes))
                pids = pids_in(notes, ["player", "lone", "daemon"])
                self.assertEqual(run.finish(15), 1, run.stderr)
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertIn(words, lines[0])
                self.assertEqual(all_gone(pids), [])

    def test_full_screen_on_two_monitors(self):
        # Where the window manager offers the hint, the window is asked to span the monitors from
        # the first to the second, and shows a square on each; the window manager here leaves it
        # the whole screen.
        with XSession(1800, 1100, window_manager=False) as session:
            split_into_monitors(session.display, [(0, 0, 1000, 1100), (1000, 0, 800, 600)])
            with HintTakingWindowManager(session.display) as manager, \
                    PresentProbe([PROBE, "--fullscreen"], session.env) as probe:
                places = [(259, 309, PICTURE_SIDE), (1159, 59, PICTURE_SIDE)]
                wait_for_no_fault(lambda: scaled_picture_fault(xwd_dump(session), places), 10,
                                  "a square on each monitor")
                wait_until(lambda: manager.hints, 5, "the hint")
                self.assertEqual(manager.hints, [[0, 0, 0, 1, 1]])
                self.assertEqual(probe.finish(), 0)

    def test_start_up_figures(self):
        # The start-up's figures: from the start to the window shown by openbox, twenty launches
        # one after the other. A launch that waited on an empty socket for what Xlib had already
        # read took a quarter of a second more.
        with XSession(640, 480) as session:
            times = []
            for _ in range(20):
                began = time.monotonic()
                run = DemoRun([DEMO], session.env)
                run.find_window(session)
                times.append((time.monotonic() - began) * 1000)
                run.process.send_signal(signal.SIGTERM)
                self.assertEqual(run.finish(5), 0, run.stderr)
            print("\nstart to window shown, ms: median %.0f, slowest %.0f, over 100: %d of %d"
                  % (statistics.median(times), max(times), sum(t > 100 for t in times),
                     len(times)))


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
