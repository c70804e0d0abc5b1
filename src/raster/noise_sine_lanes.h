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

// Picks each lane's kernel and sign by its quadrant, whose low bits are the
// low bits of p_shifted's: the cosine where bit 0 is set, and negated (the
// sign bit flipped) where bit 1 is. Without SIGNED, the kernel alone.
template <typename Lanes, bool SIGNED>
[[gnu::always_inline]] inline DoubleLanes quadrant_lanes(
		DoubleLanes p_shifted, DoubleLanes p_sine, DoubleLanes p_cosine) {
	BitLanes quadrant;
	std::memcpy(&quadrant, &p_shifted, sizeof(quadrant));
	const DoubleLanes value = Lanes::select_odd(quadrant, p_cosine, p_sine);
	if (!SIGNED) {
		return value;
	}
	BitLanes bits;
	std::memcpy(&bits, &value, sizeof(bits));
	bits ^= (quadrant & 2) << 62;
	DoubleLanes result;
	std::memcpy(&result, &bits, sizeof(result));
	return result;
}

// Lanes beyond the bound take noise_sin_beyond_bound.
[[gnu::always_inline]] inline void finish_beyond_bound(DoubleLanes p_x, LongLanes p_in_range, DoubleLanes &r_result) {
	for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
		if (!p_in_range[lane]) {
			r_result[lane] = noise_sin_beyond_bound(p_x[lane]);
		}
	}
}

} // namespace noise_sine

// noise_sin of each lane of several lane groups, their operations interleaved,
// with the steps of the build's Lanes. A lane beyond the bound is reduced as
// the others are, which gives a meaningless value but no fault, and then
// replaced; a caller that knows every lane it uses to lie within the bound
// (p_known_in_range) skips the lanes' tests. Without SIGNED each lane is
// noise_sin or its negation, for a caller that takes only its magnitude (the
// cell noise: rounding is symmetric, so a product's magnitude does not
// depend on the sign of its operand).
template <typename Lanes, bool SIGNED, int GROUPS>
[[gnu::always_inline]] inline LaneGroups<GROUPS> noise_sin_lane_groups(LaneGroups<GROUPS> p_x, bool p_known_in_range) {
	const LaneGroups<GROUPS> shifted = noise_sine::shifted_quadrant_count(p_x);
	LaneGroups<GROUPS> sine;
	LaneGroups<GROUPS> cosine;
	noise_sine::reduced_sin_cos(p_x, shifted - noise_sine::ROUNDER, sine, cosine);
	LaneGroups<GROUPS> result;
	for (int g = 0; g < GROUPS; ++g) {
		result.group[g] = noise_sine::quadrant_lanes<Lanes, SIGNED>(shifted.group[g], sine.group[g], cosine.group[g]);
	}
	if (p_known_in_range) {
		return result;
	}
	LongLanes in_range[GROUPS];
	LongLanes all_in_range = noise_sine::lanes_in_range(p_x.group[0]);
	for (int g = 0; g < GROUPS; ++g) {
		in_range[g] = noise_sine::lanes_in_range(p_x.group[g]);
		all_in_range &= in_range[g];
	}
	// One test for the groups: arguments past the bound are rare.
	if (__builtin_expect(!((all_in_range[0] & all_in_range[1]) & (all_in_range[2] & all_in_range[3])), 0)) {
		for (int g = 0; g < GROUPS; ++g) {
			noise_sine::finish_beyond_bound(p_x.group[g], in_range[g], result.group[g]);
		}
	}
	return result;
}

} // namespace daubwell
