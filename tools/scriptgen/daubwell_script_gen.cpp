// Writes a random but reproducible call script for daubwell-render: canvases
// of several shapes, paint and erase calls, seeds across the whole 64-bit
// range, and span records that mix plausible footprints with NaN, infinite,
// huge, negative and denormal fields. Renders of these scripts by different
// builds must match byte for byte.
//
//   daubwell-script-gen SEED [CALLS [WIDTH HEIGHT]]   (script on standard output)
// WIDTH x HEIGHT: every canvas of that shape, such as the odd widths whose
// last lane groups reach past a row.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

struct SplitMix64 {
	uint64_t state;
	uint64_t next() {
		uint64_t z = (state += 0x9E3779B97F4A7C15ull);
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
		return z ^ (z >> 31);
	}
	// Uniform in [0, 1).
	double unit() { return double(next() >> 11) * 0x1.0p-53; }
	double range(double p_low, double p_high) { return p_low + (p_high - p_low) * unit(); }
	int below(int p_count) { return int(next() % uint64_t(p_count)); }
};

// A field that is usually plausible and sometimes hostile.
double odd_value(SplitMix64 &p_random, double p_plausible) {
	switch (p_random.below(160)) {
		case 0:
			return std::numeric_limits<double>::quiet_NaN();
		case 1:
			return std::numeric_limits<double>::infinity();
		case 2:
			return -std::numeric_limits<double>::infinity();
		case 3:
			return p_random.range(-1e300, 1e300);
		case 4:
			return std::numeric_limits<double>::denorm_min() * p_random.below(1000);
		case 5:
			return -p_plausible;
		case 6:
			return 2147483648.0;
		case 7:
			return -2147483649.0;
		default:
			return p_plausible;
	}
}

int64_t random_seed(SplitMix64 &p_random) {
	switch (p_random.below(8)) {
		case 0:
			return std::numeric_limits<int64_t>::min();
		case 1:
			return std::numeric_limits<int64_t>::max();
		case 2:
			return -1;
		case 3:
			return 19;
		case 4:
			return p_random.below(100);
		default:
			return int64_t(p_random.next());
	}
}

// A double as glibc's %a writes it, subnormals as 0x0.FRACTIONp-1022. The
// form of %a is the C library's: musl writes the subnormals normalised
// (0x1.4e8p-1065), and a seed's script must be the same bytes everywhere.
struct HexDouble {
	char text[32];

	explicit HexDouble(double p_value) {
		uint64_t bits;
		std::memcpy(&bits, &p_value, sizeof(bits));
		const char *sign = bits >> 63 ? "-" : "";
		if (std::isnan(p_value) || std::isinf(p_value)) {
			std::snprintf(text, sizeof(text), "%s%s", sign, std::isnan(p_value) ? "nan" : "inf");
			return;
		}
		const int biased_exponent = int((bits >> 52) & 0x7ff);
		const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
		int exponent = biased_exponent - 1023;
		if (biased_exponent == 0) {
			exponent = fraction == 0 ? 0 : -1022;
		}
		char digits[16];
		std::snprintf(digits, sizeof(digits), "%013" PRIx64, fraction);
		size_t digit_count = 13;
		while (digit_count > 0 && digits[digit_count - 1] == '0') {
			--digit_count;
		}
		digits[digit_count] = '\0';
		std::snprintf(text, sizeof(text), "%s0x%d%s%sp%+d", sign, biased_exponent == 0 ? 0 : 1,
				digit_count > 0 ? "." : "", digits, exponent);
	}
};

