// One brush step on one pixel: straight-alpha source-over (paint) or alpha
// reduction (erase). Engine-free, so tests, tools and benchmarks drive it
// directly. Everything here is inline: it is the innermost body of the span
// walk and must compile to straight-line arithmetic there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace daubwell {

// The brush colour as the caller gives it: four single-precision components,
// not clamped, not premultiplied.
struct BrushColor {
	float r;
	float g;
	float b;
	float a;
};

constexpr double ERASE_CLEAR_THRESHOLD = 0.004;
constexpr double PAINT_CLEAR_THRESHOLD = 1e-05;
constexpr float BYTE_SCALE = 255.0f;

// The single-precision quotient, widened: it differs from b / 255.0 in the low
// bits, and only this form round-trips every byte through unit_to_byte.
constexpr double byte_unit_quotient(uint8_t p_byte) {
	return double(float(p_byte) / BYTE_SCALE);
}

constexpr std::array<double, 256> make_byte_unit_table() {
	std::array<double, 256> table{};
	for (int byte = 0; byte < 256; ++byte) {
		table[std::size_t(byte)] = byte_unit_quotient(uint8_t(byte));
	}
	return table;
}

// A pixel needs four quotients; a lookup is cheaper than four divisions.
inline constexpr std::array<double, 256> BYTE_UNIT_TABLE = make_byte_unit_table();

inline double byte_to_unit(uint8_t p_byte) {
	return BYTE_UNIT_TABLE[p_byte];
}

// Both tests are on the value itself, so NaN fails both and passes unchanged.
inline double clamp_unit(double p_value) {
	return p_value > 1.0 ? 1.0 : (p_value < 0.0 ? 0.0 : p_value);
}

inline float clamp_unit(float p_value) {
	return p_value > 1.0f ? 1.0f : (p_value < 0.0f ? 0.0f : p_value);
}

// Truncates, never rounds. The clamp lets NaN through, and converting NaN to an
// integer is undefined, so it is mapped to 0 explicitly.
inline uint8_t unit_to_byte(double p_value) {
	const float scaled = clamp_unit(float(p_value)) * BYTE_SCALE;
	return scaled >= 0.0f ? uint8_t(scaled) : uint8_t(0);
}

inline void clear_to_transparent_white(uint8_t *r_pixel) {
	r_pixel[0] = 255;
	r_pixel[1] = 255;
	r_pixel[2] = 255;
	r_pixel[3] = 0;
}

// Rewrites the four bytes R, G, B, A at r_pixel from the brush strength.
inline void composite_pixel(uint8_t *r_pixel, double p_strength, const BrushColor &p_color, bool p_erase) {
	const double dst_alpha = byte_to_unit(r_pixel[3]);
	if (p_erase) {
		const double remaining_alpha = (1.0 - clamp_unit(p_strength)) * dst_alpha;
		if (remaining_alpha < ERASE_CLEAR_THRESHOLD) {
			clear_to_transparent_white(r_pixel);
		} else {
			r_pixel[3] = unit_to_byte(remaining_alpha);
		}
		return;
	}

	const double src_alpha = clamp_unit(double(p_color.a) * p_strength);
	const double dst_weight = (1.0 - src_alpha) * dst_alpha;
	const double out_alpha = dst_weight + src_alpha;
	if (out_alpha < PAINT_CLEAR_THRESHOLD) {
		clear_to_transparent_white(r_pixel);
		return;
	}
	// Each channel reads only its own byte and the alpha comes from out_alpha,
	// so the stores cannot disturb one another.
	r_pixel[0] = unit_to_byte((byte_to_unit(r_pixel[0]) * dst_weight + double(p_color.r) * src_alpha) / out_alpha);
	r_pixel[1] = unit_to_byte((byte_to_unit(r_pixel[1]) * dst_weight + double(p_color.g) * src_alpha) / out_alpha);
	r_pixel[2] = unit_to_byte((byte_to_unit(r_pixel[2]) * dst_weight + double(p_color.b) * src_alpha) / out_alpha);
	r_pixel[3] = unit_to_byte(out_alpha);
}

} // namespace daubwell
