# SPDX-License-Identifier: MIT
"""The installed demo as a user gets it: `cmake --install` into a prefix of its own, then the
Debian package made of the same tree, checked with lintian, unpacked and run (never installed on the
machine the tests run on)."""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from xml.etree import ElementTree

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [TESTS, os.path.join(TESTS, "window")]
from layout import WINDOW_SIDE  # noqa: E402  (tests/window/)
from pngs import read_png  # noqa: E402  (tests/pngs.py)
from waiting import wait_until  # noqa: E402
from xsession import XSession  # noqa: E402

BUILD = os.environ.get("KELVARINE_BUILD_DIR", "../../build/release")
VERSION = os.environ.get("KELVARINE_VERSION", "")
ICON_SIZES = (16, 32, 48, 64, 128, 256, 512)
# The project's reverse-DNS name, which names the desktop entry, its icons and the software
# centres' entry; and its contact.
APP_ID = "io.github.kelvarine.Kelvarine"
CONTACT = "kelvarine@users.noreply.github.com"
METAINFO = "share/metainfo/%s.metainfo.xml" % APP_ID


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
        cls.install_output = result.stdout + result.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_tree_holds_what_a_desktop_program_installs(self):
        expected = {"bin/kelvarine", "bin/kelvarine-render",
                    "share/applications/%s.desktop" % APP_ID,
                    "share/man/man6/kelvarine.6.gz", "share/man/man6/kelvarine-render.6.gz",
                    "share/doc/kelvarine/README.md", "share/doc/kelvarine/copyright",
                    "share/doc/kelvarine/changelog.gz", "share/doc/kelvarine/docs/still.png"}
        expected |= {"share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in ICON_SIZES}
        expected |= {"share/icons/hicolor/scalable/apps/%s.svg" % APP_ID, METAINFO,
                     "share/xscreensaver/config/kelvarine.xml",
                     "share/applications/screensavers/kelvarine.desktop",
                     "libexec/xscreensaver/kelvarine",
                     "libexec/kelvarine/kelvarine-start-hidden.exe"}
        self.assertEqual(tree(self.prefix), expected)

    def test_the_installed_demo_starts_a_windows_player_through_its_hidden_start(self):
        # A stand-in for Wine notes how it is run. The demo runs on a display of its own until the
        # note and its window are there: a demo that cannot open its window stops the player at once, maybe
        # before the stand-in has written anything.
        folder = tempfile.mkdtemp(dir=self.scratch)
        os.makedirs(os.path.join(folder, "music"))
        program = bytearray(0x90)
        program[0:2] = b"MZ"
        program[0x3C] = 0x80
        program[0x80:0x86] = b"PE\0\0\x64\x86"
        with open(os.path.join(folder, "music", "a2t_play32.exe"), "wb") as f:
            f.write(program)
        tools = os.path.join(folder, "tools")
        os.makedirs(tools)
        runs = os.path.join(folder, "wine-runs")
        with open(os.path.join(tools, "wine"), "w") as f:
            f.write('#!/bin/sh\necho "$*" >>"%s.part"\nmv "%s.part" "%s"\nexec sleep 60\n'
                    % (runs, runs, runs))
        os.chmod(os.path.join(tools, "wine"), 0o755)
        start_hidden = os.path.join(self.prefix, "libexec", "kelvarine",
                                    "kelvarine-start-hidden.exe")
        with XSession(window_manager=False) as session:
            env = dict(session.env, PATH=tools + ":/usr/bin:/bin")
            demo = subprocess.Popen([os.path.join(self.prefix, "bin", "kelvarine")], cwd=folder,
                                    env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: os.path.exists(runs), 30, "the stand-in for Wine")
                # A close signal is a close request once the window is there.
                session.find_window("Kelvarine", 30)
            finally:
                demo.terminate()
                self.assertEqual(demo.wait(30), 0)
        with open(runs) as f:
            self.assertEqual(os.path.normpath(f.readline().rstrip("\n")), start_hidden)

    def test_the_screen_savers_find_the_hack(self):
        hack = os.path.join(self.prefix, "libexec", "xscreensaver", "kelvarine")
        self.assertTrue(os.path.islink(hack))
        self.assertEqual(os.path.realpath(hack),
                         os.path.realpath(os.path.join(self.prefix, "bin", "kelvarine")))
        description = ElementTree.parse(os.path.join(self.prefix, "share", "xscreensaver",
                                                     "config", "kelvarine.xml")).getroot()
        self.assertEqual(description.get("name"), "kelvarine")
        self.assertEqual(description.find("command").get("arg"), "--root")
        entry = os.path.join(self.prefix, "share", "applications", "screensavers",
                             "kelvarine.desktop")
        result = run(["desktop-file-validate", "--no-hints", entry])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        with open(entry) as f:
            text = f.read()
        self.assertIn("\nExec=kelvarine --root\n", text)
        self.assertIn("\nCategories=Screensaver;\n", text)
        # mate-screensaver runs its hacks only from its own folders and Debian's hack folder: the
        # entry is listed only where the hack is there.
        self.assertIn("\nTryExec=/usr/libexec/xscreensaver/kelvarine\n", text)

    def test_outside_usr_the_install_says_the_line_each_screen_saver_needs(self):
        # The prefix holds a space: the path is quoted for the shell.
        program = "'%s'" % os.path.join(self.prefix, "bin", "kelvarine")
        self.assertIn("installed outside /usr", self.install_output)
        self.assertIn("\n    %s --root\n" % program, self.install_output)
        self.assertIn("\n    ln -s %s /usr/libexec/xscreensaver/kelvarine" % program,
                      self.install_output)

    def test_outside_path_the_install_says_how_to_reach_the_programs_and_their_pages(self):
        folder = os.path.join(self.prefix, "bin")
        self.assertIn("Kelvarine: %s is not on PATH." % folder, self.install_output)
        self.assertIn("\n    export PATH='%s':\"$PATH\"\n" % folder, self.install_output)
        self.assertIn("`man kelvarine` then finds the manual pages in %s/share/man."
                      % self.prefix, self.install_output)

    def test_the_uninstall_removes_what_the_install_made_and_nothing_else(self):
        # The README's removal, on an install of its own into a prefix that holds a file of
        # someone else's: gone are every file, the screen savers' link and the folders made.
        prefix = os.path.join(self.scratch, "to remove", "prefix")
        os.makedirs(os.path.join(prefix, "share", "applications"))
        with open(os.path.join(prefix, "share", "applications", "other.desktop"), "w") as f:
            f.write("[Desktop Entry]\n")
        result = run(["cmake", "--install", BUILD, "--prefix", prefix])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(BUILD, "install_manifest.txt")) as f:
            self.assertIn(os.path.join(prefix, "libexec", "xscreensaver", "kelvarine"),
                          f.read().splitlines())
        result = run(["cmake", "--build", BUILD, "--target", "uninstall"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        left = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                      for folder, folders, files in os.walk(prefix) for name in folders + files)
        self.assertEqual(left, ["share", "share/applications", "share/applications/other.desktop"])

    def test_the_installed_renderer_runs_from_there(self):
        renderer = os.path.join(self.prefix, "bin", "kelvarine-render")
        result, out = render_from(renderer, self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_png(out)[:2], (WINDOW_SIDE, WINDOW_SIDE))
        version = run([renderer, "--version"])
        self.assertEqual(version.stdout, "kelvarine-render %s\n" % VERSION)

    def test_the_desktop_entry_is_valid_and_names_the_installed_icon(self):
        entry = os.path.join(self.prefix, "share", "applications", APP_ID + ".desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        with open(entry) as f:
            text = f.read()
        self.assertIn("\nExec=kelvarine\n", text)
        self.assertIn("\nIcon=%s\n" % APP_ID, text)
        comment = re.search(r"(?m)^Comment=(.*)$", text).group(1)
        self.assertNotIn("/", comment)
        self.assertLessEqual(len(comment), 60, comment)

    def test_the_software_centre_entry_validates_and_names_the_desktop_entry(self):
        path = os.path.join(self.prefix, METAINFO)
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ElementTree.parse(path).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual(root.findtext("update_contact"), CONTACT)
        self.assertEqual(root.findtext("project_license"), "MIT")
        self.assertEqual(root.findtext("metadata_license"), "MIT")
        self.assertIsNotNone(root.find("content_rating"))
        self.assertIn(VERSION, [r.get("version") for r in root.iter("release")])

    def test_the_copyright_file_is_machine_readable_and_gives_the_licence(self):
        with open(os.path.join(self.prefix, "share", "doc", "kelvarine", "copyright")) as f:
            text = f.read()
        stanzas = [dict(re.findall(r"(?m)^([A-Za-z-]+): ?(.*)$", stanza))
                   for stanza in text.split("\n\n")]
        self.assertEqual(stanzas[0]["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(stanzas[0]["Upstream-Name"], "kelvarine")
        self.assertEqual(stanzas[0]["Upstream-Contact"], "Kelvarine developers <%s>" % CONTACT)
        files = [s for s in stanzas if "Files" in s]
        self.assertEqual([(s["Files"], s["License"]) for s in files], [("*", "Expat")])
        self.assertIn("2026 the Kelvarine developers", files[0]["Copyright"])
        licence = [s for s in stanzas if "License" in s and "Files" not in s]
        self.assertEqual(licence[0]["License"], "Expat")
        self.assertIn("Permission is hereby granted, free of charge", text)

    def test_the_scalable_icon_is_a_well_formed_picture_of_the_star(self):
        path = os.path.join(self.prefix, "share", "icons", "hicolor", "scalable", "apps",
                            APP_ID + ".svg")
        root = ElementTree.parse(path).getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        lines = root.findall("{http://www.w3.org/2000/svg}line")
        self.assertEqual(len(lines), 8)
        self.assertEqual(len({line.get("stroke") for line in lines}), 8)

    def test_the_theme_icons_are_square_of_their_size_and_show_the_star(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(self.prefix, "share", "icons", "hicolor",
                                    "%dx%d" % (size, size), "apps", APP_ID + ".png")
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
                lint = run(["mandoc", "-T", "lint", "-W", "warning", path])
                self.assertEqual((lint.returncode, lint.stdout, lint.stderr), (0, "", ""))
                with gzip.open(path, "rt") as f:
                    self.assertRegex(f.read(), r'(?m)^\.TH \S+ 6 \d{4}-\d{2}-\d{2} ')

    def test_the_programs_carry_the_hardening_set(self):
        # Debian 12's own C runtime start files carry no control-flow property, so no program
        # linked there can: that one check is left out.
        programs = [os.path.join(self.prefix, "bin", name)
                    for name in ("kelvarine", "kelvarine-render")]
        result = run(["hardening-check", "--nocfprotection"] + programs)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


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

    def test_lintian_finds_no_error_and_no_hardening_fault(self):
        result = run(["lintian", "--pedantic", "-I", self.deb])
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)
        self.assertNotIn("hardening-", result.stdout)

    def test_its_programs_hold_no_compiler_notes(self):
        unpacked = os.path.join(self.scratch, "notes")
        self.assertEqual(run(["dpkg-deb", "-x", self.deb, unpacked]).returncode, 0)
        for name in ("kelvarine", "kelvarine-render"):
            with self.subTest(program=name):
                sections = run(["objdump", "-h", os.path.join(unpacked, "usr", "bin", name)])
                self.assertEqual(sections.returncode, 0, sections.stderr)
                self.assertNotIn(".comment", sections.stdout)

    def test_it_holds_exactly_the_installed_tree_and_says_what_it_needs(self):
        installed = os.path.join(self.scratch, "installed")
        self.assertEqual(run(["cmake", "--install", BUILD, "--prefix", installed + "/usr"])
                         .returncode, 0)
        listing = run(["dpkg-deb", "-c", self.deb]).stdout
        files = {re.sub(r"^\./", "", line.split()[-1]) for line in listing.splitlines()
                 if line.startswith("-")}
        files |= {re.sub(r"^\./", "", line.split()[-3]) for line in listing.splitlines()
                  if line.startswith("l")}
        self.assertEqual(files, tree(installed))
        fields = run(["dpkg-deb", "-f", self.deb]).stdout
        self.assertRegex(fields, r"(?m)^Depends: .*libx11-6")
        # The server-side scaling and the monitors of the scaled modes.
        self.assertRegex(fields, r"(?m)^Depends: .*libxrender1")
        self.assertRegex(fields, r"(?m)^Depends: .*libxrandr2")
        # The native Wayland window.
        self.assertRegex(fields, r"(?m)^Depends: .*libwayland-client0")
        self.assertRegex(fields, r"(?m)^Depends: .*libxkbcommon0")
        # Its frame where the compositor draws none, and the plugin that draws it.
        self.assertRegex(fields, r"(?m)^Depends: .*libdecor-0-0")
        self.assertRegex(fields, r"(?m)^Recommends: .*libdecor-0-plugin-1-cairo")
        self.assertIn("\nMaintainer: Kelvarine developers <%s>\n" % CONTACT, fields)
        self.assertRegex(fields, r"(?m)^Section: \w+$")
        self.assertRegex(fields, r"(?m)^Description: .+\n .+")

    def test_its_renderer_runs_from_where_it_is_unpacked(self):
        unpacked = os.path.join(self.scratch, "unpacked")
        self.assertEqual(run(["dpkg-deb", "-x", self.deb, unpacked]).returncode, 0)
        result, out = render_from(os.path.join(unpacked, "usr", "bin", "kelvarine-render"),
                                  self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_png(out)[:2], (WINDOW_SIDE, WINDOW_SIDE))


if __name__ == "__main__":
    unittest.main()
