# SPDX-License-Identifier: MIT
"""The page in Debian's Chromium, headless, as a visitor sees it: the probe's known picture exact
in the canvas at device ratios 1, 2 and 1.5, the demo's band and a picture that is the renderer's
frame of the same number up to the spark's colours, the desktop's pace against a page that only
pauses, full screen in whole cells with black around, a hidden tab that comes back without a
burst, nothing asked of another origin, nothing stored, frames going on once the server is gone,
and a plain sentence when the page cannot run."""

import json
import os
import subprocess
import threading
import time
import unittest

from PIL import Image
from selenium.webdriver.common.action_chains import ActionChains

from browser import (BAND_GREY, PAGE, PAUSE_PAGE, PROBE_PAGE, Chromium, FlakyHandler, PageServer,
                     band_fault, first_difference, full_screen_image, nearest, wait_until,
                     window_image)
from layout import BLACK, WINDOW_SIDE

RENDER = os.environ.get("KELVARINE_RENDER", "")


def renderer_frame(number):
    """The renderer's window frame `number` (any seed) as an RGB image."""
    stream = subprocess.run([RENDER, "--frames", str(number), "--format", "ppm", "--quiet",
                             "--output", "-"], stdout=subprocess.PIPE, check=True,
                            timeout=120).stdout
    header = b"P6\n%d %d\n255\n" % (WINDOW_SIDE, WINDOW_SIDE)
    if not stream.startswith(header):
        raise AssertionError("unexpected PPM header from the renderer: %r" % stream[:20])
    return Image.frombytes("RGB", (WINDOW_SIDE, WINDOW_SIDE), stream[len(header):])


def same_picture_but_colours(page, frame):
    """Whether the page shows the renderer's frame up to the spark's random colours: a colour of
    one is always the same colour of the other, both ways."""
    pairs = set(zip(page.getdata(), frame.getdata()))
    return len(pairs) == len({a for a, _ in pairs}) == len({b for _, b in pairs})


def pace(browser, seconds):
    """(frames a second, milliseconds of a frame's own work on average) of the page in `browser`
    over `seconds`, by the page's own clock."""
    script = ("return [kelvarinePage.frames, performance.now(),"
              " kelvarinePage.workMilliseconds || 0]")
    frames, start, work = browser.run(script)
    time.sleep(seconds)
    frames_after, end, work_after = browser.run(script)
    return ((frames_after - frames) * 1000.0 / (end - start),
            (work_after - work) / max(1, frames_after - frames))


def rate(browser, seconds):
    """Frames a second of the page in `browser` over `seconds`, by the page's own clock."""
    return pace(browser, seconds)[0]


