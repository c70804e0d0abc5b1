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

namespace noise_sine {

// The scale of the remainder's last bits that the reduction past the bound
// keeps: 2^-113 of the leading bit of its fraction of a quadrant.
constexpr double PIO2_3T_SCALED = PIO2_3T * 0x1p113;
// Below pi/4 by more than the quadrant estimate's error: the nearest
// quadrant is then the one found.
constexpr double QUADRANT_CERTAIN = 0.78539;
constexpr uint64_t EXPONENT_FIELD = uint64_t(0x7FF) << 52;
constexpr uint64_t SIGNIFICAND_FIELD = (uint64_t(1) << 52) - 1;
// Less than bits(2^e) + bits(2^-e) by nothing: 2^-e from 2^e's bits.
constexpr uint64_t INVERSE_EXPONENTS = uint64_t(2046) << 52;
// Set into an uncertain lane's y: a NaN, which the kernels carry through.
constexpr int64_t UNCERTAIN_BITS = int64_t(uint64_t(0x7FF8) << 48);

} // namespace noise_sine

namespace noise_sine {

template <typename Doubles> [[gnu::always_inline]] inline auto bits_of_lanes(Doubles p_value) {
	decltype(p_value < p_value) bits;
	std::memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

template <typename Doubles, typename Ints> [[gnu::always_inline]] inline Doubles lanes_of_bits(Ints p_bits) {
	Doubles value;
	std::memcpy(&value, &p_bits, sizeof(value));
	return value;
}

// Whether any lane of p_flags is set, for four lanes or eight.
template <typename Lanes, typename Ints> [[gnu::always_inline]] inline bool any_lane_set(Ints p_flags) {
	if constexpr (sizeof(Ints) == 64) {
		typedef int64_t Half __attribute__((vector_size(32)));
		return Lanes::any_set(Half(__builtin_shufflevector(p_flags, p_flags, 0, 1, 2, 3)) |
				Half(__builtin_shufflevector(p_flags, p_flags, 4, 5, 6, 7)));
	} else {
		return Lanes::any_set(p_flags);
	}
}

// noise_sin_beyond_bound's remainder of the reduced remainder r3 + p_carried
// - p_small 2^-113 (p_carried exact, multiples of 2^-96 below 2^-53), as
// r_y + r_y_tail; answers the lanes where it cannot be told, whose r_y is
// then NaN. Without SIGNED, r_y and r_y_tail are the magnitude's.
template <bool SIGNED, typename Doubles>
[[gnu::always_inline]] inline auto cut_remainder(
		Doubles p_r3, Doubles p_carried, Doubles p_small, Doubles &r_y, Doubles &r_y_tail) {
	typedef decltype(p_r3 < p_r3) Ints;
	// The remainder's magnitude: the sign taken off its three parts.
	const Ints sign = bits_of_lanes(p_r3) & INT64_MIN;
	const Doubles magnitude = lanes_of_bits<Doubles>(bits_of_lanes(p_r3) ^ sign);
	const Doubles carried = lanes_of_bits<Doubles>(bits_of_lanes(p_carried) ^ sign);
	const Doubles small = lanes_of_bits<Doubles>(bits_of_lanes(p_small) ^ sign);
	// scale = 2^e_f, e_f the exponent of the remainder's fraction of a quadrant.
	const Doubles fraction = magnitude * INV_PIO2;
	const Ints fraction_bits = bits_of_lanes(fraction);
	const Ints exponent = fraction_bits & int64_t(EXPONENT_FIELD);
	const Doubles scale = lanes_of_bits<Doubles>(exponent);
	const Doubles inverse_scale = lanes_of_bits<Doubles>(int64_t(INVERSE_EXPONENTS) - exponent);
	// The cut at 2^(e_f - 113), toward zero: the remainder's last bits are
	// small's, taken up to the next multiple of the cut's step.
	const Doubles steps = small * inverse_scale + 0.5;
	const Doubles whole_steps = (steps + ROUNDER) - ROUNDER;
	const Doubles cut = whole_steps * (scale * 0x1p-113);
	// The head: the cut remainder rounded down to a multiple of a head step,
	// 2^(e_f - 51). The magnitude rounded to a step first (its sum with
	// 2^(e_f - 1) has a step as its last bit), then what is left, less half a
	// step, rounded to a step, which may only miss where the rest test below
	// fails.
	const Doubles half_scale = scale * 0.5;
	const Doubles rounded = (magnitude + half_scale) - half_scale;
	const Doubles left = (magnitude - rounded) + carried; // exact
	const Doubles step_rounder = scale * 3.0; // 1.5 2^52 head steps
	const Doubles whole_steps_left = (((left - cut) - scale * 0x1p-52) + step_rounder) - step_rounder;
	const Doubles head = rounded + whole_steps_left;
	const Doubles rest = (left - whole_steps_left) - cut;
	const Doubles y = head + rest;
	r_y_tail = (head - y) + rest;
	// The cut's step is known to 2^-12 of a step (noise_sin_beyond_bound's
	// own truncations) and small to about 2^-134.7, that is 2^(-21.7 - e_f)
	// steps: the test fails for every e_f below -19, where steps would reach
	// past 2^51 and r3 would not stand for the remainder's magnitude. e_f is
	// known where the fraction lies clear of a power of two.
	const Doubles step_distance = lanes_of_bits<Doubles>(bits_of_lanes(steps - whole_steps) & INT64_MAX);
	const Ints certain = (step_distance + inverse_scale * 0x1p-19 < 0.5 - 0x1p-11) &
			(magnitude < QUADRANT_CERTAIN) & (((fraction_bits + 128) & int64_t(SIGNIFICAND_FIELD)) > 256) & (rest >= 0.0) & (rest < scale * 0x1p-51);
	// Without SIGNED the sign goes unrestored: the kernels' sine is odd in
	// the remainder and their cosine even, to the bit.
	r_y = lanes_of_bits<Doubles>((bits_of_lanes(y) ^ (SIGNED ? sign : Ints{})) | (~certain & UNCERTAIN_BITS));
	if (SIGNED) {
		r_y_tail = lanes_of_bits<Doubles>(bits_of_lanes(r_y_tail) ^ sign);
	}
	return ~certain;
}

// A lane whose remainder cut_remainder could not tell: NaN from its y.
inline bool lane_uncertain(double p_value) {
	return p_value != p_value;
}

} // namespace noise_sine

// noise_sin of each lane of several lane groups whose arguments all lie past
// NOISE_SINE_BOUND, on one side, within NOISE_SINE_BOUND - 1 of the call's
// salt term p_salt (usable). Rather than reducing each argument v by itself,
// it reduces the exact difference v - s as the short reduction does, with
// p_salt's parts taken in: the same remainder, to about 2^-134. From it,
// noise_sin_beyond_bound's own remainder, which keeps 115 bits of it cut
// toward zero (a head of 52 or 53 bits, and the rest rounded to 53): the
// same cuts are made here, and a lane whose cut lies too near to tell (about
// one in a thousand), or whose remainder is too small to know to that
// depth, takes noise_sin_beyond_bound itself. SIGNED as in
// noise_sin_lane_groups.
template <typename Lanes, bool SIGNED, int GROUPS, typename Doubles>
[[gnu::always_inline]] inline LaneGroups<GROUPS, Doubles> noise_sin_lane_groups_past_salt(
		LaneGroups<GROUPS, Doubles> p_x, const ReducedSaltTerm &p_salt) {
	using namespace noise_sine;
	typedef LaneGroups<GROUPS, Doubles> Groups;
	// Exact: v and s are multiples of 2^-32 (both past 2^20) and so is part_1.
	const Groups x = (p_x - p_salt.term) + p_salt.part_1;
	const Groups shifted = x * INV_PIO2 + p_salt.rounder;
	const Groups n = shifted - p_salt.rounder;
	// reduced_sin_cos's steps, each short part of n pi/2 less the salt's part
	// on its grid (exactly), so that each exact step stays exact.
	const Groups r1 = x - n * PIO2_1;
	Groups w = n * PIO2_2 - p_salt.part_2;
	const Groups r2 = r1 - w;
	const Groups e2 = (r1 - r2) - w;
	w = n * PIO2_3 - p_salt.part_3;
	const Groups r3 = r2 - w;
	const Groups e3 = (r2 - r3) - w;
	// The rest of n pi/2 less the salt's, times 2^113.
	const Groups small = n * PIO2_3T_SCALED - p_salt.scaled_part_4;
	Groups y;
	Groups y_tail;
	typedef decltype(Doubles{} < Doubles{}) Ints;
	Ints uncertain = {};
	for (int g = 0; g < GROUPS; ++g) {
		uncertain |= noise_sine::cut_remainder<SIGNED>(
				r3.group[g], e2.group[g] + e3.group[g], small.group[g], y.group[g], y_tail.group[g]);
	}
	Groups sine;
	Groups cosine;
	kernel_sin_cos(y, y_tail, sine, cosine);
	Groups result;
	for (int g = 0; g < GROUPS; ++g) {
		result.group[g] = quadrant_lanes<Lanes, SIGNED>(shifted.group[g], sine.group[g], cosine.group[g]);
	}
	if (__builtin_expect(noise_sine::any_lane_set<Lanes>(uncertain), 0)) {
		for (int g = 0; g < GROUPS; ++g) {
			for (size_t lane = 0; lane < sizeof(Doubles) / sizeof(double); ++lane) {
				if (noise_sine::lane_uncertain(result.group[g][lane])) {
					result.group[g][lane] = noise_sin(p_x.group[g][lane]);
				}
			}
		}
	}
	return result;
}

} // namespace daubwell
