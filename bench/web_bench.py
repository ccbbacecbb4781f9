# SPDX-License-Identifier: MIT
"""web_bench.py PAGE [NATIVE]: the web page's figures in Chromium headless, beside the native
demo's where NATIVE (the output of kelvarine-live-bench in a real window) is given: the work of a
frame measured inside the page (performance.now(), the mean of the last 500 frames, as the
browser's clock steps by 0.1 ms; against the native tile feedback, present and spark), the first
picture after the page's load event (median of 5 loads), the frame rate against a page that only
pauses 20 ms (both at once, 5 s), and the size of kelvarine.wasm plus kelvarine.js, also
compressed with gzip and brotli. Figures only, never asserted."""

import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import PAUSE_PAGE, Chromium, PageServer, wait_until  # noqa: E402

GOAL_WORK_RATIO = 2.0
GOAL_FIRST_PICTURE_MS = 150
GOAL_SIZE_KB = 250


def native_work(path):
    """The native frame's work in ms: the medians of its tile feedback, present and spark."""
    with open(path) as f:
        text = f.read()
    found = re.search(r"tile feedback ([0-9.]+) / [0-9.]+, present ([0-9.]+) / [0-9.]+, "
                      r"spark ([0-9.]+)", text)
    return sum(float(v) for v in found.groups()) if found else None


def sizes(page):
    files = [os.path.join(page, name) for name in ("kelvarine.wasm", "kelvarine.js")]
    data = [open(f, "rb").read() for f in files]
    raw = sum(len(d) for d in data)
    zipped = sum(len(gzip.compress(d, 9)) for d in data)
    brotli = None
    if shutil.which("brotli"):
        brotli = sum(len(subprocess.run(["brotli", "-c", "-q", "11", f], check=True,
                                        stdout=subprocess.PIPE).stdout) for f in files)
    return [len(d) for d in data], raw, zipped, brotli


def main():
    page = sys.argv[1]
    native = native_work(sys.argv[2]) if len(sys.argv) > 2 else None
    (wasm, js), raw, zipped, brotli = sizes(page)
    print("size: kelvarine.wasm %.1f KB + kelvarine.js %.1f KB = %.1f KB (goal: at most %d KB);"
          " gzip %.1f KB, brotli %s" % (wasm / 1000, js / 1000, raw / 1000, GOAL_SIZE_KB,
                                        zipped / 1000,
                                        "%.1f KB" % (brotli / 1000) if brotli else "not installed"))
    with Chromium() as browser, PageServer(page) as server:
        firsts = []
        for _ in range(5):
            browser.open(server.url)
            firsts.append(wait_until(lambda: browser.run(
                "var n = performance.getEntriesByType('navigation')[0];"
                " return n.loadEventEnd > 0 && kelvarinePage.firstPictureAt >= 0 &&"
                " [kelvarinePage.firstPictureAt - n.loadEventStart]"), 20, "the first picture")[0])
        print("first picture after the load event, median of 5 loads: %.1f ms (goal: at most %d"
              " ms; each: %s)" % (statistics.median(firsts), GOAL_FIRST_PICTURE_MS,
                                   ", ".join("%.1f" % f for f in firsts)))
        wait_until(lambda: browser.run("return kelvarinePage.frames") >= 520, 30, "520 frames")
        work = browser.run("return kelvarinePage.recentWork.slice()")
        mean = statistics.fmean(work)
        line = "work of a frame in the page (mean of %d): %.3f ms" % (len(work), mean)
        if native:
            line += ("; native demo (tile feedback + present + spark, medians): %.3f ms;"
                     " page / native %.2f (goal: at most %.1f)"
                     % (native, mean / native, GOAL_WORK_RATIO))
        print(line)
    rates = {}
    with Chromium() as demo, Chromium() as pause, PageServer(page) as server, \
            PageServer(PAUSE_PAGE) as pause_server:
        demo.open(server.url)
        pause.open(pause_server.url)

        def rate(browser, key):
            script = "return [kelvarinePage.frames, performance.now()]"
            frames, start = browser.run(script)
            time.sleep(5)
            frames_after, end = browser.run(script)
            rates[key] = (frames_after - frames) * 1000.0 / (end - start)

        threads = [threading.Thread(target=rate, args=(demo, "demo")),
                   threading.Thread(target=rate, args=(pause, "pause"))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    print("frames a second over 5 s: page %.2f, a page that only pauses 20 ms %.2f;"
          " page / pause %.4f" % (rates["demo"], rates["pause"], rates["demo"] / rates["pause"]))


if __name__ == "__main__":
    main()
