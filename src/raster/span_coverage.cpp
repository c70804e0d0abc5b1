#include "span_coverage.h"

namespace daubwell {

void fill_falloff_table(float *r_table) {
	for (int i = 0; i < FALLOFF_TABLE_SIZE; ++i) {
		r_table[i] = float(std::pow(1.0 - i * FALLOFF_STEP, FALLOFF_EXPONENT));
	}
}

} // namespace daubwell
