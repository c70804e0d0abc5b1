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
// operation applies to every group in turn, in the same order. Doubles: a
// lane group's doubles, four or eight.
template <int GROUPS, typename Doubles = DoubleLanes> struct LaneGroups { Doubles group[GROUPS]; };

#define DAUBWELL_LANE_GROUPS_OPERATOR(OP)                                                                              \
	template <int GROUPS, typename Doubles>                                                                            \
	[[gnu::always_inline]] inline LaneGroups<GROUPS, Doubles> operator OP(                                             \
			LaneGroups<GROUPS, Doubles> p_a, LaneGroups<GROUPS, Doubles> p_b) {                                        \
		for (int g = 0; g < GROUPS; ++g) {                                                                             \
			p_a.group[g] = p_a.group[g] OP p_b.group[g];                                                               \
		}                                                                                                              \
		return p_a;                                                                                                    \
	}                                                                                                                  \
	template <int GROUPS, typename Doubles>                                                                            \
	[[gnu::always_inline]] inline LaneGroups<GROUPS, Doubles> operator OP(                                             \
			LaneGroups<GROUPS, Doubles> p_a, double p_b) {                                                             \
		for (int g = 0; g < GROUPS; ++g) {                                                                             \
			p_a.group[g] = p_a.group[g] OP p_b;                                                                        \
		}                                                                                                              \
		return p_a;                                                                                                    \
	}                                                                                                                  \
	template <int GROUPS, typename Doubles>                                                                            \
	[[gnu::always_inline]] inline LaneGroups<GROUPS, Doubles> operator OP(                                             \
			double p_a, LaneGroups<GROUPS, Doubles> p_b) {                                                             \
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

template <typename Doubles> [[gnu::always_inline]] inline auto lanes_in_range(Doubles p_x) {
	return (p_x >= -NOISE_SINE_BOUND) & (p_x <= NOISE_SINE_BOUND);
}

// Picks each lane's kernel and sign by its quadrant, whose low bits are the
// low bits of p_shifted's: the cosine where bit 0 is set, and negated (the
// sign bit flipped) where bit 1 is. Without SIGNED, the kernel alone.
template <typename Lanes, bool SIGNED, typename Doubles>
[[gnu::always_inline]] inline Doubles quadrant_lanes(Doubles p_shifted, Doubles p_sine, Doubles p_cosine) {
	typedef typename LaneBits<Doubles>::Type Bits;
	Bits quadrant;
	std::memcpy(&quadrant, &p_shifted, sizeof(quadrant));
	const Doubles value = Lanes::select_odd(quadrant, p_cosine, p_sine);
	if (!SIGNED) {
		return value;
	}
	Bits bits;
	std::memcpy(&bits, &value, sizeof(bits));
	bits ^= (quadrant & 2) << 62;
	Doubles result;
	std::memcpy(&result, &bits, sizeof(result));
	return result;
}

// Lanes beyond the bound take noise_sin_beyond_bound.
template <typename Doubles, typename Flags>
[[gnu::always_inline]] inline void finish_beyond_bound(Doubles p_x, Flags p_in_range, Doubles &r_result) {
	for (size_t lane = 0; lane < sizeof(Doubles) / sizeof(double); ++lane) {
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
template <typename Lanes, bool SIGNED, int GROUPS, typename Doubles>
[[gnu::always_inline]] inline LaneGroups<GROUPS, Doubles> noise_sin_lane_groups(
		LaneGroups<GROUPS, Doubles> p_x, bool p_known_in_range) {
	const LaneGroups<GROUPS, Doubles> shifted = noise_sine::shifted_quadrant_count(p_x);
	LaneGroups<GROUPS, Doubles> sine;
	LaneGroups<GROUPS, Doubles> cosine;
	noise_sine::reduced_sin_cos(p_x, shifted - noise_sine::ROUNDER, sine, cosine);
	LaneGroups<GROUPS, Doubles> result;
	for (int g = 0; g < GROUPS; ++g) {
		result.group[g] = noise_sine::quadrant_lanes<Lanes, SIGNED>(shifted.group[g], sine.group[g], cosine.group[g]);
	}
	if (p_known_in_range) {
		return result;
	}
	typedef decltype(noise_sine::lanes_in_range(p_x.group[0])) Flags;
	Flags in_range[GROUPS];
	Flags all_in_range = noise_sine::lanes_in_range(p_x.group[0]);
	for (int g = 0; g < GROUPS; ++g) {
		in_range[g] = noise_sine::lanes_in_range(p_x.group[g]);
		all_in_range &= in_range[g];
	}
	int64_t all_lanes_in_range = all_in_range[0];
	for (size_t lane = 1; lane < sizeof(Doubles) / sizeof(double); ++lane) {
		all_lanes_in_range &= all_in_range[lane];
	}
	// One test for the groups: arguments past the bound are rare.
	if (__builtin_expect(!all_lanes_in_range, 0)) {
		for (int g = 0; g < GROUPS; ++g) {
			noise_sine::finish_beyond_bound(p_x.group[g], in_range[g], result.group[g]);
		}
	}
	return result;
}

} // namespace daubwell
