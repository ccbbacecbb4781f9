"""The offline renderer as a user runs it: its options, its stills and its failures."""

import hashlib
import os
import subprocess
import tempfile
import unittest

import pngs

RENDER = os.environ.get("KELVARINE_RENDER", "../build/kelvarine-render")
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


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def render(*args):
    return subprocess.run([RENDER, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=120)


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

    def test_bad_options_give_the_usage_and_exit_2(self):
        out = self.path("never.png")
        cases = [
            [],
            ["--frames", "10"],
            ["--output"],
            ["--output", out, "--frames"],
            ["--output", out, "--frames", "0"],
            ["--output", out, "--frames", "-5"],
            ["--output", out, "--frames", "2147483648"],
            ["--output", out, "--frames", "12x"],
            ["--output", out, "--seed", "18446744073709551616"],
            ["--output", out, "--seed", ""],
            ["--output", out, "--view", "screen"],
            ["--output", out, "--colour", "red"],
            ["--output", out, "extra"],
            ["--output="],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = render(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage: kelvarine-render", result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(out))

    def test_help_says_every_option(self):
        result = render("--help")
        self.assertEqual(result.returncode, 0)
        for word in ("--frames", "--seed", "--view window", "--view canvas", "--output",
                     "Exit codes"):
            self.assertIn(word, result.stdout)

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


def pixel_digest(rows):
    return hashlib.sha256(bytes(c for row in rows for pixel in row for c in pixel)).hexdigest()


class StillsTest(unittest.TestCase):
    def test_seeds_give_the_same_pictures_as_ever(self):
        with tempfile.TemporaryDirectory(prefix="kelvarine-stills-") as scratch:
            for frames, seed, view, digest in STILLS:
                with self.subTest(frames=frames, seed=seed, view=view):
                    out = os.path.join(scratch, "still.png")
                    result = render("--frames", str(frames), "--seed", str(seed), "--view", view,
                                    "--output", out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(pixel_digest(read_png(out)[2]), digest)

    def test_the_readmes_still_is_what_the_renderer_makes(self):
        _, _, rows = read_png(os.path.join(REPO, "docs", "still.png"))
        self.assertEqual(pixel_digest(rows), next(d for f, s, v, d in STILLS
                                                  if (f, s, v) == (600, 2026, "window")))


if __name__ == "__main__":
    unittest.main()
