#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "noise_sine.h"
#include "past_salt_arguments.h"
#include "span_batches.h"
#include "span_coverage.h"

namespace daubwell {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double PIO2 = 1.5707963267948966;

uint64_t bits_of(double p_value) {
	uint64_t bits = 0;
	std::memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

// Steps between two finite doubles of one sign, or across zero.
uint64_t ulp_distance(double p_a, double p_b) {
	const auto ordered = [](double p_value) {
		const uint64_t bits = bits_of(p_value);
		return (bits >> 63) ? uint64_t(0x8000000000000000u) - (bits & 0x7fffffffffffffffu)
							: uint64_t(0x8000000000000000u) + bits;
	};
	const uint64_t a = ordered(p_a);
	const uint64_t b = ordered(p_b);
	return a > b ? a - b : b - a;
}

// The arguments the noise maps meet, and the ones at the edges of the sine's
// paths: about 4.3 million.
const std::vector<double> &probe_arguments() {
	static const std::vector<double> arguments = [] {
		std::vector<double> values;
		std::mt19937_64 random(20261222);
		std::uniform_real_distribution<double> within(-2.0 * NOISE_SINE_BOUND, 2.0 * NOISE_SINE_BOUND);
		for (int i = 0; i < 1000000; ++i) {
			values.push_back(within(random));
		}
		// Magnitudes from denormal to 1e22, either sign.
		std::uniform_real_distribution<double> unit(1.0, 2.0);
		for (int i = 0; i < 300000; ++i) {
			const double value = std::ldexp(unit(random), int(random() % 1150) - 1076);
			values.push_back(random() % 2 ? value : -value);
		}
		// Grain: rows of a 4096 x 4096 canvas, and rows up to 24576 (past the bound).
		for (int y = 0; y < 24576; y += 41) {
			const double row_term = double(y) * NOISE_KY;
			for (int x = 0; x < 4096; x += 3) {
				values.push_back(noise_argument(double(x) * NOISE_KX, row_term, GRAIN_SALT_TERM));
			}
		}
		// Jitter: a 256 x 256 corner for seeds across the 64-bit range, most near 0.
		std::vector<int64_t> seeds = { std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -1, 0,
			1, 19, 42, 43000, -44000, 987654321987 };
		for (int i = 0; i < 14; ++i) {
			const int64_t seed = int64_t(random()) >> (random() % 64);
			seeds.push_back(seed);
		}
		for (int64_t seed : seeds) {
			const double salt_term = double(seed) * NOISE_KSALT;
			for (int y = 0; y < 256; ++y) {
				const double row_term = double(y) * NOISE_KY;
				for (int x = 0; x < 256; ++x) {
					values.push_back(noise_argument(double(x) * NOISE_KX, row_term, salt_term));
				}
			}
		}
		// Near multiples of pi/2, where the reduction cancels most.
		for (int64_t k = -(int64_t(1) << 20); k <= (int64_t(1) << 20); k += 7) {
			const double multiple = double(k) * PIO2;
			values.insert(values.end(), { multiple, std::nextafter(multiple, -INF), std::nextafter(multiple, INF) });
		}
		const double specials[] = { 0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300, 1e-20, -1.4e-9,
			7.450580596923828e-9, 0.7853981633974483, -0.7853981633974484, NOISE_SINE_BOUND, -NOISE_SINE_BOUND,
			std::nextafter(NOISE_SINE_BOUND, INF), 1647099.3627, 1e7, 3.4789e20, -3.4789e20, 3.5e20, 1e300,
			1.7976931348623157e308, INF, -INF, NaN };
		values.insert(values.end(), std::begin(specials), std::end(specials));
		return values;
	}();
	return arguments;
}

typedef void (*NoiseSines)(const double *, double *, int64_t, const ReducedSaltTerm *);

void expect_lanes_equal_scalar(NoiseSines p_noise_sines) {
	const std::vector<double> &arguments = probe_arguments();
	// An odd count leaves a partial last lane group.
	std::vector<double> sines(arguments.size());
	p_noise_sines(arguments.data(), sines.data(), int64_t(arguments.size()), nullptr);
	int64_t differing = 0;
	for (size_t i = 0; i < arguments.size(); ++i) {
		if (bits_of(sines[i]) != bits_of(noise_sin(arguments[i])) && differing++ < 5) {
			ADD_FAILURE() << "argument " << arguments[i];
		}
	}
	EXPECT_EQ(differing, 0) << "of " << arguments.size();
}

// Large seeds' arguments reduced from their salt term, as the jitter takes
// them: about 1.5 million (./run check holds them to noise_sin on 10^8).
void expect_past_salt_equal_scalar(NoiseSines p_noise_sines) {
	std::mt19937_64 random(20261231);
	std::vector<int64_t> seeds = daubwell_test::edge_seeds();
	for (int i = 0; i < 8; ++i) {
		seeds.push_back(daubwell_test::random_seed(random));
	}
	int64_t compared = 0;
	for (int64_t seed : seeds) {
		const ReducedSaltTerm salt = reduce_salt_term(double(seed) * NOISE_KSALT);
		if (!salt.usable) {
			continue;
		}
		const std::vector<double> arguments = daubwell_test::past_salt_arguments(salt, 60001, random);
		std::vector<double> sines(arguments.size());
		p_noise_sines(arguments.data(), sines.data(), int64_t(arguments.size()), &salt);
		int64_t differing = 0;
		for (size_t i = 0; i < arguments.size(); ++i) {
			if (bits_of(sines[i]) != bits_of(noise_sin(arguments[i])) && differing++ < 3) {
				ADD_FAILURE() << "seed " << seed << " argument " << arguments[i];
			}
		}
		EXPECT_EQ(differing, 0) << "seed " << seed << ", of " << arguments.size();
		compared += int64_t(arguments.size());
	}
	EXPECT_GT(compared, 1000000);
}

TEST(NoiseSine, BaselineLanesEqualTheScalarSine) {
	expect_lanes_equal_scalar(noise_sines_portable);
	expect_past_salt_equal_scalar(noise_sines_portable);
}

#if DAUBWELL_HAS_AVX2_WALK
TEST(NoiseSine, Avx2LanesEqualTheScalarSine) {
	if (!__builtin_cpu_supports("avx2")) {
		GTEST_SKIP() << "no AVX2";
	}
	expect_lanes_equal_scalar(noise_sines_avx2);
	expect_past_salt_equal_scalar(noise_sines_avx2);
}

TEST(NoiseSine, Avx512LanesEqualTheScalarSine) {
	if (!has_avx512_walk()) {
		GTEST_SKIP() << "no AVX-512";
	}
	expect_lanes_equal_scalar(noise_sines_avx512);
	expect_past_salt_equal_scalar(noise_sines_avx512);
}
#endif

TEST(NoiseSine, WithinOneStepOfTheLibrarySine) {
#if defined(_WIN32)
	// MinGW's sin is the x87 fsin, reduced past 2^63 by the x87's 66-bit pi:
	// 72 % of these arguments a step or more from the true sine, the largest
	// wholly wrong. MathExpected holds the sine to the true values everywhere.
	GTEST_SKIP() << "the C library's sin is no reference here";
#endif
	int64_t differing = 0;
	int64_t finite = 0;
	uint64_t worst = 0;
	for (double argument : probe_arguments()) {
		const double sine = noise_sin(argument);
		if (!std::isfinite(argument)) {
			EXPECT_TRUE(std::isnan(sine)) << argument;
			continue;
		}
		const uint64_t distance = ulp_distance(sine, std::sin(argument));
		worst = distance > worst ? distance : worst;
		differing += distance != 0;
		finite += 1;
	}
	EXPECT_LE(worst, 1u);
	std::cout << "differ from the C library's sin in the last bit: " << differing << " of " << finite << " ("
			  << 100.0 * double(differing) / double(finite) << " %)\n";
}

TEST(NoiseSine, EdgeValues) {
	EXPECT_EQ(bits_of(noise_sin(0.0)), bits_of(0.0));
	EXPECT_EQ(bits_of(noise_sin(-0.0)), bits_of(-0.0));
	for (double tiny : { 5e-324, -5e-324, 1e-300, -3e-10, 7.450580596923828e-9 }) {
		EXPECT_EQ(noise_sin(tiny), tiny);
	}
	EXPECT_TRUE(std::isnan(noise_sin(NaN)));
	EXPECT_TRUE(std::isnan(noise_sin(INF)));
	EXPECT_TRUE(std::isnan(noise_sin(-INF)));
	// Beyond the bound the project's own sine (math_expected_test.cpp holds
	// it to the true one), odd as well.
	for (double huge : { std::nextafter(NOISE_SINE_BOUND, INF), -1e7, 3.4789e20, 1e300, 1.7976931348623157e308 }) {
		EXPECT_EQ(bits_of(noise_sin(-huge)), bits_of(-noise_sin(huge))) << huge;
	}
	EXPECT_EQ(noise_sin(PIO2), 1.0);
	EXPECT_EQ(noise_sin(-PIO2), -1.0);
	// sin(pi) rounded, the distance from the nearest double to pi.
	EXPECT_EQ(noise_sin(3.141592653589793), 1.2246467991473532e-16);
	// Odd: the reduction and the kernels are symmetric.
	std::mt19937_64 random(7);
	std::uniform_real_distribution<double> within(0.0, NOISE_SINE_BOUND);
	for (int i = 0; i < 10000; ++i) {
		const double x = within(random);
		EXPECT_EQ(noise_sin(-x), -noise_sin(x)) << x;
	}
}

// The integer reduction of large arguments and the Cody-Waite one of the
// rest, on arguments both can take: within a step of each other, and mostly
// equal (both remainders are good to far more bits than the kernels keep).
TEST(NoiseSine, BothReductionsAgreeWhereTheyMeet) {
	std::mt19937_64 random(15);
	std::uniform_real_distribution<double> within(1048576.0, NOISE_SINE_BOUND);
	std::vector<double> arguments;
	for (int i = 0; i < 200000; ++i) {
		arguments.push_back(within(random));
	}
	for (int64_t k = 666000; k <= 1048576; k += 97) {
		const double multiple = double(k) * PIO2;
		arguments.insert(arguments.end(), { multiple, std::nextafter(multiple, INF) });
	}
	int64_t differing = 0;
	for (double argument : arguments) {
		const double integer_reduced = noise_sin_beyond_bound(argument);
		ASSERT_LE(ulp_distance(integer_reduced, noise_sin(argument)), 1u) << argument;
		differing += bits_of(integer_reduced) != bits_of(noise_sin(argument));
	}
	EXPECT_LT(differing, int64_t(arguments.size() / 1000)) << "of " << arguments.size();
}

} // namespace
} // namespace daubwell
