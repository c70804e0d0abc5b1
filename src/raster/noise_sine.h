// The sine of the noise maps, for one argument or a lane group of four. The C
// library's sin leaves its last bits to each library and CPU, and it is the
// dearest step of a fresh map entry; this one is a single source of IEEE
// double and integer operations in a fixed order, written once for both
// forms, so that every build, CPU and C library gives the same bits for it.
//
// For |x| <= NOISE_SINE_BOUND: x - n pi/2 with n the nearest integer to
// x 2/pi, by Cody-Waite reduction with pi/2 in three short parts whose
// products with n are exact (n <= 2^20) and a last part to full precision,
// each step's rounding error carried, giving the remainder as a head and a
// tail to within about 1e-41. Beyond the bound (the jitter of large call
// seeds), Payne-Hanek reduction in integers: |x| times the bits of 2/pi that
// matter modulo a whole turn, then the fraction times pi/2, to within about
// 2^-100 of the remainder. Either way fdlibm's minimax kernels of sin and
// cos on |remainder| <= pi/4 (cos in FreeBSD's branch-free form) follow, and
// the quadrant of n picks one of them and its sign. Faithfully rounded for
// every finite double; NaN and infinities give NaN. The lane form is in
// noise_sine_lanes.h.
#pragma once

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

// sin and cos of the remainder p_y + p_y_tail, |p_y| <= pi/4 and p_y_tail
// within half a step of p_y. Value is double or DoubleLanes.
template <typename Value>
[[gnu::always_inline]] inline void kernel_sin_cos(Value p_y, Value p_y_tail, Value &r_sin, Value &r_cos) {
	const Value y = p_y;
	const Value y_tail = p_y_tail;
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
	kernel_sin_cos(y, y_tail, r_sin, r_cos);
}

// sin(y + n pi/2) from the kernels' sin y and cos y and the low bits of n.
inline double quadrant_sine(int64_t p_quadrant, double p_sine, double p_cosine) {
	const double value = (p_quadrant & 1) ? p_cosine : p_sine;
	return (p_quadrant & 2) ? -value : value;
}

// 2/pi to 1216 bits, 32 a word, most significant first: the largest double's
// exponent reaches word 30, and a window of eight words follows it.
constexpr int TWO_OVER_PI_WORDS = 38;
constexpr uint32_t TWO_OVER_PI[TWO_OVER_PI_WORDS] = { 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599,
	0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E,
	0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF,
	0xDE05980F, 0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
	0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB };
// Words of 2/pi taken past the ones that only add whole turns: the product's
// fraction then holds 223 bits or more, correct to 2^-170, which leaves over
// 100 after the longest run of zeros (about 61) that any double's remainder
// starts with.
constexpr int WINDOW_WORDS = 8;
// pi/2 2^127 rounded down, least significant word first.
constexpr uint32_t PIO2_FIXED[4] = { 0x80DC1CD1, 0xC4C6628B, 0x2168C234, 0xC90FDAA2 };

// Numbers as little-endian 32-bit words. r_product gets p_a_words + p_b_words words.
inline void multiply_words(
		const uint32_t *p_a, int p_a_words, const uint32_t *p_b, int p_b_words, uint32_t *r_product) {
	for (int i = 0; i < p_a_words + p_b_words; ++i) {
		r_product[i] = 0;
	}
	for (int i = 0; i < p_a_words; ++i) {
		uint64_t carry = 0;
		for (int j = 0; j < p_b_words; ++j) {
			// At most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1.
			const uint64_t sum = uint64_t(p_a[i]) * p_b[j] + r_product[i + j] + carry;
			r_product[i + j] = uint32_t(sum);
			carry = sum >> 32;
		}
		r_product[i + p_b_words] = uint32_t(carry);
	}
}

inline uint32_t word_at(const uint32_t *p_words, int p_count, int p_index) {
	return p_index >= 0 && p_index < p_count ? p_words[p_index] : 0;
}

