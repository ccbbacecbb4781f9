# SPDX-License-Identifier: MIT
"""The real demo on GNOME's compositor as GNOME runs it: mutter headless on a virtual monitor, in
a D-Bus session of its own with PipeWire, all in a private runtime folder. Mutter offers no
server-side decorations, so the frame is libdecor's. The output is read through mutter's
ScreenCast (a PipeWire stream, one frame taken by GStreamer's pipewiresrc), the pointer and the
keys go through its RemoteDesktop, as a remote user's would: the title bar above the exact
picture, a click on the close box and Alt+F4, each ending the demo with 0 and its player."""

import os
import signal
import subprocess
import unittest

import dbus
from gi.repository import GLib
from PIL import Image

from demo_run import DemoRun, Player, PresentProbe
from desktop_session import DesktopSession
from layout import WINDOW_SIDE
from pictures import band_box
from processes import become_subreaper
from waiting import wait_for_no_fault, wait_until
from wayland_test import BUTTON_FACE, exact_picture_fault

DEMO = os.path.abspath(os.environ.get("KELVARINE", "../../build/kelvarine"))
FAKE_PLAYER = os.environ.get("KELVARINE_FAKE_PLAYER", "../../build/tests/fake_player")
PROBE = os.environ.get("KELVARINE_PRESENT_PROBE", "../../build/tests/present_probe")
# evdev's codes, as RemoteDesktop takes them.
BUTTON_LEFT, KEY_LEFTALT, KEY_F4 = 272, 56, 62
MUTTER = "org.gnome.Mutter"


class Mutter(DesktopSession):
    """PipeWire with WirePlumber and mutter on a virtual monitor of `width` by `height`, in a
    private session; a screen cast of the monitor with a remote desktop beside it."""

    def __init__(self, width=1024, height=768):
        super().__init__("kelvarine-gnome-")
        self.width, self.height = width, height

    def start_desktop(self):
        self.start("pipewire", ["pipewire"])
        self.start("wireplumber", ["wireplumber"])
        self.socket = "kelvarine-test"
        self.start("mutter", ["mutter", "--headless", "--wayland", "--no-x11",
                              "--wayland-display=" + self.socket,
                              "--virtual-monitor", "%dx%d" % (self.width, self.height)])
        wait_until(lambda: self.bus.name_has_owner(MUTTER + ".RemoteDesktop") and
                   self.bus.name_has_owner(MUTTER + ".ScreenCast"), 20, "mutter's services")
        self._cast()
        self.wait_for_socket(self.socket)
        self.env = dict(self.env, WAYLAND_DISPLAY=self.socket)

    def _cast(self):
        """A remote desktop session with a screen cast of the monitor; its PipeWire node."""
        remote = self.bus.get_object(MUTTER + ".RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        path = dbus.Interface(remote, MUTTER + ".RemoteDesktop").CreateSession()
        session = self.bus.get_object(MUTTER + ".RemoteDesktop", path)
        self.remote = dbus.Interface(session, MUTTER + ".RemoteDesktop.Session")
        session_id = session.Get(MUTTER + ".RemoteDesktop.Session", "SessionId",
                                 dbus_interface="org.freedesktop.DBus.Properties")
        cast = self.bus.get_object(MUTTER + ".ScreenCast", "/org/gnome/Mutter/ScreenCast")
        path = dbus.Interface(cast, MUTTER + ".ScreenCast").CreateSession(
            {"remote-desktop-session-id": session_id})
        cast_session = dbus.Interface(self.bus.get_object(MUTTER + ".ScreenCast", path),
                                      MUTTER + ".ScreenCast.Session")
        self.stream = cast_session.RecordMonitor("", {})
        nodes = []
        self.bus.add_signal_receiver(lambda node: nodes.append(int(node)), "PipeWireStreamAdded",
                                     MUTTER + ".ScreenCast.Stream", path=self.stream)
        self.remote.Start()
        context = GLib.MainContext.default()
        self.node = wait_until(lambda: context.iteration(False) and False or
                               (nodes[0] if nodes else None), 10, "the screen cast's stream")

    def screenshot(self):
        """The monitor as an RGB image: one frame of the screen cast."""
        shot = os.path.join(self.home, "shot.png")
        subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % self.node,
                        "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!", "filesink",
                        "location=" + shot], env=self.env, check=True, timeout=20,
                       stdout=subprocess.DEVNULL)
        with Image.open(shot) as image:
            return image.convert("RGB")

    def point(self, x, y):
        # Moved onto the spot, then within it: a client may see where the pointer is over its
        # surface only from a motion after it entered.
        self.remote.NotifyPointerMotionAbsolute(self.stream, float(x - 1), float(y))
        self.remote.NotifyPointerMotionAbsolute(self.stream, float(x), float(y))

    def click(self, x, y, hover=None):
        """A click at (x, y); with `hover` (a box), once what it shows has changed under the
        pointer (a button lit), as a user clicks once the button answers."""
        before = self.screenshot().crop(hover) if hover else None
        self.point(x, y)
        if hover:
            wait_until(lambda: self.screenshot().crop(hover) != before, 10,
                       "the button under the pointer to light")
        self.remote.NotifyPointerButton(BUTTON_LEFT, True)
        self.remote.NotifyPointerButton(BUTTON_LEFT, False)

    def keys(self, *codes):
        """Presses `codes` in order, then lets them go the other way round."""
        for code in codes:
            self.remote.NotifyKeyboardKeycode(code, True)
        for code in reversed(codes):
            self.remote.NotifyKeyboardKeycode(code, False)


