// Span records and brush coverage: decodes each record, clips it to the
// canvas, claims its pixels once per call and works out each kept pixel's
// brush strength from the jittered edge, the falloff table, the rim and the
// grain. Engine-free: the blend frame hands it plain pointers and numbers.
#pragma once

#include <cmath>
#include <cstdint>

#include "noise_sine.h"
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
// One IEEE product, as at run time: 716.6610000000001.
constexpr double GRAIN_SALT_TERM = GRAIN_SALT * NOISE_KSALT;
constexpr double GRAIN_BASE = 0.73;
constexpr double GRAIN_SPREAD = 0.27;
constexpr int FALLOFF_STEPS = 2048;
constexpr int FALLOFF_TABLE_SIZE = FALLOFF_STEPS + 1;
constexpr double FALLOFF_STEP = 0.00048828125; // 1 / FALLOFF_STEPS, so every base is exact
constexpr double FALLOFF_EXPONENT = 0.46;
constexpr double FALLOFF_WEIGHT = 0.84;
constexpr double STRENGTH_FLOOR = 0.16;
constexpr double RIM_START = 0.94;
constexpr double RIM_FACTOR = 0.45;

// The columns first to last of one row; none when first > last.
struct ColumnRange {
	int32_t first;
	int32_t last;
};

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
	// Per row, or null: each walked run widens its row's range, which thus
	// holds every jitter entry the walk may write.
	ColumnRange *jitter_written_columns;
	// Per column, width + COLUMN_TERMS_PAST_WIDTH entries: the x term of the
	// noise argument (fill_column_noise_terms).
	const double *column_noise_terms;
};

// Widens the run's row's range in p_canvas.jitter_written_columns to the run.
inline void note_walked_run(const CoverageCanvas &p_canvas, int32_t p_row, int32_t p_first, int32_t p_last) {
	if (p_canvas.jitter_written_columns != nullptr) {
		ColumnRange &written = p_canvas.jitter_written_columns[p_row];
		written.first = p_first < written.first ? p_first : written.first;
		written.last = p_last > written.last ? p_last : written.last;
	}
}

struct BrushStroke {
	BrushColor color;
	double opacity;
	int64_t seed;
	bool erase;
};

// Columns past the last whose x term a step of the batched walk's noise
// sines may read: its lanes past a run's end, whose values it drops.
constexpr int32_t COLUMN_TERMS_PAST_WIDTH = 24;

// x * NOISE_KX, cell_noise's x term, of columns 0 to p_width +
// COLUMN_TERMS_PAST_WIDTH - 1: the batched walk reads it where it would
// otherwise convert and multiply each column again for every map entry.
inline void fill_column_noise_terms(double *r_terms, int32_t p_width) {
	for (int64_t x = 0; x < int64_t(p_width) + COLUMN_TERMS_PAST_WIDTH; ++x) {
		r_terms[x] = double(x) * NOISE_KX;
	}
}

// The sine's argument from cell_noise's three argument terms.
inline double noise_argument(double p_x_term, double p_y_term, double p_salt_term) {
	return (p_x_term + p_y_term) + p_salt_term;
}

// The steps of noise_of_sine, jitter_of_noise and grain_of_noise that differ
// between one value and a lane group; the batched walk adds the lane group's.
template <typename Value> struct NoiseSteps;

template <> struct NoiseSteps<double> {
	static double magnitude(double p_value) { return std::fabs(p_value); }
	static double floor_of_magnitude(double p_magnitude) { return std::floor(p_magnitude); }
	static float to_single(double p_value) { return float(p_value); }
};

// cell_noise from its sine.
template <typename Value> [[gnu::always_inline]] inline Value noise_of_sine(Value p_sine) {
	const Value wave = p_sine * NOISE_GAIN;
	// Equal to fmod(magnitude, 1.0) at a fraction of its cost: for a magnitude
	// of 1 or more its floor lies within a factor of two of it, so the
	// difference is exact (Sterbenz); below 1 the floor is 0; NaN stays NaN.
	const Value magnitude = NoiseSteps<Value>::magnitude(wave);
	return magnitude - NoiseSteps<Value>::floor_of_magnitude(magnitude);
}

// cell_noise from its three argument terms, so that the walk forms the row's
// term once per record and the salt term once per call.
inline double cell_noise_from_terms(double p_x_term, double p_y_term, double p_salt_term) {
	return noise_of_sine(noise_sin(noise_argument(p_x_term, p_y_term, p_salt_term)));
}

