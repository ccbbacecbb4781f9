# SPDX-License-Identifier: MIT
"""The Windows zip: made by CPack from the Windows build, it holds the exe, the screen saver and
the console companion, which import only Windows' own DLLs and whose versions each name their own
file, the plain-text README and the music folder's note."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from xml.etree import ElementTree

BUILD = os.environ.get("KELVARINE_BUILD_DIR", "../../build/windows-check")
VERSION = os.environ.get("KELVARINE_VERSION", "")
OBJDUMP = os.environ.get("KELVARINE_OBJDUMP", "x86_64-w64-mingw32-objdump")
PROGRAMS = ("kelvarine.exe", "kelvarine.scr", "kelvarine.com")
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "SHELL32.DLL", "WINMM.DLL",
               "MSVCRT.DLL", "ADVAPI32.DLL"}


class ZipTest(unittest.TestCase):
    def test_the_zip_holds_the_exe_the_readme_and_the_music_note(self):
        scratch = tempfile.mkdtemp(prefix="kelvarine-zip-")
        self.addCleanup(shutil.rmtree, scratch, True)
        result = subprocess.run(["cpack", "-G", "ZIP", "-B", scratch], cwd=BUILD,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=240)
        self.assertEqual(result.returncode, 0, result.stdout)
        top = "kelvarine-%s-windows-x86_64" % VERSION
        with zipfile.ZipFile(os.path.join(scratch, top + ".zip")) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
            programs = {top + "/" + name for name in PROGRAMS}
            self.assertEqual(names, programs | {top + "/README.txt", top + "/LICENSE.txt",
                                                top + "/music/README.txt"})
            readme = archive.read(top + "/README.txt").decode()
            self.assertIn("Kelvarine %s for Windows" % VERSION, readme)
            # Why the shell's box comes at every start, and how the music is added, first.
            opening = "\n".join(readme.splitlines()[:8])
            self.assertIn('"File not found"', opening)
            self.assertIn("music\\a2t_play32.exe", opening)
            # What kelvarine.com is for.
            self.assertRegex(readme, r"kelvarine\.com[^.]*console")
            self.assertIn("MIT License", archive.read(top + "/LICENSE.txt").decode())
            for name in sorted(names - programs):
                with self.subTest(text=name):
                    text = archive.read(name).decode()
                    self.assertIn("\r\n", text)
                    self.assertEqual(text.count("\n"), text.count("\r\n"), name)
            for name in programs:
                archive.extract(name, scratch)
        for name in PROGRAMS:
            with self.subTest(program=name):
                program = os.path.join(scratch, top, name)
                self.check_the_manifest(program)
                self.check_the_version(program, name)
                dump = subprocess.run([OBJDUMP, "-p", program], stdout=subprocess.PIPE,
                                      text=True, check=True).stdout
                imports = {line.split()[-1].upper() for line in dump.splitlines()
                           if "DLL Name:" in line}
                self.assertTrue(imports)
                self.assertLessEqual(imports, SYSTEM_DLLS)

    def check_the_manifest(self, program):
        manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", program],
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
        root = ElementTree.fromstring(manifest)
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        systems = {element.get("Id") for element in root.iter(compatibility + "supportedOS")}
        self.assertEqual(systems, {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    # Windows 7
                                   "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    # 8
                                   "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    # 8.1
                                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})   # 10 and 11
        pages = [element.text for element in root.iter() if element.tag.endswith("activeCodePage")]
        self.assertEqual(pages, ["UTF-8"])
        # Aware of each monitor's DPI (version 2 where Windows has it, else per monitor).
        awareness = {element.tag.split("}")[-1]: element.text for element in root.iter()
                     if element.tag.lower().endswith(("dpiaware", "dpiawareness"))}
        self.assertEqual(awareness, {"dpiAware": "true/pm", "dpiAwareness": "PerMonitorV2"})
        # The common controls of version 6: message boxes in the desktop's current style.
        assembly = "{urn:schemas-microsoft-com:asm.v1}"
        dependencies = [(identity.get("name"), identity.get("version"),
                         identity.get("publicKeyToken"))
                        for dependency in root.iter(assembly + "dependentAssembly")
                        for identity in dependency.iter(assembly + "assemblyIdentity")]
        self.assertEqual(dependencies, [("Microsoft.Windows.Common-Controls", "6.0.0.0",
                                         "6595b64144ccf1df")])

    def check_the_version(self, program, name):
        version = subprocess.run(["wrestool", "-x", "--raw", "--type=16", program],
                                 stdout=subprocess.PIPE, check=True).stdout.decode("utf-16-le",
                                                                                   "replace")
        for field in ("CompanyName", "LegalCopyright", "InternalName", "MIT"):
            self.assertIn(field, version)
        # Each program's own file name, and no other's.
        names = re.findall(r"OriginalFilename\0+([^\0]+)", version)
        self.assertEqual(names, [name])


if __name__ == "__main__":
    unittest.main()
