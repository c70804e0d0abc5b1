// The walk build a measurement takes: DAUBWELL_WALK=pixel|portable|avx2|avx512
// in the environment, or the processor's own (processor_walk_build) when it is
// unset, so that one processor can time and count each build it runs. Only
// the bench tools read it; the library never does.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "span_coverage.h"

namespace daubwell_bench {

inline const char *walk_build_name(daubwell::WalkBuild p_build) {
	switch (p_build) {
		case daubwell::WalkBuild::PIXEL:
			return "pixel";
		case daubwell::WalkBuild::PORTABLE:
			return "portable";
		case daubwell::WalkBuild::AVX2:
			return "avx2";
		default:
			return "avx512";
	}
}

// Exits with a message where DAUBWELL_WALK names no build, or one this
// processor or library cannot run.
inline daubwell::WalkBuild chosen_walk_build() {
	const char *chosen = std::getenv("DAUBWELL_WALK");
	if (chosen == nullptr || *chosen == '\0') {
		return daubwell::processor_walk_build();
	}
	for (daubwell::WalkBuild build : { daubwell::WalkBuild::PIXEL, daubwell::WalkBuild::PORTABLE,
				 daubwell::WalkBuild::AVX2, daubwell::WalkBuild::AVX512 }) {
		if (std::strcmp(chosen, walk_build_name(build)) == 0) {
			if (!daubwell::walk_build_runs(build)) {
				std::fprintf(stderr, "DAUBWELL_WALK=%s: this processor or build has no such walk\n", chosen);
				std::exit(2);
			}
			return build;
		}
	}
	std::fprintf(stderr, "DAUBWELL_WALK=%s: not one of pixel, portable, avx2, avx512\n", chosen);
	std::exit(2);
}

} // namespace daubwell_bench
