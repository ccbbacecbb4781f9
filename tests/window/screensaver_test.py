# SPDX-License-Identifier: MIT
"""The demo as a hack of Debian's own XScreenSaver, on a private Xvfb. XScreenSaver refuses to
start hacks as root, so the test makes a throwaway user of its own (a name no other run takes),
runs xscreensaver as that user with a private home holding its settings (the demo as its one
program, by its full path), activates it, looks at the screen, deactivates it, and checks that the
hack is gone with nothing left: no process, no shared memory segment. The user and its files are
removed however the test ends. Also the way XScreenSaver's settings start a hack for their
preview pane: --root --window-id ID with XSCREENSAVER_WINDOW set; and mate-screensaver with the
installed entry, under a private D-Bus session."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

from modes_test import BareWindow, screenshot
from pictures import spiral_fault
from processes import become_subreaper
from throwaway_user import ThrowawayUser, processes_of
from waiting import wait_for_no_fault, wait_until
from xsession import XSession

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
BUILD = os.environ.get("KELVARINE_BUILD_DIR", "../../build/release")
# Where mate-screensaver runs its hacks from (besides its own folder): a fixed system folder.
MATE_HACK_FOLDER = "/usr/libexec/xscreensaver"


def segments_of(uid):
    """The System V shared memory segments owned by the user `uid`: (id, creator's pid)."""
    segments = []
    with open("/proc/sysvipc/shm") as f:
        header = f.readline().split()
        for line in f:
            fields = dict(zip(header, line.split()))
            if int(fields["uid"]) == uid:
                segments.append((int(fields["shmid"]), int(fields["cpid"])))
    return segments


def segments_made_by(pid):
    """The System V shared memory segments that process `pid` made and that are still there."""
    with open("/proc/sysvipc/shm") as f:
        header = f.readline().split()
        return [line for line in f if dict(zip(header, line.split()))["cpid"] == str(pid)]


SETTINGS = """\
mode: one
selected: 0
timeout: 1:00:00
cycle: 0
lock: False
fade: False
unfade: False
splash: False
verbose: True
programs: "Kelvarine" %s --root \\n
"""


@unittest.skipUnless(os.geteuid() == 0, "needs root to make a throwaway user")
class XScreenSaverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def setUp(self):
        self.user = ThrowawayUser()
        self.addCleanup(self.user.remove)
        # The build tree may not be open to other users: the hack goes into the home, which
        # only that user can read.
        self.hack = os.path.join(self.user.home, "bin", "kelvarine")
        os.mkdir(os.path.dirname(self.hack), 0o755)
        shutil.copy(DEMO, self.hack)
        os.chmod(self.hack, 0o755)
        with open(os.path.join(self.user.home, ".xscreensaver"), "w") as f:
            f.write(SETTINGS % self.hack)
        for root, folders, files in os.walk(self.user.home):
            for name in folders + files:
                os.chown(os.path.join(root, name), self.user.uid, -1)
        self.log = os.path.join(self.user.home, "xscreensaver.log")

    def command(self, session, *arguments):
        process = self.user.run_as(["xscreensaver-command", *arguments],
                                   {"DISPLAY": session.display}, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.assertEqual(process.wait(20), 0, "xscreensaver-command %s" % " ".join(arguments))

    def log_text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def hacks(self):
        return [pid for pid, command in processes_of(self.user.uid) if self.hack in command]

    def test_activated_it_shows_the_scaled_picture_and_deactivated_nothing_is_left(self):
        with XSession(1024, 768, window_manager=False) as session:
            with open(self.log, "wb") as log:
                saver = self.user.run_as(["xscreensaver", "--no-splash", "--verbose"],
                                         {"DISPLAY": session.display}, stdout=log,
                                         stderr=subprocess.STDOUT)
            try:
                # Ready once it answers a command.
                wait_until(lambda: self.user.run_as(
                    ["xscreensaver-command", "-time"], {"DISPLAY": session.display},
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).wait(20) == 0,
                    20, "xscreensaver to answer")
                self.command(session, "-activate")
                hack = wait_until(lambda: self.hacks(), 20, "the hack to start")[0]
                # The picture doubled (1024 by 768 holds a square of 482), black around it.
                wait_for_no_fault(lambda: spiral_fault(screenshot(session), 1), 20,
                                  "the hack's picture on the screen")
                self.command(session, "-deactivate")
                wait_until(lambda: hack not in self.hacks(), 10, "the hack to end")
                wait_until(lambda: not any(pid == hack for _, pid in
                                           segments_of(self.user.uid)), 10,
                           "the hack's shared memory to go")
                self.assertIsNone(saver.poll(), "xscreensaver itself ended:\n" + self.log_text())
                log = self.log_text()
                self.assertIn("kelvarine", log)
                self.assertNotIn("exited abnormally with status 0", log)
            finally:
                if saver.poll() is None:
                    self.user.run_as(["xscreensaver-command", "-exit"],
                                     {"DISPLAY": session.display}, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL).wait(20)
                try:
                    saver.wait(10)
                except subprocess.TimeoutExpired:
                    saver.kill()
                    saver.wait()
            wait_until(lambda: not processes_of(self.user.uid), 10, "the user's processes to end")
            wait_until(lambda: not segments_of(self.user.uid), 10,
                       "the user's shared memory to go")


class SettingsPreviewTest(unittest.TestCase):
    """XScreenSaver's settings start a hack for their preview pane as HACK --root --window-id ID,
    with XSCREENSAVER_WINDOW naming a window too: the window id wins."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def test_the_preview_draws_into_the_window_given(self):
        with XSession(800, 600, window_manager=False) as session, \
                BareWindow(session.display, 300, 200) as pane, \
                BareWindow(session.display, 100, 100) as other:
            for name, variable in (("XSCREENSAVER_WINDOW the same", pane.id),
                                   ("XSCREENSAVER_WINDOW another", other.id)):
                with self.subTest(name):
                    demo = subprocess.Popen(
                        [DEMO, "--root", "--window-id", "0x%x" % pane.id],
                        env=dict(session.env, XSCREENSAVER_WINDOW="0x%x" % variable),
                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    try:
                        wait_for_no_fault(lambda: spiral_fault(screenshot(session, pane.id)), 10,
                                          "the preview in its pane")
                    finally:
                        demo.send_signal(signal.SIGTERM)
                        self.assertEqual(demo.wait(5), -signal.SIGTERM)
                        self.assertEqual(demo.stderr.read(), b"")
                        demo.stderr.close()


def mount_of(path):
    """The mount table line (split into fields up to the " - ") of the mount holding `path`, or
    None. A chroot's own table leaves out the mount its root lies on; the first process's table
    lists it under the same number (mount numbers are unique across namespaces)."""
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        with open("/proc/self/fdinfo/%d" % fd) as f:
            number = re.search(r"^mnt_id:\s*(\d+)", f.read(), re.M).group(1)
    finally:
        os.close(fd)
    for table in ("/proc/self/mountinfo", "/proc/1/mountinfo"):
        try:
            with open(table) as f:
                for line in f:
                    fields = line.split(" - ")[0].split()
                    if fields[0] == number:
                        return fields
        except OSError:
            pass
    return None


def namespace_propagation(folder):
    """unshare's --propagation for a mount namespace in which a bind over `folder` reaches no
    other namespace, or None if there is none. Normally all its mounts are made private; in a
    chroot whose root is not a mount point the kernel refuses that (EINVAL), and the namespace
    may keep its mounts as they are only if the one holding `folder` shares with nothing."""
    with open("/proc/self/mountinfo") as f:
        if any(line.split()[4] == "/" for line in f):
            return "private"
    fields = mount_of(folder)
    if fields is None or any(field.startswith("shared:") for field in fields[6:]):
        return None
    return "unchanged"


class MateScreenSaverTest(unittest.TestCase):
    """mate-screensaver with the entry `cmake --install` installs, on a private Xvfb and a private
    D-Bus session, its settings in a key file of the test's own. It runs only hacks found in
    /usr/libexec/xscreensaver (or its own folder): the test gives it a private mount namespace in
    which a folder of the test's own, holding the demo, is bound over that one, so that nothing
    of the system is touched (in a chroot, see namespace_propagation)."""

    @classmethod
    def setUpClass(cls):
        become_subreaper()

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kelvarine-mate-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        root = os.path.join(self.scratch, "installed")
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"],
                                env=dict(os.environ, DESTDIR=root), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.data = os.path.join(root, "usr", "share")
        self.assertTrue(os.path.exists(os.path.join(self.data, "applications", "screensavers",
                                                    "kelvarine.desktop")))
        # The hack folder as the package makes it, with the program itself in place of the link
        # (the installed link points to /usr/bin, which is not ours).
        self.hacks = os.path.join(self.scratch, "hacks")
        os.mkdir(self.hacks)
        shutil.copy(os.path.join(root, "usr", "bin", "kelvarine"),
                    os.path.join(self.hacks, "kelvarine"))
        home = os.path.join(self.scratch, "home")
        config = os.path.join(self.scratch, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        os.mkdir(home)
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write("[org/mate/screensaver]\nmode='single'\n"
                    "themes=['screensavers-kelvarine']\nlock-enabled=false\n"
                    "idle-activation-enabled=false\n")
        self.env = {"HOME": home, "XDG_CONFIG_HOME": config,
                    "XDG_DATA_DIRS": self.data + ":/usr/share", "GSETTINGS_BACKEND": "keyfile",
                    "NO_AT_BRIDGE": "1", "PATH": "/usr/bin:/bin"}
        self.log = os.path.join(self.scratch, "mate-screensaver.log")

    def start_bus(self, session):
        read_fd, write_fd = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                "--print-address=%d" % write_fd], pass_fds=(write_fd,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            address = f.readline().strip()
        self.addCleanup(self.end, bus)
        self.assertTrue(address, "the private D-Bus session did not start")
        self.env.update(DISPLAY=session.display, DBUS_SESSION_BUS_ADDRESS=address)

    def end(self, process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    def command(self, *arguments):
        self.answer = subprocess.run(["mate-screensaver-command", *arguments], env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     timeout=20)
        return self.answer

    def log_text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def explained(self, what):
        """`what`, with the last command's answer and mate-screensaver's own log, which say why."""
        answer = getattr(self, "answer", None)
        if answer is not None:
            what += "\n%s answered %d: %s" % (" ".join(answer.args), answer.returncode,
                                              answer.stdout.strip())
        return what + "\nmate-screensaver's log:\n" + self.log_text()

    def wait_for(self, predicate, timeout, what):
        try:
            return wait_until(predicate, timeout, what)
        except TimeoutError as error:
            raise AssertionError(self.explained(str(error))) from None

    @unittest.skipUnless(os.geteuid() == 0, "needs root for a private mount namespace")
    def test_the_installed_entry_runs_the_hack_and_deactivated_it_is_gone(self):
        with XSession(1024, 768, window_manager=False) as session:
            self.start_bus(session)
            propagation = namespace_propagation(MATE_HACK_FOLDER)
            self.assertIsNotNone(propagation, "the mount holding %s is shared with other "
                                 "namespaces and cannot be made private here (a chroot whose "
                                 "root is not a mount point)" % MATE_HACK_FOLDER)
            with open(self.log, "wb") as log:
                saver = subprocess.Popen(
                    ["unshare", "--mount", "--propagation", propagation, "--", "sh", "-ec",
                     'mount --bind "$1" "$2"; exec mate-screensaver --no-daemon --debug',
                     "sh", self.hacks, MATE_HACK_FOLDER],
                    env=self.env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            self.addCleanup(self.end, saver)
            self.wait_for(lambda: self.command("--query").returncode == 0, 20,
                          "mate-screensaver to answer")
            self.assertEqual(self.command("--activate").returncode, 0,
                             self.explained("--activate"))
            self.wait_for(lambda: "Setting command for job: 'kelvarine --root'" in
                          self.log_text(), 20, "mate-screensaver to start the hack")
            wait_for_no_fault(lambda: spiral_fault(screenshot(session), 1), 20,
                              "the hack's picture on the screen")
            self.assertEqual(self.command("--deactivate").returncode, 0,
                             self.explained("--deactivate"))
            self.wait_for(lambda: "Job died" in self.log_text(), 10, "the hack to end")
            hack = int(re.search(r"Waiting on process (\d+)", self.log_text()).group(1))
            wait_until(lambda: not os.path.exists("/proc/%d" % hack) or
                       open("/proc/%d/stat" % hack).read().rsplit(")", 1)[1].split()[0] == "Z",
                       10, "the hack's process to go")
            wait_until(lambda: not segments_made_by(hack), 10, "the hack's shared memory to go")
            self.assertIsNone(saver.poll(), "mate-screensaver ended:\n" + self.log_text())


if __name__ == "__main__":
    unittest.main()