// The 64 bits of a number from bit p_position up; bits below 0 or past the
// last word are 0.
inline uint64_t bits_from(const uint32_t *p_words, int p_count, int p_position) {
	const int word = p_position >= 0 ? p_position / 32 : -((31 - p_position) / 32);
	const int shift = p_position - word * 32;
	const uint64_t low = (uint64_t(word_at(p_words, p_count, word + 1)) << 32) | word_at(p_words, p_count, word);
	const uint64_t high = word_at(p_words, p_count, word + 2);
	return shift == 0 ? low : (low >> shift) | (high << (64 - shift));
}

// 2^p_exponent, for exponents of normal doubles.
inline double power_of_two(int p_exponent) {
	const uint64_t bits = uint64_t(p_exponent + 1023) << 52;
	double value = 0.0;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

// Words of p_magnitude 2/pi as the window gives them.
constexpr int PRODUCT_WORDS = WINDOW_WORDS + 2;

// p_magnitude (2^20 or more, finite) times 2/pi modulo 4, to the nearest
// quadrant: answers it modulo 4 and leaves in r_product the distance to it,
// whose point lies at bit r_point, as a magnitude; r_past_half: the quadrant
// lies above p_magnitude 2/pi, so that the remainder is negative.
inline int64_t nearest_quadrant(
		double p_magnitude, uint32_t (&r_product)[PRODUCT_WORDS], int &r_point, bool &r_past_half) {
	uint64_t bits = 0;
	std::memcpy(&bits, &p_magnitude, sizeof(bits));
	// p_magnitude = significand 2^scale, scale >= -32.
	const uint64_t significand = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
	const int scale = int(bits >> 52) - 1075;
	// Word w of 2/pi times significand 2^scale is a multiple of 4 (whole
	// turns) while scale - 32 (w + 1) >= 2: those words are left out.
	const int first_word = scale > 2 ? (scale - 2) / 32 : 0;
	uint32_t window[WINDOW_WORDS];
	for (int i = 0; i < WINDOW_WORDS; ++i) {
		window[i] = TWO_OVER_PI[first_word + WINDOW_WORDS - 1 - i];
	}
	const uint32_t significand_words[2] = { uint32_t(significand), uint32_t(significand >> 32) };
	multiply_words(significand_words, 2, window, WINDOW_WORDS, r_product);
	// p_magnitude 2/pi modulo 4 = product 2^-point: two bits of quadrant
	// above the point, the fraction below it (point is 223 to 288).
	const int point = 32 * (first_word + WINDOW_WORDS) - scale;
	int64_t quadrant = int64_t(bits_from(r_product, PRODUCT_WORDS, point) & 3);
	const bool past_half = ((bits_from(r_product, PRODUCT_WORDS, point - 1) & 1) != 0);
	// The fraction alone; past a half, to the next quadrant and a negative
	// remainder whose magnitude is 1 - fraction (the two's complement).
	if (past_half) {
		quadrant += 1;
		uint64_t carry = 1;
		for (uint32_t &word : r_product) {
			const uint64_t sum = uint64_t(~word) + carry;
			word = uint32_t(sum);
			carry = sum >> 32;
		}
	}
	for (int i = point / 32; i < PRODUCT_WORDS; ++i) {
		const int kept = i == point / 32 ? point % 32 : 0;
		r_product[i] &= kept == 0 ? 0u : (uint32_t(0xFFFFFFFFu) >> (32 - kept));
	}
	r_point = point;
	r_past_half = past_half;
	return quadrant;
}

// The quadrant of the nearest multiple of pi/2 to p_magnitude (> 2^20,
// finite), modulo 4, and the remainder as r_y + r_y_tail.
inline int64_t reduce_beyond_bound(double p_magnitude, double &r_y, double &r_y_tail) {
	uint32_t product[PRODUCT_WORDS];
	int point = 0;
	bool past_half = false;
	const int64_t quadrant = nearest_quadrant(p_magnitude, product, point, past_half);
	// The fraction's leading bit (0 for a zero fraction, which gives y = 0).
	int top_word = PRODUCT_WORDS - 1;
	while (top_word > 0 && product[top_word] == 0) {
		--top_word;
	}
	int top = top_word * 32 + 31;
	while (top > top_word * 32 && ((product[top_word] >> (top % 32)) & 1) == 0) {
		--top;
	}
	// The fraction's 128 leading bits, F = fraction 2^(127 - top + point),
	// times pi/2: remainder = scaled 2^(top - point - 254), scaled >= 2^254.
	const uint64_t fraction_low = bits_from(product, PRODUCT_WORDS, top - 127);
	const uint64_t fraction_high = bits_from(product, PRODUCT_WORDS, top - 63);
	const uint32_t fraction[4] = { uint32_t(fraction_low), uint32_t(fraction_low >> 32), uint32_t(fraction_high),
		uint32_t(fraction_high >> 32) };
	uint32_t scaled[8];
	multiply_words(fraction, 4, PIO2_FIXED, 4, scaled);
	// Its top 64 bits as 53 or 52 exact ones and 11 more, then the next 51.
	const uint64_t top_bits = bits_from(scaled, 8, 192);
	const uint64_t next_bits = bits_from(scaled, 8, 128);
	const int unit = top - point - 62; // of top_bits
	const double head = double(int64_t(top_bits >> 11)) * power_of_two(unit + 11);
	const double rest = double(int64_t(((top_bits & 0x7FF) << 51) | (next_bits >> 13))) * power_of_two(unit - 51);
	const double y = head + rest;
	const double y_tail = (head - y) + rest;
	r_y = past_half ? -y : y;
	r_y_tail = past_half ? -y_tail : y_tail;
	return quadrant;
}

// pi/2 2^191 rounded down, least significant word first.
constexpr uint32_t PIO2_WIDE[6] = { 0x8A67CC74, 0x29024E08, 0x80DC1CD1, 0xC4C6628B, 0x2168C234, 0xC90FDAA2 };

} // namespace noise_sine

