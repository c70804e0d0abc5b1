/*
 * Splits a painted region over a tile grid and builds the span records each tile needs. Dabs are
 * checked before the first call is appended, so a refusal leaves r_calls as it was.
 */
#include "daubwell_tools/tile_footprints.h"

#include <algorithm>

namespace daubwell_tools {

bool append_tile_footprints(const std::vector<Dab> &p_dabs, const PixelRegion &p_region, int32_t p_tile_size,
		std::vector<TileCall> &r_calls) {
	if (p_tile_size < 1) {
		return false;
	}
	for (const Dab &dab : p_dabs) {
		if (validate_dab(dab) != nullptr) {
			return false;
		}
	}
	if (p_region.width < 1 || p_region.height < 1) {
		return true;
	}
	// Exclusive ends, in 64 bits so that position plus size cannot overflow.
	const int64_t end_x = int64_t(p_region.x) + p_region.width;
	const int64_t end_y = int64_t(p_region.y) + p_region.height;
	std::vector<Dab> shifted(p_dabs.size());
	for (int32_t row = p_region.y / p_tile_size; int64_t(row) * p_tile_size < end_y; ++row) {
		for (int32_t column = p_region.x / p_tile_size; int64_t(column) * p_tile_size < end_x; ++column) {
			const int32_t origin_x = column * p_tile_size;
			const int32_t origin_y = row * p_tile_size;
			const int32_t first_x = std::max(p_region.x, origin_x);
			const int32_t first_y = std::max(p_region.y, origin_y);
			TileCall call;
			call.column = column;
			call.row = row;
			// With tiles of 256, a region at x 200 and 100 wide gives column 0 x 200 and width 56,
			// column 1 x 0 and width 44.
			call.region = { first_x - origin_x, first_y - origin_y,
				int32_t(std::min(end_x, int64_t(origin_x) + p_tile_size) - first_x),
				int32_t(std::min(end_y, int64_t(origin_y) + p_tile_size) - first_y) };
			for (size_t i = 0; i < p_dabs.size(); ++i) {
				// Starts from the original dab each time, so rounding does not build up.
				shifted[i] = p_dabs[i];
				shifted[i].center_x = p_dabs[i].center_x - double(origin_x);
				shifted[i].center_y = p_dabs[i].center_y - double(origin_y);
			}
			append_footprint_spans_in(shifted, call.region, call.spans);
			if (!call.spans.empty()) {
				r_calls.push_back(std::move(call));
			}
		}
	}
	return true;
}

// Seed 3, column 2, row 1 gives 196608 + 256 + 2 = 196866.
int64_t tile_seed(int64_t p_stroke_seed, int32_t p_column, int32_t p_row) {
	// Distinct for every tile of grids up to 256 tiles a side, and small enough for the noise to tell apart (it takes
	// the seed as a double) for stroke seeds up to 2^37.
	return int64_t(uint64_t(p_stroke_seed) * 65536u + uint64_t(int64_t(p_row)) * 256u + uint64_t(int64_t(p_column)));
}

} // namespace daubwell_tools
