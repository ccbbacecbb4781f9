"""The installed demo as a user gets it: `cmake --install` into a prefix of its own, then the
Debian package made of the same tree, checked with lintian, unpacked and run (never installed on the
machine the tests run on)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from pngs import read_png  # noqa: E402  (tests/pngs.py)

BUILD = os.environ.get("KELVARINE_BUILD_DIR", "../../build/release")
VERSION = os.environ.get("KELVARINE_VERSION", "")
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=300, **kwargs)


def tree(root):
    """Every file below root, as paths relative to it."""
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def render_from(binary, scratch):
    out = os.path.join(scratch, "still.png")
    result = run([binary, "--frames", "40", "--seed", "7", "--output", out])
    return result, out


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kelvarine-install-")
        cls.prefix = os.path.join(cls.scratch, "some where")
        result = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        assert result.returncode == 0, result.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_tree_holds_what_a_desktop_program_installs(self):
        expected = {"bin/kelvarine", "bin/kelvarine-render",
                    "share/applications/kelvarine.desktop",
                    "share/man/man6/kelvarine.6.gz", "share/man/man6/kelvarine-render.6.gz",
                    "share/doc/kelvarine/README.md", "share/doc/kelvarine/copyright",
                    "share/doc/kelvarine/changelog.gz", "share/doc/kelvarine/docs/still.png"}
        expected |= {"share/icons/hicolor/%dx%d/apps/kelvarine.png" % (n, n) for n in ICON_SIZES}
        self.assertEqual(tree(self.prefix), expected)

    def test_the_installed_renderer_runs_from_there(self):
        renderer = os.path.join(self.prefix, "bin", "kelvarine-render")
        result, out = render_from(renderer, self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_png(out)[:2], (512, 512))
        version = run([renderer, "--version"])
        self.assertEqual(version.stdout, "kelvarine-render %s\n" % VERSION)

    def test_the_desktop_entry_is_valid_and_names_the_installed_icon(self):
        entry = os.path.join(self.prefix, "share", "applications", "kelvarine.desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        with open(entry) as f:
            text = f.read()
        self.assertIn("\nExec=kelvarine\n", text)
        self.assertIn("\nIcon=kelvarine\n", text)
        self.assertIn("music/a2t_play32.exe", text)

    def test_the_theme_icons_are_square_of_their_size_and_show_the_star(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(self.prefix, "share", "icons", "hicolor",
                                    "%dx%d" % (size, size), "apps", "kelvarine.png")
                width, height, _, rows = read_png(path)
                self.assertEqual((width, height), (size, size))
                colours = {pixel for row in rows for pixel in row}
                # Black and the eight rays' colours.
                self.assertGreaterEqual(len(colours), 9, colours)
                self.assertNotEqual(rows[size // 2][size // 2][:3], (0, 0, 0))
                self.assertEqual(rows[0][0][:3], (0, 0, 0))

    def test_the_manual_pages_render_without_warnings(self):
        for page in ("kelvarine", "kelvarine-render"):
            with self.subTest(page=page):
                path = os.path.join(self.prefix, "share", "man", "man6", page + ".6.gz")
                result = run(["man", "--warnings", "-l", path],
                             env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertIn("Kelvarine %s" % VERSION, result.stdout)


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kelvarine-deb-")
        result = run(["cpack", "-G", "DEB", "-B", cls.scratch], cwd=BUILD)
        assert result.returncode == 0, result.stdout + result.stderr
        cls.deb = os.path.join(cls.scratch, "kelvarine_%s_amd64.deb" % VERSION)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_lintian_finds_no_error(self):
        result = run(["lintian", self.deb])
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)

    def test_it_holds_exactly_the_installed_tree_and_says_what_it_needs(self):
        installed = os.path.join(self.scratch, "installed")
        self.assertEqual(run(["cmake", "--install", BUILD, "--prefix", installed + "/usr"])
                         .returncode, 0)
        listing = run(["dpkg-deb", "-c", self.deb]).stdout
        files = {re.sub(r"^\./", "", line.split()[-1]) for line in listing.splitlines()
                 if line.startswith("-")}
        self.assertEqual(files, tree(installed))
        fields = run(["dpkg-deb", "-f", self.deb]).stdout
        self.assertRegex(fields, r"(?m)^Depends: .*libx11-6")
        self.assertRegex(fields, r"(?m)^Maintainer: .+ <.+@.+>$")
        self.assertRegex(fields, r"(?m)^Section: \w+$")
        self.assertRegex(fields, r"(?m)^Description: .+\n .+")

    def test_its_renderer_runs_from_where_it_is_unpacked(self):
        unpacked = os.path.join(self.scratch, "unpacked")
        self.assertEqual(run(["dpkg-deb", "-x", self.deb, unpacked]).returncode, 0)
        result, out = render_from(os.path.join(unpacked, "usr", "bin", "kelvarine-render"),
                                  self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_png(out)[:2], (512, 512))


if __name__ == "__main__":
    unittest.main()