// A call's salt term s (one for every pixel of its jitter) reduced once, so
// that an argument v past NOISE_SINE_BOUND near it is reduced from the exact
// difference v - s in a few lane operations (noise_sine_lanes.h): s = N pi/2
// + part_1 + part_2 + part_3 + part_4, each part on the grid of one of pi/2's
// three short parts (multiples of 2^-32, 2^-65 and 2^-96) and part_4 the
// rest, to about 2^-149.
struct ReducedSaltTerm {
	double term;
	double rounder; // ROUNDER plus N's low two bits
	double part_1;
	double part_2;
	double part_3;
	double scaled_part_4; // part_4 2^113, the scale of the remainder's last bits
	bool usable; // 2^20 <= |s| < 2^80: otherwise every pixel takes noise_sin's own paths
};

// Salt terms reduced: below it an argument's difference from the term is not
// a multiple of 2^-32; past the other the window of 2/pi would move with it.
constexpr double REDUCED_SALT_TERM_LEAST = 1048576.0; // 2^20
constexpr double REDUCED_SALT_TERM_LIMIT = 1208925819614629174706176.0; // 2^80

// A salt term taken as it is, by noise_sin's own paths.
constexpr ReducedSaltTerm unreduced_salt_term(double p_term) {
	return { p_term, noise_sine::ROUNDER, 0.0, 0.0, 0.0, 0.0, false };
}

