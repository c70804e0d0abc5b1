#include "span_coverage.h"

#include <cstring>

namespace daubwell {

namespace {

// The falloff power in double-double arithmetic: a value as the unevaluated
// sum hi + lo, lo within half a step of hi, each operation carrying its
// rounding error, so that the power is known to about 2^-95 before its one
// rounding to double. Plain IEEE operations (products split by Dekker's
// method, not fused), so the table is the same on every C library.
struct WideDouble {
	double hi;
	double lo;
};

// a + b exactly, for |a| >= |b| or a = 0.
WideDouble quick_two_sum(double p_a, double p_b) {
	const double sum = p_a + p_b;
	return { sum, p_b - (sum - p_a) };
}

// a + b exactly.
WideDouble two_sum(double p_a, double p_b) {
	const double sum = p_a + p_b;
	const double b_part = sum - p_a;
	return { sum, (p_a - (sum - b_part)) + (p_b - b_part) };
}

// a as two halves of 26 bits or fewer, whose products are exact.
void split(double p_a, double &r_high, double &r_low) {
	const double scaled = 134217729.0 * p_a; // 2^27 + 1
	r_high = scaled - (scaled - p_a);
	r_low = p_a - r_high;
}

// a * b exactly.
WideDouble two_product(double p_a, double p_b) {
	const double product = p_a * p_b;
	double a_high = 0.0;
	double a_low = 0.0;
	double b_high = 0.0;
	double b_low = 0.0;
	split(p_a, a_high, a_low);
	split(p_b, b_high, b_low);
	return { product, (((a_high * b_high - product) + a_high * b_low) + a_low * b_high) + a_low * b_low };
}

WideDouble add(WideDouble p_a, WideDouble p_b) {
	const WideDouble high = two_sum(p_a.hi, p_b.hi);
	const WideDouble low = two_sum(p_a.lo, p_b.lo);
	const WideDouble first = quick_two_sum(high.hi, high.lo + low.hi);
	return quick_two_sum(first.hi, first.lo + low.lo);
}

WideDouble negate(WideDouble p_a) {
	return { -p_a.hi, -p_a.lo };
}

WideDouble multiply(WideDouble p_a, WideDouble p_b) {
	const WideDouble product = two_product(p_a.hi, p_b.hi);
	return quick_two_sum(product.hi, product.lo + (p_a.hi * p_b.lo + p_a.lo * p_b.hi));
}

WideDouble multiply(WideDouble p_a, double p_b) {
	return multiply(p_a, WideDouble{ p_b, 0.0 });
}

// a / b by three quotient steps, each from what the ones before left over.
WideDouble divide(WideDouble p_a, WideDouble p_b) {
	const double first = p_a.hi / p_b.hi;
	WideDouble remainder = add(p_a, negate(multiply(p_b, first)));
	const double second = remainder.hi / p_b.hi;
	remainder = add(remainder, negate(multiply(p_b, second)));
	const double third = remainder.hi / p_b.hi;
	return add(quick_two_sum(first, second), WideDouble{ third, 0.0 });
}

// a / d for a double d by two quotient steps: the series' divisions.
WideDouble divide(WideDouble p_a, double p_d) {
	const double first = p_a.hi / p_d;
	const WideDouble product = two_product(first, p_d);
	const double remainder = ((p_a.hi - product.hi) - product.lo) + p_a.lo;
	return quick_two_sum(first, remainder / p_d);
}

// ln 2 as hi + lo.
constexpr WideDouble LN2 = { 6.93147180559945286227e-01, 2.31904681384629955842e-17 };
// Terms taken of the series below: from one term to the next they shrink by
// s^2 < 2^-5 (log) and by |r| / 2^8 / k < 0.0014 / k (exp), so the last ones
// taken are below 2^-110 of the first. The squarings raise the error of
// e^(r / 2^8) by a factor of 2^8, to about 2^-96.
constexpr int LOG_TERMS = 24;
constexpr int LOG_WIDE_TERMS = 10;
constexpr int EXP_TERMS = 11;
constexpr int EXP_WIDE_TERMS = 5;
constexpr int EXP_SQUARINGS = 8;
constexpr double EXP_SCALE = 0.00390625; // 2^-EXP_SQUARINGS

// ln(p_base) for 2^-11 <= p_base <= 1: p_base = 2^k a with sqrt(1/2) <= a <
// sqrt(2), and ln a = 2 atanh(s), s = (a - 1) / (a + 1), |s| < 0.172, by its
// series s + s^3 / 3 + s^5 / 5 + ...
WideDouble wide_log(double p_base) {
	uint64_t bits = 0;
	std::memcpy(&bits, &p_base, sizeof(bits));
	int exponent = int(bits >> 52) - 1023;
	bits = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52);
	double significand = 0.0;
	std::memcpy(&significand, &bits, sizeof(significand));
	if (significand > 1.4142135623730951) {
		significand = significand * 0.5;
		exponent += 1;
	}
	// significand - 1 is exact (Sterbenz); significand + 1 may not be.
	const WideDouble s = divide(WideDouble{ significand - 1.0, 0.0 }, two_sum(significand, 1.0));
	const WideDouble s_squared = multiply(s, s);
	WideDouble power = s;
	WideDouble series = s;
	for (int k = 1; k < LOG_WIDE_TERMS; ++k) {
		power = multiply(power, s_squared);
		series = add(series, divide(power, double(2 * k + 1)));
	}
	// The rest are below 2^-52 of s: plain doubles carry them to 2^-105.
	double small_power = power.hi;
	double small_terms = 0.0;
	for (int k = LOG_WIDE_TERMS; k < LOG_TERMS; ++k) {
		small_power = small_power * s_squared.hi;
		small_terms = small_terms + small_power / double(2 * k + 1);
	}
	series = add(series, WideDouble{ small_terms, 0.0 });
	const WideDouble log_significand = add(series, series);
	return add(multiply(LN2, double(exponent)), log_significand);
}

// e^p_t for -8 <= p_t <= 0: p_t = n ln 2 + r with |r| <= ln 2 / 2 (and a
// little), e^r as (e^(r / 2^8))^(2^8) with e^(r / 2^8) by its Taylor series,
// and times 2^n, exactly.
WideDouble wide_exp(WideDouble p_t) {
	const int n = int(p_t.hi / LN2.hi - 0.5); // nearest, p_t <= 0
	const WideDouble r = add(p_t, negate(multiply(LN2, double(n))));
	const WideDouble scaled = { r.hi * EXP_SCALE, r.lo * EXP_SCALE };
	WideDouble term = { 1.0, 0.0 };
	WideDouble series = { 1.0, 0.0 };
	for (int k = 1; k < EXP_WIDE_TERMS; ++k) {
		term = divide(multiply(term, scaled), double(k));
		series = add(series, term);
	}
	// The rest are below 2^-52: plain doubles carry them to 2^-105.
	double small_term = term.hi;
	double small_terms = 0.0;
	for (int k = EXP_WIDE_TERMS; k < EXP_TERMS; ++k) {
		small_term = small_term * scaled.hi / double(k);
		small_terms = small_terms + small_term;
	}
	series = add(series, WideDouble{ small_terms, 0.0 });
	for (int i = 0; i < EXP_SQUARINGS; ++i) {
		series = multiply(series, series);
	}
	const double scale = noise_sine::power_of_two(n);
	return { series.hi * scale, series.lo * scale };
}

} // namespace

double falloff_power(double p_base, double p_exponent) {
	if (p_base == 0.0) {
		return 0.0;
	}
	// hi is hi + lo rounded to nearest.
	return wide_exp(multiply(wide_log(p_base), p_exponent)).hi;
}

void fill_falloff_table(float *r_table) {
	for (int i = 0; i < FALLOFF_TABLE_SIZE; ++i) {
		r_table[i] = float(falloff_power(1.0 - i * FALLOFF_STEP, FALLOFF_EXPONENT));
	}
}

} // namespace daubwell
