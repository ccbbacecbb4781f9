# SPDX-License-Identifier: MIT
"""The browsers the page's tests drive, each with a scratch profile of its own, and what they read
back: Chromium headless through chromium-driver (Selenium), and the page's own checks: the band
and picture of the canvas, the probe's known pixels at any device ratio, the square of full
screen."""

import base64
import io
import os
import shutil
import sys
import tempfile
import time

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "window"))

from serve_page import PageServer, QuietHandler  # noqa: E402  (the server of scripts/run-web)
from layout import BAND, BLACK, CANVAS_SHOWN, PICTURE_SIDE, WINDOW_SIDE  # noqa: E402
from pictures import probe_colour  # noqa: E402

PAGE = os.environ.get("KELVARINE_PAGE", os.path.join(HERE, "..", "..", "build", "web-check"))
PROBE_PAGE = os.environ.get("KELVARINE_PROBE_PAGE", os.path.join(PAGE, "tests", "web", "probe"))
PAUSE_PAGE = os.path.join(HERE, "pause")
# The light grey of the desktop window's band, (240, 240, 240).
BAND_GREY = (240, 240, 240)


def wait_until(check, timeout, what):
    """check()'s first true value, tried every 20 ms for up to `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(0.02)


class Chromium:
    """Debian's Chromium, headless, as root, at a device ratio, through chromium-driver; its
    profile and home in a scratch folder removed at the end, its window `size` on a screen of
    `screen` (CSS pixels). `extra` adds command-line flags."""

    def __init__(self, ratio=1, size=(1100, 1000), screen=(1600, 1200), extra=()):
        self.scratch = tempfile.mkdtemp(prefix="kelvarine-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--window-size=%d,%d" % size, "--screen-info={%dx%d}" % screen,
                     "--force-device-scale-factor=%s" % ratio,
                     "--user-data-dir=" + os.path.join(self.scratch, "profile"),
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps",
                     "--disable-dev-shm-usage"] + list(extra):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        env = dict(os.environ, HOME=self.scratch)
        try:
            self.driver = webdriver.Chrome(
                service=Service(shutil.which("chromedriver"), env=env), options=options)
        except BaseException:
            shutil.rmtree(self.scratch, ignore_errors=True)
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def run(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def open(self, url):
        """The page at `url`, once its first frame is shown (or its sentence is)."""
        self.driver.get(url)
        wait_until(lambda: self.run(
            "return typeof kelvarinePage == 'object' &&"
            " (kelvarinePage.frames > 0 || kelvarinePage.problem != '')"), 20,
            "the page's first frame")

    def frames(self):
        return self.run("return kelvarinePage.frames")

    def canvas(self):
        """(frames drawn, the canvas's backing store as an RGB image), read at one moment."""
        frames, url = self.run("return [kelvarinePage.frames,"
                               " document.getElementById('picture').toDataURL()]")
        image = Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1])))
        return frames, image.convert("RGB")

    def screenshot(self):
        return Image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert("RGB")


def window_image():
    """The probe's window at 1x, band and picture, as an RGB image of 512 by 512."""
    shift = CANVAS_SHOWN - BAND
    data = []
    for y in range(WINDOW_SIDE):
        for x in range(WINDOW_SIDE):
            inside = BAND <= x < BAND + PICTURE_SIDE and BAND <= y < BAND + PICTURE_SIDE
            data.append(probe_colour(x + shift, y + shift) if inside else BAND_GREY)
    image = Image.new("RGB", (WINDOW_SIDE, WINDOW_SIDE))
    image.putdata(data)
    return image


def nearest(image, box, size):
    """The part `box` (left, top, width, height) of `image` by nearest pixels in `size`: pixel i
    shows source pixel left + i * width // side on each axis."""
    left, top, width, height = box
    columns = [left + i * width // size[0] for i in range(size[0])]
    rows = [top + j * height // size[1] for j in range(size[1])]
    source = image.load()
    out = Image.new("RGB", size)
    out.putdata([source[x, y] for y in rows for x in columns])
    return out


def scaled_square(width, height):
    """(left, top, side) of the picture's square in an area: whole factors of 482 from 482 up."""
    shorter = min(width, height)
    side = PICTURE_SIDE * (shorter // PICTURE_SIDE) if shorter >= PICTURE_SIDE else shorter
    return (width - side) // 2, (height - side) // 2, side


def full_screen_image(window, width, height):
    """What full screen shows of `window` in an area of width by height: its picture scaled into
    the square, black around it."""
    left, top, side = scaled_square(width, height)
    out = Image.new("RGB", (width, height), BLACK)
    out.paste(nearest(window, (BAND, BAND, PICTURE_SIDE, PICTURE_SIDE), (side, side)),
              (left, top))
    return out


def first_difference(image, expected):
    """The first pixel where two images differ, as text, or None when they are equal."""
    if image.size != expected.size:
        return "the image is %s, not %s" % (image.size, expected.size)
    if image.tobytes() == expected.tobytes():
        return None
    a, b = image.load(), expected.load()
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            if a[x, y] != b[x, y]:
                return "pixel (%d, %d) is %s, not %s" % (x, y, a[x, y], b[x, y])
    return None


def band_fault(image, factor=1):
    """The first pixel of the band (15 window pixels on every side, `factor` device pixels each)
    that is not the light grey, or None."""
    pixels = image.load()
    width, height = image.size
    band = BAND * factor
    for y in range(height):
        for x in range(width):
            inside = band <= x < width - band and band <= y < height - band
            if not inside and pixels[x, y] != BAND_GREY:
                return "band pixel (%d, %d) is %s" % (x, y, pixels[x, y])
    return None


class FlakyHandler(QuietHandler):
    """Serves the page without its WebAssembly file, as a server that lost it would."""

    def do_GET(self):
        if self.path.endswith(".wasm"):
            self.send_error(404)
            return
        super().do_GET()
