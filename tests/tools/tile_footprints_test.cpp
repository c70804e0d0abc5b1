// A canvas painted as a grid of tiles, each tile its own image, must give each pixel its form on the whole canvas.
#include <daubwell_tools/stroke_dabs.h>
#include <daubwell_tools/stroke_footprint.h>
#include <daubwell_tools/tile_footprints.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "span_coverage.h"

using namespace daubwell_tools;

namespace {

// Per pixel of an image p_width wide, the distance form of the first record to reach it, as the rasteriser takes
// it; a pixel no record reaches keeps its value.
void claim_forms(std::vector<double> &r_forms, int32_t p_width, const std::vector<double> &p_spans) {
	for (size_t k = 0; k < p_spans.size(); k += SPAN_FIELDS) {
		const int32_t row = int32_t(p_spans[k]);
		for (int32_t x = std::max(0, int32_t(p_spans[k + 1])); x <= std::min(p_width - 1, int32_t(p_spans[k + 2]));
				++x) {
			double &form = r_forms[size_t(row) * p_width + x];
			if (form < 0.0) {
				const double t = (double(x) + 0.5) - p_spans[k + 6];
				form = daubwell::distance_form(t, p_spans[k + 3], p_spans[k + 4] + p_spans[k + 4], p_spans[k + 5]);
			}
		}
	}
}

// Random strokes painted a segment a call, as the demo paints them, on the whole canvas and per tile: every pixel
// any call can paint (a form within QUICK_REJECT_DIST2) has the same form to the bit in both. Tile sizes that do
// and do not divide the canvas, dabs reaching over every edge and across tile corners.
TEST(TileFootprints, TilesGiveEveryPixelItsWholeCanvasForm) {
	constexpr int32_t width = 203;
	constexpr int32_t height = 150;
	std::mt19937 random(16);
	for (const int32_t tile_size : { 7, 64, 100, 256 }) {
		SCOPED_TRACE(tile_size);
		const int32_t columns = (width + tile_size - 1) / tile_size;
		size_t tile_calls = 0;
		size_t reachable = 0;
		for (int stroke_number = 0; stroke_number < 3; ++stroke_number) {
			ScaledStroke stroke;
			std::uniform_real_distribution<double> across(-10.0, 220.0);
			std::uniform_real_distribution<double> scale(0.2, 1.5);
			for (int i = 0; i < 6; ++i) {
				stroke.polyline.push_back({ across(random), across(random) * 0.75 });
				stroke.radius_scales.push_back(scale(random));
			}
			stroke.shape = { 0, 0, 4.0 + 4.0 * stroke_number, 3.0 + 2.0 * stroke_number, 0.3 * stroke_number };
			stroke.spacing = 1.75;
			std::vector<Dab> dabs;
			ASSERT_TRUE(append_stroke_dabs(stroke, dabs));
			for (size_t end = 0; end < dabs.size();) {
				const size_t first = end;
				end = std::min(dabs.size(), end + 1 + end % 5);
				const std::vector<Dab> so_far(dabs.begin(), dabs.begin() + end);
				const std::vector<Dab> moved(dabs.begin() + first, dabs.begin() + end);
				const PixelRegion region = footprint_region(moved, { width, height });
				std::vector<double> spans;
				ASSERT_TRUE(append_footprint_spans_in(so_far, region, spans));
				std::vector<double> whole(size_t(width) * height, -1.0);
				claim_forms(whole, width, spans);
				std::vector<TileCall> calls;
				ASSERT_TRUE(append_tile_footprints(so_far, region, tile_size, calls));
				std::vector<double> tiled(whole.size(), -1.0);
				for (const TileCall &call : calls) {
					const int32_t origin_x = call.column * tile_size;
					const int32_t origin_y = call.row * tile_size;
					const int32_t tile_width = std::min(tile_size, width - origin_x);
					const int32_t tile_height = std::min(tile_size, height - origin_y);
					ASSERT_LT(call.column, columns);
					ASSERT_GE(call.region.x, 0);
					ASSERT_GE(call.region.y, 0);
					ASSERT_GE(call.region.width, 1);
					ASSERT_GE(call.region.height, 1);
					ASSERT_LE(call.region.x + call.region.width, tile_width);
					ASSERT_LE(call.region.y + call.region.height, tile_height);
					std::vector<double> forms(size_t(tile_width) * tile_height, -1.0);
					claim_forms(forms, tile_width, call.spans);
					for (int32_t y = 0; y < tile_height; ++y) {
						std::copy_n(forms.begin() + size_t(y) * tile_width, tile_width,
								tiled.begin() + size_t(origin_y + y) * width + origin_x);
					}
				}
				tile_calls += calls.size();
				for (size_t i = 0; i < whole.size(); ++i) {
					if ((whole[i] >= 0.0 && whole[i] <= QUICK_REJECT_DIST2) ||
							(tiled[i] >= 0.0 && tiled[i] <= QUICK_REJECT_DIST2)) {
						ASSERT_EQ(whole[i], tiled[i]) << "pixel " << i % width << ", " << i / width;
						reachable++;
					}
				}
			}
		}
		EXPECT_GT(tile_calls, 100u);
		EXPECT_GT(reachable, size_t(width) * height);
	}
}

// The forms of p_calls' records on the whole canvas: each tile's claimed forms put back at its origin.
std::vector<double> tiled_forms(
		const std::vector<TileCall> &p_calls, int32_t p_tile_size, int32_t p_width, int32_t p_height) {
	std::vector<double> tiled(size_t(p_width) * p_height, -1.0);
	for (const TileCall &call : p_calls) {
		const int32_t origin_x = call.column * p_tile_size;
		const int32_t origin_y = call.row * p_tile_size;
		const int32_t tile_width = std::min(p_tile_size, p_width - origin_x);
		const int32_t tile_height = std::min(p_tile_size, p_height - origin_y);
		for (size_t k = 0; k < call.spans.size(); k += SPAN_FIELDS) {
			// Every record within its tile and the call's region.
			EXPECT_GE(call.spans[k], call.region.y);
			EXPECT_LT(call.spans[k], call.region.y + call.region.height);
			EXPECT_GE(call.spans[k + 1], call.region.x);
			EXPECT_LT(call.spans[k + 2], call.region.x + call.region.width);
		}
		EXPECT_LE(call.region.x + call.region.width, tile_width);
		EXPECT_LE(call.region.y + call.region.height, tile_height);
		std::vector<double> forms(size_t(tile_width) * tile_height, -1.0);
		claim_forms(forms, tile_width, call.spans);
		for (int32_t y = 0; y < tile_height; ++y) {
			for (int32_t x = 0; x < tile_width; ++x) {
				const double form = forms[size_t(y) * tile_width + x];
				if (form >= 0.0) {
					tiled[size_t(origin_y + y) * p_width + origin_x + x] = form;
				}
			}
		}
	}
	return tiled;
}

// Path strokes with pressure painted a pointer move a call, on the whole canvas and per tile: the tiles' records are
// the canvas's cut apart, so every pixel is claimed in both or neither, with the same form to the bit (a slab's
// centre lies on a half pixel, a point's shifts exactly here). Tile sizes that do and do not divide the canvas,
// strokes reaching over the edges and across tile corners, and moves whose regions span several tiles.
TEST(TileFootprints, PathStrokeTilesAreTheCanvasRecordsCutApart) {
	constexpr int32_t width = 203;
	constexpr int32_t height = 150;
	std::mt19937 random(23);
	std::uniform_real_distribution<double> across(-10.0, 220.0);
	std::uniform_real_distribution<double> pressure(0.0, 1.5);
	for (const int32_t tile_size : { 7, 64, 100, 256 }) {
		SCOPED_TRACE(tile_size);
		size_t tile_calls = 0;
		size_t claimed = 0;
		for (int stroke_number = 0; stroke_number < 3; ++stroke_number) {
			Stroke stroke({ width, height }, 4.0 + 6.0 * stroke_number, 2.0 + 3.0 * stroke_number, 0.7 * stroke_number);
			for (int i = 0; i < 8; ++i) {
				const PixelRegion region = stroke.add_point(across(random), across(random) * 0.75, pressure(random));
				std::vector<double> spans;
				stroke.append_spans_in(region, spans);
				std::vector<double> whole(size_t(width) * height, -1.0);
				claim_forms(whole, width, spans);
				std::vector<TileCall> calls;
				ASSERT_TRUE(append_tile_footprints(stroke.footprint(), region, tile_size, calls));
				const std::vector<double> tiled = tiled_forms(calls, tile_size, width, height);
				for (size_t i = 0; i < whole.size(); ++i) {
					ASSERT_EQ(whole[i], tiled[i]) << "pixel " << i % width << ", " << i / width;
					claimed += whole[i] >= 0.0 ? 1 : 0;
				}
				tile_calls += calls.size();
			}
		}
		EXPECT_GT(tile_calls, 20u);
		EXPECT_GT(claimed, size_t(width) * height / 2);
	}
}

// The tiles a region reaches, and only those, each with its part of the region in tile coordinates; refusals.
TEST(TileFootprints, RegionsSplitPerTile) {
	const std::vector<Dab> dabs{ { 300.5, 120.25, 40, 30, 0.2 } };
	std::vector<TileCall> calls;
	ASSERT_TRUE(append_tile_footprints(dabs, { 250, 90, 120, 70 }, 100, calls));
	const std::vector<std::pair<int32_t, int32_t>> expected_tiles{ { 2, 0 }, { 3, 0 }, { 2, 1 }, { 3, 1 } };
	ASSERT_EQ(calls.size(), expected_tiles.size());
	for (size_t i = 0; i < calls.size(); ++i) {
		EXPECT_EQ(calls[i].column, expected_tiles[i].first);
		EXPECT_EQ(calls[i].row, expected_tiles[i].second);
		EXPECT_FALSE(calls[i].spans.empty());
	}
	EXPECT_EQ(calls[0].region.x, 50);
	EXPECT_EQ(calls[0].region.y, 90);
	EXPECT_EQ(calls[0].region.width, 50);
	EXPECT_EQ(calls[0].region.height, 10);
	EXPECT_EQ(calls[3].region.x, 0);
	EXPECT_EQ(calls[3].region.y, 0);
	EXPECT_EQ(calls[3].region.width, 70);
	EXPECT_EQ(calls[3].region.height, 60);

	calls.clear();
	EXPECT_TRUE(append_tile_footprints(dabs, { 250, 90, 0, 70 }, 100, calls));
	EXPECT_TRUE(calls.empty());
	EXPECT_FALSE(append_tile_footprints(dabs, { 250, 90, 120, 70 }, 0, calls));
	EXPECT_FALSE(append_tile_footprints({ { 1, 1, 0, 1, 0 } }, { 0, 0, 10, 10 }, 100, calls));
	EXPECT_TRUE(calls.empty());

	// A footprint's records: the same tiles and parts of the region.
	Footprint footprint({ 400, 200 });
	footprint.add_dab(dabs.front());
	ASSERT_TRUE(append_tile_footprints(footprint, { 250, 90, 120, 70 }, 100, calls));
	ASSERT_EQ(calls.size(), expected_tiles.size());
	for (size_t i = 0; i < calls.size(); ++i) {
		EXPECT_EQ(calls[i].column, expected_tiles[i].first);
		EXPECT_EQ(calls[i].row, expected_tiles[i].second);
	}
	EXPECT_EQ(calls[0].region.x, 50);
	EXPECT_EQ(calls[0].region.height, 10);
	EXPECT_EQ(calls[3].region.width, 70);
	EXPECT_EQ(calls[3].region.height, 60);
	calls.clear();
	EXPECT_TRUE(append_tile_footprints(footprint, { 500, 90, 20, 20 }, 100, calls)); // beyond the canvas
	EXPECT_TRUE(calls.empty());
	EXPECT_FALSE(append_tile_footprints(footprint, { 250, 90, 120, 70 }, 0, calls));
	EXPECT_TRUE(calls.empty());
}

TEST(TileFootprints, EveryTileOfAStrokeHasItsOwnSeed) {
	std::set<int64_t> seeds;
	for (const int64_t stroke_seed : { int64_t(0), int64_t(1), int64_t(-1), int64_t(1) << 37 }) {
		for (int32_t row = 0; row < 256; row += 15) {
			for (int32_t column = 0; column < 256; column += 17) {
				seeds.insert(tile_seed(stroke_seed, column, row));
			}
		}
	}
	EXPECT_EQ(seeds.size(), 4u * 18 * 16);
	EXPECT_EQ(tile_seed(3, 5, 7), 3 * 65536 + 7 * 256 + 5);
	EXPECT_EQ(tile_seed(INT64_MAX, 0, 0), int64_t(uint64_t(INT64_MAX) * 65536u));
}

} // namespace
