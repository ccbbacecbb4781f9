# SPDX-License-Identifier: MIT
"""The offline renderer as a user runs it: its options, its stills, animations and sequences, its
outputs of every kind, its progress line and its failures."""

import hashlib
import os
import pty
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pngs
from PIL import Image

# The throwaway user of the window tests, the owner of a planted link here.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "window"))
from throwaway_user import ThrowawayUser  # noqa: E402

RENDER = os.environ.get("KELVARINE_RENDER", "../build/kelvarine-render")
# Where a still that differs from its golden digest is kept, to be looked at.
OUTPUT = os.environ.get("KELVARINE_TEST_OUTPUT", tempfile.gettempdir())
BUTTON_FACE = (240, 240, 240)
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A library that makes every file system refuse unnamed files (O_TMPFILE), loaded with LD_PRELOAD.
NO_UNNAMED_FILES = os.environ.get("KELVARINE_NO_UNNAMED_FILES")

# Stills that a seed must always give, on every platform and with every C++ library: frames, seed,
# view and the SHA-256 of the decoded pixels (rows of red, green, blue bytes). The 600 frames with
# seed 2026 are docs/still.png.
STILLS = [
    (1, 0, "window", "714fb25bab3c672d4842839a78d46d5ad215348bc0b18e949cd32356097c99fd"),
    (2, 1, "canvas", "0b35c0ca249ab21ff64ab2885c8701fab2239a3991eeebf043c4a181e150f95a"),
    (33, 7, "canvas", "51dae6b20e779717f92401cd962263f68c3936786dae973c1762f3c91334ed43"),
    (257, 42, "window", "9d35140dfd95b9d11cdd4569547eaf18bd5ffc5391aca679f6fac82cd89b4949"),
    (600, 2026, "window", "137e8eb1f91158bdaf48bc1bc6b94aaa2378144719a9c7cc5ac58d12c131af98"),
    (1000, 18446744073709551615, "canvas", "92fe49675d1f4299b63de79ced064e4f9b25f9e9e69be0f56df6d14828ad9457"),
    (2048, 5, "canvas", "f58e0812e4895baa42e4eca0e1e519d86f6e7f6234853b877d468a833037e526"),
]


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB PNG."""
    width, height, channels, rows = pngs.read_png(path)
    assert channels == 3, "not an RGB picture"
    return width, height, rows


def rgb_bytes(path):
    """The decoded pixels of an RGB PNG, rows of red, green, blue bytes."""
    _, _, channels, data = pngs.read_pixels(path)
    assert channels == 3, "not an RGB picture"
    return data


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def render(*args, **kwargs):
    options = dict(stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    options.update(kwargs)
    return subprocess.run([RENDER, *args], **options)


TRY_HELP = "Try 'kelvarine-render --help'."


class RendererTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="kelvarine-render-")
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_same_seed_and_frames_give_the_same_bytes_and_another_seed_does_not(self):
        for view in ("window", "canvas"):
            with self.subTest(view=view):
                names = [self.path("%s-%d.png" % (view, i)) for i in range(3)]
                for name, seed in zip(names, ("42", "42", "43")):
                    result = render("--frames", "150", "--seed", seed, "--view", view,
                                    "--output", name)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                blobs = [read_bytes(name) for name in names]
                self.assertEqual(blobs[0], blobs[1])
                self.assertNotEqual(blobs[0], blobs[2])

    def test_without_a_seed_every_run_draws_its_own_colours(self):
        first, second = self.path("a.png"), self.path("b.png")
        for name in (first, second):
            self.assertEqual(render("--frames", "40", "--output", name).returncode, 0)
        self.assertNotEqual(read_bytes(first), read_bytes(second))

    def test_window_view_is_the_band_around_the_canvas_as_presented(self):
        window, canvas = self.path("window.png"), self.path("canvas.png")
        before = self.path("canvas-before.png")
        for name, view, frames in ((window, "window", "300"), (canvas, "canvas", "300"),
                                   (before, "canvas", "299")):
            result = render("--frames=" + frames, "--seed=7", "--view=" + view,
                            "--output=" + name)
            self.assertEqual(result.returncode, 0, result.stderr)
        width, height, shown = read_png(window)
        self.assertEqual((width, height), (512, 512))
        _, _, after = read_png(canvas)
        _, _, previous = read_png(before)
        for y in range(512):
            for x in range(512):
                if x < 15 or x > 496 or y < 15 or y > 496:
                    self.assertEqual(shown[y][x], BUTTON_FACE, (x, y))
        # The window shows frame 300's present, made before that frame's spark: away from the
        # spark's pixels the canvas at the end of frame 300 is what was shown.
        spark = {(x, y) for y in range(293, 311) for x in range(277, 297)}
        differing = [(x, y) for y in range(30, 512) for x in range(30, 512)
                     if shown[y - 15][x - 15] != after[y][x]]
        self.assertTrue(set(differing) <= spark, differing[:10])
        self.assertNotEqual(previous, after)
        lit = sum(1 for row in shown[15:497] for pixel in row[15:497] if pixel != (0, 0, 0))
        self.assertGreater(lit, 10000, "after 300 frames the spiral fills much of the picture")
        # Canvas rows 0..15 are never written: black for the whole run.
        self.assertTrue(all(pixel == (0, 0, 0) for row in after[:16] for pixel in row))

    def test_bad_options_say_what_is_wrong_and_exit_2(self):
        out = self.path("never.png")
        cases = [
            ([], "--output FILE is required"),
            (["--frames", "10"], "--output FILE is required"),
            (["--output"], "'--output' needs a value"),
            (["-o"], "'-o' needs a value"),
            (["--output", out, "--frames"], "'--frames' needs a value"),
            (["--output", out, "--frames", "0"], "--frames takes a whole number"),
            (["--output", out, "--frames", "-5"], "--frames takes a whole number"),
            (["--output", out, "--frames", "2147483648"], "--frames takes a whole number"),
            (["--output", out, "--frames", "12x"], "--frames takes a whole number"),
            (["--output", out, "--count", "0"], "--count takes a whole number"),
            (["--output", out, "--frames", "2147483647", "--count", "2"], "past 2147483647"),
            (["--output", out, "--count", "2"], "NAME.webp"),
            (["--output", out, "--count", "2", "--format", "ppm"], "NAME.webp"),
            (["--output", out, "--jobs", "0"], "--jobs takes a whole number"),
            (["--output", out, "--quiet=x"], "'--quiet' takes no value"),
            (["--output", self.path("a.webp"), "--count", "200000000"], "at most 4 GiB"),
            (["--output", out, "--seed", "18446744073709551616"], "--seed takes a whole number"),
            (["--output", out, "--seed", ""], "--seed takes a whole number"),
            (["--output", out, "--view", "screen"], "--view takes 'window' or 'canvas'"),
            (["--output", out, "--colour", "red"], "unknown or ambiguous option '--colour'"),
            (["--output", out, "--v"], "unknown or ambiguous option '--v'"),
            (["--output", out, "-x"], "unknown option '-x'"),
            (["--output", out, "extra"], "unexpected argument 'extra'"),
            (["--", "--output", out], "unexpected argument '--output'"),
            (["--output=", "--frames", "1"], "--output needs a file name"),
            (["-o", self.path("a%s.png"), "--count", "2"], "not a frame number field"),
            (["-o", self.path("a%d-%d.png"), "--count", "2"], "more than one frame number field"),
        ]
        for args, problem in cases:
            with self.subTest(args=args):
                result = render(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 2, result.stderr)
                self.assertTrue(lines[0].startswith("kelvarine-render: "), lines[0])
                self.assertIn(problem, lines[0])
                self.assertEqual(lines[1], TRY_HELP)
                self.assertEqual(result.stdout, "")
                self.assertEqual(os.listdir(self.dir), [])

    def test_short_options_abbreviations_and_the_end_of_options_mean_the_long_forms(self):
        reference = self.path("reference.png")
        self.assertEqual(render("--frames", "9", "--seed", "4", "--view", "canvas",
                                "--output", reference).returncode, 0)
        for args in (["-n", "9", "-s", "4", "--view=canvas", "-o", self.path("short.png")],
                     ["-n9", "-s4", "--vi", "canvas", "-o" + self.path("glued.png")],
                     ["--fr=9", "--se", "4", "--view", "canvas", "--out", self.path("abbr.png")],
                     ["-o", self.path("end.png"), "-n", "9", "-s", "4", "--view", "canvas", "--"]):
            with self.subTest(args=args):
                result = render(*args)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                written = [a for a in args if a.endswith(".png")][0]
                written = written[2:] if written.startswith("-o") else written
                self.assertEqual(read_bytes(written), read_bytes(reference))

    def test_help_says_every_option(self):
        result = render("--help")
        self.assertEqual(result.returncode, 0)
        for word in ("--frames", "--count", "--seed", "--view window", "--view canvas",
                     "--output", "--quiet", ".webp", "%04d", "Exit codes"):
            self.assertIn(word, result.stdout)

    def full_device(self):
        """A character device that takes nothing, like /dev/full, made in this test's folder."""
        if os.geteuid() != 0:
            self.skipTest("making a device node needs root")
        node = self.path("full")
        os.mknod(node, 0o600 | stat.S_IFCHR, os.makedev(1, 7))
        return node

    def test_help_and_version_into_a_full_output_exit_1_with_one_line(self):
        node = self.full_device()
        for option in ("--help", "--version"):
            with self.subTest(option=option), open(node, "w") as full:
                result = render(option, stdout=full)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 "kelvarine-render: cannot write to standard output: "
                                 "No space left on device\n")

    def test_a_file_that_cannot_be_written_exits_1_and_leaves_nothing(self):
        locked = self.path("locked")
        os.mkdir(locked, 0o500)
        cases = [os.path.join(self.dir, "missing", "x.png"), self.dir]
        if os.geteuid() != 0:  # root may write into a read-only directory
            cases.append(os.path.join(locked, "x.png"))
        for target in cases:
            with self.subTest(target=target):
                before = sorted(os.listdir(self.dir))
                result = render("--frames", "3", "--output", target)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(target, lines[0])
                self.assertRegex(lines[0], "cannot write .*: [A-Z][a-z]")
                self.assertEqual(sorted(os.listdir(self.dir)), before)
        os.chmod(locked, 0o700)

    def test_an_existing_file_is_replaced_whole(self):
        target = self.path("still.png")
        with open(target, "wb") as f:
            f.write(b"old contents that are not a picture")
        self.assertEqual(render("--frames", "2", "--seed", "1", "--output", target).returncode, 0)
        self.assertEqual(read_png(target)[:2], (512, 512))
        self.assertEqual(sorted(os.listdir(self.dir)), ["still.png"])

    def test_every_kind_of_output_gets_the_picture_and_keeps_what_it_is(self):
        expected = self.path("expected.png")
        self.assertEqual(render("-n", "12", "-s", "5", "-o", expected).returncode, 0)
        picture = read_bytes(expected)
        os.makedirs(self.path("pictures"))

        def symlink():
            with open(self.path("pictures/target.png"), "wb") as f:
                f.write(b"old")
            os.symlink("pictures/target.png", self.path("link.png"))
            return self.path("link.png"), self.path("pictures/target.png")

        def chain():
            with open(self.path("pictures/other.png"), "wb") as f:
                f.write(b"old")
            os.symlink("link-2.png", self.path("link-1.png"))
            os.symlink(os.path.join(self.dir, "pictures", "other.png"), self.path("link-2.png"))
            return self.path("link-1.png"), self.path("pictures/other.png")

        for name, make in (("a symbolic link", symlink), ("a chain of links", chain)):
            with self.subTest(name):
                link, target = make()
                result = render("-n", "12", "-s", "5", "-o", link)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(os.path.islink(link))
                self.assertEqual(read_bytes(target), picture)
                self.assertFalse([n for n in os.listdir(self.path("pictures"))
                                  if n.startswith(".kelvarine")])

        with self.subTest("a FIFO, read by a reader"):
            fifo = self.path("fifo")
            os.mkfifo(fifo)
            got = []
            reader = threading.Thread(target=lambda: got.append(read_bytes(fifo)))
            reader.start()
            result = render("-n", "12", "-s", "5", "-o", fifo)
            reader.join(30)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(got, [picture])
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

        with self.subTest("standard output, named '-'"):
            result = render("-n", "12", "-s", "5", "-o", "-", text=False)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(result.stdout, picture)

        for name in ("-", "/dev/stdout"):
            with self.subTest("a file that standard output appends to, named " + name):
                target = self.path("appended")
                with open(target, "wb") as f:
                    f.write(b"before\n")
                with open(target, "ab") as f:
                    result = render("-n", "12", "-s", "5", "-o", name, stdout=f)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(read_bytes(target), b"before\n" + picture)

    def test_a_full_device_is_written_in_place_and_its_error_is_exit_1(self):
        node = self.full_device()
        result = render("-n", "3", "-o", node)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "kelvarine-render: cannot write %s: No space left on "
                                        "device\n" % node)
        self.assertTrue(stat.S_ISCHR(os.lstat(node).st_mode))
        self.assertEqual(sorted(os.listdir(self.dir)), ["full"])

    def stills(self, first, count, seed, view="window"):
        """The decoded pixels of the stills of frames first..first+count-1."""
        pictures = []
        for frame in range(first, first + count):
            out = self.path("still-%d.png" % frame)
            result = render("-n", str(frame), "-s", str(seed), "--view", view, "-o", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            pictures.append(rgb_bytes(out))
            os.remove(out)
        return pictures

    def test_an_animation_holds_exactly_the_stills_of_its_frames(self):
        for view in ("window", "canvas"):
            with self.subTest(view=view):
                animation = self.path("motion-%s.webp" % view)
                result = render("-n", "30", "--count", "5", "-s", "11", "--view", view,
                                "-o", animation)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                frames, loop = pngs.webp_frames(animation)
                self.assertEqual(loop, 0)
                self.assertEqual([duration for duration, _ in frames], [20] * 5)
                self.assertEqual([pixels for _, pixels in frames], self.stills(30, 5, 11, view))

    def test_a_sequence_writes_one_numbered_still_a_frame(self):
        result = render("-n", "98", "--count", "4", "-s", "3", "-o", self.path("seq-%03d.png"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        names = ["seq-098.png", "seq-099.png", "seq-100.png", "seq-101.png"]
        self.assertEqual(sorted(os.listdir(self.dir)), names)
        last, = self.stills(101, 1, 3)
        self.assertEqual(rgb_bytes(self.path("seq-101.png")), last)
        result = render("-n", "7", "--count", "1", "-s", "3", "-o", self.path("100%%-%d.png"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(self.path("100%-7.png")))

    def test_a_sequence_ends_at_the_first_frame_it_cannot_write_keeping_those_before(self):
        # Frame 10's file is read-only: frames 1 to 9 are there whole, nothing of the frames after
        # it (encoded meanwhile on other threads) and no temporary file.
        blocked = self.path("seq-010.png")
        with open(blocked, "wb") as f:
            f.write(b"keep me")
        os.chmod(blocked, 0o444)
        result = render("-n", "1", "--count", "60", "-s", "3", "--jobs", "8",
                        "-o", self.path("seq-%03d.png"))
        self.assertEqual((result.returncode, result.stderr),
                         (1, "kelvarine-render: cannot write %s: the file is read-only "
                             "(--force replaces it)\n" % blocked))
        self.assertEqual(sorted(os.listdir(self.dir)), ["seq-%03d.png" % f for f in range(1, 11)])
        self.assertEqual(read_bytes(blocked), b"keep me")
        self.assertEqual(rgb_bytes(self.path("seq-009.png")), self.stills(9, 1, 3)[0])

    def test_an_interrupted_sequence_leaves_its_first_frames_whole_and_no_temporary_file(self):
        process = subprocess.Popen([RENDER, "-q", "-n", "1", "--count", "100000", "-s", "4",
                                    "-o", self.path("f-%06d.png")])
        deadline = time.monotonic() + 20
        while (len([n for n in os.listdir(self.dir) if n.startswith("f-")]) < 40
               and time.monotonic() < deadline):
            time.sleep(0.01)
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(30), -signal.SIGINT)
        names = sorted(os.listdir(self.dir))
        self.assertGreaterEqual(len(names), 40)
        self.assertEqual(names, ["f-%06d.png" % f for f in range(1, len(names) + 1)])
        self.assertEqual(read_png(self.path(names[-1]))[:2], (512, 512))

    def interrupted_run(self, stderr_to_terminal, *extra):
        """Starts a long run, waits for its progress line (on a terminal) or 1.5 s, interrupts it
        with SIGINT and returns what it wrote on standard error and how it ended."""
        out = self.path("long.webp")
        # 150000 frames: work of minutes, and a file within the format's 4 GiB.
        args = [RENDER, "-n", "1", "--count", "150000", "-s", "1", "-o", out, *extra]
        if stderr_to_terminal:
            controller, terminal = pty.openpty()
            process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=terminal)
            os.close(terminal)
        else:
            controller, writer = os.pipe()
            process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=writer)
            os.close(writer)
        seen = b""
        try:
            deadline = time.monotonic() + (20 if stderr_to_terminal and not extra else 1.5)
            while time.monotonic() < deadline and b" left" not in seen:
                ready, _, _ = select.select([controller], [], [], 0.1)
                if ready:
                    try:
                        seen += os.read(controller, 4096)
                    except OSError:
                        break
            process.send_signal(signal.SIGINT)
            code = process.wait(30)
            while select.select([controller], [], [], 0.2)[0]:
                try:
                    chunk = os.read(controller, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(controller)
        return seen.decode(errors="replace"), code

    def test_progress_shows_on_a_terminal_only_and_an_interrupt_leaves_no_file(self):
        text, code = self.interrupted_run(True)
        self.assertEqual(code, -signal.SIGINT)
        self.assertRegex(text, r"kelvarine-render: frame \d+ of 150000, \d+ frames/s, "
                               r"\d+ s left")
        self.assertTrue(text.endswith("\n"), repr(text[-40:]))
        self.assertEqual(os.listdir(self.dir), [])
        for name, terminal, extra in (("not a terminal", False, ()),
                                      ("--quiet", True, ("--quiet",))):
            with self.subTest(name):
                text, code = self.interrupted_run(terminal, *extra)
                self.assertEqual((text, code), ("", -signal.SIGINT))
                self.assertEqual(os.listdir(self.dir), [])

    # The streams ffmpeg reads, the jobs, the files replaced and the names taken as they are.

    def ffmpeg_frames(self, source, **kwargs):
        """Starts ffmpeg reading a stream of pictures from `source` (a path, or '-' for its
        standard input) and returns it; its standard output gives the frames' raw RGB bytes."""
        command = ["ffmpeg", "-nostdin", "-v", "error", "-f", "image2pipe", "-framerate", "50",
                   "-i", source, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]
        if source == "-":
            command.remove("-nostdin")
        return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)

    def assert_frames(self, raw, stills):
        size = 512 * 512 * 3
        frames = [raw[i:i + size] for i in range(0, len(raw), size)]
        self.assertEqual(len(frames), len(stills))
        for index, (frame, still) in enumerate(zip(frames, stills)):
            self.assertEqual(hashlib.sha256(frame).hexdigest(), hashlib.sha256(still).hexdigest(),
                             "frame %d" % index)

    def test_a_stream_of_frames_is_read_by_ffmpeg_frame_for_frame(self):
        stills = self.stills(40, 6, 9)
        args = ["-n", "40", "--count", "6", "-s", "9"]
        for fmt in ("png", "ppm"):
            for output in ("-", "/dev/stdout"):
                with self.subTest("standard output, named %r" % output, format=fmt):
                    ffmpeg = self.ffmpeg_frames("-", stdin=subprocess.PIPE)
                    result = render(*args, "--format", fmt, "-o", output, stdout=ffmpeg.stdin)
                    ffmpeg.stdin.close()
                    ffmpeg.stdin = None  # closed: the end of the stream
                    raw, errors = ffmpeg.communicate(timeout=60)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertEqual((ffmpeg.returncode, errors), (0, b""))
                    self.assert_frames(raw, stills)
            with self.subTest("a FIFO", format=fmt):
                fifo = self.path("frames-%s" % fmt)
                os.mkfifo(fifo)
                ffmpeg = self.ffmpeg_frames(fifo)
                result = render(*args, "--format", fmt, "-o", fifo)
                raw, errors = ffmpeg.communicate(timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual((ffmpeg.returncode, errors), (0, b""))
                self.assert_frames(raw, stills)
                self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
            with self.subTest("a pipe by its descriptor's name, as the shell's >(...) gives",
                              format=fmt):
                reader, writer = os.pipe()
                ffmpeg = self.ffmpeg_frames("-", stdin=reader)
                os.close(reader)
                result = render(*args, "--format", fmt, "-o", "/dev/fd/%d" % writer,
                                pass_fds=(writer,))
                os.close(writer)
                raw, errors = ffmpeg.communicate(timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assert_frames(raw, stills)

    def test_any_number_of_jobs_writes_the_same_bytes(self):
        fifo = self.path("stream")
        os.mkfifo(fifo)
        for name, args in (("an animation", ["-o", "{}.webp"]),
                           ("a sequence", ["-o", "{}-%03d.png"]),
                           ("a stream", ["--format", "ppm", "-o", "-"])):
            with self.subTest(name):
                written = []
                for jobs in ("1", "4"):
                    prefix = self.path("jobs-%s" % jobs)
                    result = render("-n", "20", "--count", "9", "-s", "8", "--view", "canvas",
                                    "--jobs", jobs, *[a.format(prefix) for a in args], text=False)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    if name == "a stream":
                        written.append(result.stdout)
                    elif name == "a sequence":
                        written.append([read_bytes(prefix + "-%03d.png" % f) for f in range(20, 29)])
                    else:
                        written.append(read_bytes(prefix + ".webp"))
                self.assertEqual(written[0], written[1])
                self.assertTrue(written[0])

    def test_an_animation_is_a_valid_opaque_webp_for_the_fields_tools(self):
        animation = self.path("motion.webp")
        result = render("-n", "60", "--count", "4", "-s", "2", "-o", animation)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        info = subprocess.run(["webpinfo", animation], stdout=subprocess.PIPE, text=True)
        self.assertEqual(info.returncode, 0, info.stdout)
        self.assertIn("Animation: 1", info.stdout)
        self.assertIn("Alpha: 0", info.stdout)
        self.assertNotIn("Alpha: 1", info.stdout)
        self.assertIn("No error detected.", info.stdout)
        mux = subprocess.run(["webpmux", "-info", animation], stdout=subprocess.PIPE, text=True)
        self.assertEqual(mux.returncode, 0)
        self.assertIn("Number of frames: 4", mux.stdout)
        with Image.open(animation) as image:
            self.assertEqual(image.mode, "RGB")
        # The same animation through a pipe, spooled until its size is known: the same bytes.
        result = render("-n", "60", "--count", "4", "-s", "2", "--format", "webp", "-o", "-",
                        text=False)
        self.assertEqual(result.stdout, read_bytes(animation))

    def test_an_animation_into_a_pipe_is_spooled_to_an_unnamed_file_that_nothing_leaves(self):
        animation = self.path("direct.webp")
        args = ["-n", "30", "--count", "40", "-s", "6", "--jobs", "3"]
        self.assertEqual(render(*args, "-o", animation).returncode, 0)
        spool = self.path("tmp")
        os.mkdir(spool)
        env = dict(os.environ, TMPDIR=spool)
        with self.subTest("the same bytes through the pipe, nothing left in TMPDIR"):
            reader, writer = os.pipe()
            cat = subprocess.Popen(["cat"], stdin=reader, stdout=subprocess.PIPE)
            os.close(reader)
            result = render(*args, "--format", "webp", "-o", "/dev/fd/%d" % writer,
                            pass_fds=(writer,), env=env)
            os.close(writer)
            piped = cat.communicate(timeout=60)[0]
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(piped, read_bytes(animation))
            self.assertEqual(os.listdir(spool), [])
        with self.subTest("killed while it writes: the unnamed file goes with it"):
            process = subprocess.Popen([RENDER, "-q", "--count", "100000", "--format", "webp",
                                        "-o", "-"], stdout=subprocess.PIPE, env=env)
            fds = "/proc/%d/fd" % process.pid
            deadline = time.monotonic() + 20
            held = []
            def links():
                for fd in os.listdir(fds):
                    try:
                        yield os.readlink(os.path.join(fds, fd))
                    except FileNotFoundError:  # closed meanwhile (the loader's, at the start)
                        pass

            while not held and time.monotonic() < deadline:
                held = [link for link in links() if link.startswith(spool)]
                time.sleep(0.05)
            process.kill()
            process.wait(30)
            self.assertEqual(process.stdout.read(), b"")
            process.stdout.close()
            self.assertEqual(len(held), 1)
            self.assertTrue(held[0].endswith("(deleted)"), held[0])
            self.assertEqual(os.listdir(spool), [])
        with self.subTest("a temporary folder that is not there: one line, exit 1"):
            missing = self.path("missing")
            result = render(*args, "--format", "webp", "-o", "-", text=False,
                            env=dict(os.environ, TMPDIR=missing))
            self.assertEqual((result.returncode, result.stdout), (1, b""))
            self.assertEqual(result.stderr.decode(),
                             "kelvarine-render: cannot write the animation's temporary file in "
                             "%s (TMPDIR): No such file or directory\n" % missing)

    def test_a_replaced_file_keeps_its_mode_its_owner_and_its_links(self):
        expected = self.path("expected.png")
        self.assertEqual(render("-n", "5", "-s", "1", "-o", expected).returncode, 0)
        picture = read_bytes(expected)
        for mode in (0o600, 0o640, 0o604):
            with self.subTest(mode=oct(mode)):
                target = self.path("kept-%o.png" % mode)
                with open(target, "wb") as f:
                    f.write(b"old")
                os.chmod(target, mode)
                result = render("-n", "5", "-s", "1", "-o", target)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), mode)
                self.assertEqual(read_bytes(target), picture)
        if os.geteuid() == 0:
            with self.subTest("another user's file, replaced by root"):
                target = self.path("owned.png")
                with open(target, "wb") as f:
                    f.write(b"old")
                os.chown(target, 4321, 4322)
                self.assertEqual(render("-n", "5", "-s", "1", "-o", target).returncode, 0)
                status = os.stat(target)
                self.assertEqual((status.st_uid, status.st_gid), (4321, 4322))
        with self.subTest("a file with another hard link"):
            target, other = self.path("linked.png"), self.path("other-name.png")
            with open(target, "wb") as f:
                f.write(b"old")
            os.link(target, other)
            self.assertEqual(render("-n", "5", "-s", "1", "-o", target).returncode, 0)
            self.assertEqual(os.stat(target).st_nlink, 2)
            self.assertEqual(read_bytes(other), picture)
        self.assertFalse([n for n in os.listdir(self.dir) if n.startswith(".kelvarine")])

    def test_a_read_only_file_is_refused_unless_forced(self):
        target = self.path("read-only.png")
        with open(target, "wb") as f:
            f.write(b"keep me")
        os.chmod(target, 0o444)
        for args in ([], ["--count", "3", "--format", "webp"]):
            with self.subTest(args=args):
                result = render("-n", "5", "-o", target, *args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, "kelvarine-render: cannot write %s: the file is "
                                                "read-only (--force replaces it)\n" % target)
                self.assertEqual(read_bytes(target), b"keep me")
        result = render("-n", "5", "-s", "1", "--force", "-o", target)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(read_png(target)[:2], (512, 512))
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o444)
        self.assertEqual(sorted(os.listdir(self.dir)), ["read-only.png"])

    def test_a_stills_name_is_taken_as_it_is(self):
        for name in ("50%.png", "100%%.png", "f-%04d.png", "%s%d.png"):
            with self.subTest(name=name):
                result = render("-n", "3", "-o", self.path(name))
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(read_png(self.path(name))[:2], (512, 512))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(["50%.png", "100%%.png", "f-%04d.png", "%s%d.png"]))

    def test_pictures_are_not_written_to_a_terminal_unless_forced(self):
        controller, terminal = pty.openpty()
        try:
            result = render("-n", "2", "-o", "-", stdout=terminal)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, "kelvarine-render: cannot write -: it is a terminal; "
                                            "pictures go to a file or a pipe (--force writes them "
                                            "there)\n")
            self.assertFalse(select.select([controller], [], [], 0.2)[0])
            result = render("-n", "2", "--force", "-o", "-", stdout=terminal)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertIn(b"PNG", os.read(controller, 4096))
        finally:
            os.close(controller)
            os.close(terminal)

    def test_the_readmes_renderer_examples_run_as_written(self):
        with open(os.path.join(REPO, "README.md")) as f:
            readme = f.read()
        section = readme.split("## Stills, animations and videos")[1].split("\n## ")[0]
        blocks = [block.split("```")[0] for block in section.split("```sh\n")[1:]]
        self.assertGreaterEqual(len(blocks), 1)
        # As in a checkout, with the renderer under test where the README names it; run as
        # written, so that no path of ours (which may hold a space) is put into the shell's line.
        os.mkdir(self.path("docs"))
        os.makedirs(self.path("build/release"))
        os.symlink(os.path.abspath(RENDER), self.path("build/release/kelvarine-render"))
        # Twice, as a user runs them again: the second time over what the first one made.
        for run, block in [(run, block) for run in (1, 2) for block in blocks]:
            with self.subTest(block=block, run=run):
                result = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=self.dir,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stdout[-3000:])
        self.assertEqual(pixel_digest(rgb_bytes(self.path("docs/still.png"))),
                         next(d for f, s, v, d in STILLS if (f, s, v) == (600, 2026, "window")))
        for made in ("docs/motion.webp", "kelvarine.mp4"):
            self.assertGreater(os.path.getsize(self.path(made)), 10000, made)