def framed_window(image):
    """(content box, title bar's height) of the demo's window on the monitor, or None: its band's
    top row is the first run of the band's colour as wide as the window, the title bar (one colour
    at its left end) stands right above it."""
    box = band_box(image, WINDOW_SIDE, BUTTON_FACE)
    if box is None or box[1] < 1:
        return None
    left, top = box[0], box[1]
    bar, colour = top, image.getpixel((left + 5, top - 1))
    while bar > 0 and image.getpixel((left + 5, bar - 1)) == colour:
        bar -= 1
    return box, top - bar


class GnomeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()
        cls.mutter = Mutter().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.mutter.stop()

    def test_the_title_bar_stands_above_the_exact_picture(self):
        mutter = self.mutter
        with PresentProbe([PROBE], mutter.env):
            def fault():
                image = mutter.screenshot()
                found = framed_window(image)
                if found is None:
                    return "no window"
                content, bar = found
                if bar < 16:
                    return "a title bar of %d rows" % bar
                title = image.crop((content[0] + WINDOW_SIDE // 3, content[1] - bar,
                                    content[0] + 2 * WINDOW_SIDE // 3, content[1]))
                if len(title.getcolors(1 << 16)) < 3:
                    return "no title in the title bar"
                return exact_picture_fault(image.crop(content), fullscreen=False)
            wait_for_no_fault(fault, 20, "the framed window")

    def test_its_close_box_and_alt_f4_end_it_with_0_and_the_player_with_it(self):
        mutter = self.mutter
        for way in ("the close box", "Alt+F4"):
            with self.subTest(way=way):
                demo = DemoRun([DEMO], mutter.env, player=Player.fake,
                               player_program=FAKE_PLAYER)
                self.addCleanup(demo.finish)
                player = demo.player_pid()
                content, bar = wait_until(lambda: framed_window(mutter.screenshot()), 20,
                                          "the window on mutter")
                if way == "Alt+F4":
                    # Focused as a user focuses it, by a click on its title.
                    mutter.click(content[0] + 40, content[1] - bar // 2)
                    mutter.keys(KEY_LEFTALT, KEY_F4)
                else:
                    # The title bar's last button, at its right end.
                    x, y = content[2] - 16, content[1] - bar // 2
                    mutter.click(x, y, hover=(x - 8, y - 8, x + 8, y + 8))
                self.assertEqual(demo.finish(10), 0)
                _, status = os.waitpid(player, 0)
                self.assertTrue(os.WIFSIGNALED(status))
                self.assertEqual(os.WTERMSIG(status), signal.SIGKILL)
                wait_until(lambda: framed_window(mutter.screenshot()) is None, 10,
                           "the window to go")


if __name__ == "__main__":
    unittest.main()
