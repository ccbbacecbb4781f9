// SPDX-License-Identifier: MIT
// PNG through libpng's simplified writer, PPM by hand, WebP frames through libwebp's lossless
// encoder, and the RIFF container of an animated WebP around them.
#include "render/render_pictures.h"

#include <webp/encode.h>

#include <cstring>
#include <string>

#include "imaging/png_memory.h"

namespace {

constexpr int webpQuality = 75;  // for lossless: how hard to look for a smaller file
constexpr int webpMethod = 4;
constexpr uint32_t webpBackground = 0xFFFFFFFFu;  // ARGB, behind frames that never show it
constexpr uint8_t webpAnimationFlag = 0x02;       // VP8X: an animation; no alpha flag
constexpr uint8_t webpDoNotBlend = 0x02;          // ANMF: the frame replaces what is there
constexpr size_t riffHeaderSize = 12;             // "RIFF", the size, "WEBP"

// Our pixels as rows of red, green, blue bytes.
void unpackPixels(const Surface& surface, uint8_t* out) {
    for (int32_t y = 0; y < surface.height; ++y) {
        const uint32_t* row = surface.pixels + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        for (int32_t x = 0; x < surface.width; ++x) {
            const uint32_t packed = packedColourOf(row[x]);  // red in the low byte
            out[0] = static_cast<uint8_t>(packed);
            out[1] = static_cast<uint8_t>(packed >> 8);
            out[2] = static_cast<uint8_t>(packed >> 16);
            out += 3;
        }
    }
}

void putLittleEndian(Bytes& bytes, uint64_t value, int length) {
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putTag(Bytes& bytes, const char* tag) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

bool encodePng(const Surface& surface, Bytes& rgb, Bytes& png) {
    rgb.resize(static_cast<size_t>(surface.width) * surface.height * 3);
    unpackPixels(surface, rgb.data());
    return writePngInMemory(surface.width, surface.height, false, rgb, png);
}

void encodePpm(const Surface& surface, Bytes& ppm) {
    const std::string header =
        "P6\n" + std::to_string(surface.width) + " " + std::to_string(surface.height) + "\n255\n";
    ppm.resize(header.size() + static_cast<size_t>(surface.width) * surface.height * 3);
    std::memcpy(ppm.data(), header.data(), header.size());
    unpackPixels(surface, ppm.data() + header.size());
}

Bytes webpHeader(int32_t width, int32_t height, uint64_t fileSize) {
    Bytes header;
    header.reserve(webpHeaderSize);
    putTag(header, "RIFF");
    putLittleEndian(header, fileSize >= 8 ? fileSize - 8 : 0, 4);
    putTag(header, "WEBP");
    putTag(header, "VP8X");
    putLittleEndian(header, 10, 4);
    putLittleEndian(header, webpAnimationFlag, 4);  // the flags, then three reserved bytes
    putLittleEndian(header, static_cast<uint64_t>(width - 1), 3);
    putLittleEndian(header, static_cast<uint64_t>(height - 1), 3);
    putTag(header, "ANIM");
    putLittleEndian(header, 6, 4);
    putLittleEndian(header, webpBackground, 4);
    putLittleEndian(header, 0, 2);  // loop for ever
    return header;
}

Bytes webpSizeField(uint64_t fileSize) {
    Bytes field;
    putLittleEndian(field, fileSize >= 8 ? fileSize - 8 : 0, 4);
    return field;
}

bool encodeWebpFrame(const Surface& surface, int32_t frameMilliseconds, Bytes& chunk) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return false;
    config.lossless = 1;
    config.quality = webpQuality;
    config.method = webpMethod;
    // The encoder reads the surface's own pixels: their top bytes are the opaque alpha.
    picture.use_argb = 1;
    picture.width = surface.width;
    picture.height = surface.height;
    picture.argb = surface.pixels;
    picture.argb_stride = surface.pitch;
    if (!WebPValidateConfig(&config)) return false;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    // A still from the encoder: the RIFF header, then the one VP8L chunk the frame keeps.
    const bool whole = encoded && writer.size > riffHeaderSize + 8 &&
                       std::memcmp(writer.mem + riffHeaderSize, "VP8L", 4) == 0;
    if (whole) {
        const size_t image = writer.size - riffHeaderSize;
        chunk.clear();
        chunk.reserve(24 + image);
        putTag(chunk, "ANMF");
        putLittleEndian(chunk, 16 + image, 4);
        putLittleEndian(chunk, 0, 6);  // at (0, 0), in units of two pixels
        putLittleEndian(chunk, static_cast<uint64_t>(surface.width - 1), 3);
        putLittleEndian(chunk, static_cast<uint64_t>(surface.height - 1), 3);
        putLittleEndian(chunk, static_cast<uint64_t>(frameMilliseconds), 3);
        chunk.push_back(webpDoNotBlend);
        chunk.insert(chunk.end(), writer.mem + riffHeaderSize, writer.mem + writer.size);
    }
    WebPMemoryWriterClear(&writer);
    return whole;
}
