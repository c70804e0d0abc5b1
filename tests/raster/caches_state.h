// A copy of what a RasterCaches keeps that a call may change, for tests that
// compare the caches before and after.
#pragma once

#include <cstdint>
#include <vector>

#include "raster_caches.h"

namespace daubwell_test {

struct CachesState {
	std::vector<float> grain_map;
	std::vector<float> jitter_map;
	std::vector<float> falloff_table;
	std::vector<uint32_t> visit_stamps;
	uint32_t visit_generation;
	int32_t map_width;
	int32_t map_height;
	int64_t jitter_seed;

	// Vectors compare by length, then by element, so spare capacity goes unnoticed. Floats compare
	// with ==, so a NaN entry would make a state differ even from its own copy. A field left out
	// here could change unseen.
	bool operator==(const CachesState &p_other) const {
		return grain_map == p_other.grain_map && jitter_map == p_other.jitter_map &&
				falloff_table == p_other.falloff_table && visit_stamps == p_other.visit_stamps &&
				visit_generation == p_other.visit_generation && map_width == p_other.map_width &&
				map_height == p_other.map_height && jitter_seed == p_other.jitter_seed;
	}
};

// Copies the elements out, so later calls on the caches cannot alter a state already taken.
template <typename T> std::vector<T> entries_of(const daubwell::CacheArray<T> &p_array) {
	return std::vector<T>(p_array.begin(), p_array.end());
}

// Fills the fields by position, in their declared order: swapping the two float maps would still
// compile.
inline CachesState state_of(const daubwell::RasterCaches &p_caches) {
	return { entries_of(p_caches.grain_map), entries_of(p_caches.jitter_map), entries_of(p_caches.falloff_table),
		entries_of(p_caches.visit_stamps), p_caches.visit_generation, p_caches.map_width, p_caches.map_height,
		p_caches.jitter_seed };
}

} // namespace daubwell_test
