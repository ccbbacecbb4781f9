// SPDX-License-Identifier: MIT
// PNG in memory: libpng compresses once, into a buffer of the largest size such a picture can
// take (PNG_IMAGE_PNG_SIZE_MAX), which is then cut to the size written.
#include "imaging/png_memory.h"

#include <png.h>

bool writePngInMemory(int32_t width, int32_t height, bool alpha, const std::vector<uint8_t>& pixels,
                      std::vector<uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) {
        size = 0;
    }
    png_image_free(&image);
    png.resize(size);
    return size != 0;
}

std::vector<uint8_t> pngInMemory(int32_t width, int32_t height, bool alpha,
                                 const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> png;
    writePngInMemory(width, height, alpha, pixels, png);
    return png;
}
