// SPDX-License-Identifier: MIT
// Whether a file is a Windows program: a DOS header ("MZ") whose offset at 0x3C leads to a PE
// header ("PE\0\0"), and for which processor. The music player the demo is made for is one; on
// Linux it runs through Wine.
#pragma once

#include <string>

enum class WindowsProgram { none, x86, x64, otherMachine };

// What the file at `path` is; none for anything else (a script, an ELF program, a short or
// unreadable file).
WindowsProgram windowsProgramAt(const std::string& path);
