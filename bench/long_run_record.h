// The walk at its best, as both benchmarks time it: one record across a canvas
// of one row, every pixel kept. The distance form stays from 0.05 to 0.85,
// below the smallest jitter radius's square (0.925²), so no pixel is dropped at
// an edge, and one record leaves no record's set-up to weigh in.
#pragma once

#include <cstdint>
#include <vector>

namespace daubwell_bench {

constexpr int32_t LONG_RUN_PIXELS = 4096;

inline std::vector<double> long_run_record() {
	constexpr double half_run = LONG_RUN_PIXELS / 2;
	return { 0.0, 0.0, double(LONG_RUN_PIXELS - 1), 0.8 / (half_run * half_run), 0.0, 0.05, half_run };
}

} // namespace daubwell_bench
