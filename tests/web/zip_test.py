# SPDX-License-Identifier: MIT
"""The page's zip (scripts/package --web): made by CPack from the web build, it holds the page's
three files, the licence and the README that says how to put them on a static host; unpacked and
served as a static host would, the page runs in Chromium."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from browser import PAGE, Chromium, PageServer, wait_until

VERSION = os.environ.get("KELVARINE_VERSION", "")


class WebZipTest(unittest.TestCase):
    def test_the_zip_holds_the_page_the_licence_and_the_readme_and_runs_once_unpacked(self):
        scratch = tempfile.mkdtemp(prefix="kelvarine-web-zip-")
        self.addCleanup(shutil.rmtree, scratch, True)
        result = subprocess.run(["cpack", "-G", "ZIP", "-B", scratch], cwd=PAGE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=240)
        self.assertEqual(result.returncode, 0, result.stdout)
        top = "kelvarine-%s-web" % VERSION
        page_files = ("index.html", "kelvarine.js", "kelvarine.wasm")
        with zipfile.ZipFile(os.path.join(scratch, top + ".zip")) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
            self.assertEqual(names, {"%s/%s" % (top, name) for name in
                                     page_files + ("LICENSE.txt", "README.txt")})
            for name in page_files:
                with open(os.path.join(PAGE, name), "rb") as f:
                    self.assertEqual(archive.read("%s/%s" % (top, name)), f.read(), name)
            readme = archive.read(top + "/README.txt").decode()
            self.assertIn("Kelvarine %s for a web page" % VERSION, readme)
            self.assertIn("static host", readme)
            self.assertIn("python3 -m http.server", readme)
            self.assertIn("MIT License", archive.read(top + "/LICENSE.txt").decode())
            archive.extractall(scratch)
        with Chromium() as browser, PageServer(os.path.join(scratch, top)) as server:
            browser.open(server.url)
            self.assertEqual(browser.run("return kelvarinePage.problem"), "")
            wait_until(lambda: browser.frames() >= 5, 10, "5 frames")


if __name__ == "__main__":
    unittest.main()
