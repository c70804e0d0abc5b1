// What a DaubwellRaster keeps between calls: the grain and jitter maps and
// the visit stamps laid out for one image shape, the falloff table, the seed
// the jitter map belongs to and the visit generation. Engine-free, so that
// every host of the pixel core (the blend frame, the web build's script
// host) keeps them the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "span_coverage.h"

namespace daubwell {

struct RasterCaches {
	std::vector<float> grain_map;
	std::vector<float> jitter_map;
	std::vector<float> falloff_table;
	std::vector<uint32_t> visit_stamps;
	uint32_t visit_generation = 0;
	int32_t map_width = 0;
	int32_t map_height = 0;
	int64_t jitter_seed = -1;

	// Readies the caches for one call on a p_width x p_height image with
	// p_seed: the maps laid out anew for another shape, the falloff table
	// filled once, the jitter map cleared for another seed, a new visit
	// generation.
	void begin_call(int32_t p_width, int32_t p_height, int64_t p_seed);

	// The call's canvas over p_pixels, map_width * map_height * 4 bytes.
	CoverageCanvas canvas(uint8_t *p_pixels);

private:
	void lay_out_maps(int32_t p_width, int32_t p_height);
	void advance_visit_generation();
};

} // namespace daubwell
