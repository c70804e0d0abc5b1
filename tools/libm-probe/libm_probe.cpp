// Writes, as raw bits, every value of the pixel core whose last bits IEEE
// leaves open, as the core computes them with its own math (no C library
// function): the falloff powers (the whole table), the grain noise of every
// pixel of a 2048 x 1024 canvas, the jitter noise of a 256 x 256 corner for
// call seeds across the 64-bit range (past the noise sine's Cody-Waite bound
// for the large ones), and the noise sine of arguments spread over every
// binade past that bound up to the largest double. DOUBLES gets the values
// before narrowing, FLOATS the map and table entries that the core keeps of
// them. Two machines whose FLOATS match keep the same maps for those pixels
// and seeds; matching DOUBLES says their noise sine and power agree to the
// bit.
//
//   libm-probe DOUBLES FLOATS
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "span_coverage.h"

namespace {

template <typename T> bool write_all(const char *p_path, const std::vector<T> &p_values) {
	FILE *file = std::fopen(p_path, "wb");
	if (!file) {
		return false;
	}
	const bool written = std::fwrite(p_values.data(), sizeof(T), p_values.size(), file) == p_values.size();
	return std::fclose(file) == 0 && written;
}

} // namespace

int main(int p_argc, char **p_argv) {
	using namespace daubwell;
	if (p_argc != 3) {
		std::fprintf(stderr, "usage: libm-probe DOUBLES FLOATS\n");
		return 2;
	}
	std::vector<double> values;
	std::vector<float> entries;

	// The powers before narrowing, then the table as the core fills it.
	for (int i = 0; i < FALLOFF_TABLE_SIZE; ++i) {
		values.push_back(falloff_power(1.0 - i * FALLOFF_STEP, FALLOFF_EXPONENT));
	}
	entries.resize(FALLOFF_TABLE_SIZE);
	fill_falloff_table(entries.data());

	for (int y = 0; y < 1024; ++y) {
		const double row_term = double(y) * NOISE_KY;
		for (int x = 0; x < 2048; ++x) {
			const double noise = cell_noise_from_terms(double(x) * NOISE_KX, row_term, GRAIN_SALT_TERM);
			values.push_back(noise);
			entries.push_back(float(noise * GRAIN_SPREAD + GRAIN_BASE));
		}
	}

	const int64_t lowest = std::numeric_limits<int64_t>::min();
	const int64_t highest = std::numeric_limits<int64_t>::max();
	const int64_t seeds[] = { lowest, lowest + 1, -123456789, -1, 0, 1, 19, 42, 4096, 987654321987, highest - 1,
		highest };
	for (int64_t seed : seeds) {
		const double seed_term = double(seed) * NOISE_KSALT;
		for (int y = 0; y < 256; ++y) {
			const double row_term = double(y) * NOISE_KY;
			for (int x = 0; x < 256; ++x) {
				const double noise = cell_noise_from_terms(double(x) * NOISE_KX, row_term, seed_term);
				values.push_back(noise);
				entries.push_back(float((noise - 0.5) * JITTER_SPREAD + JITTER_BASE));
			}
		}
	}

	// 200 arguments of each binade from 2^21 to 2^1023, either sign, their
	// significands from a generator that the language fixes bit for bit.
	std::mt19937_64 random(15);
	for (uint64_t exponent = 1023 + 21; exponent <= 1023 + 1023; ++exponent) {
		for (int i = 0; i < 200; ++i) {
			const uint64_t bits = (random() & 0x800FFFFFFFFFFFFFu) | (exponent << 52);
			double argument = 0.0;
			std::memcpy(&argument, &bits, sizeof(argument));
			const double sine = noise_sin(argument);
			values.push_back(sine);
			entries.push_back(float(sine));
		}
	}

	return write_all(p_argv[1], values) && write_all(p_argv[2], entries) ? 0 : 1;
}
