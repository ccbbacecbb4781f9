// SPDX-License-Identifier: MIT
// The DOS and PE headers, read from the first bytes of a file.
#include "player/windows_program.h"

#include <cstdint>
#include <fstream>

namespace {

// Classifies a file by up to three short reads, each made only if the checks before it passed: the
// two signature bytes, the four-byte offset, then six bytes there, signature and machine.
constexpr std::streamoff peOffsetField = 0x3C;
constexpr uint32_t largestPeOffset = 1u << 20;  // a real header is within the first kilobytes
constexpr uint16_t machineX86 = 0x014C;
constexpr uint16_t machineX64 = 0x8664;

// Lowest byte first, whatever the host's byte order: 64 86 gives 0x86, then 0x86 << 8 | 0x64 =
// 0x8664. More than 4 bytes would overflow the value.
uint32_t little(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// A short read returns false and leaves the stream failed, so later calls fail too.
bool readAt(std::ifstream& file, std::streamoff at, unsigned char* bytes, std::streamsize count) {
    file.seekg(at);
    file.read(reinterpret_cast<char*>(bytes), count);
    return file.gcount() == count;
}

}  // namespace

WindowsProgram windowsProgramAt(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char dos[2], offset[4], pe[6];
    if (!file || !readAt(file, 0, dos, 2) || dos[0] != 'M' || dos[1] != 'Z') {
        return WindowsProgram::none;
    }
    if (!readAt(file, peOffsetField, offset, 4)) return WindowsProgram::none;
    const uint32_t at = little(offset, 4);
    // The limit is tested before seeking; an offset of exactly 1 << 20 still passes.
    if (at > largestPeOffset || !readAt(file, at, pe, 6)) return WindowsProgram::none;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return WindowsProgram::none;
    switch (little(pe + 4, 2)) {
        case machineX86:
            return WindowsProgram::x86;
        case machineX64:
            return WindowsProgram::x64;
        default:
            return WindowsProgram::otherMachine;
    }
}
