# SPDX-License-Identifier: MIT
"""Runs of our programs under test: one run of a demo (the Linux demo, or the Windows one under
Wine) in a scratch folder of its own, with a stand-in for the music player or without one, and the
present probe, which draws known pixels through the real present."""

import enum
import os
import re
import shutil
import subprocess
import tempfile

from processes import processes_in
from waiting import wait_until


class Player(enum.Enum):
    """What a demo run finds where the music player belongs (music/a2t_play32.exe)."""
    none = "nothing"
    fake = "the given program"
    wrapped = "a shell script that runs the given program as its child, without exec"
    folder = "a folder"


def player_pid(report):
    """The process id in the fake music player's report, once it has written one."""
    wait_until(lambda: os.path.exists(report), 10, "the player's report")
    with open(report) as f:
        return int(re.search(r"^pid (\d+)$", f.read(), re.M).group(1))


class DemoRun:
    """One run of a demo program in a scratch folder of its own, with `player` (a Player) in its
    music folder: `player_program` is the program that Player.fake and Player.wrapped put there.
    The player's report and the demo's standard error go to a second folder of plain letters.
    `prepare(folder)`, when given, is called before the demo starts. `finish` never raises and
    leaves nothing behind."""

    PLAYER = "a2t_play32.exe"

    def __init__(self, command, env, player=Player.none, player_program=None, player_env=None,
                 folder_prefix="kelvarine demo ", prepare=None):
        if (player in (Player.fake, Player.wrapped)) != (player_program is not None):
            raise ValueError("%s takes a player program only with Player.fake and Player.wrapped"
                             % player)
        self.dir = tempfile.mkdtemp(prefix=folder_prefix)
        self.notes = tempfile.mkdtemp(prefix="kelvarine-notes-")
        self.report = os.path.join(self.notes, "player-report")
        self._place_player(player, player_program)
        if prepare is not None:
            prepare(self.dir)
        environment = dict(env, KELVARINE_FAKE_PLAYER_REPORT=self.report, **(player_env or {}))
        self.stderr_path = os.path.join(self.notes, "stderr")
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(command, cwd=self.dir, env=environment,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=stderr)
        self.stderr = ""
        self.window = None
        self.finished = False

    def _place_player(self, player, program):
        music = os.path.join(self.dir, "music")
        if player is Player.wrapped:
            os.mkdir(music)
            real = os.path.join(music, "real-player")
            shutil.copy(program, real)
            script = os.path.join(music, self.PLAYER)
            with open(script, "w") as f:
                f.write('#!/bin/sh\n"%s" "$@"\necho "the player ended"\n' % real)
            os.chmod(script, 0o755)
        elif player is Player.fake:
            os.mkdir(music)
            shutil.copy(program, os.path.join(music, self.PLAYER))
        elif player is Player.folder:
            os.makedirs(os.path.join(music, self.PLAYER))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.finish()

    def find_window(self, session, title="Kelvarine", timeout=10):
        self.window = session.find_window(title, timeout)
        return self.window

    def player_pid(self):
        """The fake player's own process id, from its report (Linux)."""
        return player_pid(self.report)

    def helper_pid(self):
        """The helper the fake player started, from its report (Linux)."""
        return int(re.search(r"^helper (\d+)$", self.report_text(), re.M).group(1))

    def report_text(self, timeout=20):
        wait_until(lambda: os.path.exists(self.report), timeout, "the player's report")
        with open(self.report, encoding="latin-1") as f:
            return f.read()

    def players(self):
        """The fake players running in this run's folder (not the Linux demo's hidden start of a
        Windows player, which names the player too)."""
        def hidden_start(pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    return b"kelvarine-start-hidden.exe" in f.read()
            except OSError:
                return False
        return [pid for pid in processes_in(self.dir, self.PLAYER) if not hidden_start(pid)]

    def finish(self, timeout=0):
        """The demo's return code (negative: the signal that ended it), or None when it was
        still running after `timeout` seconds and had to be killed. Never raises."""
        code = None
        if not self.finished:
            self.finished = True
            try:
                code = self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            try:
                with open(self.stderr_path, errors="replace") as f:
                    self.stderr = f.read()
            except OSError:
                pass
            shutil.rmtree(self.dir, ignore_errors=True)
            shutil.rmtree(self.notes, ignore_errors=True)
        return code


class PresentProbe:
    """The present probe (tests/window/present_probe.cpp), started by `command` and waited for
    until it has presented; `again` presents once more (its negative with b"negative") and waits
    for that; `finish` ends it and returns its exit code. A context manager."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_ready()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.finish()

    def wait_ready(self):
        # Under Wine the probe's line ends in \r\n.
        if self.process.stdout.readline().rstrip(b"\r\n") != b"ready":
            self.process.stdin.close()
            raise AssertionError("the probe did not draw: " + self.process.stderr.read().decode())

    def again(self, line=b""):
        self.process.stdin.write(line + b"\n")
        self.process.stdin.flush()
        self.wait_ready()

    def finish(self, timeout=30):
        if not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        return code
