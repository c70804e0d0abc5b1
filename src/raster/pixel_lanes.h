// composite_pixel's rules on four pixels at once, for the batched walk. Lane k
// is pixel k; each lane takes composite_pixel's operations in its order and
// precision, and a clear is a select instead of a branch (the values that it
// discards are worked out anyway and cannot trap: exceptions stay masked).
// GCC vector types: one AVX instruction per operation where the caller is
// built for AVX2, two SSE2 or NEON instructions elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

#include "pixel_compositing.h"

namespace daubwell {

constexpr int32_t PIXEL_LANES = 4;

typedef double DoubleLanes __attribute__((vector_size(32)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int32_t IntLanes __attribute__((vector_size(16)));

// A pixel's four bytes as one 32-bit word, so that a lane group of pixels is
// one vector: the shift of each channel within the word.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int RED_SHIFT = 24, GREEN_SHIFT = 16, BLUE_SHIFT = 8, ALPHA_SHIFT = 0;
#else
constexpr int RED_SHIFT = 0, GREEN_SHIFT = 8, BLUE_SHIFT = 16, ALPHA_SHIFT = 24;
#endif

[[gnu::always_inline]] inline DoubleLanes splat(double p_value) {
	return DoubleLanes{ p_value, p_value, p_value, p_value };
}

[[gnu::always_inline]] inline IntLanes channel_of(IntLanes p_words, int p_shift) {
	return (p_words >> p_shift) & 255;
}

// byte_to_unit of each lane's byte.
[[gnu::always_inline]] inline DoubleLanes units_of(IntLanes p_bytes) {
	DoubleLanes units;
	for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
		units[lane] = BYTE_UNIT_TABLE[size_t(p_bytes[lane])];
	}
	return units;
}

[[gnu::always_inline]] inline DoubleLanes clamp_unit_lanes(DoubleLanes p_value) {
	return p_value > splat(1.0) ? splat(1.0) : (p_value < splat(0.0) ? splat(0.0) : p_value);
}

// unit_to_byte lane by lane: narrow, clamp in single precision, scale, truncate, NaN to 0.
[[gnu::always_inline]] inline IntLanes unit_to_byte_lanes(DoubleLanes p_value) {
	const FloatLanes one = { 1.0f, 1.0f, 1.0f, 1.0f };
	const FloatLanes zero = {};
	const FloatLanes narrowed = __builtin_convertvector(p_value, FloatLanes);
	const FloatLanes unit = narrowed > one ? one : (narrowed < zero ? zero : narrowed);
	const FloatLanes scaled = unit * BYTE_SCALE;
	return __builtin_convertvector(scaled >= zero ? scaled : zero, IntLanes);
}

// The group's new words where a lane is kept (transparent white where it is
// cleared); a lane that is not kept keeps its word.
[[gnu::always_inline]] inline void store_group(int32_t *r_words, IntLanes p_old_words, IntLanes p_kept,
		IntLanes p_cleared, IntLanes p_red, IntLanes p_green, IntLanes p_blue, IntLanes p_alpha) {
	const IntLanes mixed =
			(p_red << RED_SHIFT) | (p_green << GREEN_SHIFT) | (p_blue << BLUE_SHIFT) | (p_alpha << ALPHA_SHIFT);
	const int32_t white_word = (255 << RED_SHIFT) | (255 << GREEN_SHIFT) | (255 << BLUE_SHIFT);
	const IntLanes white = { white_word, white_word, white_word, white_word };
	const IntLanes words = p_kept ? (p_cleared ? white : mixed) : p_old_words;
	std::memcpy(r_words, &words, sizeof(words));
}

[[gnu::always_inline]] inline IntLanes load_lanes(const int32_t *p_values) {
	IntLanes lanes;
	std::memcpy(&lanes, p_values, sizeof(lanes));
	return lanes;
}

[[gnu::always_inline]] inline DoubleLanes load_lanes(const double *p_values) {
	DoubleLanes lanes;
	std::memcpy(&lanes, p_values, sizeof(lanes));
	return lanes;
}

// composite_pixel in erase mode on the kept ones of PIXEL_LANES pixel words.
[[gnu::always_inline]] inline void erase_group(
		int32_t *r_words, const double *p_strengths, const int32_t *p_kept_flags) {
	const IntLanes words = load_lanes(r_words);
	const DoubleLanes dst_alpha = units_of(channel_of(words, ALPHA_SHIFT));
	const DoubleLanes remaining_alpha = (1.0 - clamp_unit_lanes(load_lanes(p_strengths))) * dst_alpha;
	const IntLanes cleared = __builtin_convertvector(remaining_alpha < splat(ERASE_CLEAR_THRESHOLD), IntLanes);
	store_group(r_words, words, load_lanes(p_kept_flags), cleared, channel_of(words, RED_SHIFT),
			channel_of(words, GREEN_SHIFT), channel_of(words, BLUE_SHIFT), unit_to_byte_lanes(remaining_alpha));
}

// composite_pixel in paint mode on the kept ones of PIXEL_LANES pixel words.
[[gnu::always_inline]] inline void paint_group(
		int32_t *r_words, const double *p_strengths, const int32_t *p_kept_flags, const BrushColor &p_color) {
	const IntLanes words = load_lanes(r_words);
	const DoubleLanes dst_alpha = units_of(channel_of(words, ALPHA_SHIFT));
	const DoubleLanes src_alpha = clamp_unit_lanes(double(p_color.a) * load_lanes(p_strengths));
	const DoubleLanes dst_weight = (1.0 - src_alpha) * dst_alpha;
	const DoubleLanes out_alpha = dst_weight + src_alpha;
	const IntLanes cleared = __builtin_convertvector(out_alpha < splat(PAINT_CLEAR_THRESHOLD), IntLanes);
	const DoubleLanes red = units_of(channel_of(words, RED_SHIFT));
	const DoubleLanes green = units_of(channel_of(words, GREEN_SHIFT));
	const DoubleLanes blue = units_of(channel_of(words, BLUE_SHIFT));
	store_group(r_words, words, load_lanes(p_kept_flags), cleared,
			unit_to_byte_lanes((red * dst_weight + double(p_color.r) * src_alpha) / out_alpha),
			unit_to_byte_lanes((green * dst_weight + double(p_color.g) * src_alpha) / out_alpha),
			unit_to_byte_lanes((blue * dst_weight + double(p_color.b) * src_alpha) / out_alpha),
			unit_to_byte_lanes(out_alpha));
}

} // namespace daubwell
