// The two builds of the batched record walk behind walk_span_records, declared
// so that tests can hold each of them to the pixel-by-pixel walk.
#pragma once

#include "span_coverage.h"

namespace daubwell {

// Built for the target's baseline instruction set; runs everywhere.
void walk_span_records_portable(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);

#if defined(__x86_64__)
#define DAUBWELL_HAS_AVX2_WALK 1
// The same source built for AVX2: call it only where the processor has AVX2.
void walk_span_records_avx2(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);
#endif

} // namespace daubwell
