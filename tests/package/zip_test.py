# SPDX-License-Identifier: MIT
"""The Windows zip: made by CPack from the Windows build, it holds the exe, which imports only
Windows' own DLLs, the plain-text README and the music folder's note."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from xml.etree import ElementTree

BUILD = os.environ.get("KELVARINE_BUILD_DIR", "../../build/windows-check")
VERSION = os.environ.get("KELVARINE_VERSION", "")
OBJDUMP = os.environ.get("KELVARINE_OBJDUMP", "x86_64-w64-mingw32-objdump")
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
            self.assertEqual(names, {top + "/kelvarine.exe", top + "/kelvarine.scr",
                                     top + "/README.txt", top + "/LICENSE.txt",
                                     top + "/music/README.txt"})
            self.assertEqual(archive.read(top + "/kelvarine.scr"),
                             archive.read(top + "/kelvarine.exe"))
            readme = archive.read(top + "/README.txt").decode()
            self.assertIn("Kelvarine %s for Windows" % VERSION, readme)
            # Why the shell's box comes at every start, and how the music is added, first.
            opening = "\n".join(readme.splitlines()[:8])
            self.assertIn('"File not found"', opening)
            self.assertIn("music\\a2t_play32.exe", opening)
            self.assertIn("MIT License", archive.read(top + "/LICENSE.txt").decode())
            for name in sorted(names - {top + "/kelvarine.exe", top + "/kelvarine.scr"}):
                with self.subTest(text=name):
                    text = archive.read(name).decode()
                    self.assertIn("\r\n", text)
                    self.assertEqual(text.count("\n"), text.count("\r\n"), name)
            archive.extract(top + "/kelvarine.exe", scratch)
        self.exe = os.path.join(scratch, top, "kelvarine.exe")
        self.check_the_manifest_and_the_version()
        dump = subprocess.run([OBJDUMP, "-p", os.path.join(scratch, top, "kelvarine.exe")],
                              stdout=subprocess.PIPE, text=True, check=True).stdout
        imports = {line.split()[-1].upper() for line in dump.splitlines() if "DLL Name:" in line}
        self.assertTrue(imports)
        self.assertLessEqual(imports, SYSTEM_DLLS)

    def check_the_manifest_and_the_version(self):
        manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", self.exe],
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
        self.assertFalse([e for e in root.iter() if e.tag.lower().endswith(("dpiaware",
                                                                            "dpiawareness"))])
        version = subprocess.run(["wrestool", "-x", "--raw", "--type=16", self.exe],
                                 stdout=subprocess.PIPE, check=True).stdout.decode("utf-16-le",
                                                                                   "replace")
        for field in ("CompanyName", "LegalCopyright", "OriginalFilename", "InternalName",
                      "kelvarine.exe", "MIT"):
            self.assertIn(field, version)


if __name__ == "__main__":
    unittest.main()
