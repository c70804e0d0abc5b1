// noise_sin on a lane group of four arguments, for the batched walk: each
// lane takes noise_sin's operations in its order (the fallback too), so that
// it gives noise_sin's bits.
#pragma once

#include "noise_sine.h"
#include "pixel_lanes.h"

namespace daubwell {

typedef int64_t LongLanes __attribute__((vector_size(32)));

// noise_sin of each lane.
[[gnu::always_inline]] inline DoubleLanes noise_sin_lanes(DoubleLanes p_x) {
	const LongLanes in_range = (p_x >= -NOISE_SINE_BOUND) & (p_x <= NOISE_SINE_BOUND);
	// A lane beyond the bound is reduced as 0 and its result replaced.
	const DoubleLanes x = in_range ? p_x : splat(0.0);
	const DoubleLanes shifted = noise_sine::shifted_quadrant_count(x);
	DoubleLanes sine;
	DoubleLanes cosine;
	noise_sine::reduced_sin_cos(x, shifted - noise_sine::ROUNDER, sine, cosine);
	LongLanes quadrant;
	std::memcpy(&quadrant, &shifted, sizeof(quadrant));
	const DoubleLanes value = (quadrant & 1) != 0 ? cosine : sine;
	DoubleLanes result = (quadrant & 2) != 0 ? -value : value;
	// One test per group: arguments past the bound are rare.
	if (__builtin_expect(!((in_range[0] & in_range[1]) & (in_range[2] & in_range[3])), 0)) {
		for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
			if (!in_range[lane]) {
				result[lane] = std::sin(p_x[lane]);
			}
		}
	}
	return result;
}

} // namespace daubwell