class ProbeTest(unittest.TestCase):
    """The web backend's present, read back from the canvas."""

    def test_the_probe_is_exact_at_device_ratios_1_2_and_1_5(self):
        window = window_image()
        colours = {colour for _, colour in window.getcolors(1 << 20)}
        for ratio, side in ((1, 512), (2, 1024), (1.5, 768)):
            with self.subTest(ratio=ratio), Chromium(ratio) as browser, \
                    PageServer(PROBE_PAGE) as server:
                browser.open(server.url)
                self.assertEqual(browser.run(
                    "var r = document.getElementById('picture').getBoundingClientRect();"
                    " return [r.width, r.height, devicePixelRatio]"), [512, 512, ratio])
                _, image = browser.canvas()
                self.assertEqual(image.size, (side, side))
                unknown = {c for _, c in image.getcolors(1 << 22)} - colours
                self.assertEqual(unknown, set(), "colours the 1x picture lacks")
                self.assertIsNone(first_difference(
                    image, nearest(window, (0, 0, WINDOW_SIDE, WINDOW_SIDE), (side, side))))
                # What the screen shows: the canvas's device pixels as they are.
                left, top = browser.run(
                    "var r = document.getElementById('picture').getBoundingClientRect();"
                    " return [r.left * devicePixelRatio, r.top * devicePixelRatio]")
                box = (round(left), round(top), round(left) + side, round(top) + side)
                self.assertIsNone(first_difference(browser.screenshot().crop(box), image))

    def test_full_screen_shows_whole_cells_with_black_around_and_returns(self):
        window = window_image()
        # Each way in: the F key, the button, a double click on the picture.
        for ratio, way in ((1, "key"), (1.5, "button"), (2, "double click")):
            with self.subTest(ratio=ratio, way=way), Chromium(ratio) as browser, \
                    PageServer(PROBE_PAGE) as server:
                browser.open(server.url)
                if way == "button":
                    browser.driver.find_element("id", "full").click()
                elif way == "double click":
                    ActionChains(browser.driver).double_click(
                        browser.driver.find_element("id", "picture")).perform()
                else:
                    browser.driver.find_element("tag name", "body").send_keys("f")
                area = wait_until(lambda: browser.run(
                    "var c = document.getElementById('picture');"
                    " var w = Math.round(innerWidth * devicePixelRatio),"
                    "     h = Math.round(innerHeight * devicePixelRatio);"
                    " return document.fullscreenElement === c && c.width == w && c.height == h"
                    "   && [w, h]"), 10, "full screen")
                _, image = browser.canvas()
                self.assertGreaterEqual(min(area), 2 * 482, "the area holds cells of 2 or more")
                self.assertIsNone(first_difference(image, full_screen_image(window, *area)))
                # Escape is the browser's own and never reaches it from the driver: the page's
                # way out stands in for it.
                browser.run("document.exitFullscreen()")
                wait_until(lambda: browser.run(
                    "return !document.fullscreenElement &&"
                    " document.getElementById('picture').width == Math.round(512 * %s)" % ratio),
                    10, "the page back from full screen")


