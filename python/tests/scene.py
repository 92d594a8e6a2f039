"""The simulated sensor's scene in numpy, for comparing whole frames with what the camera must show.

It follows the simulated camera's own description of its scene and readout: a diagonal ramp with a
fine texture, a black grid every 128 pixels, a different marker in each corner, two arrows from the
centre; the active area begins at sensor column 20, row 12; the resolution modes keep pixel pairs;
the frame counter is stamped over the top-left 41 x 7 pixels.
"""

import numpy

FIRST_COLUMN, FIRST_ROW = 20, 12
COUNTER_BOX = (7, 41)  # rows, columns
_GLYPHS = [[7, 5, 5, 5, 7], [2, 6, 2, 2, 7], [7, 1, 7, 4, 7], [7, 1, 7, 1, 7], [5, 5, 7, 1, 1],
           [7, 4, 7, 1, 7], [7, 4, 7, 5, 7], [7, 1, 1, 1, 1], [7, 5, 7, 5, 7], [7, 5, 7, 1, 7]]


def _scene():
    row, column = numpy.mgrid[0:1024, 0:1280].astype(numpy.int64)
    picture = 32 + column * 5 // 64 + row * 5 // 64 + ((column ^ row) & 7)
    grid = ((column + 4) % 128 < 8) | ((row + 4) % 128 < 8)
    picture[grid] = 0
    marker = numpy.full(picture.shape, -1)

    def box(r0, c0, size=128):
        return (row >= r0) & (row < r0 + size) & (column >= c0) & (column < c0 + size)

    near, far, bottom = 32, 1280 - 160, 1024 - 160
    # Arrows first: the corner markers sit over them where both would lie.
    cx, cy = 640, 512
    marker[(row >= cy - 8) & (row < cy + 8) & (column >= cx - 80) & (column < 800)] = 255
    head = (column >= 800) & (column < 864) & (numpy.abs(row - cy) < (864 - column) * 3 // 4)
    marker[head] = 255
    marker[(column >= cx - 8) & (column < cx + 8) & (row >= 384) & (row < cy + 80)] = 255
    up = (row >= 320) & (row < 384) & (numpy.abs(column - cx) < (row - 320) * 3 // 4)
    marker[up] = 255
    u, v = column, row
    marker[box(near, near)] = 255
    ring = box(near, far)
    ur, vr = u - far, v - near
    marker[ring] = numpy.where((ur < 24) | (ur >= 104) | (vr < 24) | (vr >= 104), 255, 0)[ring]
    triangle = box(bottom, near)
    marker[triangle & ((u - near) <= (v - bottom))] = 255
    marker[triangle & ((u - near) > (v - bottom))] = -1
    checker = box(bottom, far)
    marker[checker] = numpy.where((((u - far) // 32 + (v - bottom) // 32) & 1) == 1, 255, 0)[checker]
    return numpy.where(marker >= 0, marker, picture).astype(numpy.uint8)


SCENE = _scene()


def expected_frame(x, y, width, height, scale=1, mirrored=False):
    """The frame of window (x, y, width, height) in output pixels at reduction `scale`, exposure and
    gains neutral as at open; the counter's box left as the scene (compare with counter_mask)."""
    sensor = numpy.zeros((2048 + 24, 2048 + 24), dtype=numpy.uint8)
    sensor[FIRST_ROW:FIRST_ROW + 1024, FIRST_COLUMN:FIRST_COLUMN + 1280] = SCENE
    first_column = FIRST_COLUMN + x * scale
    first_row = FIRST_ROW + y * scale
    offsets = lambda count: (numpy.arange(count) & ~1) * scale + (numpy.arange(count) & 1)  # noqa: E731
    frame = sensor[numpy.ix_(first_row + offsets(height), first_column + offsets(width))]
    if mirrored:
        frame = frame[::-1, ::-1]
    return frame


def outside_counter(frame):
    """The frame with the counter's box zeroed, for comparing with expected_frame()."""
    result = numpy.array(frame)
    result[: COUNTER_BOX[0], : COUNTER_BOX[1]] = 0
    return result


def frame_number(frame):
    """The number stamped in the frame's top-left corner."""
    value = 0
    for digit in range(10):
        cell = frame[1:6, 1 + 4 * digit: 4 + 4 * digit] >= 128
        for glyph, rows in enumerate(_GLYPHS):
            lit = numpy.array([[(bits >> (2 - dx)) & 1 for dx in range(3)] for bits in rows], dtype=bool)
            if numpy.array_equal(cell, lit):
                value = value * 10 + glyph
                break
        else:
            raise ValueError("no frame counter in the frame")
    return value
