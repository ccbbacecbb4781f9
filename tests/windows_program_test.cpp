// SPDX-License-Identifier: MIT
// The check that tells a Windows program from anything else, over small files made here.
#include "player/windows_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A DOS header whose field at 0x3C points to `peAt`, and there the given signature and machine.
Bytes dosAndPe(uint32_t peAt, const std::string& signature, uint16_t machine) {
    // The 24 bytes from peAt on hold the 4-byte signature and the 20-byte COFF header. peAt must
    // be at least 0x40, or the PE header would overlap the offset field.
    Bytes bytes(peAt + 24, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // Least significant byte first: 0x100 is stored as 00 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<unsigned char>(peAt >> (8 * i));
    // A signature shorter than four bytes, such as "NE", leaves zeros after it.
    for (size_t i = 0; i < signature.size(); ++i) bytes[peAt + i] = signature[i];
    bytes[peAt + 4] = static_cast<unsigned char>(machine);
    bytes[peAt + 5] = static_cast<unsigned char>(machine >> 8);
    return bytes;
}

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

}  // namespace

TEST(WindowsProgram, IsToldByItsDosAndPeHeadersAlone) {
    // The explicit length keeps the two NULs; without it the string would end at "PE".
    const std::string pe("PE\0\0", 4);
    Bytes truncated = dosAndPe(0x80, pe, 0x8664);
    // Bytes 0x80 to 0x82 remain, so only the signature's fourth byte is missing.
    truncated.resize(0x83);  // the PE signature cut short
    Bytes farOffset = dosAndPe(0x40, pe, 0x8664);
    // 0x3F is the field's highest byte, so the offset becomes 0x7F000040.
    farOffset[0x3F] = 0x7F;  // points far past the end of the file
    const struct {
        const char* name;
        Bytes bytes;
        WindowsProgram expected;
    } cases[] = {
        {"a 64-bit PE program", dosAndPe(0x80, pe, 0x8664), WindowsProgram::x64},
        {"a 32-bit PE program", dosAndPe(0x100, pe, 0x014C), WindowsProgram::x86},
        {"a PE program for another processor", dosAndPe(0x80, pe, 0xAA64),
         WindowsProgram::otherMachine},
        {"an MZ file that is not PE (a DOS program)", dosAndPe(0x80, "NE", 0),
         WindowsProgram::none},
        {"a PE signature cut short", truncated, WindowsProgram::none},
        {"an offset past the end", farOffset, WindowsProgram::none},
        {"a script", text("#!/bin/sh\nexec player \"$@\"\n"), WindowsProgram::none},
        {"an ELF program", Bytes{0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         WindowsProgram::none},
        {"an empty file", Bytes{}, WindowsProgram::none},
        {"a file of one byte", Bytes{'M'}, WindowsProgram::none},
        {"MZ and nothing more", text("MZ"), WindowsProgram::none},
    };
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/kelvarine-pe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every case reuses one .exe name, so only the contents can change the answer.
        const fs::path file = folder / "a2t_play32.exe";
        // Opening truncates the previous case's bytes, and the temporary stream closes at the end
        // of this statement, so the data is on file before the check reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(testCase.bytes.data()),
                   static_cast<std::streamsize>(testCase.bytes.size()));
        EXPECT_EQ(windowsProgramAt(file.string()), testCase.expected);
    }
    EXPECT_EQ(windowsProgramAt((folder / "missing").string()), WindowsProgram::none);
    EXPECT_EQ(windowsProgramAt(folder.string()), WindowsProgram::none);  // a folder
    // Reached even when a case fails, since EXPECT_EQ does not leave the test.
    fs::remove_all(folder);
}
