// The two builds of the batched record walk behind walk_span_records and of
// its lane-group noise sine, declared so that tests can hold each of them to
// the pixel-by-pixel walk and to noise_sin.
#pragma once

#include "span_coverage.h"

// The batched walk is written with GCC's vector extensions (GCC, clang and
// compilers built on them). walk_span_records takes the pixel-by-pixel walk
// with other compilers (MSVC, clang-cl), and where DAUBWELL_PIXEL_WALK is
// defined, so that the build that takes it is tested too: the bytes are the same.
#if defined(__GNUC__)
#define DAUBWELL_HAS_BATCHED_WALK 1
#endif

namespace daubwell {

#if DAUBWELL_HAS_BATCHED_WALK
// Built for the target's baseline instruction set; runs everywhere.
void walk_span_records_portable(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);

// The walk's lane-group noise sine over p_count arguments, in the same build;
// with p_salt, the path for arguments past NOISE_SINE_BOUND near its term
// (on one side of the bound, within it less 1 of the term), as a large
// seed's jitter takes it.
void noise_sines_portable(
		const double *p_arguments, double *r_sines, int64_t p_count, const ReducedSaltTerm *p_salt = nullptr);

#if defined(__x86_64__)
#define DAUBWELL_HAS_AVX2_WALK 1
// The same source built for AVX2: call it only where the processor has AVX2.
void walk_span_records_avx2(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);
void noise_sines_avx2(
		const double *p_arguments, double *r_sines, int64_t p_count, const ReducedSaltTerm *p_salt = nullptr);

// The same source with its noise, strength and compositing in lane groups of
// eight, built for AVX-512: call them only where has_avx512_walk() holds.
void walk_span_records_avx512(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);
void noise_sines_avx512(
		const double *p_arguments, double *r_sines, int64_t p_count, const ReducedSaltTerm *p_salt = nullptr);

inline bool has_avx512_walk() {
	return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
			__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
}
#endif
#endif

} // namespace daubwell
