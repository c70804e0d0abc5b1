// The two builds of the batched record walk behind walk_span_records and of
// its lane-group noise sine, declared so that tests can hold each of them to
// the pixel-by-pixel walk and to noise_sin.
#pragma once

#include "span_coverage.h"

namespace daubwell {

// Built for the target's baseline instruction set; runs everywhere.
void walk_span_records_portable(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);

// The walk's lane-group noise sine over p_count arguments, in the same build.
void noise_sines_portable(const double *p_arguments, double *r_sines, int64_t p_count);

#if defined(__x86_64__)
#define DAUBWELL_HAS_AVX2_WALK 1
// The same source built for AVX2: call it only where the processor has AVX2.
void walk_span_records_avx2(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);
void noise_sines_avx2(const double *p_arguments, double *r_sines, int64_t p_count);
#endif

} // namespace daubwell
