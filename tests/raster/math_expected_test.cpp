// The falloff powers and the noise sine past its bound against an independent
// high-precision evaluation (math_expected.py, mpmath): the project's own
// functions, not the C library's, so these hold on every platform build.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "noise_sine.h"
#include "span_batches.h"
#include "span_coverage.h"

namespace daubwell {
namespace {

struct ExpectedPower {
	uint64_t power; // double bits
	uint32_t entry; // float bits
};

struct ExpectedSine {
	uint64_t argument;
	uint64_t toward_zero;
	uint64_t away_from_zero;
};

#include "math_expected.inc"

template <typename Bits, typename Value> Bits bits_of(Value p_value) {
	static_assert(sizeof(Bits) == sizeof(Value), "same width");
	Bits bits = 0;
	std::memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

double double_of(uint64_t p_bits) {
	double value = 0.0;
	std::memcpy(&value, &p_bits, sizeof(value));
	return value;
}

TEST(MathExpected, FalloffPowersAreCorrectlyRoundedAndTheTableIsTheirFloats) {
	static_assert(sizeof(EXPECTED_FALLOFF) / sizeof(EXPECTED_FALLOFF[0]) == FALLOFF_TABLE_SIZE, "every entry");
	std::vector<float> table(FALLOFF_TABLE_SIZE);
	fill_falloff_table(table.data());
	int wrong_powers = 0;
	int wrong_entries = 0;
	for (int i = 0; i < FALLOFF_TABLE_SIZE; ++i) {
		const double power = falloff_power(1.0 - i * FALLOFF_STEP, FALLOFF_EXPONENT);
		if (bits_of<uint64_t>(power) != EXPECTED_FALLOFF[i].power && wrong_powers++ < 5) {
			ADD_FAILURE() << "power " << i << ": " << power << ", not " << double_of(EXPECTED_FALLOFF[i].power);
		}
		// Narrowing the correctly rounded double gives the float nearest the
		// power itself for every entry: no double rounding goes astray.
		if (bits_of<uint32_t>(table[i]) != EXPECTED_FALLOFF[i].entry && wrong_entries++ < 5) {
			ADD_FAILURE() << "entry " << i << ": " << table[i];
		}
	}
	EXPECT_EQ(wrong_powers, 0);
	EXPECT_EQ(wrong_entries, 0);
}

TEST(MathExpected, NoiseSineIsFaithfulPastItsBound) {
	const size_t count = sizeof(EXPECTED_SINES) / sizeof(EXPECTED_SINES[0]);
	std::vector<double> arguments;
	for (const ExpectedSine &expected : EXPECTED_SINES) {
		arguments.push_back(double_of(expected.argument));
	}
	// The lane groups, each of whose lanes is past the bound here.
	std::vector<double> lane_sines(count);
	noise_sines_portable(arguments.data(), lane_sines.data(), int64_t(count));
	int unfaithful = 0;
	for (size_t i = 0; i < count; ++i) {
		const uint64_t sine = bits_of<uint64_t>(noise_sin(arguments[i]));
		const bool faithful = sine == EXPECTED_SINES[i].toward_zero || sine == EXPECTED_SINES[i].away_from_zero;
		if (!faithful && unfaithful++ < 5) {
			ADD_FAILURE() << "sin " << arguments[i] << " = " << double_of(sine) << ", not "
						  << double_of(EXPECTED_SINES[i].toward_zero);
		}
		EXPECT_EQ(bits_of<uint64_t>(lane_sines[i]), sine) << arguments[i];
	}
	EXPECT_EQ(unfaithful, 0) << "of " << count;
}

} // namespace
} // namespace daubwell
