// SPDX-License-Identifier: MIT
// PNG through libpng's simplified writer, animated WebP through libwebp's animation encoder.
#include "render/render_pictures.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstddef>
#include <cstring>

#include "tools/png_memory.h"

struct AnimationEncoder {
    WebPAnimEncoder* encoder;
    WebPConfig config;
    WebPPicture picture;
    int32_t width, height;
    int32_t frameMilliseconds;
    int timestamp;
};

namespace {

// Our pixels as rows of red, green, blue bytes (`channels` 3) or red, green, blue, alpha (4).
void unpackPixels(const Surface& surface, int channels, uint8_t* out) {
    for (int32_t y = 0; y < surface.height; ++y) {
        const uint32_t* row = surface.pixels + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        for (int32_t x = 0; x < surface.width; ++x) {
            const uint32_t packed = packedColourOf(row[x]);  // red in the low byte
            out[0] = static_cast<uint8_t>(packed);
            out[1] = static_cast<uint8_t>(packed >> 8);
            out[2] = static_cast<uint8_t>(packed >> 16);
            if (channels == 4) out[3] = 0xFF;
            out += channels;
        }
    }
}

}  // namespace

bool encodePng(const Surface& surface, Bytes& png) {
    Bytes rgb(static_cast<size_t>(surface.width) * surface.height * 3);
    unpackPixels(surface, 3, rgb.data());
    png = pngInMemory(surface.width, surface.height, false, rgb);
    return !png.empty();
}

AnimationEncoder* beginAnimation(int32_t width, int32_t height, int32_t frameMilliseconds) {
    auto* animation = new AnimationEncoder{};
    animation->width = width;
    animation->height = height;
    animation->frameMilliseconds = frameMilliseconds;
    WebPAnimEncoderOptions options;
    bool ready = WebPAnimEncoderOptionsInit(&options) && WebPConfigInit(&animation->config) &&
                 WebPPictureInit(&animation->picture);
    if (ready) {
        options.anim_params.loop_count = 0;  // for ever
        options.allow_mixed = 0;
        animation->config.lossless = 1;
        animation->config.quality = 75;
        animation->config.method = 4;
        animation->picture.use_argb = 1;
        animation->picture.width = width;
        animation->picture.height = height;
        ready = WebPValidateConfig(&animation->config) && WebPPictureAlloc(&animation->picture);
    }
    if (ready) animation->encoder = WebPAnimEncoderNew(width, height, &options);
    if (animation->encoder == nullptr) {
        WebPPictureFree(&animation->picture);
        delete animation;
        return nullptr;
    }
    return animation;
}

bool addAnimationFrame(AnimationEncoder* animation, const Surface& surface) {
    if (surface.width != animation->width || surface.height != animation->height) return false;
    WebPPicture& picture = animation->picture;
    for (int32_t y = 0; y < surface.height; ++y) {
        const uint32_t* row = surface.pixels + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        uint32_t* to = picture.argb + static_cast<std::ptrdiff_t>(y) * picture.argb_stride;
        // libwebp's ARGB is 0xAARRGGBB, ours 0x00RRGGBB: the same order, made opaque.
        for (int32_t x = 0; x < surface.width; ++x) to[x] = 0xFF000000u | row[x];
    }
    if (!WebPAnimEncoderAdd(animation->encoder, &picture, animation->timestamp,
                            &animation->config)) {
        return false;
    }
    animation->timestamp += animation->frameMilliseconds;
    return true;
}

bool finishAnimation(AnimationEncoder* animation, Bytes& webp) {
    WebPData data;
    WebPDataInit(&data);
    bool done = WebPAnimEncoderAdd(animation->encoder, nullptr, animation->timestamp, nullptr) &&
                WebPAnimEncoderAssemble(animation->encoder, &data);
    if (done) webp.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    abandonAnimation(animation);
    return done;
}

void abandonAnimation(AnimationEncoder* animation) {
    if (animation == nullptr) return;
    WebPAnimEncoderDelete(animation->encoder);
    WebPPictureFree(&animation->picture);
    delete animation;
}
