#!/usr/bin/env python3
"""Writes examples/overlap.script: a few painted and erased dabs that overlap.

Each dab becomes one span record per row. For a dab at (cx, cy) with radii
rx, ry turned by angle a, row y has v = (y + 0.5) - cy and
    quad_a = cos(a)^2 / rx^2 + sin(a)^2 / ry^2
    quad_b = v * sin(a) * cos(a) * (1 / rx^2 - 1 / ry^2)
    quad_c = v^2 * (sin(a)^2 / rx^2 + cos(a)^2 / ry^2)
    center_x = cx
so that the distance form is the squared elliptical distance in radii. Rows
and columns reach as far as the form can be at most 1.244 (the widest
jittered edge), widened to whole pixels and one more, so a record never
covers less than the footprint. Numbers are written as Python's shortest
round-trip decimals, which strtod reads back exactly.

    python3 tools/render/make_overlap_script.py > examples/overlap.script
"""
import math

REACH = 1.244


def dab_records(cx, cy, rx, ry, angle=0.0):
    cos_a, sin_a = math.cos(angle), math.sin(angle)
    inv_x, inv_y = 1.0 / (rx * rx), 1.0 / (ry * ry)
    quad_a = cos_a * cos_a * inv_x + sin_a * sin_a * inv_y
    half_height = math.sqrt(REACH) * math.hypot(rx * sin_a, ry * cos_a)
    records = []
    for row in range(math.floor(cy - half_height - 0.5) - 1, math.ceil(cy + half_height - 0.5) + 2):
        v = (row + 0.5) - cy
        quad_b = v * sin_a * cos_a * (inv_x - inv_y) + 0.0  # + 0.0: no "-0.0" in the script
        quad_c = v * v * (sin_a * sin_a * inv_x + cos_a * cos_a * inv_y)
        # Offsets t from cx where quad_a t^2 + 2 quad_b t + quad_c = REACH.
        discriminant = quad_b * quad_b - quad_a * (quad_c - REACH)
        if discriminant < 0.0:
            continue
        root = math.sqrt(discriminant)
        t_low, t_high = (-quad_b - root) / quad_a, (-quad_b + root) / quad_a
        x_first = math.floor(cx + t_low - 0.5) - 1
        x_last = math.ceil(cx + t_high - 0.5) + 1
        records.append((row, x_first, x_last, quad_a, quad_b, quad_c, cx))
    return records


def number(value):
    return str(value) if isinstance(value, int) else repr(value)


def call(comment, color, opacity, seed, erase, dabs):
    lines = ["", "# " + comment, "blend %s %s %d %d" % (" ".join(color), number(opacity), seed, erase)]
    for dab in dabs:
        cx, cy, rx, ry, *angle = dab
        lines.append("# dab at (%g, %g), radii %g and %g, turned %g rad" % (cx, cy, rx, ry, angle[0] if angle else 0))
        for record in dab_records(*dab):
            lines.append("span " + " ".join(number(v) for v in record))
    lines.append("end")
    return lines


def main():
    lines = [
        "# Overlapping footprints, painted and erased on opaque paper; each call's",
        "# answer is printed as `call K: true`. Written by",
        "# tools/render/make_overlap_script.py; regenerate rather than edit.",
        "# span fields: ROW X_FIRST X_LAST QUAD_A QUAD_B QUAD_C CENTER_X",
        "canvas 96 64 245 240 228 255",
    ]
    lines += call("A red round dab, radius 18.", ("1", "0.1", "0.05", "1"), 0.9, 7, 0, [(34.0, 30.0, 18.0, 18.0)])
    lines += call("A blue ellipse turned by 0.5 rad, over the red one's right side.", ("0.1", "0.2", "0.9", "1"), 0.75,
                  11, 0, [(58.0, 34.0, 22.0, 9.0, 0.5)])
    lines += call("Two green dabs in one call: where they overlap each pixel is painted once.",
                  ("0.1", "0.7", "0.2", "1"), 0.6, 3, 0, [(30.0, 48.0, 10.0, 10.0), (42.0, 46.0, 10.0, 10.0)])
    lines += call("The second green dab again, as a call of its own: across calls paint builds up.",
                  ("0.1", "0.7", "0.2", "1"), 0.6, 3, 0, [(42.0, 46.0, 10.0, 10.0)])
    lines += call("A half-transparent yellow dab, mostly off the top right corner: records are clipped.",
                  ("1", "0.85", "0.1", "0.5"), 1.0, -4, 0, [(90.0, 5.0, 14.0, 14.0)])
    lines += call("Erase a flat ellipse across red, blue and green: alpha goes down, not colour.",
                  ("0", "0", "0", "1"), 0.85, 5, 1, [(48.0, 30.0, 30.0, 6.0)])
    print("\n".join(lines))


if __name__ == "__main__":
    main()
