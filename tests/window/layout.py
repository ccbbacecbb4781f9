# SPDX-License-Identifier: MIT
"""Where the picture lies in the demo's window: the numbers every check of a window uses, named
once."""

# The window's client area is WINDOW_SIDE pixels square. The picture fills PICTURE_SIDE by
# PICTURE_SIDE pixels of it from (BAND, BAND), the band of BAND pixels around it shows the
# window's background, and the picture's pixel (0, 0) is the Canvas pixel (CANVAS_SHOWN,
# CANVAS_SHOWN).
WINDOW_SIDE = 512
BAND = 15
PICTURE_SIDE = 482
CANVAS_SHOWN = 30
# The picture's first and last window pixel on each axis (15 and 496).
PICTURE_FIRST = BAND
PICTURE_LAST = BAND + PICTURE_SIDE - 1

# What surrounds a scaled picture in the added modes.
BLACK = (0, 0, 0)
