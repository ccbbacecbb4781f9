# SPDX-License-Identifier: MIT
"""scripts/setup as users meet it, run from a copy of the script in a folder of the test's own,
with stand-ins for id, dpkg-query and sudo: a user without sudo, or whom sudo refuses, gets the
one apt-get line to run as root; a user sudo lets run apt-get gets the packages through it; and on
this machine, which has every package, each tier says nothing."""

import os
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIERS = ("demo", "package", "bench", "video", "windows", "windows-bench", "test")
ROOT_LINE = ("kelvarine: these Debian packages are missing; install them as root with:\n"
             "  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "
             "--no-install-recommends ffmpeg\n")


class SetupTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelvarine setup ")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        os.mkdir(os.path.join(self.dir, "scripts"))
        shutil.copy(os.path.join(REPO, "scripts", "setup"), os.path.join(self.dir, "scripts"))
        # Only these programs: no sudo but a stand-in's, no apt-get at all.
        self.tools = os.path.join(self.dir, "tools")
        os.mkdir(self.tools)
        for name in ("dirname", "grep", "mkdir", "sed", "tail", "head", "cat"):
            os.symlink(shutil.which(name), os.path.join(self.tools, name))
        self.stand_in("id", 'echo 1000')
        self.calls = os.path.join(self.dir, "calls")

    def stand_in(self, name, body):
        path = os.path.join(self.tools, name)
        if os.path.lexists(path):
            os.remove(path)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n%s\n" % body)
        os.chmod(path, 0o755)

    def setup(self, tier):
        return subprocess.run(["/bin/bash", os.path.join(self.dir, "scripts", "setup"), tier],
                              env={"PATH": self.tools}, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=60)

    def test_without_sudo_or_refused_by_it_it_prints_the_line_to_run_as_root(self):
        self.stand_in("dpkg-query", "exit 1")
        sudos = {
            "no sudo": None,
            "not allowed": 'echo "Sorry, user kelvarine may not run sudo on here." >&2; exit 1',
            "no terminal for the password": 'echo "sudo: a terminal is required to read the '
                                            'password" >&2; exit 1',
        }
        for name, sudo in sudos.items():
            with self.subTest(name):
                if sudo is not None:
                    self.stand_in("sudo", 'echo "$*" >>"%s"\n%s' % (self.calls, sudo))
                result = self.setup("video")
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, "", ROOT_LINE))
        with open(self.calls) as f:
            self.assertEqual(set(f.read().splitlines()), {"-l apt-get"})

    def test_with_sudo_that_lets_it_run_apt_get_it_installs_through_it(self):
        self.stand_in("dpkg-query", "exit 1")
        self.stand_in("sudo", 'echo "$*" >>"%s"' % self.calls)
        result = self.setup("video")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr, r"^kelvarine: installing ffmpeg: .*\(log: "
                                        r"build/logs/apt\.log\)\n$")
        with open(self.calls) as f:
            self.assertEqual(f.read().splitlines(),
                             ["-l apt-get", "apt-get update -q",
                              "apt-get install --assume-no --no-install-recommends ffmpeg",
                              "apt-get install -y -q --no-install-recommends ffmpeg"])

    def test_with_nothing_missing_each_tier_says_nothing(self):
        os.symlink(shutil.which("dpkg-query"), os.path.join(self.tools, "dpkg-query"))
        for tier in TIERS:
            with self.subTest(tier):
                result = self.setup(tier)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(self.setup("nothing").returncode, 2)


if __name__ == "__main__":
    unittest.main()
