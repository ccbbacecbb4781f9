# SPDX-License-Identifier: MIT
"""The image reader: the pixels of an xwd dump (what `xwd -id` writes) of a true- or direct-colour
window."""

import collections
import struct

XwdHeader = collections.namedtuple(
    "XwdHeader", "header_size version pixmap_format depth width height xoffset byte_order"
    " bitmap_unit bit_order bitmap_pad bits_per_pixel bytes_per_line visual_class red_mask"
    " green_mask blue_mask bits_per_rgb colormap_entries ncolors")


def xwd_header(data):
    """The fields of the dump's header, in their order."""
    return XwdHeader(*struct.unpack(">25I", data[:100])[:20])


def pixel_offset(header):
    """Where the pixels begin: after the header and the colormap."""
    return header.header_size + header.ncolors * 12


def parse_xwd(data, raw=False):
    """Rows of (red, green, blue) from an xwd dump of a true- or direct-colour window; a
    direct-colour window's pixels are read through its colormap. With `raw`, the visual's own
    channel values and the largest value of each channel."""
    header = xwd_header(data)
    if header.pixmap_format != 2 or header.bits_per_pixel not in (16, 24, 32):
        raise ValueError("unexpected xwd image: format %d, %d bits" % (header.pixmap_format,
                                                                       header.bits_per_pixel))
    order = ">" if header.byte_order else "<"
    colormap = {}
    for index in range(header.ncolors):
        base = header.header_size + index * 12
        pixel, red, green, blue = struct.unpack(order + "I3H", data[base:base + 10])
        colormap[pixel] = (red >> 8, green >> 8, blue >> 8)
    direct = header.visual_class == 5 and colormap
    masks = (header.red_mask, header.green_mask, header.blue_mask)
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    step = header.bits_per_pixel // 8
    offset = pixel_offset(header)
    entries = sorted(colormap.items())
    def colour(value):
        channels = [(value & m) >> s for m, s in zip(masks, shifts)]
        if raw:
            return tuple(channels)
        if direct:
            return tuple(entries[c][1][k] if c < len(entries) else c
                         for k, c in enumerate(channels))
        return tuple(channels)
    rows = []
    for y in range(header.height):
        start = offset + y * header.bytes_per_line
        row = []
        for x in range(header.width):
            chunk = data[start + x * step:start + x * step + step]
            row.append(colour(int.from_bytes(chunk, "big" if header.byte_order else "little")))
        rows.append(row)
    if raw:
        return rows, tuple(m >> s for m, s in zip(masks, shifts))
    return rows
