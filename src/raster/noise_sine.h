// The sine of the noise maps, for one argument or a lane group of four. The C
// library's sin leaves its last bits to each library and CPU, and it is the
// dearest step of a fresh map entry; this one is a single source of IEEE
// double operations in a fixed order, written once for both forms, so that
// every build, CPU and C library gives the same bits for it.
//
// For |x| <= NOISE_SINE_BOUND: x - n pi/2 with n the nearest integer to
// x 2/pi, by Cody-Waite reduction with pi/2 in three short parts whose
// products with n are exact (n <= 2^20) and a last part to full precision,
// each step's rounding error carried, giving the remainder as a head and a
// tail to within about 1e-41; then fdlibm's minimax kernels of sin and cos
// on |remainder| <= pi/4 (cos in FreeBSD's branch-free form), and the
// quadrant of n picks one of them and its sign. Faithfully rounded. Beyond the bound, and for NaN and
// infinities, the C library's sin. The lane form is in noise_sine_lanes.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace daubwell {

// 2^20 pi/2 rounded down to an integer: n stays within 2^20.
constexpr double NOISE_SINE_BOUND = 1647099.0;

namespace noise_sine {

constexpr double INV_PIO2 = 6.36619772367581382433e-01; // 2/pi, 0x3FE45F306DC9C883
// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 to an integer.
constexpr double ROUNDER = 6755399441055744.0;
constexpr double PIO2_1 = 1.57079632673412561417e+00; // pi/2 to 31 bits, 0x3FF921FB54400000
constexpr double PIO2_2 = 6.07710050630396597660e-11; // the next 32 bits, 0x3DD0B4611A600000
constexpr double PIO2_3 = 2.02226624871116645580e-21; // the next 28 bits, 0x3BA3198A2E000000
constexpr double PIO2_3T = 8.47842766036889956997e-32; // pi/2 - the three parts, 0x397B839A252049C1

// Minimax polynomials of sin(y) and cos(y) on [-pi/4, pi/4].
constexpr double S1 = -1.66666666666666324348e-01; // 0xBFC5555555555549
constexpr double S2 = 8.33333333332248946124e-03; // 0x3F8111111110F8A6
constexpr double S3 = -1.98412698298579493134e-04; // 0xBF2A01A019C161D5
constexpr double S4 = 2.75573137070700676789e-06; // 0x3EC71DE357B1FE7D
constexpr double S5 = -2.50507602534068634195e-08; // 0xBE5AE5E68A2B9CEB
constexpr double S6 = 1.58969099521155010221e-10; // 0x3DE5D93A5ACFD57C
constexpr double C1 = 4.16666666666666019037e-02; // 0x3FA555555555554C
constexpr double C2 = -1.38888888888741095749e-03; // 0xBF56C16C16C15177
constexpr double C3 = 2.48015872894767294178e-05; // 0x3EFA01A019CB1590
constexpr double C4 = -2.75573143513906633035e-07; // 0xBE927E4F809C52AD
constexpr double C5 = 2.08757232129817482790e-09; // 0x3E21EE9EBDB4B1C4
constexpr double C6 = -1.13596475577881948265e-11; // 0xBDA8FAE9BE8838D4

// x 2/pi rounded to an integer n, for |x| <= NOISE_SINE_BOUND, as
// n + ROUNDER, whose low significand bits are n in two's complement.
template <typename Value> [[gnu::always_inline]] inline Value shifted_quadrant_count(Value p_x) {
	return p_x * INV_PIO2 + ROUNDER;
}

// sin and cos of the remainder x - p_n pi/2. Value is double or DoubleLanes:
// the same operations in the same order either way.
template <typename Value>
[[gnu::always_inline]] inline void reduced_sin_cos(Value p_x, Value p_n, Value &r_sin, Value &r_cos) {
	// Exact: n PIO2_1 has at most 51 significant bits and lies within a
	// factor of two of x.
	const Value r1 = p_x - p_n * PIO2_1;
	// r1 - n PIO2_2 as r2 + e2, exactly: the product is exact, and e2 is the
	// rounding error of r2 where |r1| >= |n PIO2_2|; otherwise both are
	// multiples of 2^-65 below 2^-12, so r2 is exact and e2 is 0.
	Value w = p_n * PIO2_2;
	const Value r2 = r1 - w;
	const Value e2 = (r1 - r2) - w;
	// r2 - n PIO2_3 as r3 + e3 the same way (multiples of 2^-96 this time);
	// n PIO2_3T stands for the rest of n pi/2.
	w = p_n * PIO2_3;
	const Value r3 = r2 - w;
	const Value e3 = (r2 - r3) - w;
	const Value tail = (p_n * PIO2_3T - e3) - e2;
	const Value y = r3 - tail;
	const Value y_tail = (r3 - y) - tail;

	const Value z = y * y;
	const Value z2 = z * z;

	const Value sin_poly = (S2 + z * (S3 + z * S4)) + (z * z2) * (S5 + z * S6);
	const Value cube = z * y;
	r_sin = y - ((z * (0.5 * y_tail - cube * sin_poly) - y_tail) - cube * S1);

	const Value cos_poly = z * (C1 + z * (C2 + z * C3)) + (z2 * z2) * (C4 + z * (C5 + z * C6));
	const Value half_z = 0.5 * z;
	const Value head = 1.0 - half_z;
	r_cos = head + (((1.0 - head) - half_z) + (z * cos_poly - y * y_tail));
}

} // namespace noise_sine

// sin and cos of one argument within NOISE_SINE_BOUND, from the same kernels:
// callers that need both (a brush's angle) get the same bits on every C
// library too.
inline void sin_cos_within_bound(double p_x, double &r_sin, double &r_cos) {
	const double shifted = noise_sine::shifted_quadrant_count(p_x);
	double sine = 0.0;
	double cosine = 0.0;
	noise_sine::reduced_sin_cos(p_x, shifted - noise_sine::ROUNDER, sine, cosine);
	int64_t quadrant = 0;
	std::memcpy(&quadrant, &shifted, sizeof(quadrant));
	// sin(y + n pi/2) and cos(y + n pi/2) by the quadrant of n.
	const double sin_value = (quadrant & 1) ? cosine : sine;
	const double cos_value = (quadrant & 1) ? sine : cosine;
	r_sin = ((quadrant & 2) != 0) ? -sin_value : sin_value;
	r_cos = (((quadrant + 1) & 2) != 0) ? -cos_value : cos_value;
}

inline double noise_sin(double p_x) {
	if (!(p_x >= -NOISE_SINE_BOUND && p_x <= NOISE_SINE_BOUND)) {
		return std::sin(p_x);
	}
	const double shifted = noise_sine::shifted_quadrant_count(p_x);
	double sine = 0.0;
	double cosine = 0.0;
	noise_sine::reduced_sin_cos(p_x, shifted - noise_sine::ROUNDER, sine, cosine);
	int64_t quadrant = 0;
	std::memcpy(&quadrant, &shifted, sizeof(quadrant));
	const double value = (quadrant & 1) ? cosine : sine;
	return (quadrant & 2) ? -value : value;
}

} // namespace daubwell
