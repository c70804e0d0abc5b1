/*
 * Checks how span records become pixels with strengths, from the noise and falloff helpers up to
 * the whole walk. A record is seven doubles: row, x_first, x_last, quad_a, quad_b, quad_c and
 * center_x. The walk clips the run, claims each pixel for the call, rejects distant ones, fetches
 * the jitter, tests the edge, fetches the grain and hands the strength to a callback. TinyCanvas
 * keeps the claims and both noise maps between walks, so next_call() must come before a second
 * walk over the same pixels, or they are skipped as already claimed.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "daubwell_tools/core_canvas.h"
#include "span_coverage.h"

namespace daubwell {
namespace {

using daubwell_tools::CoreCanvas;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A record whose distance form is the constant p_dist2 over the whole run.
std::vector<double> flat_record(double p_row, double p_x_first, double p_x_last, double p_dist2 = 0) {
	// With quad_a and quad_b at 0 the distance no longer depends on x, so quad_c alone sets it and
	// center_x has no effect.
	return { p_row, p_x_first, p_x_last, 0, 0, p_dist2, 0 };
}

struct KeptPixel {
	// Counts pixels, not bytes: row * width + x.
	int64_t index;
	double strength;
};

// A small canvas that records which pixels a walk keeps.
struct TinyCanvas : CoreCanvas {
	TinyCanvas(int32_t p_width, int32_t p_height) : CoreCanvas(p_width, p_height, 1) {}

	// A pixel is claimed when its stamp equals the generation, so one increment releases the whole
	// canvas without touching the stamps. The noise maps keep their values.
	void next_call() { ++visit_generation; }

	// Runs the walk without compositing: the callback notes each kept pixel in walk order and
	// leaves its bytes alone. It does not advance the generation, so the caller decides whether
	// two walks belong to one call.
	std::vector<KeptPixel> walk(const std::vector<double> &p_spans, double p_opacity = 1, int64_t p_seed = 0) {
		std::vector<KeptPixel> kept;
		const uint8_t *first_pixel = pixels.data();
		walk_kept_pixels(view(), p_spans.data(), int64_t(p_spans.size()), p_opacity, p_seed,
				[&](uint8_t *p_pixel, double p_strength) {
					// The callback gets the address of a pixel's first byte, and four bytes make a
					// pixel: byte offset 36 is pixel 9, which on an 8-wide canvas is row 1, x 1.
					kept.push_back({ (p_pixel - first_pixel) / 4, p_strength });
				});
		return kept;
	}

	// Includes pixels that were claimed and then rejected, so this can list more than walk()
	// returns.
	std::vector<int64_t> claimed() const {
		std::vector<int64_t> indices;
		for (size_t k = 0; k < visit_stamps.size(); ++k) {
			if (visit_stamps[k] == visit_generation) {
				indices.push_back(int64_t(k));
			}
		}
		return indices;
	}
};

// Keeps the walk order, so comparing the result also checks the order in which pixels were
// visited.
std::vector<int64_t> indices_of(const std::vector<KeptPixel> &p_kept) {
	std::vector<int64_t> indices;
	for (const KeptPixel &pixel : p_kept) {
		indices.push_back(pixel.index);
	}
	return indices;
}

TEST(CellNoise, WorkedValues) {
	EXPECT_NEAR(cell_noise(1, 0, 0), 0.92169039, 1e-8);
	EXPECT_NEAR(cell_noise(0, 0, 19), 0.54917704, 1e-8);
	EXPECT_EQ(cell_noise(0, 0, 0), 0.0);
	EXPECT_EQ(GRAIN_SALT_TERM, 716.6610000000001);
	for (double x : { 0.0, 3.0, 250.0 }) {
		for (double y : { 0.0, 7.0, 4000.0 }) {
			// Both entry points must agree to the last bit, so a caller may compute the salt term
			// once per walk and reuse it. The next line checks the same for a negative salt.
			EXPECT_EQ(cell_noise_with_salt_term(x, y, 19 * NOISE_KSALT), cell_noise(x, y, 19));
			EXPECT_EQ(cell_noise(x, y, -5), cell_noise_with_salt_term(x, y, -5 * NOISE_KSALT));
			const double noise = cell_noise(x, y, 42);
			EXPECT_GE(noise, 0.0);
			EXPECT_LT(noise, 1.0);
		}
	}
}

TEST(CellNoise, FractionEqualsTheFloatingRemainder) {
	// Seeds up to the 64-bit range make salt terms near 3.5e20.
	const double salt_terms[] = { 0.0, GRAIN_SALT_TERM, -264.033, 3.4789e20, -3.4789e20, 1e9 + 0.25 };
	for (double salt_term : salt_terms) {
		for (int y = 0; y < 64; ++y) {
			for (int x = 0; x < 64; ++x) {
				// The position terms are added before the salt, as the brackets show. Floating
				// addition is not associative, and at salt terms near 3.5e20 another order could
				// give another sine and fail the exact comparison.
				const double wave = noise_sin((x * NOISE_KX + y * NOISE_KY) + salt_term) * NOISE_GAIN;
				// The sign is dropped before the fraction is taken, so a wave of -2.25 gives 0.25
				// and the noise stays at or above 0.
				EXPECT_EQ(cell_noise_with_salt_term(x, y, salt_term), std::fmod(std::fabs(wave), 1.0));
			}
		}
	}
	EXPECT_TRUE(std::isnan(cell_noise_with_salt_term(0, 0, INF)));
}

// Entry i holds (1 - i / 2048) to the power 0.46, computed in double and rounded once to float:
// entry 1024 is 0.5 to that power, about 0.727, and entry 2048 is 0.
TEST(FalloffTable, EntriesAndShape) {
	std::vector<float> table(FALLOFF_TABLE_SIZE);
	fill_falloff_table(table.data());
	EXPECT_EQ(table[0], 1.0f);
	EXPECT_EQ(table[1024], float(std::pow(0.5, 0.46)));
	EXPECT_NEAR(table[1024], 0.72698623, 1e-7);
	EXPECT_EQ(table[2047], float(std::pow(1.0 / 2048, 0.46)));
	EXPECT_NEAR(table[2047], 0.029977003, 1e-8);
	EXPECT_EQ(table[2048], 0.0f);
	for (int i = 1; i < FALLOFF_TABLE_SIZE; ++i) {
		// Strict, so equal neighbours fail too: a step outward has to lower the falloff.
		ASSERT_LT(table[i], table[i - 1]) << i;
	}
}

TEST(SpanFieldToInt, TruncatesAndMapsTheRestToInt32Min) {
	const struct {
		double field;
		int32_t value;
	} cases[] = {
		{ -0.7, 0 },
		{ 12.9, 12 },
		{ -12.9, -12 },
		{ 2147483647.9, INT32_MAX },
		{ -2147483648.9, INT32_MIN },
		{ 2147483648.0, INT32_MIN },
		{ -2147483649.0, INT32_MIN },
		{ 1e300, INT32_MIN },
		{ -1e300, INT32_MIN },
		{ INF, INT32_MIN },
		{ -INF, INT32_MIN },
		{ NaN, INT32_MIN },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(span_field_to_int(c.field), c.value) << c.field;
	}
}

// INT32_MIN for unusable fields explains the odd rows: a NaN row lies above the image and drops
// the record, a NaN x_first is clipped to 0 like a run from far left, and a NaN x_last ends the
// run before it starts.
TEST(RecordWalk, DecodesAndClipsRecords) {
	// 4 x 3 canvas; every record has dist2 0, so every claimed pixel is kept.
	const struct {
		const char *name;
		std::vector<double> record;
		std::vector<int64_t> reached;
	} cases[] = {
		{ "row NaN", flat_record(NaN, 0, 3), {} },
		{ "row beyond 32 bits", flat_record(2147483648.0, 0, 3), {} },
		{ "row at height", flat_record(3, 0, 3), {} },
		{ "row -1", flat_record(-1, 0, 3), {} },
		{ "row -0.7 is row 0", flat_record(-0.7, 1, 2), { 1, 2 } },
		{ "row height - 0.5 is the last row", flat_record(2.5, 0, 1), { 8, 9 } },
		{ "x_first below 0", flat_record(1, -5, 1), { 4, 5 } },
		{ "x_first NaN", flat_record(1, NaN, 1), { 4, 5 } },
		{ "x_first beyond 32 bits", flat_record(1, 2147483648.0, 1), { 4, 5 } },
		{ "x_last past the edge", flat_record(1, 2, 2147483647.0), { 6, 7 } },
		{ "x_last NaN", flat_record(1, 0, NaN), {} },
		{ "x_last beyond 32 bits", flat_record(1, 0, 2147483648.0), {} },
		{ "first after last", flat_record(1, 3, 2), {} },
		{ "run right of the image", flat_record(1, 4, 9), {} },
		{ "single pixel", flat_record(2, 3, 3), { 11 } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// A new canvas for each case keeps claims and noise of one record from hiding a fault in
		// the next.
		TinyCanvas canvas(4, 3);
		EXPECT_EQ(indices_of(canvas.walk(c.record)), c.reached);
		EXPECT_EQ(canvas.claimed(), c.reached);
		for (size_t k = 0; k < canvas.jitter_map.size(); ++k) {
			const bool reached = std::find(c.reached.begin(), c.reached.end(), int64_t(k)) != c.reached.end();
			// Both maps hold -1 until a pixel's noise is computed, and computed values are
			// positive. The sign thus shows that no noise was spent on pixels outside the clipped
			// run.
			EXPECT_EQ(canvas.jitter_map[k] >= 0, reached) << k;
			EXPECT_EQ(canvas.grain_map[k] >= 0, reached) << k;
		}
	}
}

TEST(RecordWalk, ClaimsEachPixelOncePerCall) {
	TinyCanvas canvas(6, 2);
	// dist2 2 lies outside every edge: the record claims row 0 and keeps nothing.
	std::vector<double> spans = flat_record(0, 0, 5, 2);
	const std::vector<double> painting = flat_record(0, 2, 3);
	spans.insert(spans.end(), painting.begin(), painting.end());
	// The second record alone would keep pixels 2 and 3, but the first has claimed them already: a
	// claim is made before the distance is looked at and holds even when the pixel is rejected.
	EXPECT_TRUE(canvas.walk(spans).empty());
	EXPECT_EQ(canvas.claimed(), (std::vector<int64_t>{ 0, 1, 2, 3, 4, 5 }));
	EXPECT_EQ(canvas.jitter_map[0], -1.0f) << "quick reject comes before the jitter";

	canvas.next_call();
	EXPECT_EQ(indices_of(canvas.walk(painting)), (std::vector<int64_t>{ 2, 3 }));
}

// On a width of 8, row 1 starts at pixel 8. The first record covers pixels 9 to 12 and the second
// 11 to 15, so 11 and 12 must keep the first one's strength and the second adds only 13 to 15.
TEST(RecordWalk, EarlierOverlappingRecordWins) {
	const std::vector<double> first = { 1, 1, 4, 0, 0, 0.5, 0 };
	const std::vector<double> second = flat_record(1, 3, 7);
	std::vector<double> spans = first;
	spans.insert(spans.end(), second.begin(), second.end());

	TinyCanvas alone(8, 2);
	const std::vector<KeptPixel> first_alone = alone.walk(first);
	TinyCanvas canvas(8, 2);
	// The first pass computes the noise and the second reads it from the maps; the winner has to
	// be the same in both.
	for (int call = 0; call < 2; ++call) {
		canvas.next_call();
		const std::vector<KeptPixel> kept = canvas.walk(spans);
		ASSERT_EQ(indices_of(kept), (std::vector<int64_t>{ 9, 10, 11, 12, 13, 14, 15 }));
		for (size_t i = 0; i < first_alone.size(); ++i) {
			EXPECT_EQ(kept[i].strength, first_alone[i].strength) << kept[i].index;
		}
	}
}

TEST(RecordWalk, NonFiniteFormsCountAsTheCentre) {
	const struct {
		const char *name;
		double quad_a, quad_b, quad_c, center_x;
	} cases[] = {
		{ "quad_a NaN", NaN, 0.1, 0.2, 1 },
		{ "quad_b NaN", 0.3, NaN, 0.2, 1 },
		{ "quad_c NaN", 0.3, 0.1, NaN, 1 },
		{ "center_x NaN", 0.3, 0.1, 0.2, NaN },
		{ "quad_c minus infinity", 0.3, 0.1, -INF, 1 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TinyCanvas canvas(5, 1);
		const std::vector<KeptPixel> kept = canvas.walk({ 0, 0, 4, c.quad_a, c.quad_b, c.quad_c, c.center_x }, 0.6);
		ASSERT_EQ(kept.size(), 5u);
		for (const KeptPixel &pixel : kept) {
			// Opacity times grain is the full strength at distance 0, with falloff 1 and no rim
			// factor, so the unusable form was treated as the brush centre.
			EXPECT_EQ(pixel.strength, 0.6 * double(canvas.grain_map[pixel.index]));
		}
	}

	TinyCanvas canvas(5, 1);
	// Positive infinity is the exception: it counts as far away, so nothing is kept, yet the whole
	// run is claimed.
	EXPECT_TRUE(canvas.walk({ 0, 0, 4, 0.3, 0.1, INF, 1 }).empty());
	EXPECT_EQ(canvas.claimed().size(), 5u);
}

TEST(RecordWalk, JitterAndGrainWorkedValues) {
	TinyCanvas canvas(2, 1);
	canvas.walk(flat_record(0, 0, 1));
	EXPECT_EQ(canvas.jitter_map[0], 0.925f) << "noise 0 gives the least jitter";
	EXPECT_NEAR(canvas.jitter_map[1], 1.1001211, 1e-7);
	// The grain noise uses the fixed salt 19 and not the seed, which is 0 here: cell_noise(0, 0,
	// 19), about 0.549, becomes 0.878.
	EXPECT_NEAR(canvas.grain_map[0], 0.87827778, 1e-7);
}

TEST(RecordWalk, Seed19MakesJitterAndGrainNoiseEqual) {
	// Rows far apart so that the row term matters.
	std::vector<double> spans;
	for (int row = 0; row < 4; ++row) {
		// The fraction 0.25 truncates away, so the noise must be taken at the whole row, such as
		// 3000, which is why the canvas is 3001 high.
		const std::vector<double> record = flat_record(row * 1000 + 0.25, 0, 15);
		spans.insert(spans.end(), record.begin(), record.end());
	}
	TinyCanvas tall(16, 3001);
	tall.walk(spans, 1, 19);
	for (int row = 0; row < 4; ++row) {
		for (int x = 0; x < 16; ++x) {
			const size_t k = size_t(row) * 1000 * 16 + x;
			const double noise = cell_noise(x, row * 1000, GRAIN_SALT);
			EXPECT_EQ(tall.jitter_map[k], float((noise - 0.5) * JITTER_SPREAD + JITTER_BASE));
			EXPECT_EQ(tall.grain_map[k], float(noise * GRAIN_SPREAD + GRAIN_BASE));
		}
	}
}

TEST(RecordWalk, CachedNoiseEqualsFreshNoise) {
	const std::vector<double> spans = { 0, 0, 31, 0.002, -0.01, 0.1, 9.5, 1, 0, 31, 0.001, 0, 0.4, 20.25 };
	TinyCanvas canvas(32, 2);
	const std::vector<KeptPixel> fresh = canvas.walk(spans, 0.7, 5);
	const std::vector<float> jitter_seed_5 = canvas.jitter_map;
	const std::vector<float> grain = canvas.grain_map;

	canvas.next_call();
	const std::vector<KeptPixel> cached = canvas.walk(spans, 0.7, 5);
	ASSERT_EQ(indices_of(cached), indices_of(fresh));
	for (size_t i = 0; i < fresh.size(); ++i) {
		// Equality holds only if the first walk also uses the value rounded to float for the map.
		// Using the unrounded double when computing and the float when reading would make a
		// repeated stroke differ slightly.
		EXPECT_EQ(cached[i].strength, fresh[i].strength);
	}

	// A new seed: the frame resets the jitter only.
	std::fill(canvas.jitter_map.begin(), canvas.jitter_map.end(), -1.0f);
	canvas.next_call();
	canvas.walk(spans, 0.7, 6);
	EXPECT_NE(canvas.jitter_map, jitter_seed_5);
	for (size_t k = 0; k < grain.size(); ++k) {
		// Another jitter can bring pixels inside the edge that had no grain before. They hold -1
		// in the copy and are left out of the comparison.
		if (grain[k] >= 0 && canvas.grain_map[k] >= 0) {
			EXPECT_EQ(canvas.grain_map[k], grain[k]);
		}
	}
}

TEST(RecordWalk, QuickRejectAndEdgeBoundaries) {
	// Pixel (0, 0) under seed 0 has the least jitter, 0.925f.
	const double jitter = 0.925f;
	// The square of a float is exact in double, so its root gives back the jitter and the pixel
	// sits precisely on the edge.
	const double jitter_squared = jitter * jitter;
	{
		TinyCanvas canvas(1, 1);
		const std::vector<KeptPixel> kept = canvas.walk(flat_record(0, 0, 0, jitter_squared), 0.8);
		ASSERT_EQ(kept.size(), 1u);
		// A pixel on the edge is kept with a strength above 0. The factors are compared exactly,
		// and multiplying them in another order could change the last bit.
		EXPECT_EQ(kept[0].strength, 0.16 * 0.8 * double(canvas.grain_map[0]) * 0.45);
	}
	{
		TinyCanvas canvas(1, 1);
		EXPECT_TRUE(canvas.walk(flat_record(0, 0, 0, std::nextafter(jitter_squared, 2.0))).empty());
		EXPECT_EQ(canvas.jitter_map[0], 0.925f);
		EXPECT_EQ(canvas.grain_map[0], -1.0f) << "grain is fetched only inside the edge";
	}
	{
		TinyCanvas canvas(1, 1);
		// The jitter grows linearly with the noise, from 0.925 at 0 to 1.1001 at 0.9217, so it
		// stays under 1.115. Its square, 1.243225, is below 1.244, which means the early reject
		// cannot drop a pixel that its jitter would have kept.
		canvas.walk(flat_record(0, 0, 0, QUICK_REJECT_DIST2));
		EXPECT_EQ(canvas.jitter_map[0], 0.925f) << "1.244 itself is not rejected early";
		// Clearing the entry shows whether the next walk computes it again. Without next_call()
		// the pixel would be skipped as claimed and the check would pass for the wrong reason.
		canvas.jitter_map[0] = -1.0f;
		canvas.next_call();
		canvas.walk(flat_record(0, 0, 0, std::nextafter(QUICK_REJECT_DIST2, 2.0)));
		EXPECT_EQ(canvas.jitter_map[0], -1.0f);
	}
}

// The smallest dist2 whose norm_radius at pixel (0, 0), seed 0, is p_norm_radius.
double dist2_for_norm_radius(double p_norm_radius) {
	const double jitter = 0.925f;
	// The rounded product can land on either side of the target, so the search begins one step
	// lower and climbs.
	double dist2 = std::nextafter(p_norm_radius * jitter * p_norm_radius * jitter, 0.0);
	// The cap guarantees an end even if the target is not reached; the caller asserts the radius
	// it got.
	for (int step = 0; step < 64 && std::sqrt(dist2) / jitter < p_norm_radius; ++step) {
		dist2 = std::nextafter(dist2, 2.0);
	}
	return dist2;
}

TEST(RecordWalk, RimStartsJustAboveItsBoundary) {
	const double at_rim_start = dist2_for_norm_radius(RIM_START);
	const double past_rim_start = dist2_for_norm_radius(std::nextafter(RIM_START, 2.0));
	// Root and division both round, so a given radius might have no dist2 that yields it exactly.
	// These checks make sure the two inputs really straddle the boundary before the walk is
	// judged.
	ASSERT_EQ(std::sqrt(at_rim_start) / double(0.925f), RIM_START);
	ASSERT_GT(std::sqrt(past_rim_start) / double(0.925f), RIM_START);

	TinyCanvas canvas(1, 1);
	const std::vector<KeptPixel> at = canvas.walk(flat_record(0, 0, 0, at_rim_start));
	// Needed for the second walk to see the pixel at all. Staying on one canvas also gives both
	// walks the same jitter and grain, which cancel in the ratio.
	canvas.next_call();
	const std::vector<KeptPixel> past = canvas.walk(flat_record(0, 0, 0, past_rim_start));
	ASSERT_EQ(at.size(), 1u);
	ASSERT_EQ(past.size(), 1u);
	// The falloff barely moves between the two; only the rim factor tells them apart.
	EXPECT_NEAR(past[0].strength / at[0].strength, RIM_FACTOR, 1e-9);
}

// The walk passes 2.5 or -0.5 times the grain on as it is; clamping is left to composite_pixel,
// which limits the product with the colour's alpha.
TEST(RecordWalk, OpacityReachesCompositingUnclamped) {
	for (double opacity : { 0.0, -0.5, 2.5 }) {
		TinyCanvas canvas(3, 1);
		const std::vector<KeptPixel> kept = canvas.walk(flat_record(0, 0, 2), opacity);
		ASSERT_EQ(kept.size(), 3u) << opacity;
		for (const KeptPixel &pixel : kept) {
			EXPECT_EQ(pixel.strength, opacity * double(canvas.grain_map[pixel.index])) << opacity;
		}
	}
	// Zero strength still composites: clear pixels in paint mode turn transparent white.
	TinyCanvas canvas(3, 1);
	canvas.pixels = { 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0 };
	const std::vector<double> spans = flat_record(0, 1, 2);
	walk_span_records(canvas.view(), spans.data(), int64_t(spans.size()), { { 1, 0, 0, 1 }, 0.0, 0, false });
	// Pixel 0 lies left of the run and keeps its bytes, so the change comes from the two visited
	// pixels being composited.
	EXPECT_EQ(canvas.pixels, (std::vector<uint8_t>{ 1, 2, 3, 0, 255, 255, 255, 0, 255, 255, 255, 0 }));
}

TEST(RecordWalk, CompositesEachKeptPixelInPlace) {
	// The third record overlaps the first on row 0, x 3 to 5, with a stronger distance of 0. It
	// must add nothing, or those pixels would be composited twice.
	const std::vector<double> spans = { 0, 1, 6, 0.05, -0.1, 0.2, 3.5, 2, 0, 7, 0.1, 0, 0.3, 4, 0, 3, 5, 0, 0, 0, 0 };
	for (bool erase : { false, true }) {
		TinyCanvas walked(8, 3);
		for (size_t i = 0; i < walked.pixels.size(); ++i) {
			walked.pixels[i] = uint8_t(i * 37 + 11);
		}
		const std::vector<uint8_t> before = walked.pixels;
		// Copied after the fill and before any walk, so both canvases start with the same bytes,
		// no claims and empty noise maps.
		TinyCanvas recorded = walked;
		const BrushStroke stroke{ { 0.9f, 0.3f, 0.1f, 0.8f }, 0.75, 3, erase };
		walk_span_records(walked.view(), spans.data(), int64_t(spans.size()), stroke);
		// Compositing after the walk equals compositing during it because a pixel is kept at most
		// once per call and its strength does not depend on its bytes.
		for (const KeptPixel &pixel : recorded.walk(spans, stroke.opacity, stroke.seed)) {
			composite_pixel(&recorded.pixels[size_t(pixel.index) * 4], pixel.strength, stroke.color, erase);
		}
		EXPECT_EQ(walked.pixels, recorded.pixels) << erase;
		// Guards against both canvases agreeing merely because nothing was drawn.
		EXPECT_NE(walked.pixels, before);
	}
}

} // namespace
} // namespace daubwell
