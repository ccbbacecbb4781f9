# SPDX-License-Identifier: MIT
"""A private Wine prefix for the Windows tests, made the one way both the ctest run of the
cross-built tests (scripts/test-windows) and the Windows window test need: a fresh prefix, booted
on the X display of the environment it is given (one wineserver serves one desktop on one display),
its wineserver kept up so that each test does not pay Wine's start-up, crash dialogs off, and
optionally a button-face colour of the test's own. Removed with its wineserver afterwards.

As a command: `wineprefix.py make FOLDER` boots FOLDER as a prefix; `wineprefix.py remove FOLDER`
ends its wineserver and removes it."""

import os
import shutil
import subprocess
import sys
import tempfile

from processes import processes_of_prefix
from waiting import wait_until

WINE = os.environ.get("KELVARINE_WINE", "wine")
WINESERVER = os.path.join(os.path.dirname(os.path.realpath(shutil.which(WINE) or WINE)),
                          "wineserver")
if not os.path.exists(WINESERVER):
    WINESERVER = "wineserver"
QUIET_WINE = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}


def make_prefix(env, folder=None, button_face=None):
    """Boots a prefix in `folder` (a new scratch folder when None) for the display of `env`;
    returns the environment that runs programs in it."""
    if folder is not None:
        os.makedirs(folder, exist_ok=True)
    env = dict(env, WINEPREFIX=folder or tempfile.mkdtemp(prefix="kelvarine-wine-prefix-"),
               **QUIET_WINE)
    quiet = dict(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    subprocess.run([WINESERVER, "-p"], check=True, **quiet)
    subprocess.run(["wineboot", "--init"], check=True, **quiet)
    settings = [(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Debugger", "none")]
    if button_face is not None:
        settings.append((r"HKCU\Control Panel\Colors", "ButtonFace", "%d %d %d" % button_face))
    for key, name, value in settings:
        subprocess.run([WINE, "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                       check=True, **quiet)
    if button_face is not None:
        # The desktop read the colours when it started: start it again with the new ones.
        stop_wine(env)
        subprocess.run([WINESERVER, "-p"], check=True, **quiet)
    return env


def wine_programs(env):
    """The prefix's Wine processes still running. The session bus Wine starts for the display
    (dbus-launch and its daemon) ends with the display, not with Wine, and is left out."""
    return [command for _, command in processes_of_prefix(env["WINEPREFIX"])
            if not os.path.basename((command.split() or [""])[0]).startswith("dbus-")]


def stop_wine(env):
    """Ends the prefix's wineserver and its programs, and waits until they are all gone."""
    quiet = dict(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run([WINESERVER, "-k"], **quiet)
    subprocess.run([WINESERVER, "-w"], **quiet)
    wait_until(lambda: not wine_programs(env), 30, "the end of the prefix's Wine programs")


def boot_prefix(env, attempts=3):
    """Starts the prefix's wineserver, kept up, and boots the prefix again. On a loaded machine
    wineboot now and then fails (exit 1, nothing said): the prefix's Wine is then ended and booted
    again, up to `attempts` times in all, and the last failure is raised with what it printed."""
    quiet = dict(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    for attempt in range(attempts):
        subprocess.run([WINESERVER, "-p"], check=True, **quiet)
        # Into a file, not a pipe: the programs wineboot starts keep what it was given open.
        with tempfile.TemporaryFile() as said:
            booted = subprocess.run(["wineboot"], env=dict(env, WINEDEBUG="err+all"),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=said, timeout=120)
            if booted.returncode == 0:
                return
            said.seek(0)
            if attempt + 1 == attempts:
                raise AssertionError("wineboot failed (exit %d): %s"
                                     % (booted.returncode, said.read().decode(errors="replace")))
        stop_wine(env)


def remove_prefix(env):
    subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    shutil.rmtree(env["WINEPREFIX"], ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("make", "remove"):
        sys.exit("usage: wineprefix.py make|remove FOLDER")
    environment = dict(os.environ, WINEPREFIX=sys.argv[2], **QUIET_WINE)
    if sys.argv[1] == "make":
        make_prefix(environment, sys.argv[2])
    else:
        remove_prefix(environment)