inline ReducedSaltTerm reduce_salt_term(double p_term) {
	ReducedSaltTerm reduced = unreduced_salt_term(p_term);
	const double magnitude = p_term < 0.0 ? -p_term : p_term;
	if (!(magnitude >= REDUCED_SALT_TERM_LEAST && magnitude < REDUCED_SALT_TERM_LIMIT)) {
		return reduced;
	}
	using namespace noise_sine;
	uint32_t product[PRODUCT_WORDS];
	int point = 0;
	bool past_half = false;
	const int64_t quadrant = nearest_quadrant(magnitude, product, point, past_half);
	// The remainder's magnitude, fraction 2^192 (point >= 223) times pi/2:
	// remainder = wide 2^-383.
	uint32_t fraction[6];
	for (int i = 0; i < 3; ++i) {
		const uint64_t bits = bits_from(product, PRODUCT_WORDS, point - 192 + 64 * i);
		fraction[2 * i] = uint32_t(bits);
		fraction[2 * i + 1] = uint32_t(bits >> 32);
	}
	uint32_t wide[12];
	multiply_words(fraction, 6, PIO2_WIDE, 6, wide);
	const bool negative = past_half != (p_term < 0.0);
	const double sign = negative ? -1.0 : 1.0;
	reduced.part_1 = sign * double(bits_from(wide, 12, 383 - 32)) * power_of_two(-32);
	reduced.part_2 = sign * double(bits_from(wide, 12, 383 - 65) & ((uint64_t(1) << 33) - 1)) * power_of_two(-65);
	reduced.part_3 = sign * double(bits_from(wide, 12, 383 - 96) & ((uint64_t(1) << 31) - 1)) * power_of_two(-96);
	reduced.scaled_part_4 = sign * double(bits_from(wide, 12, 383 - 160)) * power_of_two(-160 + 113);
	const int64_t term_quadrant = p_term < 0.0 ? -quadrant : quadrant;
	reduced.rounder = ROUNDER + double(term_quadrant & 3);
	reduced.usable = true;
	return reduced;
}

namespace noise_sine {

// The kernels' sine and cosine of x - n pi/2, n the nearest integer to x 2/pi,
// for |x| <= NOISE_SINE_BOUND; answers n's low bits (its quadrant).
[[gnu::always_inline]] inline int64_t reduce_within_bound(double p_x, double &r_sine, double &r_cosine) {
	const double shifted = shifted_quadrant_count(p_x);
	reduced_sin_cos(p_x, shifted - ROUNDER, r_sine, r_cosine);
	int64_t quadrant = 0;
	std::memcpy(&quadrant, &shifted, sizeof(quadrant));
	return quadrant;
}

} // namespace noise_sine

// sin and cos of one argument within NOISE_SINE_BOUND, from the same kernels:
// callers that need both (a brush's angle) get the same bits on every C
// library too.
inline void sin_cos_within_bound(double p_x, double &r_sin, double &r_cos) {
	double sine = 0.0;
	double cosine = 0.0;
	const int64_t quadrant = noise_sine::reduce_within_bound(p_x, sine, cosine);
	// sin(y + n pi/2) and cos(y + n pi/2) by the quadrant of n.
	const double sin_value = (quadrant & 1) ? cosine : sine;
	const double cos_value = (quadrant & 1) ? sine : cosine;
	r_sin = ((quadrant & 2) != 0) ? -sin_value : sin_value;
	r_cos = (((quadrant + 1) & 2) != 0) ? -cos_value : cos_value;
}

// noise_sin past NOISE_SINE_BOUND, NaN and infinities: rare (large call
// seeds), so kept out of line.
[[gnu::noinline]] inline double noise_sin_beyond_bound(double p_x) {
	if (!(p_x - p_x == 0.0)) {
		return p_x - p_x; // NaN for NaN and both infinities
	}
	const bool negative = p_x < 0.0;
	double y = 0.0;
	double y_tail = 0.0;
	const int64_t quadrant = noise_sine::reduce_beyond_bound(negative ? -p_x : p_x, y, y_tail);
	double sine = 0.0;
	double cosine = 0.0;
	noise_sine::kernel_sin_cos(y, y_tail, sine, cosine);
	const double value = noise_sine::quadrant_sine(quadrant, sine, cosine);
	return negative ? -value : value;
}

inline double noise_sin(double p_x) {
	if (!(p_x >= -NOISE_SINE_BOUND && p_x <= NOISE_SINE_BOUND)) {
		return noise_sin_beyond_bound(p_x);
	}
	double sine = 0.0;
	double cosine = 0.0;
	const int64_t quadrant = noise_sine::reduce_within_bound(p_x, sine, cosine);
	return noise_sine::quadrant_sine(quadrant, sine, cosine);
}

} // namespace daubwell