// cell_noise with the salt term (salt * NOISE_KSALT) already formed.
inline double cell_noise_with_salt_term(double p_x, double p_y, double p_salt_term) {
	return cell_noise_from_terms(p_x * NOISE_KX, p_y * NOISE_KY, p_salt_term);
}

// Fractional part of |sin(x * NOISE_KX + y * NOISE_KY + salt * NOISE_KSALT) * NOISE_GAIN|.
inline double cell_noise(double p_x, double p_y, double p_salt) {
	return cell_noise_with_salt_term(p_x, p_y, p_salt * NOISE_KSALT);
}

// Span fields 0..2 to a column or row: truncation toward zero, and INT32_MIN
// for NaN or anything whose truncation leaves the 32-bit range. The range test
// comes first because converting such a value is undefined behaviour.
inline int32_t span_field_to_int(double p_value) {
	if (p_value > -2147483649.0 && p_value < 2147483648.0) {
		return int32_t(p_value);
	}
	return INT32_MIN;
}

// p_base ^ p_exponent, for p_base 0 or from 2^-11 to 1 and p_exponent from 0
// to 1, to about 2^-95 and then rounded to double: correctly rounded for
// every base of the table. The project's own, as the C library's pow leaves
// its last bits to each library.
double falloff_power(double p_base, double p_exponent);

// Fills FALLOFF_TABLE_SIZE entries of (1 - i / FALLOFF_STEPS) ^ FALLOFF_EXPONENT,
// each falloff_power narrowed to float.
void fill_falloff_table(float *r_table);

// The steps of one pixel, shared by the reference walk below and the batched
// walk of walk_span_records, which orders them differently across pixels.

// The record's distance form at offset p_t from its centre, before its clamp.
// Value is double or a lane group.
template <typename Value>
[[gnu::always_inline]] inline Value unclamped_distance_form(
		Value p_t, double p_quad_a, double p_quad_b_twice, double p_quad_c) {
	Value form = p_t * p_quad_a;
	form = form + p_quad_b_twice;
	form = form * p_t;
	form = form + p_quad_c;
	return form;
}

// The record's distance form at offset p_t from its centre, clamped at 0.
inline double distance_form(double p_t, double p_quad_a, double p_quad_b_twice, double p_quad_c) {
	const double form = unclamped_distance_form(p_t, p_quad_a, p_quad_b_twice, p_quad_c);
	return form > 0.0 ? form : 0.0; // NaN gives 0 too
}

template <typename Value> [[gnu::always_inline]] inline auto jitter_of_noise(Value p_noise) {
	return NoiseSteps<Value>::to_single((p_noise - 0.5) * JITTER_SPREAD + JITTER_BASE);
}

template <typename Value> [[gnu::always_inline]] inline auto grain_of_noise(Value p_noise) {
	return NoiseSteps<Value>::to_single(p_noise * GRAIN_SPREAD + GRAIN_BASE);
}

// The strength of a pixel that passed the edge test.
inline double kept_strength(
		double p_dist2, double p_jitter_radius, double p_grain, const float *p_falloff_table, double p_opacity) {
	double norm_radius = std::sqrt(p_dist2) / p_jitter_radius;
	norm_radius = norm_radius > 1.0 ? 1.0 : (norm_radius < 0.0 ? 0.0 : norm_radius);

	const double table_position = norm_radius * FALLOFF_STEPS;
	int32_t step = int32_t(table_position);
	step = step > FALLOFF_STEPS - 1 ? FALLOFF_STEPS - 1 : step;
	const double step_fraction = table_position - step;
	const float step_drop = p_falloff_table[step + 1] - p_falloff_table[step];
	const double falloff = double(p_falloff_table[step]) + double(step_drop) * step_fraction;

	double strength = ((falloff * FALLOFF_WEIGHT + STRENGTH_FLOOR) * p_opacity) * p_grain;
	if (norm_radius > RIM_START) {
		strength = strength * RIM_FACTOR;
	}
	return strength;
}

