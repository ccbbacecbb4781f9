"""The Windows zip: made by CPack from the Windows build, it holds the exe, which imports only
Windows' own DLLs, the plain-text README and the music folder's note."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

BUILD = os.environ.get("KELVARINE_BUILD_DIR", "../../build/windows")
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
            self.assertEqual(names, {top + "/kelvarine.exe", top + "/README.txt",
                                     top + "/music/README.txt"})
            readme = archive.read(top + "/README.txt").decode()
            self.assertIn("Kelvarine %s for Windows" % VERSION, readme)
            self.assertIn("\r\n", readme)
            archive.extract(top + "/kelvarine.exe", scratch)
        dump = subprocess.run([OBJDUMP, "-p", os.path.join(scratch, top, "kelvarine.exe")],
                              stdout=subprocess.PIPE, text=True, check=True).stdout
        imports = {line.split()[-1].upper() for line in dump.splitlines() if "DLL Name:" in line}
        self.assertTrue(imports)
        self.assertLessEqual(imports, SYSTEM_DLLS)


if __name__ == "__main__":
    unittest.main()
