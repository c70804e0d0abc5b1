// The pixel core's instructions per dab-area pixel, counted by callgrind: the
// stable measure of the walk on shared machines, where timings drift. 256
// round dabs on a 16 x 16 grid of 64-pixel cells of a 1024 x 1024 canvas, 16
// a call, through RasterCaches as the blend frame drives it (begin_call, so a
// new seed's jitter reset is counted, then walk; the frame's copy of the
// canvas is not). Two passes warm the maps and the caches; only the third is
// counted. Run under callgrind with --collect-atstart=no:
//
//   daubwell-walk-instructions RADIUS|long warm|seed|large-seed|top-seed
//
// warm: every call keeps seed 7; seed: every call brings a new seed, from
// 1000 on; large-seed from 100,000 on and top-seed from 2^63 - 1 down, whose
// noise arguments lie past the noise sine's short reduction. long:
// in place of the dabs, the walk at its best (long_run_record), a call each.
// It prints the area (the dabs'
// or the run's pixels) and a checksum of the canvas, which must not change
// with the walk's code; bench/count_walk_instructions.sh divides. The walk
// build: DAUBWELL_WALK (walk_choice.h); valgrind runs no AVX-512.
#include <valgrind/callgrind.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "daubwell_tools/dab_spans.h"
#include "long_run_record.h"
#include "raster_caches.h"
#include "walk_choice.h"

int main(int p_argc, char **p_argv) {
	const char *const modes[] = { "warm", "seed", "large-seed", "top-seed" };
	const int64_t first_seeds[] = { 7, 1000, 100000, INT64_MAX };
	const int64_t seed_steps[] = { 0, 1, 1, -1 };
	int mode = -1;
	for (int i = 0; i < 4; ++i) {
		mode = p_argc == 3 && std::strcmp(p_argv[2], modes[i]) == 0 ? i : mode;
	}
	if (mode < 0) {
		std::fprintf(stderr, "usage: daubwell-walk-instructions RADIUS|long warm|seed|large-seed|top-seed\n");
		return 2;
	}
	const bool long_run = std::strcmp(p_argv[1], "long") == 0;
	const double radius = std::atof(p_argv[1]);
	constexpr int32_t SIDE = 1024;
	constexpr int CELLS = 16;
	constexpr int CALLS = 16;
	constexpr double CELL = double(SIDE) / CELLS;
	using daubwell_bench::LONG_RUN_PIXELS;
	const int32_t width = long_run ? LONG_RUN_PIXELS : SIDE;
	const int32_t height = long_run ? 1 : SIDE;

	std::vector<std::vector<double>> calls(CALLS);
	double area = CELLS * CELLS * M_PI * radius * radius;
	if (long_run) {
		for (std::vector<double> &spans : calls) {
			spans = daubwell_bench::long_run_record();
		}
		area = double(CALLS) * LONG_RUN_PIXELS;
	} else {
		// Dabs of neighbouring cells go to different calls.
		int dab = 0;
		for (int row = 0; row < CELLS; ++row) {
			for (int column = 0; column < CELLS; ++column, ++dab) {
				const daubwell_tools::Dab footprint{ column * CELL + 32.3, row * CELL + 32.6, radius, radius, 0.0 };
				daubwell_tools::append_dab_spans(footprint, { SIDE, SIDE }, calls[size_t((dab * 7) % CALLS)]);
			}
		}
	}
	std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 128);
	const daubwell::WalkBuild build = daubwell_bench::chosen_walk_build();
	daubwell::RasterCaches caches;
	daubwell::BrushStroke stroke{ { 0.2f, 0.4f, 0.8f, 1.0f }, 1.0, 7, false };
	int64_t next_seed = first_seeds[mode];
	for (int pass = 0; pass < 3; ++pass) {
		const bool counted = pass == 2;
		for (const std::vector<double> &spans : calls) {
			stroke.seed = next_seed;
			next_seed += seed_steps[mode];
			if (counted) {
				CALLGRIND_TOGGLE_COLLECT;
			}
			if (!caches.begin_call(width, height, stroke.seed)) {
				return 1;
			}
			caches.walk(pixels.data(), spans.data(), int64_t(spans.size()), stroke, build);
			if (counted) {
				CALLGRIND_TOGGLE_COLLECT;
			}
		}
	}
	uint64_t checksum = 0;
	for (uint8_t byte : pixels) {
		checksum = checksum * 31 + byte;
	}
	std::printf("area %.1f checksum %016llx\n", area, static_cast<unsigned long long>(checksum));
	return 0;
}