// One record's clipped run, first to last, pixel by pixel as the rules read:
// p_keep(pixel, strength) is called for every kept pixel, in walk order,
// with the pixel's four bytes.
template <typename KeepPixel>
void walk_run_pixels(const CoverageCanvas &p_canvas, const double *p_record, int32_t p_row, int32_t p_first,
		int32_t p_last, double p_opacity, double p_seed_salt_term, KeepPixel &&p_keep) {
	// Locals, because every pixel store may alias anything reached through a pointer.
	const float *const falloff_table = p_canvas.falloff_table;
	const uint32_t generation = p_canvas.visit_generation;
	const double opacity = p_opacity;
	const double seed_salt_term = p_seed_salt_term;
	const double quad_a = p_record[3];
	const double quad_b_twice = p_record[4] + p_record[4];
	const double quad_c = p_record[5];
	const double center_x = p_record[6];
	const double row_noise_term = double(p_row) * NOISE_KY;

	const int64_t run_start = int64_t(p_row) * int64_t(p_canvas.width) + p_first;
	uint32_t *stamp = p_canvas.visit_stamps + run_start;
	float *jitter_entry = p_canvas.jitter_map + run_start;
	float *grain_entry = p_canvas.grain_map + run_start;
	uint8_t *pixel = p_canvas.pixels + run_start * 4;
	for (int32_t x = p_first; x <= p_last; ++x, ++stamp, ++jitter_entry, ++grain_entry, pixel += 4) {
		// Claimed before any test: a later record of this call passes over
		// the pixel even when this one drops it.
		if (*stamp == generation) {
			continue;
		}
		*stamp = generation;

		const double dist2 = distance_form((double(x) + 0.5) - center_x, quad_a, quad_b_twice, quad_c);
		if (dist2 > QUICK_REJECT_DIST2) {
			continue;
		}

		float jitter = *jitter_entry;
		if (jitter < 0.0f) {
			jitter = jitter_of_noise(cell_noise_from_terms(double(x) * NOISE_KX, row_noise_term, seed_salt_term));
			*jitter_entry = jitter;
		}
		const double jitter_radius = jitter;
		if (dist2 > jitter_radius * jitter_radius) {
			continue;
		}

		float grain = *grain_entry;
		if (grain < 0.0f) {
			grain = grain_of_noise(cell_noise_from_terms(double(x) * NOISE_KX, row_noise_term, GRAIN_SALT_TERM));
			*grain_entry = grain;
		}
		p_keep(pixel, kept_strength(dist2, jitter_radius, grain, falloff_table, opacity));
	}
}

// The record's run clipped to the canvas; false when nothing of it is left.
inline bool clip_run(
		const double *p_record, int32_t p_width, int32_t p_height, int32_t &r_row, int32_t &r_first, int32_t &r_last) {
	r_row = span_field_to_int(p_record[0]);
	if (r_row < 0 || r_row >= p_height) {
		return false;
	}
	const int32_t x_first = span_field_to_int(p_record[1]);
	const int32_t x_last = span_field_to_int(p_record[2]);
	r_first = x_first > 0 ? x_first : 0;
	r_last = x_last < p_width - 1 ? x_last : p_width - 1;
	return r_first <= r_last;
}

// The record walk pixel by pixel, as the rules read, with its last step left
// open (see walk_run_pixels). Tests and the fuzzer hold walk_span_records to
// it; they pass a recorder or composite_pixel.
template <typename KeepPixel>
void walk_kept_pixels(const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, double p_opacity,
		int64_t p_seed, KeepPixel &&p_keep) {
	const double seed_salt_term = double(p_seed) * NOISE_KSALT;
	// A trailing partial record, which the frame never passes, is not read.
	for (int64_t i = 0; i + SPAN_FIELDS <= p_value_count; i += SPAN_FIELDS) {
		int32_t row = 0;
		int32_t first = 0;
		int32_t last = 0;
		if (clip_run(p_spans + i, p_canvas.width, p_canvas.height, row, first, last)) {
			note_walked_run(p_canvas, row, first, last);
			walk_run_pixels(p_canvas, p_spans + i, row, first, last, p_opacity, seed_salt_term, p_keep);
		}
	}
}

// Walks p_value_count span values (a multiple of SPAN_FIELDS) in array order
// and composites every kept pixel with the stroke's colour and mode, in the
// build that processor_walk_build picks.
void walk_span_records(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke);

// The builds of the walk, all giving the same bytes: pixel by pixel
// (walk_kept_pixels), batched for the target's baseline, for AVX2 and for
// AVX-512.
enum class WalkBuild { PIXEL, PORTABLE, AVX2, AVX512 };

// The build walk_span_records takes on this processor: the one place that
// decides it.
WalkBuild processor_walk_build();

// Whether this build of the library has p_build and the processor runs it.
bool walk_build_runs(WalkBuild p_build);

// walk_span_records in p_build, one that runs (walk_build_runs): for
// measuring each build on one processor.
void walk_span_records_in(WalkBuild p_build, const CoverageCanvas &p_canvas, const double *p_spans,
		int64_t p_value_count, const BrushStroke &p_stroke);

} // namespace daubwell