void write_dab(SplitMix64 &p_random, int p_width, int p_height) {
	const double cx = p_random.range(-8, p_width + 8);
	const double cy = p_random.range(-8, p_height + 8);
	const double radius = p_random.range(0.3, 24);
	const double squash = p_random.range(0.3, 1.0);
	const double shear = p_random.range(-0.5, 0.5);
	const int first_row = int(std::floor(cy - radius * 1.2)) - 1;
	const int last_row = int(std::ceil(cy + radius * 1.2)) + 1;
	for (int row = first_row; row <= last_row; ++row) {
		const double v = (row + 0.5 - cy) / radius;
		const double reach = radius * 1.2 + 1;
		// One draw a statement: the order in which a call's arguments are
		// evaluated is unspecified (GCC goes right to left on x86-64, left to
		// right on aarch64), and the script must not depend on the machine.
		const double row_field = odd_value(p_random, row);
		const double x_first = odd_value(p_random, std::floor(cx - reach));
		const double x_last = odd_value(p_random, std::ceil(cx + reach));
		const double quad_a = odd_value(p_random, 1 / (radius * radius * squash));
		const double quad_b = odd_value(p_random, v * shear / radius);
		const double quad_c = odd_value(p_random, v * v);
		const double center_x = odd_value(p_random, cx);
		std::printf("span %s %s %s %s %s %s %s\n", HexDouble(row_field).text, HexDouble(x_first).text,
				HexDouble(x_last).text, HexDouble(quad_a).text, HexDouble(quad_b).text, HexDouble(quad_c).text,
				HexDouble(center_x).text);
	}
}

} // namespace

int main(int p_argc, char **p_argv) {
	if (p_argc != 2 && p_argc != 3 && p_argc != 5) {
		std::fprintf(stderr, "usage: daubwell-script-gen SEED [CALLS [WIDTH HEIGHT]]\n");
		return 2;
	}
#if defined(_WIN32)
	// Line ends as everywhere else: a seed's script is the same bytes on every platform.
	_setmode(_fileno(stdout), _O_BINARY);
#endif
	SplitMix64 random{ std::strtoull(p_argv[1], nullptr, 10) };
	const int calls = p_argc >= 3 ? std::atoi(p_argv[2]) : 24;
	static const int shapes[][2] = { { 1, 1 }, { 7, 3 }, { 64, 48 }, { 48, 64 }, { 160, 90 } };
	const int given_shape[2] = { p_argc == 5 ? std::atoi(p_argv[3]) : 0, p_argc == 5 ? std::atoi(p_argv[4]) : 0 };
	if (p_argc == 5 && (given_shape[0] < 1 || given_shape[1] < 1)) {
		std::fprintf(stderr, "daubwell-script-gen: WIDTH and HEIGHT must be 1 or more\n");
		return 2;
	}

	std::printf("# generated by daubwell-script-gen %s %d", p_argv[1], calls);
	if (p_argc == 5) {
		std::printf(" %d %d", given_shape[0], given_shape[1]);
	}
	std::printf("\n");
	const int *shape = shapes[0];
	for (int call = 0; call < calls; ++call) {
		if (call % 6 == 0) {
			// Drawn with a given shape too, so that the rest of the script is the same.
			shape = shapes[random.below(5)];
			if (p_argc == 5) {
				shape = given_shape;
			}
			// Drawn one a statement, as in write_dab.
			const int red = random.below(256);
			const int green = random.below(256);
			const int blue = random.below(256);
			const int alpha = random.below(256);
			std::printf("canvas %d %d %d %d %d %d\n", shape[0], shape[1], red, green, blue, alpha);
		}
		const float red = float(random.range(-0.2, 1.2));
		const float green = float(random.unit());
		const float blue = float(random.unit());
		const float alpha = float(odd_value(random, random.range(0, 1.3)));
		const double opacity = odd_value(random, random.unit());
		const int64_t seed = random_seed(random);
		const int erase = random.below(3) == 0 ? 1 : 0;
		std::printf("blend %s %s %s %s %s %" PRId64 " %d\n", HexDouble(red).text, HexDouble(green).text,
				HexDouble(blue).text, HexDouble(alpha).text, HexDouble(opacity).text, seed, erase);
		const int dabs = 1 + random.below(4);
		for (int dab = 0; dab < dabs; ++dab) {
			write_dab(random, shape[0], shape[1]);
		}
		std::printf("end\n");
	}
	return 0;
}
