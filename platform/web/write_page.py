# SPDX-License-Identifier: MIT
"""write_page.py TEMPLATE PAGE [SCRIPT]: writes the page from its template, with the
Content-Security-Policy that lets it load only its own files: its script and the WebAssembly from
its own origin, its one inline style by its hash, nothing else (no other origin, no frames, no
forms). SCRIPT names the page's script in place of kelvarine.js (the tests' probe)."""

import base64
import hashlib
import re
import sys

template, page = sys.argv[1:3]
with open(template, encoding="utf-8") as f:
    text = f.read()
if len(sys.argv) > 3:
    text = text.replace('src="kelvarine.js"', 'src="%s"' % sys.argv[3])
styles = re.findall(r"<style>(.*?)</style>", text, re.S)
hashes = " ".join("'sha256-%s'" % base64.b64encode(hashlib.sha256(s.encode()).digest()).decode()
                  for s in styles)
policy = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
          "img-src data:; style-src %s; base-uri 'none'; form-action 'none'" % hashes)
with open(page, "w", encoding="utf-8") as f:
    f.write(text.replace("@CONTENT_SECURITY_POLICY@", policy))
