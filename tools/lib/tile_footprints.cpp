#include "daubwell_tools/tile_footprints.h"

#include <algorithm>

#include "daubwell_tools/dab_spans.h"

namespace daubwell_tools {

namespace {

// The call of the tile in grid column p_column and row p_row for the region from p_first_x, p_first_y to p_end_x,
// p_end_y (exclusive): its part of the region in its own pixels, no records yet.
TileCall tile_call(int32_t p_column, int32_t p_row, int32_t p_tile_size, int32_t p_first_x, int32_t p_first_y,
		int64_t p_end_x, int64_t p_end_y) {
	const int32_t origin_x = p_column * p_tile_size;
	const int32_t origin_y = p_row * p_tile_size;
	const int32_t first_x = std::max(p_first_x, origin_x);
	const int32_t first_y = std::max(p_first_y, origin_y);
	TileCall call;
	call.column = p_column;
	call.row = p_row;
	call.region = { first_x - origin_x, first_y - origin_y,
		int32_t(std::min(p_end_x, int64_t(origin_x) + p_tile_size) - first_x),
		int32_t(std::min(p_end_y, int64_t(origin_y) + p_tile_size) - first_y) };
	return call;
}

} // namespace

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
	const int64_t end_x = int64_t(p_region.x) + p_region.width;
	const int64_t end_y = int64_t(p_region.y) + p_region.height;
	std::vector<Dab> shifted(p_dabs.size());
	for (int32_t row = p_region.y / p_tile_size; int64_t(row) * p_tile_size < end_y; ++row) {
		for (int32_t column = p_region.x / p_tile_size; int64_t(column) * p_tile_size < end_x; ++column) {
			const int32_t origin_x = column * p_tile_size;
			const int32_t origin_y = row * p_tile_size;
			TileCall call = tile_call(column, row, p_tile_size, p_region.x, p_region.y, end_x, end_y);
			for (size_t i = 0; i < p_dabs.size(); ++i) {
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

bool append_tile_footprints(const Footprint &p_footprint, const PixelRegion &p_region, int32_t p_tile_size,
		std::vector<TileCall> &r_calls) {
	if (p_tile_size < 1) {
		return false;
	}
	// The region on the canvas: the footprint's records stay there.
	const CanvasSize &canvas = p_footprint.canvas();
	const int32_t region_x = std::max(p_region.x, 0);
	const int32_t region_y = std::max(p_region.y, 0);
	const int64_t end_x = std::min(int64_t(p_region.x) + p_region.width, int64_t(canvas.width));
	const int64_t end_y = std::min(int64_t(p_region.y) + p_region.height, int64_t(canvas.height));
	if (region_x >= end_x || region_y >= end_y) {
		return true;
	}
	std::vector<double> spans;
	p_footprint.append_spans_in(
			PixelRegion{ region_x, region_y, int32_t(end_x - region_x), int32_t(end_y - region_y) }, spans);
	const double tile = (double)p_tile_size;
	size_t end = 0;
	for (int32_t row = region_y / p_tile_size; int64_t(row) * p_tile_size < end_y; ++row) {
		const int32_t origin_y = row * p_tile_size;
		const double first_row = (double)origin_y;
		const double last_row = first_row + (tile - 1.0);
		// The records come by row: this tile row's are the stretch after the last tile row's.
		const size_t start = end;
		while (end < spans.size() && spans[end] <= last_row) {
			end += SPAN_FIELDS;
		}
		for (int32_t column = region_x / p_tile_size; int64_t(column) * p_tile_size < end_x; ++column) {
			const int32_t origin_x = column * p_tile_size;
			const double first_column = (double)origin_x;
			const double last_column = first_column + (tile - 1.0);
			TileCall call = tile_call(column, row, p_tile_size, region_x, region_y, end_x, end_y);
			for (size_t k = start; k < end; k += SPAN_FIELDS) {
				const double x_first = spans[k + 1] > first_column ? spans[k + 1] : first_column;
				const double x_last = spans[k + 2] < last_column ? spans[k + 2] : last_column;
				if (x_first > x_last) {
					continue;
				}
				call.spans.insert(call.spans.end(),
						{ spans[k] - first_row, x_first - first_column, x_last - first_column, spans[k + 3],
								spans[k + 4], spans[k + 5], spans[k + 6] - first_column });
			}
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
