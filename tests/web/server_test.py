# SPDX-License-Identifier: MIT
"""The server of scripts/run-web (tools/serve_page.py) as a user runs it: it prints the address
once it listens on 127.0.0.1 only, serves the page with WebAssembly as application/wasm, says in
one line why it cannot serve on a port in use, and ends quietly on SIGTERM."""

import os
import signal
import subprocess
import sys
import unittest
import urllib.request

from browser import HERE, PAGE

SERVER = os.path.join(HERE, "..", "..", "tools", "serve_page.py")


class ServerTest(unittest.TestCase):
    def start(self, port):
        server = subprocess.Popen([sys.executable, SERVER, PAGE, str(port)],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: server.poll() is None and server.kill())
        self.addCleanup(lambda: server.stdout.close() or server.stderr.close())
        return server

    def test_it_serves_the_page_on_127_0_0_1_and_ends_on_sigterm(self):
        server = self.start(0)
        line = server.stdout.readline()
        self.assertRegex(line, r"^Kelvarine's page: http://127\.0\.0\.1:[0-9]+/ ")
        url = line.split()[2]
        with urllib.request.urlopen(url) as page:
            self.assertIn(b"<title>Kelvarine</title>", page.read())
        with urllib.request.urlopen(url + "kelvarine.wasm") as wasm:
            self.assertEqual(wasm.headers["Content-Type"], "application/wasm")
            self.assertEqual(wasm.read()[:4], b"\0asm")
        # Taken, that port: a second server says so and ends.
        second = self.start(int(url.rsplit(":", 1)[1].strip("/")))
        self.assertEqual(second.wait(10), 1)
        self.assertRegex(second.stderr.read(),
                         r"^kelvarine: cannot serve on 127\.0\.0\.1:\d+: .+\n$")
        server.send_signal(signal.SIGTERM)
        self.assertEqual(server.wait(10), 0)
        self.assertEqual(server.stderr.read(), "")


if __name__ == "__main__":
    unittest.main()
