# SPDX-License-Identifier: MIT
"""Checks of what a window shows: the band around the picture, the present probe's known pixels
(as they are, or scaled into an area of another size in the added modes), and the demo's own
spiral. Each check returns what is wrong, or None when all is right."""

from layout import BAND, BLACK, CANVAS_SHOWN, PICTURE_FIRST, PICTURE_LAST, PICTURE_SIDE, WINDOW_SIDE
from waiting import wait_until
from xwd import pixel_offset, xwd_header


def band_fault(pixels, colour, width=WINDOW_SIDE, height=WINDOW_SIDE, band=BAND):
    """The first pixel of the window's band (15 pixels on every side) that is not `colour`, as
    (x, y, pixel), or None when the whole band shows it."""
    for y, row in enumerate(pixels[:height]):
        for x, pixel in enumerate(row[:width]):
            inside = band <= x < width - band and band <= y < height - band
            if not inside and pixel != colour:
                return (x, y, pixel)
    return None


def probe_colour(x, y, negative=False):
    """The present probe's Canvas pixel (x, y) as (red, green, blue), or its negative's."""
    flip = 0xFF if negative else 0
    return ((x & 0xFF) ^ flip, (y & 0xFF) ^ flip, (((x + 3 * y) ^ 0x5A) & 0xFF) ^ flip)