class DemoPageTest(unittest.TestCase):
    """The demo's own page."""

    def test_the_page_shows_the_band_and_the_renderers_frame_of_the_same_number(self):
        self.assertTrue(os.access(RENDER, os.X_OK), "no renderer at %r" % RENDER)
        with Chromium() as browser, PageServer(PAGE) as server:
            browser.open(server.url)
            self.assertEqual(browser.driver.title, "Kelvarine")
            wait_until(lambda: browser.frames() >= 150, 20, "150 frames")
            frames, image = browser.canvas()
            self.assertEqual(image.size, (WINDOW_SIDE, WINDOW_SIDE))
            self.assertIsNone(band_fault(image))
            frame = renderer_frame(frames)
            counts = dict((colour, n) for n, colour in frame.getcolors(1 << 20))
            black = dict((colour, n) for n, colour in image.getcolors(1 << 20)).get(BLACK)
            self.assertEqual(black, counts.get(BLACK), "black pixels of frame %d" % frames)
            self.assertTrue(same_picture_but_colours(image, frame),
                            "the page's frame %d is the renderer's up to colours" % frames)
            about = browser.run("return document.getElementById('about').textContent")
            self.assertIn("no music", about)
            self.assertIn("Full screen", about)

    def test_the_pace_is_the_desktops_and_a_hidden_tab_comes_back_without_a_burst(self):
        paces = {}
        with Chromium() as demo, Chromium() as pause, PageServer(PAGE) as server, \
                PageServer(PAUSE_PAGE) as pause_server:
            demo.open(server.url)
            pause.open(pause_server.url)
            # Both measured over the same 5 s, in two browsers of their own. As on the desktop, a
            # frame is its work and then its pause: with the work set apart, what is left of the
            # demo's frame is the pause page's, however loaded the machine.
            threads = [threading.Thread(target=lambda b=b, k=k: paces.__setitem__(k, pace(b, 5)))
                       for b, k in ((demo, "demo"), (pause, "pause"))]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            (demo_rate, work), (pause_rate, _) = paces["demo"], paces["pause"]
            timer = 1000.0 / demo_rate - work
            print("frames a second: demo page %.2f (its work %.2f ms a frame), page that only"
                  " pauses %.2f; the demo's frame less its work %.2f ms, the pause page's %.2f ms"
                  % (demo_rate, work, pause_rate, timer, 1000.0 / pause_rate))
            self.assertLess(abs(timer * pause_rate / 1000.0 - 1), 0.03)
            # Another tab in front for 2 s, then the page again: it goes on at its pace, with no
            # burst of the frames the browser held back.
            demo.run("window.timesHidden = 0; document.addEventListener('visibilitychange',"
                     " function () { if (document.hidden) window.timesHidden++; });")
            page = demo.driver.current_window_handle
            demo.driver.switch_to.new_window("tab")
            demo.driver.execute_async_script("setTimeout(arguments[0], 2000)")
            demo.driver.close()
            demo.driver.switch_to.window(page)
            wait_until(lambda: demo.run("return document.visibilityState") == "visible", 10,
                       "the page visible again")
            self.assertGreaterEqual(demo.run("return window.timesHidden"), 1)
            self.assertLess(rate(demo, 1), 55, "frames a second after the tab came back")

    def test_nothing_goes_elsewhere_nothing_is_stored_and_it_runs_offline(self):
        with Chromium() as browser:
            with PageServer(PAGE) as server:
                browser.open(server.url)
                wait_until(lambda: browser.frames() >= 10, 10, "10 frames")
                # The policy refuses a request elsewhere, and says so.
                outcome = browser.driver.execute_async_script(
                    "var done = arguments[0], seen = [];"
                    "document.addEventListener('securitypolicyviolation',"
                    "  function (e) { seen.push(e.effectiveDirective); });"
                    "fetch('http://127.0.0.2:9/elsewhere').then(function () { done('loaded'); },"
                    "  function () { setTimeout(function () { done(seen.join()); }, 50); });")
                self.assertEqual(outcome, "connect-src")
                # Every request the page made (the browser's own pages and services are not its).
                urls = []
                for entry in browser.driver.get_log("performance"):
                    message = json.loads(entry["message"])["message"]
                    params = message.get("params", {})
                    if message["method"] == "Network.requestWillBeSent" and \
                            params.get("documentURL", "").startswith(server.url):
                        urls.append(params["request"]["url"])
                self.assertIn(server.url + "kelvarine.wasm", urls)
                others = [u for u in urls if not u.startswith((server.url, "data:"))
                          and "127.0.0.2" not in u]
                self.assertEqual(others, [])
                self.assertEqual(browser.driver.get_cookies(), [])
                self.assertEqual(browser.run("return [document.cookie, localStorage.length,"
                                             " sessionStorage.length]"), ["", 0, 0])
                self.assertEqual(browser.driver.execute_async_script(
                    "var done = arguments[0];"
                    " indexedDB.databases().then(function (d) { done(d.length); })"), 0)
                problems = [e["message"] for e in browser.driver.get_log("browser")
                            if e["level"] == "SEVERE" and "127.0.0.2" not in e["message"]]
                self.assertEqual(problems, [])
            # Offline once loaded: the server is gone, the frames go on.
            frames = browser.frames()
            wait_until(lambda: browser.frames() >= frames + 25, 10, "frames with no server")


class ProblemTest(unittest.TestCase):
    """One plain sentence in place of the canvas when the page cannot run."""

    def sentence(self, browser):
        return browser.run("var p = document.getElementById('problem');"
                           " return [p.hidden, p.textContent,"
                           " document.getElementById('picture').hidden]")

    def test_a_missing_webassembly_file_and_a_browser_without_webassembly(self):
        with Chromium() as browser, PageServer(PAGE, handler=FlakyHandler) as server:
            browser.open(server.url)
            hidden, text, canvas_hidden = self.sentence(browser)
            self.assertEqual((hidden, canvas_hidden), (False, True))
            self.assertEqual(text, "Kelvarine could not start: its WebAssembly file did not load.")
        with Chromium() as browser, PageServer(PAGE) as server:
            # A browser without WebAssembly: the page finds none when it starts.
            browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                           {"source": "delete window.WebAssembly;"})
            browser.open(server.url)
            hidden, text, canvas_hidden = self.sentence(browser)
            self.assertEqual((hidden, canvas_hidden), (False, True))
            self.assertEqual(text, "Kelvarine needs WebAssembly, which this browser does not run.")


if __name__ == "__main__":
    unittest.main()
