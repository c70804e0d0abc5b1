#!/usr/bin/env python3
"""Writes the seed inputs of blend_calls_fuzzer into tests/fuzz/corpus/: a few
plain paint and erase calls and one of each kind of hostile argument, in the
byte layout that the fuzzer decodes. Regenerate rather than edit."""
import os
import struct

PLAUSIBLE = 200  # any selector from 64 up: the next byte picks a plausible value
NAN, INF, MINUS_INF, HUGE, DENORMAL = 0, 2, 3, 4, 6
TWO_TO_31, BELOW_INT32 = 9, 10


def image(width, height, format_byte=0, mipmaps=False, fill=1):
    return bytes([64, width - 1, height - 1, format_byte, 255 if mipmaps else 0, fill])


def wide_image(width, height, fill=1):
    """Rows of several batches of the walk: the width in two bytes."""
    return bytes([32]) + struct.pack("<H", width - 1) + bytes([height - 1, 0, 0, fill])


def row_records(rows, quad_a=0, center=128):
    """Records across whole wide rows and past both ends (a byte's columns spread over them), of a form
    quad_a / 512 along the row about the centre's byte: with 0, every pixel inside."""
    out = b""
    for row in rows:
        out += plausible(row + 2) + plausible(0) + plausible(255) + plausible(quad_a)
        out += plausible(128) + plausible(40) + plausible(center)
    return out


def plausible(byte):
    return bytes([PLAUSIBLE, byte])


def special(index):
    return bytes([index])


def raw_double(value):
    return bytes([20]) + struct.pack("<d", value)


def dab_records(rows, width):
    """Records that reach across each row of a round dab near the middle."""
    out = b""
    for row in rows:
        # row, x_first, x_last, quad_a, quad_b, quad_c, center_x
        out += plausible(row + 2) + plausible(2) + plausible(width + 2) + plausible(40)
        out += plausible(128) + plausible(abs(row - rows[len(rows) // 2]) * 20) + plausible(width // 2 + 2)
    return out


def call(header, new_image, records, record_bytes, color=(255, 0, 0, 255), opacity=160, seed=1, erase=0,
         oddity=0, oddity_extra=b"", spare=None):
    counts = records if spare is None else (0xE0 | records)
    out = bytes([header]) + new_image + bytes([oddity]) + oddity_extra + bytes([counts])
    if spare is not None:
        out += bytes([spare - 1])
    out += record_bytes
    for component in color:
        out += bytes([PLAUSIBLE, component])
    out += plausible(opacity) + bytes([seed]) + bytes([erase])
    return out


def main():
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(directory, exist_ok=True)
    rows = list(range(3, 9))
    seeds = {
        "paint": call(0, image(16, 12), len(rows), dab_records(rows, 16)),
        "paint-then-erase-pointer-path": call(0, image(16, 12), len(rows), dab_records(rows, 16))
        + call(0x10, b"", len(rows), dab_records(rows, 16), seed=2, erase=1),
        "hostile-fields": call(0, image(9, 7, fill=3), 3,
                               special(NAN) + plausible(0) + plausible(8) + special(NAN) + plausible(0)
                               + plausible(0) + plausible(4)
                               + plausible(3) + special(BELOW_INT32) + special(TWO_TO_31) + special(INF)
                               + special(MINUS_INF) + special(MINUS_INF) + special(NAN)
                               + plausible(4) + special(DENORMAL) + raw_double(1e308) + special(HUGE)
                               + raw_double(-0.0) + special(INF) + special(DENORMAL),
                               color=(255, 128, 0, 255)),
        "refused-format-mipmaps-length": call(0, image(8, 8, format_byte=201), 1, dab_records([4], 8))
        + call(1, image(8, 8, mipmaps=True), 1, dab_records([4], 8))
        + call(2, image(8, 8), 1, dab_records([4], 8) + plausible(1) * 3, spare=3)
        + call(2, b"", 1, dab_records([4], 8)),
        "empty-image-arguments": b"".join(call(0 if i == 0 else 0x00, image(5, 5) if i == 0 else b"", 1,
                                               dab_records([2], 5), oddity=232 + i) for i in range(5))
        + call(0x10, b"", 1, dab_records([2], 5), oddity=232),
        # get_data answering 65 bytes, then none, for a 4 x 4 image of 64
        "wrong-data-length": call(0, image(4, 4), 1, dab_records([1], 4), oddity=221, oddity_extra=bytes([16]))
        + call(0, b"", 1, dab_records([1], 4), oddity=222, oddity_extra=bytes([0]))
        + call(0, b"", 1, dab_records([1], 4)),
        "shapes-and-seeds": call(0, image(12, 4), 2, dab_records([1, 2], 12), seed=0)
        + call(0x08, image(4, 12), 2, dab_records([1, 2], 4), seed=0)
        + call(0, b"", 2, dab_records([1, 2], 4), seed=3)
        + call(1, image(1, 1, fill=0), 1, dab_records([0], 1), seed=128) + b"\xff" * 7,
        "extra-argument-and-strip": call(0, bytes([0, 95, 0, 0, 1]), 1, dab_records([0], 96), oddity=210)
        + call(0x10, b"", 0, b"", erase=3),
        # 1,033 pixels: four batches and a last one of 9 whose lane groups reach past the image's end, kept
        # throughout, then erased near the start only, the end claimed but not kept
        "wide-rows-paint-then-erase": call(0, wide_image(1033, 3), 3, row_records([0, 1, 2]))
        + call(0x10, b"", 2, row_records([2, 0], quad_a=1, center=0), seed=5, erase=1),
    }
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
