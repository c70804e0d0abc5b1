// noise_sin on several lane groups of four arguments at once, for the
// batched walk: each lane takes noise_sin's operations in its order, and a
// lane past the bound noise_sin's own path there, so that it gives
// noise_sin's bits.
#pragma once

#include "noise_sine.h"
#include "pixel_lanes.h"

namespace daubwell {

// Several lane groups whose operations are interleaved, so that their chains
// of dependent operations run side by side: the sine is one long chain, and
// a lane group alone leaves the processor waiting on each step. Each
// operation applies to every group in turn, in the same order.
template <int GROUPS> struct LaneGroups { DoubleLanes group[GROUPS]; };

#define DAUBWELL_LANE_GROUPS_OPERATOR(OP)                                                                              \
	template <int GROUPS>                                                                                              \
	[[gnu::always_inline]] inline LaneGroups<GROUPS> operator OP(LaneGroups<GROUPS> p_a, LaneGroups<GROUPS> p_b) {     \
		for (int g = 0; g < GROUPS; ++g) {                                                                             \
			p_a.group[g] = p_a.group[g] OP p_b.group[g];                                                               \
		}                                                                                                              \
		return p_a;                                                                                                    \
	}                                                                                                                  \
	template <int GROUPS>                                                                                              \
	[[gnu::always_inline]] inline LaneGroups<GROUPS> operator OP(LaneGroups<GROUPS> p_a, double p_b) {                 \
		for (int g = 0; g < GROUPS; ++g) {                                                                             \
			p_a.group[g] = p_a.group[g] OP p_b;                                                                        \
		}                                                                                                              \
		return p_a;                                                                                                    \
	}                                                                                                                  \
	template <int GROUPS>                                                                                              \
	[[gnu::always_inline]] inline LaneGroups<GROUPS> operator OP(double p_a, LaneGroups<GROUPS> p_b) {                 \
		for (int g = 0; g < GROUPS; ++g) {                                                                             \
			p_b.group[g] = p_a OP p_b.group[g];                                                                        \
		}                                                                                                              \
		return p_b;                                                                                                    \
	}
DAUBWELL_LANE_GROUPS_OPERATOR(+)
DAUBWELL_LANE_GROUPS_OPERATOR(-)
DAUBWELL_LANE_GROUPS_OPERATOR(*)
#undef DAUBWELL_LANE_GROUPS_OPERATOR

namespace noise_sine {

[[gnu::always_inline]] inline LongLanes lanes_in_range(DoubleLanes p_x) {
	return (p_x >= -NOISE_SINE_BOUND) & (p_x <= NOISE_SINE_BOUND);
}

// A lane beyond the bound is reduced as 0 and its result replaced.
[[gnu::always_inline]] inline DoubleLanes reducible_lanes(DoubleLanes p_x, LongLanes p_in_range) {
	return p_in_range ? p_x : splat(0.0);
}

// Picks each lane's kernel and sign by its quadrant; lanes beyond the bound
// take noise_sin_beyond_bound.
[[gnu::always_inline]] inline DoubleLanes finish_lanes(
		DoubleLanes p_x, LongLanes p_in_range, DoubleLanes p_shifted, DoubleLanes p_sine, DoubleLanes p_cosine) {
	LongLanes quadrant;
	std::memcpy(&quadrant, &p_shifted, sizeof(quadrant));
	const DoubleLanes value = (quadrant & 1) != 0 ? p_cosine : p_sine;
	DoubleLanes result = (quadrant & 2) != 0 ? -value : value;
	// One test per group: arguments past the bound are rare.
	if (__builtin_expect(!((p_in_range[0] & p_in_range[1]) & (p_in_range[2] & p_in_range[3])), 0)) {
		for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
			if (!p_in_range[lane]) {
				result[lane] = noise_sin_beyond_bound(p_x[lane]);
			}
		}
	}
	return result;
}

} // namespace noise_sine

// noise_sin of each lane of several lane groups, their operations interleaved.
template <int GROUPS> [[gnu::always_inline]] inline LaneGroups<GROUPS> noise_sin_lane_groups(LaneGroups<GROUPS> p_x) {
	LongLanes in_range[GROUPS];
	LaneGroups<GROUPS> x;
	for (int g = 0; g < GROUPS; ++g) {
		in_range[g] = noise_sine::lanes_in_range(p_x.group[g]);
		x.group[g] = noise_sine::reducible_lanes(p_x.group[g], in_range[g]);
	}
	const LaneGroups<GROUPS> shifted = noise_sine::shifted_quadrant_count(x);
	LaneGroups<GROUPS> sine;
	LaneGroups<GROUPS> cosine;
	noise_sine::reduced_sin_cos(x, shifted - noise_sine::ROUNDER, sine, cosine);
	for (int g = 0; g < GROUPS; ++g) {
		x.group[g] =
				noise_sine::finish_lanes(p_x.group[g], in_range[g], shifted.group[g], sine.group[g], cosine.group[g]);
	}
	return x;
}

} // namespace daubwell
