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

struct PixelBytes {
	uint8_t r;
	uint8_t g;
	uint8_t b;
	uint8_t a;
};

typedef double DoubleLanes __attribute__((vector_size(32)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int32_t IntLanes __attribute__((vector_size(16)));

// One lane group of a batch: the channels as unit values, the strengths.
struct PixelGroup {
	DoubleLanes red;
	DoubleLanes green;
	DoubleLanes blue;
	DoubleLanes dst_alpha;
	DoubleLanes strength;
};

[[gnu::always_inline]] inline DoubleLanes splat(double p_value) {
	return DoubleLanes{ p_value, p_value, p_value, p_value };
}

[[gnu::always_inline]] inline PixelGroup load_group(const PixelBytes *p_pixels, const double *p_strengths) {
	PixelGroup group;
	for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
		group.red[lane] = byte_to_unit(p_pixels[lane].r);
		group.green[lane] = byte_to_unit(p_pixels[lane].g);
		group.blue[lane] = byte_to_unit(p_pixels[lane].b);
		group.dst_alpha[lane] = byte_to_unit(p_pixels[lane].a);
	}
	std::memcpy(&group.strength, p_strengths, sizeof(group.strength));
	return group;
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

[[gnu::always_inline]] inline void store_group(
		PixelBytes *r_pixels, IntLanes p_cleared, IntLanes p_red, IntLanes p_green, IntLanes p_blue, IntLanes p_alpha) {
	const IntLanes white = { 255, 255, 255, 255 };
	const IntLanes none = {};
	p_red = p_cleared ? white : p_red;
	p_green = p_cleared ? white : p_green;
	p_blue = p_cleared ? white : p_blue;
	p_alpha = p_cleared ? none : p_alpha;
	for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
		r_pixels[lane] = { uint8_t(p_red[lane]), uint8_t(p_green[lane]), uint8_t(p_blue[lane]),
			uint8_t(p_alpha[lane]) };
	}
}

// composite_pixel in erase mode on PIXEL_LANES pixels.
[[gnu::always_inline]] inline void erase_group(PixelBytes *r_pixels, const double *p_strengths) {
	const PixelGroup group = load_group(r_pixels, p_strengths);
	const DoubleLanes remaining_alpha = (1.0 - clamp_unit_lanes(group.strength)) * group.dst_alpha;
	const IntLanes cleared = __builtin_convertvector(remaining_alpha < splat(ERASE_CLEAR_THRESHOLD), IntLanes);
	IntLanes red;
	IntLanes green;
	IntLanes blue;
	for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
		red[lane] = r_pixels[lane].r;
		green[lane] = r_pixels[lane].g;
		blue[lane] = r_pixels[lane].b;
	}
	store_group(r_pixels, cleared, red, green, blue, unit_to_byte_lanes(remaining_alpha));
}

// composite_pixel in paint mode on PIXEL_LANES pixels.
[[gnu::always_inline]] inline void paint_group(
		PixelBytes *r_pixels, const double *p_strengths, const BrushColor &p_color) {
	const PixelGroup group = load_group(r_pixels, p_strengths);
	const DoubleLanes src_alpha = clamp_unit_lanes(double(p_color.a) * group.strength);
	const DoubleLanes dst_weight = (1.0 - src_alpha) * group.dst_alpha;
	const DoubleLanes out_alpha = dst_weight + src_alpha;
	const IntLanes cleared = __builtin_convertvector(out_alpha < splat(PAINT_CLEAR_THRESHOLD), IntLanes);
	store_group(r_pixels, cleared,
			unit_to_byte_lanes((group.red * dst_weight + double(p_color.r) * src_alpha) / out_alpha),
			unit_to_byte_lanes((group.green * dst_weight + double(p_color.g) * src_alpha) / out_alpha),
			unit_to_byte_lanes((group.blue * dst_weight + double(p_color.b) * src_alpha) / out_alpha),
			unit_to_byte_lanes(out_alpha));
}

} // namespace daubwell
