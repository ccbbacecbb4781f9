# SPDX-License-Identifier: MIT
"""The page in Firefox ESR, headless, through its own screenshot (firefox-esr --headless
--screenshot), in a scratch profile: it loads and shows the band and a picture. Firefox takes the
screenshot at the load event, before the demo has drawn much: the page is shown in a frame of a
holder page whose load the test's server holds until the demo has drawn 200 frames."""

import os
import shutil
import subprocess
import tempfile
import threading
import unittest

from PIL import Image

from browser import BAND_GREY, HERE, PAGE, PageServer, QuietHandler, band_fault
from layout import BLACK, WINDOW_SIDE

HELD = os.path.join(HERE, "held")


def holding_handler(released):
    """The page's own files, the holder's under /held/, and /hold answered once /release was."""

    class Handler(QuietHandler):
        def translate_path(self, path):
            if path.startswith("/held/"):
                return os.path.join(HELD, os.path.basename(path.split("?")[0]))
            return super().translate_path(path)

        def do_GET(self):
            if self.path == "/release":
                released.set()
            elif self.path == "/hold":
                released.wait(120)
            if self.path in ("/release", "/hold"):
                self.send_response(204)
                self.end_headers()
                return
            super().do_GET()

    return Handler


class FirefoxTest(unittest.TestCase):
    def test_the_page_loads_and_shows_the_band_and_a_picture(self):
        scratch = tempfile.mkdtemp(prefix="kelvarine-firefox-")
        self.addCleanup(shutil.rmtree, scratch, True)
        shot = os.path.join(scratch, "shot.png")
        released = threading.Event()
        with PageServer(PAGE, handler=holding_handler(released)) as server:
            result = subprocess.run(
                ["firefox-esr", "--headless", "--no-remote", "--profile", scratch,
                 "--window-size=600,640", "--screenshot", shot, server.url + "held/index.html"],
                env=dict(os.environ, HOME=scratch, MOZ_CRASHREPORTER_DISABLE="1"),
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))
        self.assertTrue(released.is_set(), "the demo drew its frames in Firefox")
        image = Image.open(shot).convert("RGB")
        # The canvas: the 512 by 512 square of the band's grey at the frame's top.
        pixels = image.load()
        left = next(x for x in range(image.width) if pixels[x, 100] == BAND_GREY)
        top = next(y for y in range(image.height) if pixels[left, y] == BAND_GREY)
        window = image.crop((left, top, left + WINDOW_SIDE, top + WINDOW_SIDE))
        self.assertIsNone(band_fault(window))
        colours = window.crop((15, 15, 497, 497)).getcolors(1 << 20)
        lit = sum(n for n, colour in colours if colour != BLACK)
        self.assertGreater(len(colours), 40, "the spiral's colours")
        self.assertGreater(lit, 10000, "lit pixels of the picture")


if __name__ == "__main__":
    unittest.main()
