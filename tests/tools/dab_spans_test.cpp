/*
 * Tests how a dab, a rotated ellipse, is turned into one record per pixel row, each holding a run
 * of columns and the coefficients of a distance along that row. Most of the checking goes through
 * one helper, which tests the records against separately computed row forms, then scans the pixels
 * around the dab for a footprint pixel that no record covers. Random dabs, dabs with pixels
 * exactly on the reject level and dabs at the radius limits are fed to it. The remaining tests pin
 * exact output, clipping, appending to a vector already in use, and refusal of bad input.
 */
#include "daubwell_tools/dab_spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "documented_form.h"

using namespace daubwell_tools;

namespace {

// Half extents of the ellipse at the reject level.
double half_width(const Dab &p_dab) {
	const double s = std::sin(p_dab.angle);
	const double c = std::cos(p_dab.angle);
	// Half the width of a rotated ellipse's bounding box, grown by the root of the reject level.
	// At angle 0 with radii 2 and 1 only radius_x counts: 2 * sqrt(1.244), about 2.23.
	return std::sqrt(
			QUICK_REJECT_DIST2 * (p_dab.radius_x * p_dab.radius_x * c * c + p_dab.radius_y * p_dab.radius_y * s * s));
}
// The same box with sine and cosine swapped, so at angle 0 only radius_y counts.
double half_height(const Dab &p_dab) {
	const double s = std::sin(p_dab.angle);
	const double c = std::cos(p_dab.angle);
	return std::sqrt(
			QUICK_REJECT_DIST2 * (p_dab.radius_x * p_dab.radius_x * s * s + p_dab.radius_y * p_dab.radius_y * c * c));
}

// Both ends are inclusive: a run of one pixel has x_first equal to x_last.
struct Record {
	double x_first;
	double x_last;
};

// Checks everything a dab's records promise against a brute-force scan of the pixels around it.
void check_against_brute_force(const Dab &p_dab, const CanvasSize &p_canvas) {
	SCOPED_TRACE(testing::Message() << "dab " << p_dab.center_x << ", " << p_dab.center_y << ", " << p_dab.radius_x
									<< ", " << p_dab.radius_y << ", " << p_dab.angle);
	std::vector<double> spans;
	ASSERT_TRUE(append_dab_spans(p_dab, p_canvas, spans));
	ASSERT_EQ(spans.size() % SPAN_FIELDS, 0u);

	const double box_half_width = half_width(p_dab);
	const double box_half_height = half_height(p_dab);
	std::map<double, Record> records;
	for (size_t i = 0; i < spans.size(); i += SPAN_FIELDS) {
		const double row = spans[i], x_first = spans[i + 1], x_last = spans[i + 2];
		SCOPED_TRACE(testing::Message() << "record of row " << row);
		ASSERT_EQ(row, std::floor(row));
		ASSERT_EQ(x_first, std::floor(x_first));
		ASSERT_EQ(x_last, std::floor(x_last));
		// The map is sorted by row, so its last key is the largest row so far; a repeated row
		// fails here as well as a falling one.
		ASSERT_TRUE(records.empty() || row > records.rbegin()->first) << "rows must rise, one record each";
		ASSERT_GE(row, 0.0);
		ASSERT_LT(row, (double)p_canvas.height);
		ASSERT_GE(x_first, 0.0);
		ASSERT_LE(x_first, x_last);
		ASSERT_LT(x_last, (double)p_canvas.width);
		// Pixel row covers row to row + 1, column x covers x to x + 1.
		EXPECT_GE(row + 1.0, p_dab.center_y - box_half_height - 1.0);
		EXPECT_LE(row, p_dab.center_y + box_half_height + 1.0);
		EXPECT_GE(x_first + 1.0, p_dab.center_x - box_half_width - 1.0);
		EXPECT_LE(x_last, p_dab.center_x + box_half_width + 1.0);

		const RowForm form = documented_row_form(p_dab, row);
		// The coefficients must match exactly, without a tolerance.
		EXPECT_EQ(spans[i + 3], form.quad_a);
		EXPECT_EQ(spans[i + 4], form.quad_b);
		EXPECT_EQ(spans[i + 5], form.quad_c);
		EXPECT_EQ(spans[i + 6], p_dab.center_x);
		// The form is convex along a row, so ends inside the footprint mean the whole run is: no needless claims.
		const double claim_tolerance = 1e-6 * (1.0 + form.quad_c);
		EXPECT_LE(rasteriser_dist2(form, x_first), QUICK_REJECT_DIST2 + claim_tolerance);
		EXPECT_LE(rasteriser_dist2(form, x_last), QUICK_REJECT_DIST2 + claim_tolerance);
		// Kept by row for the second pass, which looks for pixels the records miss.
		records[row] = { x_first, x_last };
	}

	// Two pixels of margin around the box, cut to the canvas. For a dab wholly off the canvas a
	// first bound can pass its last, and the loops then check nothing.
	const double row_first = std::max(0.0, std::floor(p_dab.center_y - box_half_height) - 2.0);
	const double row_last = std::min((double)p_canvas.height - 1.0, std::ceil(p_dab.center_y + box_half_height) + 2.0);
	const double column_first = std::max(0.0, std::floor(p_dab.center_x - box_half_width) - 2.0);
	const double column_last = std::min((double)p_canvas.width - 1.0, std::ceil(p_dab.center_x + box_half_width) + 2.0);
	for (double row = row_first; row <= row_last; row += 1.0) {
		const RowForm form = documented_row_form(p_dab, row);
		const auto record = records.find(row);
		for (double x = column_first; x <= column_last; x += 1.0) {
			// No tolerance here, unlike the claim check above: a pixel exactly on the level
			// belongs to the footprint and must be covered.
			if (rasteriser_dist2(form, x) > QUICK_REJECT_DIST2) {
				continue;
			}
			// Reached only at a footprint pixel, so a row without any may lack a record. It must
			// come before the next two checks, which dereference the iterator.
			ASSERT_NE(record, records.end()) << "no record for row " << row << " of footprint pixel " << x;
			ASSERT_GE(x, record->second.x_first) << "row " << row;
			ASSERT_LE(x, record->second.x_last) << "row " << row;
		}
	}
}

TEST(DabSpans, RandomDabsCoverTheirFootprintAndNoMore) {
	std::mt19937_64 random(20240611);
	// Centres run from -30 to 130 across and -21 to 91 down, past every side of the 96 by 64
	// canvas, so many dabs are clipped or miss it.
	std::uniform_real_distribution<double> center(-30.0, 130.0);
	// Drawn evenly in the logarithm, so radii below a pixel come up as readily as large ones; the
	// two radii are independent, which also gives thin ellipses.
	std::uniform_real_distribution<double> log_radius(std::log(0.05), std::log(40.0));
	std::uniform_real_distribution<double> angle(-7.0, 7.0);
	const CanvasSize canvas{ 96, 64 };
	for (int i = 0; i < 3000; i++) {
		// Braces evaluate their initialisers left to right, which keeps the order of the draws
		// fixed for the seed.
		const Dab dab{ center(random), center(random) * 0.7, std::exp(log_radius(random)), std::exp(log_radius(random)),
			angle(random) };
		check_against_brute_force(dab, i % 4 == 0 ? CanvasSize{} : canvas);
		// A failed ASSERT leaves only the helper, so the loop has to stop itself.
		if (HasFatalFailure()) {
			return;
		}
	}
}

// Circles through pixel centres put footprint pixels exactly on the reject level, where rounding decides.
TEST(DabSpans, EdgesThroughPixelCentresStayCovered) {
	const CanvasSize canvas{ 64, 64 };
	for (int squared_offset = 1; squared_offset <= 400; squared_offset++) {
		// Puts pixels at squared distance squared_offset on the level: for 25, the pixel 3 across
		// and 4 down has 25 / radius², which is QUICK_REJECT_DIST2 up to rounding.
		const double radius = std::sqrt((double)squared_offset / QUICK_REJECT_DIST2);
		for (double angle : { 0.0, 0.5, 1.5707963267948966 }) {
			check_against_brute_force({ 31.5, 30.5, radius, radius, angle }, canvas);
			check_against_brute_force({ 31.5, 30.5, radius, radius * 0.5, angle }, canvas);
		}
		if (HasFatalFailure()) {
			return;
		}
	}
}

// Row 19 lies one pixel above the centre, so its constant term is 1 and column 9 would reach 1 + 1
// = 2; row 20 has constant 0 and keeps columns 9 to 11.
TEST(DabSpans, UnitCircleOnAPixelCentreIsAPlus) {
	std::vector<double> spans;
	ASSERT_TRUE(append_dab_spans({ 10.5, 20.5, 1.0, 1.0, 0.0 }, CanvasSize{}, spans));
	// Neighbours at distance 1 are in (1 <= 1.244), diagonals at distance² 2 are out.
	const std::vector<double> expected = {
		19, 10, 10, 1, 0, 1, 10.5, //
		20, 9, 11, 1, 0, 0, 10.5, //
		21, 10, 10, 1, 0, 1, 10.5, //
	};
	EXPECT_EQ(spans, expected);
}

TEST(DabSpans, CanvasClipsAndAppends) {
	const CanvasSize canvas{ 8, 6 };
	// Three values are no whole record, so they show that appending leaves earlier contents alone
	// whatever they are.
	std::vector<double> spans = { 1, 2, 3 };
	ASSERT_TRUE(append_dab_spans({ 100.0, 3.0, 2.0, 2.0, 0.0 }, canvas, spans));
	EXPECT_EQ(spans, (std::vector<double>{ 1, 2, 3 })) << "a dab off the canvas adds nothing";

	// Centred on the canvas corner, so the rows and columns at negative positions must be cut
	// away.
	ASSERT_TRUE(append_dab_spans({ 0.0, 0.0, 3.0, 3.0, 0.0 }, canvas, spans));
	ASSERT_GT(spans.size(), 3u);
	EXPECT_EQ(std::vector<double>(spans.begin(), spans.begin() + 3), (std::vector<double>{ 1, 2, 3 }));
	EXPECT_EQ(spans[3], 0.0) << "rows start at the canvas top";
	EXPECT_EQ(spans[4], 0.0) << "columns start at the canvas left";

	// A canvas without area is refused with false, whereas a dab that merely misses the canvas
	// succeeds and adds nothing.
	EXPECT_FALSE(append_dab_spans({ 4.0, 3.0, 2.0, 2.0, 0.0 }, CanvasSize{ 0, 6 }, spans));
	EXPECT_FALSE(append_dab_spans({ 4.0, 3.0, 2.0, 2.0, 0.0 }, CanvasSize{ 8, -1 }, spans));
}

TEST(DabSpans, RefusesDegenerateDabs) {
	const double nan = std::nan("");
	const double inf = INFINITY;
	struct Case {
		const char *name;
		Dab dab;
	};
	// The radii 1e-31 and 1e31 are finite and positive, so a check for just those two properties
	// would let them through.
	const Case cases[] = {
		{ "zero radius_x", { 5, 5, 0.0, 2, 0 } },
		{ "zero radius_y", { 5, 5, 2, 0.0, 0 } },
		{ "negative radius_x", { 5, 5, -2, 2, 0 } },
		{ "negative radius_y", { 5, 5, 2, -0.5, 0 } },
		{ "NaN radius_x", { 5, 5, nan, 2, 0 } },
		{ "NaN radius_y", { 5, 5, 2, nan, 0 } },
		{ "infinite radius_x", { 5, 5, inf, 2, 0 } },
		{ "infinite radius_y", { 5, 5, 2, inf, 0 } },
		{ "radius too small to square", { 5, 5, 1e-31, 2, 0 } },
		{ "radius too large to square", { 5, 5, 2, 1e31, 0 } },
		{ "NaN center_x", { nan, 5, 2, 2, 0 } },
		{ "NaN center_y", { 5, nan, 2, 2, 0 } },
		{ "infinite center_x", { inf, 5, 2, 2, 0 } },
		{ "minus infinite center_y", { 5, -inf, 2, 2, 0 } },
		{ "NaN angle", { 5, 5, 2, 2, nan } },
		{ "infinite angle", { 5, 5, 2, 2, inf } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const char *problem = validate_dab(c.dab);
		ASSERT_NE(problem, nullptr);
		EXPECT_GT(std::string(problem).size(), 10u);
		std::vector<double> spans = { 7 };
		// Appending must refuse what validate_dab refuses, and leave the vector as it was.
		EXPECT_FALSE(append_dab_spans(c.dab, CanvasSize{ 16, 16 }, spans));
		EXPECT_EQ(spans, std::vector<double>{ 7 });
	}
}

// Both limits are themselves valid radii. The centre is that of pixel (2, 2), so even the smallest
// dab has a footprint pixel, and the 5 by 5 canvas holds the scan for the largest to 25 pixels.
TEST(DabSpans, AcceptsTheRadiusLimits) {
	for (double radius : { MIN_DAB_RADIUS, MAX_DAB_RADIUS }) {
		EXPECT_EQ(validate_dab({ 2.5, 2.5, radius, radius, 0.3 }), nullptr);
		check_against_brute_force({ 2.5, 2.5, radius, radius, 0.3 }, CanvasSize{ 5, 5 });
	}
}

} // namespace
