# SPDX-License-Identifier: MIT
"""needs.py TOOL... -- COMMAND...: runs COMMAND when every TOOL is on PATH; otherwise says which
are missing and exits 77, which CTest reports as skipped (a packager's build machine may have no
X server, Wine or lintian)."""

import os
import shutil
import sys

SKIPPED = 77

if __name__ == "__main__":
    split = sys.argv.index("--")
    tools, command = sys.argv[1:split], sys.argv[split + 1:]
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print("skipped: %s not installed (scripts/setup test installs them)" % ", ".join(missing))
        sys.exit(SKIPPED)
    os.execvp(command[0], command)
