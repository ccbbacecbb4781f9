// kelvarine-icons: writes the program's icon files from the one drawing of it (gfx/icon.h): a PNG
// per size for the desktop's icon theme (kelvarine-<N>.png) and a Windows icon holding every size
// (kelvarine.ico, PNG-compressed entries). Needs nothing but the C++ library, so that any build,
// native or cross, can run it. Usage: kelvarine-icons OUTPUT_FOLDER
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "gfx/icon.h"

namespace {

using Bytes = std::vector<uint8_t>;

void putBig32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}
void putLittle16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void putLittle32(Bytes& out, uint32_t value) {
    putLittle16(out, value & 0xFFFFu);
    putLittle16(out, value >> 16);
}

uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putChunk(Bytes& png, const char* type, const Bytes& body) {
    putBig32(png, static_cast<uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putBig32(png, crc32(typed.data(), typed.size()));
}

// Writes deflate's bits: least significant first, Huffman codes most significant bit first.
struct BitWriter {
    Bytes& out;
    uint32_t buffer = 0;
    int count = 0;

    void bits(uint32_t value, int length) {
        for (int i = 0; i < length; ++i) {
            buffer |= ((value >> i) & 1u) << count;
            if (++count == 8) flushByte();
        }
    }
    void code(uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) bits((value >> i) & 1u, 1);
    }
    void flushByte() {
        out.push_back(static_cast<uint8_t>(buffer));
        buffer = 0;
        count = 0;
    }
    void finish() {
        if (count > 0) flushByte();
    }
};

// A literal byte or an end/length symbol in deflate's fixed Huffman code.
void putSymbol(BitWriter& writer, uint32_t symbol) {
    if (symbol < 144)
        writer.code(0x30 + symbol, 8);
    else if (symbol < 256)
        writer.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        writer.code(symbol - 256, 7);
    else
        writer.code(0xC0 + symbol - 280, 8);
}

void putLength(BitWriter& writer, uint32_t length) {
    static const uint16_t base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int index = 28;
    while (base[index] > length) --index;
    putSymbol(writer, 257u + static_cast<uint32_t>(index));
    writer.bits(length - base[index], extra[index]);
}

// A zlib stream in one fixed-Huffman deflate block whose only matches repeat the byte or the pixel
// just before: an icon is mostly runs of one colour, so that is nearly all there is to gain.
Bytes compressedZlib(const Bytes& data) {
    Bytes out{0x78, 0x01};
    BitWriter writer{out};
    writer.bits(1, 1);  // the last block
    writer.bits(1, 2);  // fixed Huffman codes
    size_t at = 0;
    while (at < data.size()) {
        size_t bestLength = 0, bestDistance = 0;
        for (size_t distance : {size_t{4}, size_t{1}}) {
            if (at < distance) continue;
            size_t length = 0;
            while (length < 258 && at + length < data.size() &&
                   data[at + length] == data[at + length - distance]) {
                ++length;
            }
            if (length > bestLength) {
                bestLength = length;
                bestDistance = distance;
            }
        }
        if (bestLength >= 3) {
            putLength(writer, static_cast<uint32_t>(bestLength));
            writer.code(bestDistance == 1 ? 0u : 3u, 5);  // distance codes 0 (1) and 3 (4)
            at += bestLength;
        } else {
            putSymbol(writer, data[at]);
            ++at;
        }
    }
    putSymbol(writer, 256);  // end of block
    writer.finish();
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    putBig32(out, b << 16 | a);
    return out;
}

// The icon at `size` as an 8-bit RGBA PNG.
Bytes iconPng(int32_t size) {
    std::vector<uint32_t> argb(static_cast<size_t>(size) * size);
    drawIcon(size, argb.data());
    Bytes rows;
    for (int32_t y = 0; y < size; ++y) {
        rows.push_back(0);  // no filter
        for (int32_t x = 0; x < size; ++x) {
            const uint32_t pixel = argb[static_cast<size_t>(y) * size + x];
            rows.push_back(static_cast<uint8_t>(pixel >> 16));
            rows.push_back(static_cast<uint8_t>(pixel >> 8));
            rows.push_back(static_cast<uint8_t>(pixel));
            rows.push_back(static_cast<uint8_t>(pixel >> 24));
        }
    }
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBig32(header, static_cast<uint32_t>(size));
    putBig32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", compressedZlib(rows));
    putChunk(png, "IEND", {});
    return png;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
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
    std::vector<Bytes> pngs;
    for (int32_t size : iconSizes) {
        pngs.push_back(iconPng(size));
        if (!writeFile(folder + "/kelvarine-" + std::to_string(size) + ".png", pngs.back())) {
            return 1;
        }
    }
    // ICONDIR, one ICONDIRENTRY a size (0 stands for 256), then the PNGs.
    Bytes ico;
    const auto count = static_cast<uint32_t>(pngs.size());
    putLittle16(ico, 0);
    putLittle16(ico, 1);
    putLittle16(ico, count);
    uint32_t offset = 6 + 16 * count;
    for (size_t i = 0; i < pngs.size(); ++i) {
        const int32_t size = iconSizes[i];
        ico.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
        ico.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
        ico.push_back(0);  // no palette
        ico.push_back(0);
        putLittle16(ico, 1);   // planes
        putLittle16(ico, 32);  // bits a pixel
        putLittle32(ico, static_cast<uint32_t>(pngs[i].size()));
        putLittle32(ico, offset);
        offset += static_cast<uint32_t>(pngs[i].size());
    }
    for (const Bytes& png : pngs) ico.insert(ico.end(), png.begin(), png.end());
    return writeFile(folder + "/kelvarine.ico", ico) ? 0 : 1;
}
