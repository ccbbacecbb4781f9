// SPDX-License-Identifier: MIT
// kelvarine-icons: writes the program's icon files from the one drawing of it (gfx/icon.h): a PNG
// per size for the desktop's icon theme (kelvarine-<N>.png, through libpng: imaging/png_memory.h),
// the same star as a scalable picture (kelvarine.svg), and a Windows icon holding the sizes up to
// 256 (kelvarine.ico, PNG-compressed entries). It runs on the build machine, also in a cross build.
// Usage: kelvarine-icons OUTPUT_FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/icon.h"
#include "imaging/png_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

void putLittle16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void putLittle32(Bytes& out, uint32_t value) {
    putLittle16(out, value & 0xFFFFu);
    putLittle16(out, value >> 16);
}

// The icon at `size` as an 8-bit RGBA PNG, compressed by libpng; empty if libpng fails.
Bytes iconPng(int32_t size) {
    std::vector<uint32_t> argb(static_cast<size_t>(size) * size);
    drawIcon(size, argb.data());
    Bytes rgba;
    rgba.reserve(argb.size() * 4);
    for (uint32_t pixel : argb) {
        for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(pixel >> shift));
    }
    return pngInMemory(size, size, true, rgba);
}

// The star drawn with lines: the same centre, widths, lengths and colours as the pixels at 256.
std::string iconSvg() {
    constexpr int32_t size = largestWindowsIconSize;
    const double centre = size / 2;
    const int32_t length = iconRayLength(size);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(size) + "\" height=\"" + std::to_string(size) + "\" viewBox=\"0 0 " +
        std::to_string(size) + " " + std::to_string(size) +
        "\">\n  <title>Kelvarine</title>\n"
        "  <rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
    char line[256];
    for (int32_t ray = 0; ray < iconRayCount; ++ray) {
        const double angle = iconRayAngle(ray);
        std::snprintf(line, sizeof line,
                      "  <line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#%06X\" "
                      "stroke-width=\"%d\" stroke-linecap=\"square\"/>\n",
                      centre, centre, centre + length * std::cos(angle),
                      centre + length * std::sin(angle),
                      static_cast<unsigned>(iconRayColours[ray] & 0xFFFFFFu), iconRayWidth(size));
        svg += line;
    }
    return svg + "</svg>\n";
}

// ICONDIR, one ICONDIRENTRY a size (0 stands for 256), then the PNGs.
Bytes windowsIcon(const std::vector<Bytes>& pngs, const std::vector<int32_t>& sizes) {
    Bytes ico;
    const auto count = static_cast<uint32_t>(pngs.size());
    putLittle16(ico, 0);
    putLittle16(ico, 1);
    putLittle16(ico, count);
    uint32_t offset = 6 + 16 * count;
    for (size_t i = 0; i < pngs.size(); ++i) {
        const auto side = static_cast<uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]);
        ico.insert(ico.end(), {side, side, 0, 0});  // no palette
        putLittle16(ico, 1);                        // planes
        putLittle16(ico, 32);                       // bits a pixel
        putLittle32(ico, static_cast<uint32_t>(pngs[i].size()));
        putLittle32(ico, offset);
        offset += static_cast<uint32_t>(pngs[i].size());
    }
    for (const Bytes& png : pngs) ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::fprintf(stderr, "kelvarine-icons: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvarine-icons OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<Bytes> windowsPngs;
    std::vector<int32_t> windowsSizes;
    for (int32_t size : iconSizes) {
        Bytes png = iconPng(size);
        if (png.empty()) {
            std::fprintf(stderr, "kelvarine-icons: libpng could not encode the %d icon\n", size);
            return 1;
        }
        const std::string path = folder + "/kelvarine-" + std::to_string(size) + ".png";
        if (!writeFile(path, png.data(), png.size())) return 1;
        if (size <= largestWindowsIconSize) {
            windowsPngs.push_back(std::move(png));
            windowsSizes.push_back(size);
        }
    }
    const std::string svg = iconSvg();
    const Bytes ico = windowsIcon(windowsPngs, windowsSizes);
    return writeFile(folder + "/kelvarine.svg", svg.data(), svg.size()) &&
                   writeFile(folder + "/kelvarine.ico", ico.data(), ico.size())
               ? 0
               : 1;
}
