// One brush step on one pixel: straight-alpha source-over (paint) or alpha
// reduction (erase). Engine-free, so tests, tools and benchmarks drive it
// directly.
#pragma once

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

double byte_to_unit(uint8_t p_byte);
double clamp_unit(double p_value);
float clamp_unit(float p_value);
uint8_t unit_to_byte(double p_value);

// Rewrites the four bytes R, G, B, A at p_pixel from the brush strength.
void composite_pixel(uint8_t *p_pixel, double p_strength, const BrushColor &p_color, bool p_erase);

} // namespace daubwell
