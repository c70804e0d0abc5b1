#include "raster_caches.h"

#include <algorithm>

namespace daubwell {

void RasterCaches::lay_out_maps(int32_t p_width, int32_t p_height) {
	map_width = p_width;
	map_height = p_height;
	const int64_t pixel_count = int64_t(p_width) * int64_t(p_height);
	grain_map.assign(size_t(pixel_count), -1.0f);
	jitter_map.assign(size_t(pixel_count), -1.0f);
	visit_stamps.assign(size_t(pixel_count), 0u);
	jitter_seed = -1;
	visit_generation = 0;
}

void RasterCaches::advance_visit_generation() {
	visit_generation += 1; // wraps modulo 2^32
	if (visit_generation == 0) {
		std::fill(visit_stamps.begin(), visit_stamps.end(), 0u);
		visit_generation = 1;
	}
}

void RasterCaches::begin_call(int32_t p_width, int32_t p_height, int64_t p_seed) {
	if (p_width != map_width || p_height != map_height) {
		lay_out_maps(p_width, p_height);
	}
	if (falloff_table.empty()) {
		falloff_table.resize(FALLOFF_TABLE_SIZE);
		fill_falloff_table(falloff_table.data());
	}
	if (p_seed != jitter_seed) {
		std::fill(jitter_map.begin(), jitter_map.end(), -1.0f);
		jitter_seed = p_seed;
	}
	advance_visit_generation();
}

CoverageCanvas RasterCaches::canvas(uint8_t *p_pixels) {
	return { p_pixels, map_width, map_height, grain_map.data(), jitter_map.data(), falloff_table.data(),
		visit_stamps.data(), visit_generation };
}

} // namespace daubwell
