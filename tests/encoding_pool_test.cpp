// SPDX-License-Identifier: MIT
// The encoding pool against the plain path it replaces: frames encoded on any number of threads
// come back in the order queued, each the bytes its encoder gives alone; a stopped pool lets its
// drawer and its writer go. And the animated WebP's container bytes.
#include "render/encoding_pool.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "render/render_pictures.h"

namespace {

constexpr int32_t width = 13, height = 7;

// Frame `frame` of a small asymmetric picture whose pixels say where they are and when.
void drawTestFrame(Surface& surface, int32_t frame) {
    for (int32_t y = 0; y < surface.height; ++y) {
        for (int32_t x = 0; x < surface.width; ++x) {
            surface.pixels[y * surface.pitch + x] =
                uint32_t(frame & 0xFF) << 16 | uint32_t(x) << 8 | uint32_t(y) * 9;
        }
    }
}

Bytes plainEncoding(PictureFormat format, const Surface& surface) {
    Bytes bytes;
    switch (format) {
        case PictureFormat::png: {
            Bytes rgb;
            EXPECT_TRUE(encodePng(surface, rgb, bytes));
            break;
        }
        case PictureFormat::ppm:
            encodePpm(surface, bytes);
            break;
        case PictureFormat::webp: {
            Surface opaque = allocateSurface(surface.width, surface.height);
            for (int32_t i = 0; i < surface.width * surface.height; ++i) {
                opaque.pixels[i] = 0xFF000000u | surface.pixels[i];
            }
            EXPECT_TRUE(encodeWebpFrame(opaque, 20, bytes));
            freeSurface(opaque);
            break;
        }
    }
    return bytes;
}

}  // namespace

TEST(EncodingPool, FramesComeBackInOrderAsTheirEncoderGivesThemAlone) {
    constexpr int32_t frames = 40;
    for (PictureFormat format : {PictureFormat::ppm, PictureFormat::png, PictureFormat::webp}) {
        std::vector<Bytes> expected;
        Surface view = allocateSurface(width, height);
        for (int32_t frame = 0; frame < frames; ++frame) {
            drawTestFrame(view, frame);
            expected.push_back(plainEncoding(format, view));
        }
        RenderOptions options;
        options.format = format;
        options.kind = OutputKind::stream;
        // Threads started, and how many of them may encode (0: all).
        for (auto [jobs, allowed] : {std::pair{1, 0}, {3, 0}, {8, 0}, {8, 2}, {4, 1}}) {
            SCOPED_TRACE("format " + std::to_string(static_cast<int>(format)) + ", jobs " +
                         std::to_string(jobs) + ", allowed " + std::to_string(allowed));
            EncodingPool* pool = startEncodingPool(options, 20, jobs, width, height);
            ASSERT_NE(pool, nullptr);
            if (allowed != 0) allowEncoders(pool, allowed);
            std::thread drawer([pool, &view] {
                for (int32_t frame = 0; frame < frames; ++frame) {
                    drawTestFrame(view, frame);
                    if (!queueFrame(pool, view)) break;
                }
                endFrames(pool);
            });
            EncodedFrame encoded;
            std::vector<Bytes> taken;
            for (;;) {
                const Taken result = takeEncodedFrame(pool, encoded, 1000);
                if (result == Taken::end || result == Taken::failed) break;
                if (result == Taken::frame) taken.push_back(encoded.bytes);
                // Raised while it runs, as the renderer does: the order holds.
                if (allowed != 0 && taken.size() == frames / 2) allowEncoders(pool, jobs);
            }
            drawer.join();
            releaseEncodingPool(pool);
            ASSERT_EQ(taken.size(), expected.size());
            for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], expected[i]) << i;
        }
        freeSurface(view);
    }
}

TEST(EncodingPool, AStoppedPoolLetsItsDrawerAndItsWriterGo) {
    RenderOptions options;
    options.format = PictureFormat::ppm;
    options.kind = OutputKind::stream;
    EncodingPool* pool = startEncodingPool(options, 20, 2, width, height);
    ASSERT_NE(pool, nullptr);
    Surface view = allocateSurface(width, height);
    // Nobody takes the frames: the drawer fills the queue, then waits until the stop.
    std::thread drawer([pool, &view] {
        while (queueFrame(pool, view)) {
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stopEncodingPool(pool);
    drawer.join();
    EncodedFrame encoded;
    EXPECT_EQ(takeEncodedFrame(pool, encoded, 1000), Taken::end);
    releaseEncodingPool(pool);
    freeSurface(view);
}

TEST(WebpContainer, HeaderAndFrameChunkSayTheSizesTheDurationAndNoAlpha) {
    const Bytes header = webpHeader(512, 300, 1000);
    ASSERT_EQ(header.size(), webpHeaderSize);
    const Bytes expected = {'R', 'I', 'F',  'F',  0xE0, 0x03, 0,    0,    'W',  'E',  'B',
                            'P', 'V', 'P',  '8',  'X',  10,   0,    0,    0,    0x02, 0,
                            0,   0,   0xFF, 0x01, 0,    0x2B, 0x01, 0,    'A',  'N',  'I',
                            'M', 6,   0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0,    0};
    EXPECT_EQ(header, expected);
    const Bytes size = webpSizeField(uint64_t{0xFFFFFFFF} + 8);
    EXPECT_EQ(size, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

    Surface frame = allocateSurface(width, height);
    for (int32_t i = 0; i < width * height; ++i) frame.pixels[i] = 0xFF000000u | uint32_t(i);
    Bytes chunk;
    ASSERT_TRUE(encodeWebpFrame(frame, 20, chunk));
    freeSurface(frame);
    ASSERT_GT(chunk.size(), 24u + 8u);
    EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 4), (Bytes{'A', 'N', 'M', 'F'}));
    const uint32_t payload = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | uint32_t(chunk[7]) << 24;
    EXPECT_EQ(payload, chunk.size() - 8);
    EXPECT_EQ(chunk.size() % 2, 0u);
    // At (0, 0), 13 by 7, 20 ms, not blended with what was there.
    EXPECT_EQ(Bytes(chunk.begin() + 8, chunk.begin() + 24),
              (Bytes{0, 0, 0, 0, 0, 0, 12, 0, 0, 6, 0, 0, 20, 0, 0, 0x02}));
    EXPECT_EQ(Bytes(chunk.begin() + 24, chunk.begin() + 28), (Bytes{'V', 'P', '8', 'L'}));
    // The lossless header's alpha bit (bit 28 after the signature byte) is clear: opaque.
    const uint32_t bits = chunk[33] | chunk[34] << 8 | chunk[35] << 16 | uint32_t(chunk[36]) << 24;
    EXPECT_EQ(bits >> 28 & 1u, 0u);
}
