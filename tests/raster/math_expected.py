#!/usr/bin/env python3
"""Writes math_expected.inc: what the falloff table and the noise sine must
give, from an evaluation independent of the C++ code (mpmath, Debian's
python3-mpmath), for math_expected_test.cpp.

- Every falloff power (1 - i/2048) ^ 0.46 at 100 digits, rounded once to
  double and once to float.
- The sine of arguments past the noise sine's Cody-Waite bound, to 1400 bits,
  with the two doubles around it (equal when it is one): random magnitudes up
  to the largest double, the jitter arguments of large call seeds, and the
  doubles nearest to multiples of pi/2, where reduction cancels most.

    python3 tests/raster/math_expected.py > tests/raster/math_expected.inc
"""
import random
import struct

from mpmath import mp, mpf

FALLOFF_STEPS = 2048
FALLOFF_EXPONENT = 0.46  # the double nearest 0.46, as the C++ constant
NOISE_SINE_BOUND = 1647099.0


def rounded(value, bits, away):
    """|value| to a binary number of `bits` significant bits, toward zero or
    away from it, as an exact Python float with value's sign."""
    sign, man, exp, _ = value._mpf_  # |value| = man * 2^exp, exactly
    assert man != 0
    shift = man.bit_length() - bits
    if shift <= 0:
        quotient, remainder, shift = man, 0, 0
    else:
        quotient, remainder = man >> shift, man & ((1 << shift) - 1)
    if away and remainder:
        quotient += 1
    magnitude = float(quotient) * 2.0 ** (exp + shift)
    assert magnitude == quotient * 2.0 ** (exp + shift)
    return -magnitude if sign else magnitude


def nearest(value, bits):
    """value rounded to nearest, refusing one too close to a tie to tell."""
    sign, man, exp, _ = value._mpf_
    shift = man.bit_length() - bits
    assert shift > 64
    remainder = man & ((1 << shift) - 1)
    half = 1 << (shift - 1)
    assert abs(remainder - half) > (1 << (shift - 60)), "within 2^-60 of a tie"
    return rounded(value, bits, remainder > half)


def double_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def float_bits(value):
    packed = struct.pack("<f", value)
    assert struct.unpack("<f", packed)[0] == value  # exact
    return struct.unpack("<I", packed)[0]


def falloff_rows():
    mp.dps = 100
    rows = []
    for i in range(FALLOFF_STEPS + 1):
        base = 1.0 - i * (1.0 / FALLOFF_STEPS)
        if base == 0.0:
            rows.append((0, 0))
            continue
        power = mpf(base) ** mpf(FALLOFF_EXPONENT)
        if power == 1:
            rows.append((double_bits(1.0), float_bits(1.0)))
            continue
        rows.append((double_bits(nearest(power, 53)), float_bits(nearest(power, 24))))
    return rows


def sine_arguments():
    generator = random.Random(15)
    arguments = [
        NOISE_SINE_BOUND + 2.0**-32, 1647099.5, 2.0**21, 1e7, 2.0**52 + 1, 2.0**53, 3.4789e20, 1e22, 1e300,
        1.7976931348623157e308,
        # The double whose remainder comes closest to a multiple of pi/2.
        6381956970095103 * 2.0**797,
    ]
    for _ in range(400):
        exponent = generator.randint(21, 1023)
        significand = 1.0 + generator.getrandbits(52) * 2.0**-52
        arguments.append(significand * 2.0**exponent)
    # The jitter's arguments, formed as the walk forms them.
    seeds = [-2**63, 2**63 - 1, -2**62, 2**53 + 1, 43000, -44000, 987654321987]
    seeds += [generator.getrandbits(64) - 2**63 for _ in range(8)]
    for seed in seeds:
        salt_term = float(seed) * 37.719
        for _ in range(8):
            x, y = generator.randrange(16384), generator.randrange(16384)
            argument = (float(x) * 12.9898 + float(y) * 78.233) + salt_term
            if abs(argument) > NOISE_SINE_BOUND:
                arguments.append(argument)
    mp.prec = 1400
    for _ in range(100):
        multiple = generator.getrandbits(generator.randint(21, 1000))
        argument = float(mpf(multiple) * mp.pi / 2)
        if NOISE_SINE_BOUND < argument < float("inf"):
            arguments.append(argument)
    return [a if generator.random() < 0.5 else -a for a in arguments]


def sine_rows():
    mp.prec = 1400  # every double up to 2^1024 keeps over 300 bits of remainder
    rows = []
    for argument in sine_arguments():
        sine = mp.sin(mpf(argument))
        rows.append((double_bits(argument), double_bits(rounded(sine, 53, False)),
                     double_bits(rounded(sine, 53, True))))
    return rows


def main():
    print("// Written by math_expected.py; do not edit.")
    print("// clang-format off")
    print("// Falloff powers: double bits, float bits.")
    print("constexpr ExpectedPower EXPECTED_FALLOFF[] = {")
    for double_value, float_value in falloff_rows():
        print(f"\t{{ 0x{double_value:016X}u, 0x{float_value:08X}u }},")
    print("};")
    print("// Sines past the bound: argument, the double toward zero, the one away from it.")
    print("constexpr ExpectedSine EXPECTED_SINES[] = {")
    for argument, toward, away in sine_rows():
        print(f"\t{{ 0x{argument:016X}u, 0x{toward:016X}u, 0x{away:016X}u }},")
    print("};")
    print("// clang-format on")


if __name__ == "__main__":
    main()
