// The maps, table and pixels of one canvas, as the blend frame keeps them,
// for tests that drive the pixel core directly.
#pragma once

#include <cstdint>
#include <vector>

#include "span_coverage.h"

namespace daubwell {

struct CoreCanvas {
	int32_t width;
	int32_t height;
	std::vector<uint8_t> pixels;
	std::vector<float> grain_map;
	std::vector<float> jitter_map;
	std::vector<float> falloff_table;
	std::vector<uint32_t> visit_stamps;
	uint32_t visit_generation;

	CoreCanvas(int32_t p_width, int32_t p_height, uint32_t p_visit_generation) :
		width(p_width), height(p_height), pixels(size_t(p_width) * p_height * 4, 0),
		grain_map(size_t(p_width) * p_height, -1.0f), jitter_map(size_t(p_width) * p_height, -1.0f),
		falloff_table(FALLOFF_TABLE_SIZE), visit_stamps(size_t(p_width) * p_height, 0),
		visit_generation(p_visit_generation) {
		fill_falloff_table(falloff_table.data());
	}

	CoverageCanvas view() {
		return { pixels.data(), width, height, grain_map.data(), jitter_map.data(), falloff_table.data(),
			visit_stamps.data(), visit_generation };
	}
};

} // namespace daubwell
