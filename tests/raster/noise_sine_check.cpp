// The long check of the large seeds' noise sine (./run check): the lane path
// that reduces past the bound from the call's salt term, in every build the
// processor runs, held to noise_sin on COUNT arguments (default 10^8) of
// edge and random seeds across the 64-bit range, a third of them next to
// multiples of pi/2. Fails on any differing bit.
//
//   daubwell-noise-sine-check [COUNT]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "noise_sine.h"
#include "past_salt_arguments.h"
#include "span_batches.h"

namespace {

typedef void (*NoiseSines)(const double *, double *, int64_t, const daubwell::ReducedSaltTerm *);

struct Build {
	const char *name;
	NoiseSines sines;
	bool runs;
};

} // namespace

int main(int p_argc, char **p_argv) {
	using namespace daubwell;
	const int64_t count = p_argc > 1 ? std::atoll(p_argv[1]) : 100000000;
	std::vector<Build> builds = { { "portable", noise_sines_portable, true } };
#if DAUBWELL_HAS_AVX2_WALK
	builds.push_back({ "avx2", noise_sines_avx2, __builtin_cpu_supports("avx2") != 0 });
	builds.push_back({ "avx512", noise_sines_avx512, has_avx512_walk() });
#endif
	std::mt19937_64 random(20261231);
	std::vector<int64_t> seeds = daubwell_test::edge_seeds();
	constexpr int64_t PER_SEED = 1 << 20;
	int64_t compared = 0;
	int64_t differing = 0;
	std::vector<double> expected;
	std::vector<double> sines;
	for (size_t i = 0; compared < count; ++i) {
		const int64_t seed = i < seeds.size() ? seeds[i] : daubwell_test::random_seed(random);
		const ReducedSaltTerm salt = reduce_salt_term(double(seed) * NOISE_KSALT);
		if (!salt.usable) {
			continue;
		}
		const std::vector<double> arguments = daubwell_test::past_salt_arguments(salt, PER_SEED, random);
		expected.resize(arguments.size());
		sines.resize(arguments.size());
		for (size_t k = 0; k < arguments.size(); ++k) {
			expected[k] = noise_sin(arguments[k]);
		}
		for (const Build &build : builds) {
			if (!build.runs) {
				continue;
			}
			build.sines(arguments.data(), sines.data(), int64_t(arguments.size()), &salt);
			for (size_t k = 0; k < arguments.size(); ++k) {
				if (std::memcmp(&sines[k], &expected[k], sizeof(double)) != 0 && differing++ < 10) {
					std::fprintf(stderr, "%s: seed %lld, argument %.17g: %.17g, noise_sin %.17g\n", build.name,
							static_cast<long long>(seed), arguments[k], sines[k], expected[k]);
				}
			}
		}
		compared += int64_t(arguments.size());
	}
	std::printf("%lld arguments in each of", static_cast<long long>(compared));
	for (const Build &build : builds) {
		if (build.runs) {
			std::printf(" %s", build.name);
		}
	}
	std::printf(": %lld differ from noise_sin\n", static_cast<long long>(differing));
	return differing == 0 ? 0 : 1;
}
