#include "span_coverage.h"

namespace daubwell {

void fill_falloff_table(float *r_table) {
	for (int i = 0; i < FALLOFF_TABLE_SIZE; ++i) {
		r_table[i] = float(std::pow(1.0 - i * FALLOFF_STEP, FALLOFF_EXPONENT));
	}
}

void walk_span_records(const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count,
					   const BrushStroke &p_stroke) {
	const BrushColor color = p_stroke.color;
	const bool erase = p_stroke.erase;
	walk_kept_pixels(p_canvas, p_spans, p_value_count, p_stroke.opacity, p_stroke.seed,
					 [color, erase](uint8_t *r_pixel, double p_strength) {
						 composite_pixel(r_pixel, p_strength, color, erase);
					 });
}

} // namespace daubwell
