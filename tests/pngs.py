# SPDX-License-Identifier: MIT
"""Pictures for the tests, decoded by Pillow: PNG stills and the frames of animated WebP files."""

from PIL import Image


def _rows(width, height, channels, data):
    stride = width * channels
    return [[tuple(data[y * stride + x * channels:y * stride + (x + 1) * channels])
             for x in range(width)] for y in range(height)]


def read_pixels(path, format="PNG"):
    """Width, height, channels and the raw pixel bytes (rows of R, G, B[, A]) of a picture."""
    with Image.open(path) as image:
        assert image.format == format, "%s is %s, not %s" % (path, image.format, format)
        if image.mode not in ("RGB", "RGBA"):
            image = image.convert("RGBA" if "A" in image.mode else "RGB")
        return image.width, image.height, len(image.getbands()), image.tobytes()


def read_png(path):
    """Width, height, channels and rows of pixel tuples of a PNG picture."""
    width, height, channels, data = read_pixels(path)
    return width, height, channels, _rows(width, height, channels, data)


def webp_frames(path):
    """The frames of an animated WebP as (duration in ms, RGB bytes), in order, and its loop."""
    frames = []
    with Image.open(path) as image:
        assert image.format == "WEBP", "%s is %s, not WebP" % (path, image.format)
        for index in range(getattr(image, "n_frames", 1)):
            image.seek(index)
            image.load()  # the frame's own duration is read with it
            frames.append((image.info.get("duration"), image.convert("RGB").tobytes()))
        return frames, image.info.get("loop")
