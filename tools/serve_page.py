# SPDX-License-Identifier: MIT
"""serve_page.py FOLDER PORT: serves FOLDER on 127.0.0.1 at PORT (0: a free one) until Ctrl+C or
SIGTERM, quietly, WebAssembly as application/wasm; prints the address once it listens. Also the
server the browser tests start (PageServer)."""

import functools
import http.server
import signal
import sys
import threading


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class PageServer:
    """FOLDER served on 127.0.0.1 from a thread of its own; `url` is its address."""

    def __init__(self, folder, port=0, handler=QuietHandler):
        self.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), functools.partial(handler, directory=folder))
        self.server.daemon_threads = True
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    try:
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), functools.partial(QuietHandler, directory=folder))
    except OSError as error:
        print("kelvarine: cannot serve on 127.0.0.1:%d: %s" % (port, error.strerror),
              file=sys.stderr)
        sys.exit(1)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("Kelvarine's page: http://127.0.0.1:%d/ (Ctrl+C ends the server)"
          % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
