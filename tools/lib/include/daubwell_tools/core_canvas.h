#pragma once

// One canvas's pixels with fresh maps, falloff table and visit stamps, laid
// out as the blend frame keeps them, for code that drives the pixel core
// directly: tests, the fuzzer's replay and the benchmarks.

#include <cstdint>
#include <vector>

#include "span_coverage.h"

namespace daubwell_tools {

struct CoreCanvas {
	int32_t width;
	int32_t height;
	std::vector<uint8_t> pixels;
	std::vector<float> grain_map;
	std::vector<float> jitter_map;
	std::vector<float> falloff_table;
	std::vector<uint32_t> visit_stamps;
	uint32_t visit_generation;
	std::vector<double> column_noise_terms;

	// Transparent black pixels, empty maps, no pixel claimed.
	CoreCanvas(int32_t p_width, int32_t p_height, uint32_t p_visit_generation) :
		width(p_width), height(p_height), pixels(size_t(p_width) * p_height * 4, 0),
		grain_map(size_t(p_width) * p_height, -1.0f), jitter_map(size_t(p_width) * p_height, -1.0f),
		falloff_table(daubwell::FALLOFF_TABLE_SIZE), visit_stamps(size_t(p_width) * p_height, 0),
		visit_generation(p_visit_generation), column_noise_terms(size_t(p_width) + daubwell::COLUMN_TERMS_PAST_WIDTH) {
		daubwell::fill_falloff_table(falloff_table.data());
		daubwell::fill_column_noise_terms(column_noise_terms.data(), p_width);
	}

	daubwell::CoverageCanvas view() {
		return { pixels.data(), width, height, grain_map.data(), jitter_map.data(), falloff_table.data(),
			visit_stamps.data(), visit_generation, nullptr, column_noise_terms.data() };
	}
};

} // namespace daubwell_tools