def quantise(colour, tops):
    """A colour as a visual with these channel maxima holds it."""
    return tuple((c * top + 127) // 255 for c, top in zip(colour, tops))


def probe_fault(read, band_colour, negative=False):
    """What is wrong with the present probe's window, read as `raw_pixels` gives it, or None
    when every pixel inside the band is the probe's own (or its negative's) and the band shows
    `band_colour`."""
    rows, tops = read
    if (len(rows[0]), len(rows)) != (WINDOW_SIDE, WINDOW_SIDE):
        return "the window is %d by %d" % (len(rows[0]), len(rows))
    band = quantise(band_colour, tops)
    # The window pixel (x, y) of the picture shows the Canvas pixel (x + 15, y + 15).
    shift = CANVAS_SHOWN - PICTURE_FIRST
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if PICTURE_FIRST <= x <= PICTURE_LAST and PICTURE_FIRST <= y <= PICTURE_LAST:
                expected = quantise(probe_colour(x + shift, y + shift, negative), tops)
            else:
                expected = band
            if pixel != expected:
                return "window pixel (%d, %d) is %s, not %s" % (x, y, pixel, expected)
    return None


def lit_pixels(pixels, black=BLACK):
    """How many pixels of the picture inside the band are not black."""
    picture = slice(PICTURE_FIRST, PICTURE_LAST + 1)
    return sum(1 for row in pixels[picture] for pixel in row[picture] if pixel != black)


def wait_for_lit(session, window, more_than, timeout):
    """The window's pixels once more than `more_than` of the picture inside the band have colour."""
    def lit():
        pixels = session.pixels(window)
        return pixels if lit_pixels(pixels) > more_than else None
    return wait_until(lit, timeout, "more than %d lit pixels" % more_than)


# The picture scaled into an area of another size (the added modes): the square it takes, and
# what may be wrong with it.

def square(width, height):
    """Where the picture goes in an area: 482k when it fits, smaller otherwise; centred."""
    shorter = min(width, height)
    side = PICTURE_SIDE * (shorter // PICTURE_SIDE) if shorter >= PICTURE_SIDE else shorter
    return (width - side) // 2, (height - side) // 2, side


def square_fault(pixels, check):
    """The first pixel that breaks `check(i, j, pixel, cell)` inside the square (i, j from its
    corner; `cell(i, j)` the pixel there), or that is not black outside it; None when all hold."""
    height, width = len(pixels), len(pixels[0])
    left, top, side = square(width, height)
    def cell(i, j):
        return pixels[top + j][left + i]
    for y, row in enumerate(pixels):
        for x, pixel in enumerate(row):
            i, j = x - left, y - top
            inside = 0 <= i < side and 0 <= j < side
            if inside and not check(i, j, pixel, cell):
                return "square pixel (%d, %d) at (%d, %d) is %s" % (i, j, x, y, pixel)
            if not inside and pixel != BLACK:
                return "pixel (%d, %d) outside the %d square is %s" % (x, y, side, pixel)
    return None


def scaled_picture_fault(data, place=None, around=BLACK, negative=False):
    """What is wrong with the present probe's picture scaled into the window of the xwd dump
    `data`, or None when all is right: each square of `place`, one (left, top, side) or a list of
    them (by default the one where `square` puts it), shows at its pixel (i, j) the probe's Canvas
    pixel 30 + i * 482 // side, 30 + j * 482 // side, every pixel around them is `around`, both as
    the visual holds them (every cell of a square one source pixel). Compares rows of bytes, so
    that a 4K dump takes a moment."""
    header = xwd_header(data)
    width, height = header.width, header.height
    bits_per_pixel, bytes_per_line = header.bits_per_pixel, header.bytes_per_line
    masks = (header.red_mask, header.green_mask, header.blue_mask)
    if bits_per_pixel not in (16, 32):
        return "unexpected xwd image: %d bits a pixel" % bits_per_pixel
    step = bits_per_pixel // 8
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    tops = tuple(mask >> shift for mask, shift in zip(masks, shifts))
    endian = "big" if header.byte_order else "little"
    def pack(colour):
        value = sum(c << shift for c, shift in zip(quantise(colour, tops), shifts))
        return value.to_bytes(step, endian)
    if place is None:
        place = square(width, height)
    squares = place if isinstance(place, list) else [place]
    offset = pixel_offset(header)
    full_around = pack(around) * width
    rows = {}
    def picture_row(j, side):
        if (j, side) not in rows:
            cells = [pack(probe_colour(CANVAS_SHOWN + c, CANVAS_SHOWN + j, negative))
                     for c in range(PICTURE_SIDE)]
            rows[j, side] = b"".join(cells[i * PICTURE_SIDE // side] for i in range(side))
        return rows[j, side]
    for y in range(height):
        line = data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * step]
        expected = bytearray(full_around)
        for left, top, side in squares:
            if top <= y < top + side:
                expected[left * step:(left + side) * step] = picture_row(
                    (y - top) * PICTURE_SIDE // side, side)
        if line != expected:
            x = next(x for x in range(width)
                     if line[x * step:x * step + step] != expected[x * step:x * step + step])
            return "pixel (%d, %d) of the %d by %d window (squares %s) is %s, not %s" % (
                x, y, width, height, squares, line[x * step:x * step + step].hex(),
                expected[x * step:x * step + step].hex())
    return None


def cell_rule(factor):
    """Every factor by factor cell of the square has one colour."""
    return lambda i, j, pixel, cell: pixel == cell(i - i % factor, j - j % factor)


def spiral_fault(pixels, factor=None):
    """What is wrong with the demo's scaled picture: its square's middle still black, a cell of
    factor by factor pixels not of one colour (with `factor`), or colour outside the square."""
    left, top, side = square(len(pixels[0]), len(pixels))
    if side == 0 or pixels[top + side // 2][left + side // 2] == BLACK:
        return "the square's middle is still black"
    return square_fault(pixels, cell_rule(factor) if factor else lambda i, j, pixel, cell: True)


def band_box(image, side, colour):
    """The box of a window of `side` by `side` on a screenshot (an RGB image) whose edge is a band of
    `colour`: the first run of it that wide, or None."""
    width, height = image.size
    data = image.tobytes()
    band = bytes(colour) * side
    at = data.find(band)
    while at >= 0 and at % 3:
        at = data.find(band, at + 1)
    if at < 0:
        return None
    top, left = divmod(at // 3, width)
    right, bottom = left + side, top + side
    if right > width or bottom > height:
        return None
    inside = [(left, bottom - 1), (right - 1, bottom - 1)]
    outside = [(x, y) for x, y in [(left - 1, top), (right, top), (left, bottom)]
               if 0 <= x < width and 0 <= y < height]
    if any(image.getpixel(p) != colour for p in inside) or \
            any(image.getpixel(p) == colour for p in outside):
        return None
    return (left, top, right, bottom)
