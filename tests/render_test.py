# SPDX-License-Identifier: MIT
"""The offline renderer as a user runs it: its options, its stills, animations and sequences, its
outputs of every kind, its progress line and its failures."""

import hashlib
import os
import pty
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest

import pngs
from PIL import Image

RENDER = os.environ.get("KELVARINE_RENDER", "../build/kelvarine-render")
# Where a still that differs from its golden digest is kept, to be looked at.
OUTPUT = os.environ.get("KELVARINE_TEST_OUTPUT", tempfile.gettempdir())
BUTTON_FACE = (240, 240, 240)
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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
            os.symlink("pictures/target.png", self.path("link.png"))
            return self.path("link.png"), self.path("pictures/target.png")

        def dangling_chain():
            os.symlink("link-2.png", self.path("link-1.png"))
            os.symlink(os.path.join(self.dir, "pictures", "made.png"), self.path("link-2.png"))
            return self.path("link-1.png"), self.path("pictures/made.png")

        for name, make in (("a symbolic link", symlink),
                           ("a chain of links to a file not yet there", dangling_chain)):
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
        args = [RENDER, "-n", "1", "--count", "100000000", "-s", "1", "-o", out, *extra]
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
        self.assertRegex(text, r"kelvarine-render: frame \d+ of 100000000, \d+ frames/s, "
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
