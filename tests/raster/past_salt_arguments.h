// Sine arguments of large seeds' jitter, as noise_sin_lane_groups_past_salt
// takes them: past NOISE_SINE_BOUND on the salt term's side and within its
// reach of the term. Shared by the suite's sample and the long check.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "noise_sine.h"
#include "span_coverage.h"

namespace daubwell_test {

// Seeds at the edges: just past the bound, the page's largest, demo tiles'
// (stroke seed 65536 + tile), near the 64-bit ends, both signs.
inline std::vector<int64_t> edge_seeds() {
	return { 40000, 43669, -43669, 100000, 123456, 2147483647, -2147483648LL, 7 * 65536 + 3, 1234 * 65536 + 77,
		2147483647LL * 65536 + 65535, int64_t(1) << 53, (int64_t(1) << 53) + 1, int64_t(1) << 62,
		std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), -987654321987 };
}

// A seed drawn across the 64-bit range, with magnitudes spread over its binades.
inline int64_t random_seed(std::mt19937_64 &r_random) {
	const int64_t seed = int64_t(r_random() >> (r_random() % 48));
	return r_random() % 2 ? seed : -seed;
}

// p_count arguments for the salt term p_salt (usable): pixels of a canvas up
// to 16384 square, differences spread over the reach, and arguments next to
// multiples of pi/2, where the remainder cancels most.
inline std::vector<double> past_salt_arguments(const daubwell::ReducedSaltTerm &p_salt, int64_t p_count,
		std::mt19937_64 &r_random) {
	using namespace daubwell;
	constexpr double REACH = NOISE_SINE_BOUND - 1.0;
	const double term = p_salt.term;
	std::vector<double> arguments;
	arguments.reserve(size_t(p_count));
	const auto take = [&](double p_argument) {
		const bool past = term > 0.0 ? p_argument > NOISE_SINE_BOUND : p_argument < -NOISE_SINE_BOUND;
		if (past && std::fabs(p_argument - term) <= REACH && int64_t(arguments.size()) < p_count) {
			arguments.push_back(p_argument);
		}
	};
	std::uniform_real_distribution<double> difference(-REACH, REACH);
	std::uniform_int_distribution<int> column(0, 16383);
	std::uniform_int_distribution<int> near(-3, 3);
	constexpr double PIO2 = 1.5707963267948966;
	const double salt_remainder = p_salt.part_1 + p_salt.part_2;
	for (int64_t attempts = 0; int64_t(arguments.size()) < p_count && attempts < 4 * p_count; ++attempts) {
		switch (attempts % 3) {
			case 0:
				take(noise_argument(double(column(r_random)) * NOISE_KX, double(column(r_random)) * NOISE_KY, term));
				break;
			case 1:
				take(term + difference(r_random));
				break;
			default: {
				const double quadrants = std::nearbyint(difference(r_random) / PIO2);
				double argument = term + (quadrants * PIO2 - salt_remainder);
				for (int step = near(r_random); step != 0; step += step > 0 ? -1 : 1) {
					argument = std::nextafter(argument, step > 0 ? INFINITY : -INFINITY);
				}
				take(argument);
			}
		}
	}
	return arguments;
}

} // namespace daubwell_test
