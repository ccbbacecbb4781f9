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
import struct
import subprocess
import tempfile
import threading
import unittest

from demo_run import DemoRun, Player, PresentProbe
from processes import processes_in
from layout import BAND, PICTURE_SIDE, WINDOW_SIDE
from pictures import band_fault, probe_fault, scaled_picture_fault, spiral_fault, wait_for_lit
from waiting import wait_for_no_fault, wait_until
from wineprefix import boot_prefix, make_prefix, remove_prefix, stop_wine
from xsession import XSession

EXE = os.environ.get("KELVARINE_EXE", "../../build/windows-check/kelvarine.exe")
SCR = os.environ.get("KELVARINE_SCR", "../../build/windows-check/kelvarine.scr")
COM = os.environ.get("KELVARINE_COM", "../../build/windows-check/kelvarine.com")
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/windows-check/tests/fake_player.exe")
PRESENT_PROBE = os.environ.get("KELVARINE_PRESENT_PROBE",
                               "../../build/windows-check/tests/present_probe.exe")
PREVIEW_PARENT = os.environ.get("KELVARINE_PREVIEW_PARENT",
                                "../../build/windows-check/tests/preview_parent.exe")
CONSOLE_PARENT = os.environ.get("KELVARINE_CONSOLE_PARENT",
                                "../../build/windows-check/tests/console_parent.exe")
WINE = os.environ.get("KELVARINE_WINE", "wine")
TITLE = "Kelvarine"
# What the fake player reports when the shell started it: the demo's second way.
SHELL_STARTED = "console yes\n"
# A button-face colour no theme has, set in the prefix for these runs: the band must show it.
BUTTON_FACE = (200, 180, 100)


def program_32_bit():
    """The smallest 32-bit Windows program: its headers and one section, whose code returns 0."""
    alignment = 0x200
    dos = bytearray(0x80)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, len(dos))
    # PE signature; i386, one section, optional header of 0xE0 bytes, an executable of 32 bits.
    header = struct.pack("<4sHHIIIHH", b"PE\0\0", 0x014C, 1, 0, 0, 0, 0xE0, 0x0102)
    optional = bytearray(0xE0)
    struct.pack_into("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", optional, 0,
                     0x10B, 1, 0, alignment, 0, 0, 0x1000, 0x1000, 0x1000, 0x400000, 0x1000,
                     alignment, 4, 0, 0, 0, 4, 0, 0, 0x2000, alignment, 0, 2, 0, 0x100000, 0x1000,
                     0x100000, 0x1000, 0, 16)
    section = struct.pack("<8sIIIIIIHHI", b".text", 0x1000, 0x1000, alignment, alignment, 0, 0,
                          0, 0, 0x60000020)
    headers = bytes(dos) + header + bytes(optional) + section
    code = b"\x31\xC0\xC3"  # xor eax, eax; ret
    return headers.ljust(alignment, b"\0") + code.ljust(alignment, b"\0")


def start_demo(env, player=Player.fake, folder_prefix="kelvarine-wine-", arguments=(),
               program=None):
    return DemoRun([WINE, os.path.abspath(program or EXE), *arguments], env, player=player,
                   player_program=FAKE_PLAYER if player is Player.fake else None,
                   folder_prefix=folder_prefix)


class WineWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = XSession(1024, 768).__enter__()
        try:
            cls.env = make_prefix(cls.session.env, button_face=BUTTON_FACE)
        except BaseException:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        remove_prefix(cls.env)
        cls.session.stop()

    def wait_scaled(self, window):
        wait_for_no_fault(lambda: spiral_fault(self.session.pixels(window)), 15,
                          "the scaled picture")

    def test_the_present_reaches_the_screen_before_any_event_is_taken(self):
        # Wine sends a window's pixels to the X server when the message queue is looked at; the
        # probe looks at it before each present and never after, so its negative, presented once
        # the window is on the screen, shows only if the present itself sends it.
        with PresentProbe([WINE, os.path.abspath(PRESENT_PROBE)], self.env) as probe:
            window = self.session.find_window(TITLE, timeout=30)
            probe.again(b"negative")
            wait_for_no_fault(
                lambda: probe_fault(self.session.raw_pixels(window), BUTTON_FACE, negative=True),
                5, "the probe's negative")
            self.assertEqual(probe.finish(), 0)

    def test_the_screen_saver_covers_the_screen_plays_nothing_and_a_key_ends_it(self):
        demo = self.start(arguments=["/s"])
        window = self.session.find_window(TITLE, timeout=30)
        wait_until(lambda: (lambda g: (g["x"], g["y"], g["width"], g["height"]))(
            self.session.geometry(window)) == (0, 0, 1024, 768), 10, "the whole screen")
        self.wait_scaled(window)
        self.assertFalse(os.path.exists(demo.report), "the screen saver started the music")
        self.session.wait_for_focus(window)
        self.session.key("a")
        self.assertEqual(demo.finish(5), 0, demo.stderr)

    def test_full_screen_covers_the_screen_and_escape_ends_it(self):
        demo = self.start(arguments=["--fullscreen"])
        window = self.session.find_window(TITLE, timeout=30)
        self.wait_scaled(window)
        self.assertEqual(len(demo.players()), 1)
        self.session.activate(window)
        self.session.key("Escape")
        self.assertEqual(demo.finish(5), 0, demo.stderr)
        wait_until(lambda: not demo.players(), 10, "the player to be gone")

    def test_the_preview_fills_its_window_follows_its_size_and_ends_with_it(self):
        # Wine draws no child window that another process put into a window, so the pane itself
        # reports the children it holds and their sizes.
        handle, preview, pane = self.preview_pane("grow")
        demo = self.start(arguments=["/p", handle])
        seen = []
        reader = threading.Thread(target=lambda: seen.extend(
            line.decode().rstrip() for line in iter(pane.stdout.readline, b"")), daemon=True)
        reader.start()
        for size in ("300x200", "640x520"):
            wait_until(lambda: "child %s %s" % (TITLE, size) in seen, 30,
                       "a %s preview in the pane (it saw %s)" % (size, seen))
        self.assertFalse(os.path.exists(demo.report), "the preview started the music")
        self.session.run(["wmctrl", "-i", "-c", str(preview)])
        self.assertEqual(demo.finish(5), 0, demo.stderr)

    def test_the_settings_say_there_are_none_also_for_a_screen_saver_started_bare(self):
        folder = tempfile.mkdtemp(prefix="kelvarine-scr-")
        self.addCleanup(shutil.rmtree, folder, True)
        saver = os.path.join(folder, "kelvarine.scr")
        shutil.copy(SCR, saver)
        for name, program, arguments in (("/c", None, ["/c"]), ("/c:HWND", None, ["/c:1234"]),
                                         ("kelvarine.scr alone", saver, [])):
            with self.subTest(name), start_demo(self.env, arguments=arguments,
                                                program=program) as demo:
                box = self.session.find_window(TITLE, timeout=30)
                self.assertIsNone(demo.process.poll())
                self.session.activate(box)
                self.session.key("Return")
                self.assertEqual(demo.finish(10), 0, demo.stderr)

    def preview_pane(self, *arguments):
        """The stand-in preview pane's handle, its window on the screen and its process. On a
        loaded machine Wine now and then fails a program's first window before it is ours to
        judge: a stand-in that ends without a handle is started again, up to three times, and
        what Wine said each time is shown if none of them came."""
        failures = []
        for _ in range(3):
            errors = tempfile.TemporaryFile()
            self.addCleanup(errors.close)
            pane = subprocess.Popen([WINE, os.path.abspath(PREVIEW_PARENT), *arguments],
                                    env=dict(self.env, WINEDEBUG="fixme-all,err+all"),
                                    stdout=subprocess.PIPE, stderr=errors)
            def stop_pane(pane=pane):
                if pane.poll() is None:
                    pane.kill()
                    pane.wait()
                pane.stdout.close()
            self.addCleanup(stop_pane)
            handle = pane.stdout.readline().decode().strip()
            if handle.isdigit():
                return handle, self.session.find_window("Preview", timeout=30), pane
            stop_pane()
            errors.seek(0)
            failures.append("exit %s, %r, Wine said: %s" % (
                pane.returncode, handle, errors.read().decode(errors="replace")[-2000:]))
        self.fail("the preview stand-in printed no handle:\n" + "\n".join(failures))

    def test_the_settings_message_of_c_hwnd_belongs_to_that_window(self):
        handle, pane, _ = self.preview_pane()
        with start_demo(self.env, arguments=["/c:" + handle]) as demo:
            box = self.session.find_window(TITLE, timeout=30)
            owner = self.session.run(["xprop", "-id", str(box), "WM_TRANSIENT_FOR"])
            self.assertRegex(owner, r"window id # 0x0*%x\b" % pane)
            self.session.activate(box)
            self.session.key("Return")
            self.assertEqual(demo.finish(10), 0, demo.stderr)

    def test_from_a_console_the_text_shows_in_that_console(self):
        # As from cmd.exe: the console's program waits for ours and reads back its console.
        for arguments, code, line in ((["--version"], 0, r"kelvarine \d+\.\d+\.\d+"),
                                      (["/?"], 0, r"usage: kelvarine \[--fullscreen"),
                                      (["/x"], 2, r"kelvarine: unknown argument '/x'")):
            with self.subTest(arguments):
                result = subprocess.run(
                    [WINE, os.path.abspath(CONSOLE_PARENT), os.path.abspath(EXE), *arguments],
                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
                out = result.stdout.decode(errors="replace").replace("\r", "")
                self.assertIn("exit %d\n" % code, out)
                self.assertRegex(out, r"(?m)^console %s" % line)

    def test_the_console_companion_hands_on_arguments_text_and_exit_code(self):
        # kelvarine.com beside kelvarine.exe, in a folder whose name has a space.
        folder = tempfile.mkdtemp(prefix="kelvarine wine com ")
        self.addCleanup(shutil.rmtree, folder, True)
        for program in (EXE, COM):
            shutil.copy(program, folder)
        com = os.path.join(folder, "kelvarine.com")
        def run(command, cwd=None):
            # Into files: a helper that Wine starts on the way may keep a pipe open for good.
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                code = subprocess.run(command, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=err, timeout=120).returncode
                texts = []
                for stream in (out, err):
                    stream.seek(0)
                    texts.append(stream.read().decode(errors="replace").replace("\r", ""))
            return (code, *texts)
        code, out, _ = run([WINE, com, "--version"])
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^kelvarine \d+\.\d+\.\d+\n$")
        # Every argument reaches kelvarine.exe as it was given: its mistake quotes it back.
        for value in ("two words", 'say "hi"', "trailing\\", 'back\\"slash', "", '"', " "):
            with self.subTest(value=value):
                code, out, err = run([WINE, com, "--scale", value])
                self.assertEqual(code, 2, err)
                self.assertEqual(err.splitlines()[0],
                                 "kelvarine: '%s' is not a scale (1 to 8, or auto)" % value)
        # In a console, as from cmd.exe: the text shows there and the exit code comes through.
        result = subprocess.run([WINE, os.path.abspath(CONSOLE_PARENT), com, "/x"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        out = result.stdout.decode(errors="replace").replace("\r", "")
        self.assertIn("exit 2\n", out)
        self.assertIn("console kelvarine: unknown argument '/x'\n", out)
        # cmd.exe runs the companion for "kelvarine"; without kelvarine.exe beside it, it says so.
        code, out, _ = run([WINE, "cmd", "/c", "kelvarine", "--version"], cwd=folder)
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^kelvarine \d+\.\d+\.\d+\n$")
        os.remove(os.path.join(folder, "kelvarine.exe"))
        code, _, err = run([WINE, "cmd", "/c", "kelvarine", "--version"], cwd=folder)
        self.assertEqual(code, 127)
        self.assertRegex(err, r'^kelvarine: cannot start "[A-Z]:\\[^"]*\\kelvarine wine com '
                              r'[^"\\]*\\kelvarine\.exe": [^\n]+ \(error 2\)\n$')

    def start_like_explorer(self, arguments, cwd=None):
        """The demo started as Explorer starts it, with no console and no standard handles; the
        stand-in's process, which reports "exit N" once the demo has ended."""
        parent = subprocess.Popen(
            [WINE, os.path.abspath(CONSOLE_PARENT), "--like-explorer", os.path.abspath(EXE),
             *arguments],
            cwd=cwd, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (parent.poll() is None and parent.kill(), parent.wait(),
                                 parent.stdout.close()))
        return parent

    def wait_for_icon(self, box, error):
        """Waits until the message box `box` shows its icon: the error icon's red, or the
        information icon's blue and no red."""
        def icon():
            pixels = [pixel for row in self.session.pixels(box) for pixel in row]
            red = sum(1 for r, g, b in pixels if r > 180 and g < 90 and b < 90)
            blue = sum(1 for r, g, b in pixels if b > 180 and r < 120 and g < 200)
            return red > 100 if error else blue > 100 and red == 0
        wait_until(icon, 10, "the %s icon in the message" % ("error" if error else "information"))

    def test_ctrl_c_at_the_console_companion_closes_the_demo_and_its_player(self):
        # As a user's Ctrl+C in the console where "kelvarine" was typed.
        folder = tempfile.mkdtemp(prefix="kelvarine-wine-ctrl-c-")
        self.addCleanup(shutil.rmtree, folder, True)
        for program in (EXE, COM):
            shutil.copy(program, folder)
        os.mkdir(os.path.join(folder, "music"))
        shutil.copy(FAKE_PLAYER, os.path.join(folder, "music", DemoRun.PLAYER))
        report = os.path.join(folder, "player-report")
        parent = subprocess.Popen(
            [WINE, os.path.abspath(CONSOLE_PARENT), "--ctrl-c-on-line",
             os.path.join(folder, "kelvarine.com")],
            cwd=folder, env=dict(self.env, KELVARINE_FAKE_PLAYER_REPORT=report),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (parent.poll() is None and parent.kill(), parent.wait(),
                                 parent.stdin.close(), parent.stdout.close()))
        self.session.find_window(TITLE, timeout=30)
        wait_until(lambda: os.path.exists(report), 20, "the player's report")
        self.assertEqual(len(processes_in(folder, DemoRun.PLAYER)), 1)
        parent.stdin.write(b"ctrl-c\n")
        parent.stdin.flush()
        parent.wait(30)
        self.assertEqual(parent.stdout.read().decode().replace("\r", "").split("\n")[0],
                         "exit 0")
        wait_until(lambda: not processes_in(folder, DemoRun.PLAYER), 10, "the player to be gone")

    def test_from_explorer_the_help_and_a_mistake_are_shown_in_a_message(self):
        for arguments, code in ((["--fullscreen", "x"], 2), (["/?"], 0)):
            with self.subTest(arguments):
                parent = self.start_like_explorer(arguments)
                box = self.session.find_window(TITLE, timeout=30)
                self.assertIsNone(parent.poll())
                # The help wrapped by the box itself: far narrower than its 79-column lines.
                self.assertLess(self.session.geometry(box)["width"], 600)
                self.wait_for_icon(box, error=code != 0)
                self.session.activate(box)
                self.session.key("Return")
                self.assertEqual(parent.stdout.read().decode().strip(), "exit %d" % code)

    def wine_runs_32_bit_programs(self):
        return os.path.exists(os.path.join(self.env["WINEPREFIX"], "drive_c", "windows",
                                           "syswow64", "ntdll.dll"))

    def folder_with_player(self, player):
        """A folder whose music player is `player`: bytes for a program, None for a folder."""
        folder = tempfile.mkdtemp(prefix="kelvarine-wine-player-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "music", DemoRun.PLAYER)
        if player is None:
            os.makedirs(path)
        else:
            os.mkdir(os.path.dirname(path))
            with open(path, "wb") as f:
                f.write(player)
        return folder

    def test_a_32_bit_player_under_a_wine_without_its_32_bit_half_is_said_so(self):
        # Wine starts such a program all the same (both ways of the demo succeed) and it dies at
        # once, unseen: the demo says so, with what to install.
        if self.wine_runs_32_bit_programs():
            self.skipTest("this Wine runs 32-bit programs")
        folder = self.folder_with_player(program_32_bit())
        demo = DemoRun([WINE, os.path.abspath(EXE)], self.env, player=Player.fake,
                       player_program=os.path.join(folder, "music", DemoRun.PLAYER),
                       folder_prefix="kelvarine-wine-")
        self.addCleanup(demo.finish)
        window = self.session.find_window(TITLE, timeout=30)
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(10), 0)
        self.assertRegex(demo.stderr, r'^kelvarine: music player "[A-Z]:\\[^"]+\\music\\'
                                      r'a2t_play32\.exe" is a 32-bit Windows program and this '
                                      r'Wine runs only 64-bit ones; to hear it, as root: [^\n]*'
                                      r'apt-get install wine32:i386\r?\n$')

    def test_from_explorer_a_player_given_up_before_any_attempt_is_shown_in_a_message(self):
        # No report of the shell's comes for these: the demo's own comes before its window.
        players = {"a folder": None}
        if not self.wine_runs_32_bit_programs():
            players["a 32-bit program"] = program_32_bit()
        for name, player in players.items():
            with self.subTest(name):
                parent = self.start_like_explorer([], cwd=self.folder_with_player(player))
                box = self.session.find_window(TITLE, timeout=30)
                self.assertNotEqual(self.session.geometry(box)["width"], WINDOW_SIDE)
                self.wait_for_icon(box, error=True)
                self.session.activate(box)
                self.session.key("Return")
                def demo_window():
                    shown = ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE]
                    for window in self.session.run(shown).split():
                        if re.search(r"Width:\s+%d\b" % WINDOW_SIDE,
                                     self.session.run(["xwininfo", "-id", window])):
                            return int(window)
                    return None
                window = wait_until(demo_window, 30, "the demo's window after the message")
                self.session.run(["wmctrl", "-i", "-c", str(window)])
                parent.wait(30)
                self.assertEqual(parent.stdout.read().decode().strip(), "exit 0")

    def test_a_player_that_is_no_program_is_said_so_with_its_path(self):
        folder = tempfile.mkdtemp(prefix="kelvarine-not-a-program-")
        self.addCleanup(shutil.rmtree, folder, True)
        text = os.path.join(folder, "text")
        with open(text, "w") as f:
            f.write("not a program\n")
        demo = DemoRun([WINE, os.path.abspath(EXE)], self.env, player=Player.fake,
                       player_program=text, folder_prefix="kelvarine-wine-")
        self.addCleanup(demo.finish)
        # The shell's second attempt fails too and says so in its own box first.
        report = self.session.find_window("Error", timeout=30)
        self.session.run(["wmctrl", "-i", "-c", str(report)])
        window = self.session.find_window(TITLE, timeout=30)
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(10), 0)
        self.assertRegex(demo.stderr, r'not started in "[^"]+": [^\r\n%]*\\music\\'
                                      r'a2t_play32\.exe[^\r\n%]* \(error 193\)')

    def test_an_unknown_argument_is_exit_2(self):
        demo = self.start(arguments=["/x"])
        self.assertEqual(demo.finish(20), 2)
        self.assertIn("unknown argument '/x'", demo.stderr)

    def start(self, **kwargs):
        demo = start_demo(self.env, **kwargs)
        self.addCleanup(demo.finish)
        return demo

    def start_playing(self, **kwargs):
        """A demo with its window (`demo.window`) and its player's report (`demo.started`).
        Once, in a new root under load, Wine's CreateProcess failed where the shell's start a moment
        later did not, and the demo rightly started the player the second way (with the shell's
        console and its full path). A run that shows the second way is closed and tried once more,
        what it printed kept for the message, so that only a demo that does not start its player
        the first way fails here."""
        printed = []
        for attempt in range(2):
            demo = self.start(**kwargs)
            window = self.session.find_window(TITLE, timeout=30)
            report = demo.report_text()
            if SHELL_STARTED not in report or attempt == 1:
                demo.window, demo.started = window, report + "".join(printed)
                return demo
            self.session.run(["wmctrl", "-i", "-c", str(window)])
            self.assertEqual(demo.finish(10), 0)
            shown = ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE]
            wait_until(lambda: not demo.players() and not self.session.run(shown).split(), 10,
                       "the first run's player and window to be gone")
            printed.append("(the first run started its player the second way; it printed: %r)\n"
                           % demo.stderr)

    def close_box(self, window):
        geometry = self.session.geometry(window)
        _, right, top, _ = geometry["extents"]
        self.session.click(geometry["x"] + geometry["width"] + right - 12,
                           geometry["y"] - top // 2)

    def test_the_window_its_picture_its_player_and_every_close(self):
        closes = {
            "the close box": self.close_box,
            "Alt+F4": lambda window: self.session.alt_f4(window, demo.process),
            "the window manager's close":
                lambda window: self.session.run(["wmctrl", "-i", "-c", str(window)]),
        }
        for name, close in closes.items():
            with self.subTest(name), self.start_playing() as demo:
                window, report = demo.window, demo.started
                self.assertIn('cmdline "music\\a2t_play32.exe" sp2.a2t\n', report)
                self.assertRegex(report, r"cwd [A-Z]:\\.*\\kelvarine-wine-[^\\]+\\music\n")
                self.assertIn("show set 0\n", report)  # SW_HIDE
                self.assertIn("console no\n", report)
                self.assertEqual(len(demo.players()), 1)

                geometry = self.session.geometry(window)
                self.assertEqual((geometry["width"], geometry["height"]),
                                 (WINDOW_SIDE, WINDOW_SIDE))
                left, right, top, bottom = geometry["extents"]
                self.assertEqual(geometry["x"] - left, (1024 - (WINDOW_SIDE + left + right)) // 2)
                self.assertEqual(geometry["y"] - top, (768 - (WINDOW_SIDE + top + bottom)) // 2)

                first = self.session.pixels(window)
                later = wait_for_lit(self.session, window, 500, 10)
                self.assertIsNone(band_fault(later, BUTTON_FACE))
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
        demo = self.start_playing(
            folder_prefix="kelvarine-wine-\u0394\u03bf\u03ba\u03b9\u03bc\u03ae-\u30c9\u30e9\u30e0-")
        window = demo.window
        self.assertIn('cmdline "music\\a2t_play32.exe" sp2.a2t\n', demo.started)
        self.assertEqual(len(demo.players()), 1)
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(5), 0)
        wait_until(lambda: not demo.players(), 10, "the player to be gone")

    def test_a_folder_in_place_of_the_player_is_said_so_and_nothing_else_opens(self):
        demo = self.start(player=Player.folder)
        window = self.session.find_window(TITLE, timeout=30)
        wait_for_lit(self.session, window, 0, 10)
        self.assertEqual(self.session.visible_windows(), [TITLE])
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(5), 0)
        self.assertIn("music\\a2t_play32.exe\" not started in", demo.stderr)
        self.assertIn("it is a folder, not a program", demo.stderr)

    def test_without_a_player_the_shell_reports_it_and_the_demo_runs_silent(self):
        demo = self.start(player=Player.none)
        # The shell's own report of the second attempt comes first; the user dismisses it.
        report = self.session.find_window("Error", timeout=30)
        self.session.run(["wmctrl", "-i", "-c", str(report)])
        window = self.session.find_window(TITLE, timeout=30)
        wait_for_lit(self.session, window, 0, 10)
        self.assertEqual(demo.players(), [])
        self.session.run(["wmctrl", "-i", "-c", str(window)])
        self.assertEqual(demo.finish(5), 0)
        # The reason of the call that failed, in the system's words, with its code.
        self.assertRegex(demo.stderr, r'not started in "[^"]+": [^\r\n(]+ \(error [1-9]\d*\)')


class WineScaledWindowTest(unittest.TestCase):
    """--scale under Wine, on a screen large enough for the window twice as large but not three
    times."""

    def test_the_window_twice_as_large_shows_band_and_picture_in_exact_cells(self):
        with XSession(1300, 1200) as session:
            env = make_prefix(session.env, button_face=BUTTON_FACE)
            try:
                with PresentProbe([WINE, os.path.abspath(PRESENT_PROBE), "--scale", "2"],
                                  env) as probe:
                    window = session.find_window(TITLE, timeout=30)
                    geometry = session.geometry(window)
                    self.assertEqual((geometry["width"], geometry["height"]),
                                     (2 * WINDOW_SIDE, 2 * WINDOW_SIDE))
                    probe.again()
                    wait_for_no_fault(lambda: scaled_picture_fault(
                        session.xwd(window), (2 * BAND, 2 * BAND, 2 * PICTURE_SIDE), BUTTON_FACE),
                        10, "the scaled window")
                    self.assertEqual(probe.finish(), 0)
                # Three times as large leaves no room on the screen: the largest that fits.
                with PresentProbe([WINE, os.path.abspath(PRESENT_PROBE), "--scale", "3"],
                                  env) as probe:
                    window = session.find_window(TITLE, timeout=30)
                    geometry = session.geometry(window)
                    self.assertEqual((geometry["width"], geometry["height"]),
                                     (2 * WINDOW_SIDE, 2 * WINDOW_SIDE))
                    self.assertEqual(probe.finish(), 0)
            finally:
                remove_prefix(env)


class WineDpiTest(unittest.TestCase):
    """The window at the monitor's DPI under Wine, which honours the prefix's LogPixels: 512
    logical pixels, drawn by the demo at the device's pixels, each the plain window's pixel nearest
    below it (exact cells at 192)."""

    def test_at_96_144_and_192_dpi_the_client_is_512_logical_pixels_every_pixel_the_1x_ones(self):
        with XSession(1300, 1200) as session:
            env = make_prefix(session.env, button_face=BUTTON_FACE)
            try:
                for dpi in (144, 192, 96):
                    with self.subTest(dpi=dpi):
                        self.check_dpi(session, env, dpi)
            finally:
                remove_prefix(env)

    def check_dpi(self, session, env, dpi):
        # The last round's server and programs are gone before reg starts a server of its own
        # (one that is just ending would refuse it), and again after it, since Wine reads the DPI
        # as it starts; then the prefix is up again, its server kept and booted, as the first
        # round found it, so that the probe's window does not wait on Wine's own start.
        stop_wine(env)
        written = subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v",
                                  "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                                 env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=60)
        self.assertEqual(written.returncode, 0, written.stdout + written.stderr)
        stop_wine(env)
        boot_prefix(env)
        side = (WINDOW_SIDE * dpi + 48) // 96
        # Device pixel i shows the plain window's pixel i * 512 // side: the picture's square
        # starts at the first pixel past the band and ends before the far one.
        left = -(-BAND * side // WINDOW_SIDE)
        right = -(-(BAND + PICTURE_SIDE) * side // WINDOW_SIDE)
        with PresentProbe([WINE, os.path.abspath(PRESENT_PROBE)], env) as probe:
            window = session.find_window(TITLE, timeout=30)
            geometry = session.geometry(window)
            self.assertEqual((geometry["width"], geometry["height"]), (side, side))
            probe.again()
            wait_for_no_fault(lambda: scaled_picture_fault(
                session.xwd(window), (left, left, right - left), BUTTON_FACE), 10,
                "the window at %d dpi" % dpi)
            self.assertEqual(probe.finish(), 0)


if __name__ == "__main__":
    unittest.main()
