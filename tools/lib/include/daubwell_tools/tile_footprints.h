#pragma once

// A canvas cut into a grid of tiles, each its own image and raster: a blend_spans call copies its whole image out and
// back, so a stroke segment on a big canvas costs the few tiles it reaches instead of the canvas.

#include <cstdint>
#include <vector>

#include "daubwell_tools/footprint_spans.h"
#include "daubwell_tools/stroke_footprint.h"

namespace daubwell_tools {

// One tile's share of a call: its place in the grid, the part of the painted region in it and the footprint's
// records there, both in the tile's coordinates (its top left pixel is 0, 0).
struct TileCall {
	int32_t column = 0;
	int32_t row = 0;
	PixelRegion region;
	std::vector<double> spans;
};

// For every tile of side p_tile_size (the grid starts at the canvas's top left) that p_region and the dabs' records
// reach (a call without records would only cost a copy of the tile), top to bottom and left to right within a row:
// the records of append_footprint_spans_in for the region's part of that tile, made from the dabs with their centres
// shifted by the tile's origin. The shift is exact for every tile a dab reaches unless the dab also reaches over the
// canvas's top or left edge, so each pixel's distance form has the bits it has on the whole canvas: the tiles paint
// the whole canvas's shapes, each pixel with the grain and jitter noise of its place in its tile. Answers false and
// appends nothing when a dab is refused by validate_dab or p_tile_size is below 1.
bool append_tile_footprints(const std::vector<Dab> &p_dabs, const PixelRegion &p_region, int32_t p_tile_size,
		std::vector<TileCall> &r_calls);

// The same for a footprint of any elements (path strokes): its records of p_region on the canvas, cut per tile and
// shifted by the tile's origin (row, x_first, x_last and center_x). A slab's records have their centres on half
// pixels, so the shift is exact and they keep their forms to the bit; a dab's centre shifts as in the dabs' tiles.
// Answers false and appends nothing when p_tile_size is below 1.
bool append_tile_footprints(
		const Footprint &p_footprint, const PixelRegion &p_region, int32_t p_tile_size, std::vector<TileCall> &r_calls);

// The seed of a stroke's calls in one tile: each tile gets its own edge noise, which would otherwise repeat from tile
// to tile (the noise follows the pixel's place in its image): p_stroke_seed * 65536 + p_row * 256 + p_column,
// wrapping around in 64 bits as GDScript's int does.
int64_t tile_seed(int64_t p_stroke_seed, int32_t p_column, int32_t p_row);

} // namespace daubwell_tools
