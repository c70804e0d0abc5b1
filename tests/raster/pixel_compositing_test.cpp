/*
 * Fixes, one four-byte pixel at a time, how a brush colour and a strength turn into stored bytes.
 * Bytes widen to units between 0 and 1 and come back by truncation; the conversion tests settle
 * both directions, and the compositing expectations build on them. composited() runs one paint or
 * erase on a copy, and its result is compared in all four bytes without tolerance. A table of
 * single cases covers thresholds, out-of-range and non-finite input, and the sweeps then go
 * through every alpha byte.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "pixel_compositing.h"

namespace daubwell {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr float NaN_F = std::numeric_limits<float>::quiet_NaN();

struct Pixel {
	uint8_t r, g, b, a;
	bool operator==(const Pixel &p_other) const {
		return r == p_other.r && g == p_other.g && b == p_other.b && a == p_other.a;
	}
};

// The casts matter: a uint8_t streams as a character, so a failure message would show stray
// symbols instead of numbers.
std::ostream &operator<<(std::ostream &r_out, const Pixel &p_pixel) {
	return r_out << "(" << int(p_pixel.r) << ", " << int(p_pixel.g) << ", " << int(p_pixel.b) << ", " << int(p_pixel.a)
				 << ")";
}

// A pixel whose resulting alpha falls below the threshold of its mode is stored as this value,
// whatever colour it held before, so the white is part of the expected result.
constexpr Pixel TRANSPARENT_WHITE{ 255, 255, 255, 0 };

Pixel composited(Pixel p_before, double p_strength, BrushColor p_color, bool p_erase) {
	uint8_t bytes[4] = { p_before.r, p_before.g, p_before.b, p_before.a };
	composite_pixel(bytes, p_strength, p_color, p_erase);
	return { bytes[0], bytes[1], bytes[2], bytes[3] };
}

// Truncation makes this strict: if a quotient times 255 came out a hair under its byte, the way
// back would land one lower and pixels would darken without being painted.
TEST(UnitConversion, EveryByteRoundTrips) {
	for (int byte = 0; byte <= 255; ++byte) {
		EXPECT_EQ(unit_to_byte(byte_to_unit(uint8_t(byte))), byte);
	}
}

TEST(UnitConversion, ByteToUnitIsTheSinglePrecisionQuotient) {
	// 1/255 in float differs from the double quotient; the float one is meant.
	EXPECT_EQ(byte_to_unit(1), double(1.0f / 255.0f));
	EXPECT_NE(byte_to_unit(1), 1.0 / 255.0);
	EXPECT_EQ(byte_to_unit(0), 0.0);
	EXPECT_EQ(byte_to_unit(255), 1.0);
}

// Exact equality catches a table entry that was rounded differently from the division, which a
// tolerance would hide.
TEST(UnitConversion, TableHoldsTheRunTimeQuotientOfEveryByte) {
	for (int byte = 0; byte <= 255; ++byte) {
		volatile float divided = float(byte); // keeps the division at run time
		EXPECT_EQ(byte_to_unit(uint8_t(byte)), double(divided / BYTE_SCALE)) << byte;
	}
}

TEST(UnitConversion, ClampAndTruncateOddValues) {
	const struct {
		double value;
		double clamped;
		int byte;
	} cases[] = {
		{ 0.5, 0.5, 127 }, // truncation, not rounding
		{ 1.0, 1.0, 255 },	   { 0.0, 0.0, 0 },
		{ -0.0, -0.0, 0 },	   { 2.0, 1.0, 255 },
		{ -3.0, 0.0, 0 },	   { INF, 1.0, 255 },
		{ -INF, 0.0, 0 },	   { 1e300, 1.0, 255 },				// narrows to float infinity first
		{ 0.999, 0.999, 254 }, { 0.99999999, 0.99999999, 255 }, // narrows to 1.0f before the scale
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value);
		// EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of a clamped zero is not checked.
		EXPECT_EQ(clamp_unit(c.value), c.clamped);
		EXPECT_EQ(clamp_unit(float(c.value)), float(c.clamped));
		EXPECT_EQ(unit_to_byte(c.value), c.byte);
	}
	// NaN has to survive the clamp, and isnan is needed because NaN is unequal to itself. The byte
	// conversion must still end at a defined value, 0, since a plain cast of NaN to an integer is
	// undefined.
	EXPECT_TRUE(std::isnan(clamp_unit(NaN)));
	EXPECT_TRUE(std::isnan(clamp_unit(NaN_F)));
	EXPECT_EQ(unit_to_byte(NaN), 0);
}

// In "paint white over half black" the old alpha is 128/255, about 0.502, so the new one is 0.5 +
// 0.502 * 0.5, about 0.751 or byte 191, and the colour is 0.5 / 0.751, about 0.666 or byte 169.
// Strength 1.6 with colour alpha 0.5 gives byte 204 because the product 0.8 is what gets clamped,
// not each factor; -0.5 times -1 likewise counts as 0.5.
TEST(CompositePixel, ListedPaintAndEraseCases) {
	const BrushColor red{ 1, 0, 0, 1 };
	const BrushColor white{ 1, 1, 1, 1 };
	const BrushColor orange{ 1, 0.5f, 0.25f, 1 };
	const BrushColor unused{ NaN_F, NaN_F, NaN_F, NaN_F }; // erase never reads the colour
	// Alpha byte 0 is reached in two ways. A result below the threshold becomes transparent white,
	// while a NaN alpha, or a faint one that passes the paint threshold, truncates to 0 and leaves
	// the computed colour bytes in place.
	const struct {
		const char *name;
		bool erase;
		double strength;
		BrushColor color;
		Pixel before;
		Pixel after;
	} cases[] = {
		{ "erase half", true, 0.5, unused, { 10, 20, 30, 255 }, { 10, 20, 30, 127 } },
		{ "erase quarter", true, 0.25, unused, { 10, 20, 30, 200 }, { 10, 20, 30, 150 } },
		{ "erase to alpha 1", true, 0.995, unused, { 10, 20, 30, 255 }, { 10, 20, 30, 1 } },
		{ "erase below threshold", true, 0.998, unused, { 10, 20, 30, 255 }, TRANSPARENT_WHITE },
		{ "erase NaN strength", true, NaN, unused, { 10, 20, 30, 200 }, { 10, 20, 30, 0 } },
		{ "erase infinite strength", true, INF, unused, { 10, 20, 30, 200 }, TRANSPARENT_WHITE },
		{ "erase negative infinity", true, -INF, unused, { 10, 20, 30, 200 }, { 10, 20, 30, 200 } },
		{ "paint full", false, 1, red, { 9, 99, 199, 77 }, { 255, 0, 0, 255 } },
		{ "paint half over black", false, 0.5, red, { 0, 0, 0, 255 }, { 127, 0, 0, 255 } },
		{ "paint half over clear", false, 0.5, red, { 40, 80, 120, 0 }, { 255, 0, 0, 127 } },
		{ "paint grey truncates", false, 1, { 0.5f, 0.5f, 0.5f, 1 }, { 1, 2, 3, 4 }, { 127, 127, 127, 255 } },
		{ "paint white over half black", false, 0.5, white, { 0, 0, 0, 128 }, { 169, 169, 169, 191 } },
		{ "strength above 1", false, 1.6, { 1, 1, 1, 0.5f }, { 0, 0, 0, 255 }, { 204, 204, 204, 255 } },
		{ "faint over clear", false, 0.002, orange, { 0, 0, 0, 0 }, { 255, 127, 63, 0 } },
		{ "at paint threshold", false, 1e-05, orange, { 0, 0, 0, 0 }, { 255, 127, 63, 0 } },
		{ "below paint threshold", false, 5e-06, orange, { 7, 8, 9, 0 }, TRANSPARENT_WHITE },
		{ "colour out of range", false, 1, { 2, -1, 0.5f, 1 }, { 0, 0, 0, 0 }, { 255, 0, 127, 255 } },
		{ "negative alpha and strength", false, -0.5, { 1, 1, 1, -1 }, { 0, 0, 0, 255 }, { 127, 127, 127, 255 } },
		{ "NaN strength", false, NaN, red, { 10, 20, 30, 200 }, { 0, 0, 0, 0 } },
		{ "NaN colour alpha", false, 0.5, { 1, 0, 0, NaN_F }, { 10, 20, 30, 200 }, { 0, 0, 0, 0 } },
		{ "zero alpha times infinity", false, INF, { 1, 0, 0, 0 }, { 10, 20, 30, 200 }, { 0, 0, 0, 0 } },
		{ "NaN red", false, 0.5, { NaN_F, 0.5f, 0.25f, 1 }, { 10, 20, 30, 200 }, { 0, 80, 48, 227 } },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(composited(c.before, c.strength, c.color, c.erase), c.after) << c.name;
	}
}

// Colour bytes that differ from the alpha byte, so a swapped channel shows.
Pixel sweep_pixel(int p_alpha) {
	// The casts wrap modulo 256: alpha 100 gives 703 and 1301, stored as 191 and 21, beside 155
	// and 100.
	return { uint8_t(p_alpha * 7 + 3), uint8_t(p_alpha * 13 + 1), uint8_t(255 - p_alpha), uint8_t(p_alpha) };
}

// The source alpha is 0 through the colour's alpha, through the strength, or through a negative
// product that clamps to 0.
TEST(CompositePixel, PaintWithZeroSourceAlphaKeepsVisiblePixels) {
	const struct {
		double strength;
		BrushColor color;
	} cases[] = {
		{ 0.7, { 0.3f, 0.6f, 0.9f, 0 } },
		{ 0, { 0.3f, 0.6f, 0.9f, 1 } },
		{ -0.4, { 0.3f, 0.6f, 0.9f, 1 } },
	};
	for (const auto &c : cases) {
		for (int alpha = 0; alpha <= 255; ++alpha) {
			const Pixel before = sweep_pixel(alpha);
			// The paint threshold lies far below 1/255, so alpha byte 1 survives here although an
			// erase of strength 0 clears it.
			const Pixel expected = alpha == 0 ? TRANSPARENT_WHITE : before;
			EXPECT_EQ(composited(before, c.strength, c.color, false), expected)
					<< "strength " << c.strength << " alpha " << alpha;
		}
	}
}

TEST(CompositePixel, EraseAtTheEndsOfTheStrengthRange) {
	const BrushColor color{ 0.1f, 0.2f, 0.3f, 1 };
	for (int alpha = 0; alpha <= 255; ++alpha) {
		const Pixel before = sweep_pixel(alpha);
		for (double none : { 0.0, -1.0 }) {
			// 1/255 is below the erase threshold, 2/255 is not.
			EXPECT_EQ(composited(before, none, color, true), alpha < 2 ? TRANSPARENT_WHITE : before) << alpha;
		}
		// Strengths outside 0 to 1 act like the nearer end: 7 erases as 1 does, and -1 above
		// erases as 0 does.
		for (double full : { 1.0, 7.0 }) {
			EXPECT_EQ(composited(before, full, color, true), TRANSPARENT_WHITE) << alpha;
		}
	}
}

TEST(CompositePixel, OverClearPixelStoresBrushColourAndSourceAlpha) {
	// The old colour bytes of a pixel with alpha 0 carry no weight.
	const BrushColor color{ 0.2f, 0.4f, 0.8f, 0.9f };
	for (double strength : { 0.01, 0.3, 0.75, 1.0 }) {
		// With strength 0.3 the alpha is 0.9 * 0.3 = 0.27, scaled to 68.85 and stored as 68, while
		// the colour bytes stay the same at every strength. The product is taken in double from
		// the float 0.9f.
		const Pixel expected{ unit_to_byte(0.2f), unit_to_byte(0.4f), unit_to_byte(0.8f),
							  unit_to_byte(double(0.9f) * strength) };
		EXPECT_EQ(composited({ 200, 100, 50, 0 }, strength, color, false), expected) << strength;
		EXPECT_EQ(composited({ 0, 0, 0, 0 }, strength, color, false), expected) << strength;
	}
}

} // namespace
} // namespace daubwell