def has_unnamed_files(folder):
    """Whether the file system of `folder` makes unnamed files (O_TMPFILE)."""
    try:
        os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY, 0o600))
        return True
    except OSError:
        return False


def sanitized():
    """Whether the renderer under test is a sanitizer build (its memory is not the release's)."""
    with open(RENDER, "rb") as f:
        return b"__asan_init" in f.read()


PROTECTED = ("it is another user's symbolic link in a sticky folder that anyone may write to, "
             "not followed")
DANGLING = "it is a symbolic link to nothing, not written through"
TOO_LARGE = (r"an animated WebP holds at most 4 GiB, and these frames would take more "
             r"\(about (\d+) frames fit, at the size of the last ones\)")


class HostileCasesTest(unittest.TestCase):
    """Hostile cases, as a careless user or a hostile neighbour would try them: links planted in
    shared folders, names that would act on a terminal, kills, read-only file systems, work
    that could never fit, a thousand threads, long runs. Each ends with one line, or none;
    nothing is left behind, and the files that were there stay as they were."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="kelvarine-render-hostile-")
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def make_file(self, name, contents=b"keep me"):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(contents)
        return path

    def assert_one_line(self, result, code, line):
        self.assertEqual((result.returncode, result.stderr),
                         (code, "kelvarine-render: %s\n" % line))

    def links_planted_in_a_sticky_shared_folder(self):
        # As the system's own rule for such folders (fs.protected_symlinks) decides, whatever
        # this machine's setting: in a sticky folder that anyone may write to, a link is followed
        # only when it is the follower's own or the folder owner's.
        if os.geteuid() != 0 or shutil.which("useradd") is None:
            self.skipTest("planting another user's link needs root and useradd")
        picture = self.path("expected.png")
        self.assertEqual(render("-n", "4", "-s", "1", "-o", picture).returncode, 0)
        picture = read_bytes(picture)
        folders = {"shared": (0o1777, 0), "open": (0o777, None), "theirs": (0o1777, None)}
        with ThrowawayUser() as user:
            for name, (mode, owner) in folders.items():
                os.mkdir(self.path(name))
                os.chmod(self.path(name), mode)
                os.chown(self.path(name), user.uid if owner is None else owner, -1)
            device = self.path("full")
            os.mknod(device, 0o600 | stat.S_IFCHR, os.makedev(1, 7))

            def plant(folder, name, target, owner):
                link = self.path(folder, name)
                os.symlink(target, link)
                os.lchown(link, owner, owner)
                return link

            theirs, root = user.uid, 0
            cases = [  # folder, link's owner, its target, whether it is followed
                ("shared", theirs, "victim-1.png", False),
                ("shared", theirs, "full", False),  # a device, written in place if followed
                ("shared", root, os.path.join("shared", "link-0.png"), False),  # their link next
                ("shared", root, "victim-4.png", True),
                ("open", theirs, "victim-5.png", True),
                ("theirs", theirs, "victim-6.png", True),
            ]
            for index, (folder, owner, target, followed) in enumerate(cases):
                with self.subTest(folder=folder, owner=owner, target=target):
                    target = self.path(target)
                    if not target.endswith("full") and not os.path.islink(target):
                        self.make_file(os.path.basename(target))
                    before = read_bytes(target) if os.path.isfile(target) else None
                    link = plant(folder, "link-%d.png" % index, target, owner)
                    result = render("-n", "4", "-s", "1", "-o", link)
                    if followed:
                        self.assertEqual((result.returncode, result.stderr), (0, ""))
                        self.assertEqual(read_bytes(target), picture)
                    else:
                        self.assert_one_line(result, 1, "cannot write %s: %s" % (link, PROTECTED))
                        if before is not None:
                            self.assertEqual(read_bytes(target), before)
                    self.assertTrue(os.path.islink(link))
            for folder in folders:
                self.assertEqual([n for n in os.listdir(self.path(folder))
                                  if not n.startswith("link-")], [])

    def links_to_nothing(self):
        # Not written through, as cp refuses to: the name a link points at may be anywhere.
        os.mkdir(self.path("pictures"))
        cases = {
            "a link to a name not there": [("dangling.png", "nowhere.png")],
            "a chain of links to a name not there": [
                ("chain-1.png", "chain-2.png"), ("chain-2.png", self.path("pictures", "made.png"))],
            "a link into a folder not there": [("far.png", "missing/x.png")],
        }
        for name, links in cases.items():
            with self.subTest(name):
                for link, target in links:
                    os.symlink(target, self.path(link))
                before = sorted(os.listdir(self.dir))
                for args in ([], ["--count", "3", "--format", "webp"]):
                    result = render("-n", "3", "-o", self.path(links[0][0]), *args)
                    self.assert_one_line(result, 1, "cannot write %s: %s"
                                         % (self.path(links[0][0]), DANGLING))
                    self.assertEqual(sorted(os.listdir(self.dir)), before)
        self.assertEqual(os.listdir(self.path("pictures")), [])

    def control_bytes_in_every_message(self):
        # Escaped as the demo escapes them: nothing sets the terminal's title, clears it or
        # splits a message's line.
        hostile = os.fsdecode(b"a\x1b]0;owned\x07\nb\rc\x1b[2J\xff")
        shown = "a\\e]0;owned\\a\\nb\\rc\\e[2J\\xff"
        missing = self.path("missing")
        cases = [
            (["-n", "2", "-o", os.path.join(missing, hostile)], {}, 1,
             "cannot write %s/%s: No such file or directory" % (missing, shown)),
            (["-n", "2", "-o", self.path(hostile), "--count", "2", "--format", "webp"],
             {"TMPDIR": os.path.join(missing, hostile)}, 0, None),
            (["-n", "2", "--count", "2", "--format", "webp", "-o", "-"],
             {"TMPDIR": os.path.join(missing, hostile)}, 1,
             "cannot write the animation's temporary file in %s/%s (TMPDIR): No such file or "
             "directory" % (missing, shown)),
            (["-o", self.path("x.png"), "--view", hostile], {}, 2,
             "--view takes 'window' or 'canvas', not '%s'" % shown),
            (["-o", self.path("x.png"), "-n", hostile], {}, 2,
             "--frames takes a whole number from 1 to 2147483647, not '%s'" % shown),
            (["-o", self.path("x.png"), "--" + hostile], {}, 2,
             "unknown or ambiguous option '--%s'" % shown),
            (["-o", self.path("x.png"), hostile], {}, 2, "unexpected argument '%s'" % shown),
            (["-o", self.path(hostile + "%s"), "--count", "2"], {}, 2,
             "'%s/%s%%s' has a '%%' that is not a frame number field such as %%d or %%04d "
             "(a literal '%%' is '%%%%')" % (self.dir, shown)),
        ]
        for args, env, code, line in cases:
            with self.subTest(args=args, env=env):
                result = render(*args, env=dict(os.environ, **env), text=False)
                self.assertEqual(result.returncode, code, result.stderr)
                if line is None:
                    self.assertEqual(result.stderr, b"")
                    continue
                expected = "kelvarine-render: %s\n" % line + (TRY_HELP + "\n" if code == 2 else "")
                self.assertEqual(result.stderr.decode(errors="backslashreplace"), expected)
                self.assertFalse(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", result.stderr))
        self.assertEqual(sorted(os.listdir(self.dir)), [hostile])

    def killed_leaves_no_hidden_file(self):
        # SIGKILL runs no code: what is not yet whole is an unnamed file, gone with the process.
        if not has_unnamed_files(self.dir):
            self.skipTest("this file system has no unnamed files")
        for name, output in (("a sequence", "f-%06d.png"), ("an animation", "long.webp")):
            with self.subTest(name):
                folder = self.path(name.replace(" ", "-"))
                os.mkdir(folder)
                process = subprocess.Popen([RENDER, "-q", "-n", "1", "--count", "150000", "-s", "4",
                                            "-o", os.path.join(folder, output)])
                fds = "/proc/%d/fd" % process.pid
                deadline = time.monotonic() + 20

                def writing():
                    # A file of its own held open in the folder (the unnamed one shows there as
                    # "#NUMBER (deleted)"), and for a sequence some frames whole already.
                    held = []
                    for fd in os.listdir(fds):
                        try:
                            held.append(os.readlink(os.path.join(fds, fd)))
                        except FileNotFoundError:
                            pass
                    frames = [n for n in os.listdir(folder) if n.startswith("f-")]
                    return ([h for h in held if h.startswith(folder + "/")] and
                            (output == "long.webp" or len(frames) >= 20))

                while not writing() and time.monotonic() < deadline:
                    time.sleep(0.01)
                process.kill()
                process.wait(30)
                names = sorted(os.listdir(folder))
                self.assertEqual([n for n in names if not n.startswith("f-")], [])
                self.assertEqual(names, ["f-%06d.png" % f for f in range(1, len(names) + 1)])
                if output == "long.webp":
                    self.assertEqual(names, [])
                else:
                    self.assertGreaterEqual(len(names), 20)

    def file_systems_read_only_or_full(self):
        # File systems of the test's own, in a mount namespace of its own: gone with it. On the
        # read-only one --force changes nothing, and says so; on the full one the old file stays.
        if os.geteuid() != 0 or shutil.which("unshare") is None or subprocess.run(
                ["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("file systems of the test's own need root and a mount namespace")
        read_only, full = self.path("read-only"), self.path("full")
        os.mkdir(read_only)
        os.mkdir(full)
        script = (
            'mount -t tmpfs -o size=4m kelvarine-test "$2" && printf "keep me" > "$2/old.png" &&'
            ' mount -o remount,ro "$2" && mount -t tmpfs -o size=64k kelvarine-test "$3" &&'
            ' printf "keep me" > "$3/old.webp" || exit 99\n'
            'for args in "-o $2/old.png" "--force -o $2/old.png" "-o $2/new.png" '
            '"--count 3 -o $2/f-%d.png" "--count 3 -o $2/a.webp" '
            '"--count 30 -o $3/old.webp" "--count 30 -o $3/new.webp"; do\n'
            '  "$1" -n 600 $args; echo "exit $?"\n'
            'done\n'
            'cat "$2/old.png" "$3/old.webp"; echo; ls -A "$2"; ls -A "$3"\n')
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 script, "sh", os.path.abspath(RENDER), read_only, full],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                timeout=120)
        if result.returncode == 99:
            self.skipTest("no file system can be mounted here: " + result.stderr)
        self.assertEqual(result.stdout, "exit 1\n" * 7 + "keep mekeep me\nold.png\nold.webp\n")
        self.assertEqual(result.stderr, "".join(
            ["kelvarine-render: cannot write %s/%s: Read-only file system\n" % (read_only, name)
             for name in ("old.png", "old.png", "new.png", "f-600.png", "a.webp")] +
            ["kelvarine-render: cannot write %s/%s: No space left on device\n" % (full, name)
             for name in ("old.webp", "new.webp")]))

    def a_file_system_without_unnamed_files(self):
        # There a named temporary file stands in, beside the target: the same files come of it,
        # and an interrupt removes it.
        if not NO_UNNAMED_FILES:
            self.skipTest("KELVARINE_NO_UNNAMED_FILES names no library")
        expected = self.path("expected.png")
        self.assertEqual(render("-n", "5", "-s", "1", "-o", expected).returncode, 0)
        # LD_PRELOAD splits its list at spaces: the library is loaded from the scratch folder, as
        # the build's own folder may have one.
        library = self.path("no_unnamed_files.so")
        shutil.copy(NO_UNNAMED_FILES, library)
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, LD_PRELOAD=library,
                   ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")
        old = self.make_file("old.png")
        os.chmod(old, 0o640)
        for target in (old, self.path("new.png")):
            result = render("-n", "5", "-s", "1", "-o", target, env=env)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(read_bytes(target), read_bytes(expected))
        self.assertEqual(stat.S_IMODE(os.stat(old).st_mode), 0o640)
        folder = self.path("frames")
        os.mkdir(folder)
        process = subprocess.Popen([RENDER, "-q", "-n", "1", "--count", "150000", "-s", "4",
                                    "-o", os.path.join(folder, "f-%06d.png")], env=env)
        deadline = time.monotonic() + 20
        seen = []
        while not seen and time.monotonic() < deadline:
            seen = [n for n in os.listdir(folder) if n.startswith(".kelvarine-render-")]
            time.sleep(0.005)
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(30), -signal.SIGINT)
        self.assertTrue(seen, "no named temporary file was seen")
        names = sorted(os.listdir(folder))
        self.assertEqual(names, ["f-%06d.png" % f for f in range(1, len(names) + 1)])
        self.assertEqual(sorted(os.listdir(self.dir)), ["expected.png", "frames", "new.png",
                                                         "no_unnamed_files.so", "old.png"])

    def an_animation_foreseen_past_4_gib(self):
        # About 22 kB a frame from frame 600 on: a million frames would take 20 GiB. It stops
        # after the first few, saying how many would fit, and leaves nothing.
        spool = self.path("tmp")
        os.mkdir(spool)
        for output in (self.path("huge.webp"), "-"):
            with self.subTest(output=output):
                result = render("-n", "600", "--count", "1000000", "-s", "1", "--format", "webp",
                                "-o", output, env=dict(os.environ, TMPDIR=spool))
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                found = re.fullmatch("kelvarine-render: cannot write %s: %s\n"
                                     % (re.escape(output), TOO_LARGE), result.stderr)
                self.assertTrue(found, result.stderr)
                self.assertTrue(150000 < int(found.group(1)) < 250000, found.group(1))
                self.assertEqual(sorted(os.listdir(self.dir)), ["tmp"])
                self.assertEqual(os.listdir(spool), [])

    def a_thousand_threads_asked_for(self):
        # --jobs 1024 once took 2.6 GB for a PNG sequence: every format keeps within its budget
        # (128 MiB for PNG and PPM frames; a WebP's grows with its file).
        if sanitized():
            self.skipTest("a sanitizer build's memory is its own")
        for fmt in ("png", "ppm", "webp"):
            with self.subTest(format=fmt):
                output = self.path("%s-%%03d.%s" % (fmt, fmt) if fmt != "webp" else "a.webp")
                process = subprocess.Popen([RENDER, "-q", "-n", "600", "--count", "150", "-s", "2",
                                            "--jobs", "1024", "-o", output])
                _, status, usage = os.wait4(process.pid, 0)
                process.returncode = os.waitstatus_to_exitcode(status)
                self.assertEqual(process.returncode, 0)
                self.assertLess(usage.ru_maxrss, 192 * 1024, "KiB at most, with 1024 jobs")

    def a_run_past_frame_10000(self):
        # The window kept in memory counts every pixel it was given: past 2^31 by frame 8193.
        out = self.path("past.png")
        result = render("-n", "10001", "-s", "1", "-o", out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(read_png(out)[:2], (512, 512))
        self.assertEqual(os.listdir(self.dir), ["past.png"])

    def test_each_hostile_case(self):
        for case in (self.links_planted_in_a_sticky_shared_folder,
                     self.links_to_nothing,
                     self.control_bytes_in_every_message,
                     self.killed_leaves_no_hidden_file,
                     self.file_systems_read_only_or_full,
                     self.a_file_system_without_unnamed_files,
                     self.an_animation_foreseen_past_4_gib,
                     self.a_thousand_threads_asked_for,
                     self.a_run_past_frame_10000):
            with self.subTest(case.__name__.replace("_", " ")):
                self.tearDown()
                self.setUp()
                case()


def pixel_digest(pixels):
    return hashlib.sha256(pixels).hexdigest()


class StillsTest(unittest.TestCase):
    def test_seeds_give_the_same_pictures_as_ever(self):
        with tempfile.TemporaryDirectory(prefix="kelvarine-stills-") as scratch:
            for frames, seed, view, digest in STILLS:
                with self.subTest(frames=frames, seed=seed, view=view):
                    out = os.path.join(scratch, "still.png")
                    result = render("--frames", str(frames), "--seed", str(seed), "--view", view,
                                    "--output", out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    if pixel_digest(rgb_bytes(out)) != digest:
                        os.makedirs(OUTPUT, exist_ok=True)
                        kept = os.path.join(OUTPUT, "still-%d-%d-%s.png" % (frames, seed, view))
                        shutil.copyfile(out, kept)
                        self.fail("frame %d of seed %d is not the golden picture; what the "
                                  "renderer made is %s" % (frames, seed, kept))

    def test_the_readmes_still_is_what_the_renderer_makes(self):
        pixels = rgb_bytes(os.path.join(REPO, "docs", "still.png"))
        self.assertEqual(pixel_digest(pixels), next(d for f, s, v, d in STILLS
                                                    if (f, s, v) == (600, 2026, "window")))

    def test_the_readmes_loop_holds_the_stills_of_its_frames(self):
        # docs/motion.webp: kelvarine-render --frames 551 --count 100 --seed 2026
        frames, loop = pngs.webp_frames(os.path.join(REPO, "docs", "motion.webp"))
        self.assertEqual((len(frames), loop), (100, 0))
        with tempfile.TemporaryDirectory(prefix="kelvarine-stills-") as scratch:
            for frame in (551, 600, 650):
                out = os.path.join(scratch, "still.png")
                result = render("-n", str(frame), "-s", "2026", "-o", out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(frames[frame - 551][1], rgb_bytes(out), frame)


if __name__ == "__main__":
    unittest.main()
