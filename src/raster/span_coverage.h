// Span records and brush coverage: decodes each record, clips it to the
// canvas, claims its pixels once per call and works out each kept pixel's
// brush strength from the jittered edge, the falloff table, the rim and the
// grain. Engine-free: the blend frame hands it plain pointers and numbers.
#pragma once

#include <cstdint>

#include "pixel_compositing.h"

namespace daubwell {

constexpr int SPAN_FIELDS = 7;
constexpr double QUICK_REJECT_DIST2 = 1.244;
constexpr double NOISE_KX = 12.9898;
constexpr double NOISE_KY = 78.233;
constexpr double NOISE_KSALT = 37.719;
constexpr double NOISE_GAIN = 43758.5453;
constexpr double JITTER_BASE = 1.02;
constexpr double JITTER_SPREAD = 0.19;
constexpr double GRAIN_SALT = 19;
constexpr double GRAIN_BASE = 0.73;
constexpr double GRAIN_SPREAD = 0.27;
constexpr int FALLOFF_STEPS = 2048;
constexpr int FALLOFF_TABLE_SIZE = FALLOFF_STEPS + 1;
constexpr double FALLOFF_EXPONENT = 0.46;
constexpr double FALLOFF_WEIGHT = 0.84;
constexpr double STRENGTH_FLOOR = 0.16;
constexpr double RIM_START = 0.94;
constexpr double RIM_FACTOR = 0.45;

// Everything one blend call works on. The maps hold width * height entries,
// the pixels width * height * 4 bytes; the walk writes entries and bytes but
// never resizes anything.
struct CoverageCanvas {
	uint8_t *pixels;
	int32_t width;
	int32_t height;
	float *grain_map;
	float *jitter_map;
	const float *falloff_table; // FALLOFF_TABLE_SIZE entries
	uint32_t *visit_stamps;
	uint32_t visit_generation;
};

struct BrushStroke {
	BrushColor color;
	double opacity;
	int64_t seed;
	bool erase;
};

// Fractional part of |sin(x * NOISE_KX + y * NOISE_KY + salt * NOISE_KSALT) * NOISE_GAIN|.
double cell_noise(double p_x, double p_y, double p_salt);
// cell_noise with the salt term (salt * NOISE_KSALT) already formed.
double cell_noise_with_salt_term(double p_x, double p_y, double p_salt_term);

// Span fields 0..2 to a column or row: truncation toward zero, and INT32_MIN
// for NaN or anything whose truncation leaves the 32-bit range.
int32_t span_field_to_int(double p_value);

// Fills FALLOFF_TABLE_SIZE entries of (1 - i / FALLOFF_STEPS) ^ FALLOFF_EXPONENT.
void fill_falloff_table(float *r_table);

// Walks p_value_count span values (a multiple of SPAN_FIELDS) in array order.
void walk_span_records(const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);

} // namespace daubwell
