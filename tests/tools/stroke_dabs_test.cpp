/*
 * Checks how a stroke's polyline becomes dabs: append_stroke_centres places points at equal
 * distances along the path, and append_stroke_dabs also scales a shape's radii at each of them.
 * Tables of small strokes with hand-worked results cover the placing, and tables of unusable
 * strokes cover the refusals. There the validate functions must return a non-null result and the
 * matching append function must return false and add nothing, so the two have to agree on what is
 * acceptable.
 */
#include "daubwell_tools/stroke_dabs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace daubwell_tools;

namespace {

TEST(StrokeDabs, CentresFollowThePolylineAtTheSpacing) {
	struct Case {
		const char *name;
		std::vector<Point> polyline;
		double spacing;
		std::vector<Point> expected;
	};
	// Distance is measured along the whole path, not afresh on each segment. Round the corner, the
	// first segment is 3 long and takes centres at 0 and 2; the next, at distance 4, lies 1 into
	// the second segment, at (3, 1), then 6 gives (3, 3), and 8 is beyond the length of 7.
	const Case cases[] = {
		{ "one point", { { 3, 4 } }, 1.0, { { 3, 4 } } },
		{ "ends on the spacing", { { 0, 0 }, { 10, 0 } }, 2.5,
				{ { 0, 0 }, { 2.5, 0 }, { 5, 0 }, { 7.5, 0 }, { 10, 0 } } },
		{ "end off the spacing gets none", { { 0, 0 }, { 0, -5 } }, 2.0, { { 0, 0 }, { 0, -2 }, { 0, -4 } } },
		{ "shorter than the spacing", { { 1, 1 }, { 2, 1 } }, 4.0, { { 1, 1 } } },
		{ "leftover carries round a corner", { { 0, 0 }, { 3, 0 }, { 3, 4 } }, 2.0,
				{ { 0, 0 }, { 2, 0 }, { 3, 1 }, { 3, 3 } } },
		{ "carries across several short segments", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } }, 1.5,
				{ { 0, 0 }, { 1.5, 0 }, { 3, 0 } } },
		{ "repeated points add nothing", { { 0, 0 }, { 0, 0 }, { 2, 0 }, { 2, 0 } }, 1.0,
				{ { 0, 0 }, { 1, 0 }, { 2, 0 } } },
		{ "diagonal", { { 0, 0 }, { 6, 8 } }, 5.0, { { 0, 0 }, { 3, 4 }, { 6, 8 } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A centre already in the list must survive, so results are counted and indexed from one
		// place further on.
		std::vector<Point> centres = { { -1, -1 } };
		ASSERT_TRUE(append_stroke_centres(c.polyline, c.spacing, centres));
		ASSERT_EQ(centres.size(), c.expected.size() + 1);
		EXPECT_EQ(centres[0].x, -1.0) << "appends";
		for (size_t i = 0; i < c.expected.size(); i++) {
			EXPECT_NEAR(centres[i + 1].x, c.expected[i].x, 1e-12) << "centre " << i;
			EXPECT_NEAR(centres[i + 1].y, c.expected[i].y, 1e-12) << "centre " << i;
		}
	}
}

// A running sum of a spacing that is not a binary fraction drifts over many steps.
TEST(StrokeDabs, LongStrokesDoNotDrift) {
	std::vector<Point> centres;
	// The length is 10000.5 spacings, which gives 10000 steps and the centre at the start. Ending
	// half a spacing past the last centre keeps rounding from changing the count.
	ASSERT_TRUE(append_stroke_centres({ { 0, 0 }, { 1000.05, 0 } }, 0.1, centres));
	ASSERT_EQ(centres.size(), 10001u);
	for (size_t i = 0; i < centres.size(); i++) {
		// Near 1000 neighbouring doubles are about 1.1e-13 apart, so the tolerance leaves room for
		// only a few roundings.
		ASSERT_NEAR(centres[i].x, (double)i * 0.1, 1e-12) << "centre " << i;
	}
}

TEST(StrokeDabs, RefusesUnusableStrokes) {
	const double nan = std::nan("");
	const double inf = INFINITY;
	struct Case {
		const char *name;
		std::vector<Point> polyline;
		double spacing;
	};
	// NaN needs its own cases because it compares false with everything, so a test such as spacing
	// <= 0 would let it through. In the overflow case both points are finite but their distance,
	// 2e308, is not; the last case would ask for about 1e9 dabs.
	const Case cases[] = {
		{ "no points", {}, 1.0 },
		{ "zero spacing", { { 0, 0 }, { 1, 0 } }, 0.0 },
		{ "negative spacing", { { 0, 0 }, { 1, 0 } }, -1.0 },
		{ "NaN spacing", { { 0, 0 }, { 1, 0 } }, nan },
		{ "infinite spacing", { { 0, 0 }, { 1, 0 } }, inf },
		{ "NaN point", { { 0, 0 }, { nan, 0 } }, 1.0 },
		{ "infinite point", { { 0, inf }, { 1, 0 } }, 1.0 },
		{ "length overflows", { { -1e308, 0 }, { 1e308, 0 } }, 1e300 },
		{ "too many dabs", { { 0, 0 }, { 1e6, 0 } }, 1e-3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NE(validate_stroke(c.polyline, c.spacing), nullptr);
		std::vector<Point> centres;
		EXPECT_FALSE(append_stroke_centres(c.polyline, c.spacing, centres));
		EXPECT_TRUE(centres.empty());
	}
}

// The radii follow the scales along each segment; a stroke that goes on from a dab starts one spacing in.
TEST(StrokeDabs, ScaledStrokesInterpolateTheRadiiAlongThePath) {
	struct Case {
		const char *name;
		ScaledStroke stroke;
		std::vector<Dab> expected;
	};
	// The shape's own centre is not used: each dab takes its centre from the path, and only the
	// radii and angle from here.
	const Dab shape{ 0, 0, 4, 2, 0.3 };
	// In the first case the dab at distance 2 is halfway between scales 1 and 0.5, so 0.75 turns
	// radii 4 and 2 into 3 and 1.5. Distance 6 is the end point, with scale 2. An empty scale list
	// means unscaled radii. The optional last value is the distance of the first dab: 0.5 with
	// spacing 2 gives 0.5 and 2.5, and 4.5 is past the end.
	const Case cases[] = {
		{ "scales per point", { shape, { { 0, 0 }, { 4, 0 }, { 4, 2 } }, { 1, 0.5, 2 }, 2 },
				{ { 0, 0, 4, 2, 0.3 }, { 2, 0, 3, 1.5, 0.3 }, { 4, 0, 2, 1, 0.3 }, { 4, 2, 8, 4, 0.3 } } },
		{ "no scales", { shape, { { 0, 0 }, { 3, 0 } }, {}, 3 }, { { 0, 0, 4, 2, 0.3 }, { 3, 0, 4, 2, 0.3 } } },
		{ "one point", { shape, { { 5, 6 } }, { 0.25 }, 1 }, { { 5, 6, 1, 0.5, 0.3 } } },
		{ "goes on from a dab", { shape, { { 0, 0 }, { 5, 0 } }, { 1, 1 }, 2, 2 },
				{ { 2, 0, 4, 2, 0.3 }, { 4, 0, 4, 2, 0.3 } } },
		{ "first dab part-way", { shape, { { 0, 0 }, { 0, 3 } }, {}, 2, 0.5 },
				{ { 0, 0.5, 4, 2, 0.3 }, { 0, 2.5, 4, 2, 0.3 } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Dab> dabs;
		ASSERT_EQ(validate_scaled_stroke(c.stroke), nullptr);
		ASSERT_TRUE(append_stroke_dabs(c.stroke, dabs));
		ASSERT_EQ(dabs.size(), c.expected.size());
		for (size_t i = 0; i < dabs.size(); i++) {
			EXPECT_NEAR(dabs[i].center_x, c.expected[i].center_x, 1e-12) << "dab " << i;
			EXPECT_NEAR(dabs[i].center_y, c.expected[i].center_y, 1e-12) << "dab " << i;
			EXPECT_NEAR(dabs[i].radius_x, c.expected[i].radius_x, 1e-12) << "dab " << i;
			EXPECT_NEAR(dabs[i].radius_y, c.expected[i].radius_y, 1e-12) << "dab " << i;
			// Compared exactly, since the angle must come through without any arithmetic.
			EXPECT_EQ(dabs[i].angle, c.expected[i].angle) << "dab " << i;
		}
	}
}

TEST(StrokeDabs, RefusesUnusableScalesAndStarts) {
	const Dab shape{ 0, 0, 4, 2, 0.3 };
	const std::vector<Point> line = { { 0, 0 }, { 4, 0 } };
	const double nan = std::nan("");
	struct Case {
		const char *name;
		ScaledStroke stroke;
	};
	// Scales must be absent or match the points in number, so one scale for two points is refused.
	// Several cases put the bad value in the second scale, which a check of the first alone would
	// miss; 1e30 is a finite scale, but the radius it makes is too large.
	const Case cases[] = {
		{ "a scale short", { shape, line, { 1 }, 1 } },
		{ "zero scale", { shape, line, { 1, 0 }, 1 } },
		{ "NaN scale", { shape, line, { nan, 1 }, 1 } },
		{ "scaled radius beyond the limit", { shape, line, { 1, 1e30 }, 1 } },
		{ "negative first distance", { shape, line, {}, 1, -1 } },
		{ "NaN first distance", { shape, line, {}, 1, nan } },
		{ "refused shape", { { 0, 0, 0, 2, 0.3 }, line, {}, 1 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_NE(validate_scaled_stroke(c.stroke), nullptr);
		std::vector<Dab> dabs;
		EXPECT_FALSE(append_stroke_dabs(c.stroke, dabs));
		EXPECT_TRUE(dabs.empty());
	}
}

} // namespace
