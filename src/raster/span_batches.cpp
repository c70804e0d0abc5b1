// The record walk in batches. walk_kept_pixels takes each pixel through all
// its steps before the next; here each step runs over a batch of a run's
// pixels before the next step does, as plain loops that the compiler
// vectorises across pixels, or in lane groups of four. A pixel's own
// arithmetic is unchanged, operation for operation; only the interleaving
// across pixels differs, and nothing can see it: the pixels of a run are
// distinct, and a record's batches finish before the next record starts.
// Rather than gathering the kept pixels, every step after the edge test
// runs on the whole batch and the kept flags select at the end: a dropped
// pixel's bytes are written back as they were, and what was worked out for
// it is discarded. Map entries are read for every pixel of a batch but
// written only where the rules write them.
#include "span_batches.h"

#if DAUBWELL_HAS_BATCHED_WALK
#include <algorithm>
#include <array>
#include <cstring>

#include "noise_sine_lanes.h"
#include "pixel_lanes.h"
#endif

namespace daubwell {

#if DAUBWELL_HAS_BATCHED_WALK

// A lane group's noise steps (one value's are in span_coverage.h), for four
// lanes or eight.
template <typename Doubles, typename Floats, typename Words> struct LaneNoiseSteps {
	[[gnu::always_inline]] static Doubles magnitude(Doubles p_value) {
		typename LaneBits<Doubles>::Type bits;
		std::memcpy(&bits, &p_value, sizeof(bits));
		bits &= INT64_MAX;
		Doubles magnitude;
		std::memcpy(&magnitude, &bits, sizeof(magnitude));
		return magnitude;
	}

	// floor, exactly, as the truncation of a magnitude below 2^31: a noise
	// wave's, from a sine's, is at most NOISE_GAIN.
	[[gnu::always_inline]] static Doubles floor_of_magnitude(Doubles p_magnitude) {
		return widen_lanes(__builtin_convertvector(p_magnitude, Words));
	}

	[[gnu::always_inline]] static Floats to_single(Doubles p_value) { return __builtin_convertvector(p_value, Floats); }
};

template <> struct NoiseSteps<DoubleLanes> : LaneNoiseSteps<DoubleLanes, FloatLanes, IntLanes> {};
template <> struct NoiseSteps<WideDoubles> : LaneNoiseSteps<WideDoubles, WideFloats, WideWords> {};

namespace {

// Pixels of a run per batch, a multiple of PIXEL_LANES: the pass buffers
// (12 KiB) stay in the L1 cache.
constexpr int32_t BATCH_PIXELS = 256;

// Two table entries a lane.
typedef uint64_t PairLanes __attribute__((vector_size(16)));

// Pixels per step of the claim and edge loops: with a whole number of steps
// to walk, their vector code skips its scalar tail.
constexpr int32_t CLAIM_STEP_PIXELS = 8;

// Lane groups whose sines are taken side by side, and their pixels in a
// build whose groups are Lanes::WIDTH pixels wide.
constexpr int SINE_GROUPS = 3;
// The farthest a batch's sine arguments lie from the call's salt term for
// noise_sin_lane_groups_past_salt: their quadrants within 2^20 of its.
constexpr double SALT_REACH = NOISE_SINE_BOUND - 1.0;
// The grain's salt term: small, so never reduced apart.
constexpr ReducedSaltTerm GRAIN_SALT = unreduced_salt_term(GRAIN_SALT_TERM);
template <typename Lanes> constexpr int32_t SINE_STEP_PIXELS = SINE_GROUPS *Lanes::WIDTH;
// The widest lane groups of any build.
constexpr int32_t WIDEST_LANE_GROUP = 2 * PIXEL_LANES;
static_assert(Avx512WalkLanes::WIDTH <= WIDEST_LANE_GROUP, "the pass buffers hold a step of every build");
constexpr int32_t WIDEST_SINE_STEP = SINE_GROUPS * WIDEST_LANE_GROUP;
static_assert(WIDEST_SINE_STEP - 1 <= COLUMN_TERMS_PAST_WIDTH, "a step's x terms past a run lie in the table");

// Entries of each pass buffer: a batch's pixels and the rest of its last
// step, of the claim and edge loops or of the sines.
constexpr int32_t BATCH_ENTRIES =
		BATCH_PIXELS + (CLAIM_STEP_PIXELS > WIDEST_SINE_STEP ? CLAIM_STEP_PIXELS : WIDEST_SINE_STEP);

// i + 0.5 for each offset i in a batch: a pixel's centre is the batch's first
// column plus its offset's, exactly, with no conversion per pixel.
constexpr std::array<double, BATCH_ENTRIES> make_centre_offsets() {
	std::array<double, BATCH_ENTRIES> offsets{};
	for (int32_t i = 0; i < BATCH_ENTRIES; ++i) {
		offsets[size_t(i)] = double(i) + 0.5;
	}
	return offsets;
}

constexpr std::array<double, BATCH_ENTRIES> CENTRE_OFFSETS = make_centre_offsets();

// By offset in the batch; the entries past the batch's pixels up to the end
// of its last step hold harmless values.
struct BatchBuffers {
	double dist2[BATCH_ENTRIES];
	// All ones or zero, as the lanes' comparisons give them.
	int32_t near_flags[BATCH_ENTRIES]; // unclaimed and within the quick reject
	int32_t kept_flags[BATCH_ENTRIES]; // and inside the jittered edge
	// The batch's map entries, padded, where its last lane group would reach
	// past the maps; elsewhere the later steps read the maps.
	float padded_jitter[BATCH_ENTRIES];
	float padded_grain[BATCH_ENTRIES];
	double norm_radius[BATCH_ENTRIES];
	double strength[BATCH_ENTRIES];
	int32_t pixel_words[BATCH_ENTRIES]; // a pixel's four bytes
};

// Everything a batch needs from its record and the call.
struct RunTerms {
	double quad_a;
	double quad_b_twice;
	double quad_c;
	double center_x;
	double row_noise_term;
	ReducedSaltTerm seed_salt;
	double opacity;
	uint32_t generation;
	const float *falloff_table;
	const double *column_noise_terms;
	int64_t map_entries; // width * height
};

// A step of the claim and edge loops: eight flags or map entries.
typedef int32_t StepFlags __attribute__((vector_size(32)));
typedef float StepEntries __attribute__((vector_size(32)));

// The comparison masks of two lane groups of doubles as one step's flags.
// Either half of a 64-bit lane will do, as both are its mask: GCC makes two
// permutes and a blend of this where the loops' own vector code takes five.
[[gnu::always_inline]] inline StepFlags step_flags(LongLanes p_low, LongLanes p_high) {
	return __builtin_shufflevector(StepFlags(p_low), StepFlags(p_high), 0, 2, 4, 6, 8, 10, 12, 14);
}

// Where the claim and edge loops stop. In whole steps they walk on to the end
// of the last step, past the batch; the caller checks that the map entries
// there lie in the maps. Those pixels are neither flagged nor kept (the kept
// range is looked for within the batch), and their stamps stay as they were:
// a later record may yet claim them.
template <bool WHOLE_STEPS> [[gnu::always_inline]] inline int32_t steps_end(int32_t p_count) {
	// A count is at least 1: the mask rounds it up as the division would.
	return WHOLE_STEPS ? (p_count + CLAIM_STEP_PIXELS - 1) & -CLAIM_STEP_PIXELS : p_count;
}

// One step of claim_in_steps: forms its pixels' dist2, claims those in
// p_in_batch and flags those that this call has not claimed before and that
// pass the quick reject; answers the flagged ones that have no jitter yet.
template <typename Lanes>
[[gnu::always_inline]] inline StepFlags claim_step(BatchBuffers &r_batch, uint32_t *r_stamps,
		const float *p_jitter_entries, double p_x_first, int32_t p_offset, StepFlags p_in_batch, StepFlags p_claimed,
		const RunTerms &p_terms) {
	DoubleLanes dist2[CLAIM_STEP_PIXELS / PIXEL_LANES];
	for (int32_t group = 0; group < CLAIM_STEP_PIXELS / PIXEL_LANES; ++group) {
		const int32_t i = p_offset + group * PIXEL_LANES;
		// The pixel's centre, exactly double(p_x_first + i) + 0.5.
		const DoubleLanes centre = p_x_first + load_lanes(&CENTRE_OFFSETS[i]);
		dist2[group] = Lanes::positive_part(unclamped_distance_form(
				centre - p_terms.center_x, p_terms.quad_a, p_terms.quad_b_twice, p_terms.quad_c));
		store_lanes(&r_batch.dist2[i], dist2[group]);
	}
	const StepFlags within = step_flags(dist2[0] <= QUICK_REJECT_DIST2, dist2[1] <= QUICK_REJECT_DIST2) & p_in_batch;
	const StepFlags stamps = load_vector<StepFlags>(r_stamps + p_offset);
	const StepFlags near = ~(stamps == p_claimed) & within;
	store_vector(&r_batch.near_flags[p_offset], near);
	store_vector(r_stamps + p_offset, p_in_batch ? p_claimed : stamps);
	return (load_vector<StepEntries>(p_jitter_entries + p_offset) < 0.0f) & near;
}

// claim_and_form in whole steps where the build's vectors hold a step
// (Lanes::STEP_VECTORS): one loop, whose steps' flags GCC narrows in fewer
// instructions than from loops pixel by pixel. The last step's pixels past
// the batch are neither claimed nor flagged: a later record may yet claim
// them, and the kept range is looked for within the batch.
template <typename Lanes>
[[gnu::always_inline]] inline bool claim_in_steps(BatchBuffers &r_batch, uint32_t *r_stamps,
		const float *p_jitter_entries, int32_t p_x_first, int32_t p_count, const RunTerms &p_terms) {
	const int32_t last_step = steps_end<true>(p_count) - CLAIM_STEP_PIXELS;
	const double x_first = double(p_x_first);
	const int32_t generation = int32_t(p_terms.generation);
	const StepFlags claimed = { generation, generation, generation, generation, generation, generation, generation,
		generation };
	const StepFlags all = ~StepFlags{};
	StepFlags missing = {};
	for (int32_t i = 0; i < last_step; i += CLAIM_STEP_PIXELS) {
		missing |= claim_step<Lanes>(r_batch, r_stamps, p_jitter_entries, x_first, i, all, claimed, p_terms);
	}
	const StepFlags step_pixels = { 0, 1, 2, 3, 4, 5, 6, 7 };
	const int32_t left = p_count - last_step;
	const StepFlags in_batch = step_pixels < StepFlags{ left, left, left, left, left, left, left, left };
	missing |= claim_step<Lanes>(r_batch, r_stamps, p_jitter_entries, x_first, last_step, in_batch, claimed, p_terms);
	return Lanes::any_set(missing);
}

// Forms every pixel's dist2, then claims every pixel and flags those that this
// call has not claimed before and that pass the quick reject. Two loops,
// because each vectorises alone; the second also tells whether any flagged
// pixel has no jitter yet, so that with filled maps the fill is skipped.
template <typename Lanes, bool WHOLE_STEPS>
[[gnu::always_inline]] inline bool claim_and_form(BatchBuffers &r_batch, uint32_t *r_stamps,
		const float *p_jitter_entries, int32_t p_x_first, int32_t p_count, const RunTerms &p_terms) {
	if (WHOLE_STEPS && Lanes::STEP_VECTORS) {
		return claim_in_steps<Lanes>(r_batch, r_stamps, p_jitter_entries, p_x_first, p_count, p_terms);
	}
	const int32_t end = steps_end<WHOLE_STEPS>(p_count);
	const double x_first = double(p_x_first);
	// Two vector steps a pass: the loop's own count and test are a quarter of
	// a step's instructions.
#pragma GCC unroll 2
	for (int32_t i = 0; i < end; ++i) {
		// The pixel's centre, exactly double(p_x_first + i) + 0.5.
		const double centre = x_first + CENTRE_OFFSETS[i];
		r_batch.dist2[i] =
				distance_form(centre - p_terms.center_x, p_terms.quad_a, p_terms.quad_b_twice, p_terms.quad_c);
	}
	uint32_t stamps_past_batch[CLAIM_STEP_PIXELS];
	if (WHOLE_STEPS) {
		for (int32_t i = 0; i < CLAIM_STEP_PIXELS; ++i) {
			r_batch.dist2[p_count + i] = QUICK_REJECT_DIST2 * 2.0; // not near
		}
		std::memcpy(stamps_past_batch, r_stamps + p_count, sizeof(stamps_past_batch));
	}
	int32_t missing = 0;
	for (int32_t i = 0; i < end; ++i) {
		const int32_t near = -int32_t((r_stamps[i] != p_terms.generation) & (r_batch.dist2[i] <= QUICK_REJECT_DIST2));
		r_batch.near_flags[i] = near;
		r_stamps[i] = p_terms.generation;
		missing |= p_jitter_entries[i] < 0.0f ? near : 0;
	}
	if (WHOLE_STEPS) {
		std::memcpy(r_stamps + p_count, stamps_past_batch, sizeof(stamps_past_batch));
	}
	return missing != 0;
}

// The map entry of a noise value, for one map or the other.
struct JitterOfNoise {
	template <typename Value> [[gnu::always_inline]] auto operator()(Value p_noise) const {
		return jitter_of_noise(p_noise);
	}
};

struct GrainOfNoise {
	template <typename Value> [[gnu::always_inline]] auto operator()(Value p_noise) const {
		return grain_of_noise(p_noise);
	}
};

// The new entry of each lane of a group: those that are not missing keep theirs.
template <typename Lanes, typename EntryOfNoise>
[[gnu::always_inline]] inline void merge_group_entries(float *r_entries, typename Lanes::Words p_missing,
		typename Lanes::Doubles p_sines, EntryOfNoise p_entry_of_noise) {
	const typename Lanes::Floats entries = load_vector<typename Lanes::Floats>(r_entries);
	Lanes::store_where(r_entries, p_missing, p_entry_of_noise(noise_of_sine(p_sines)), entries);
}

template <typename Lanes>
[[gnu::always_inline]] inline typename Lanes::Words missing_lanes(const float *p_entries, const int32_t *p_flags) {
	typedef typename Lanes::Words Words;
	// The flags are all ones or zero.
	return load_vector<Words>(p_flags) & Words(load_vector<typename Lanes::Floats>(p_entries) < 0.0f);
}

// missing_lanes of GROUPS lane groups into r_missing; whether any lane is.
template <typename Lanes, int GROUPS>
[[gnu::always_inline]] inline bool find_missing_lanes(
		const float *p_entries, const int32_t *p_flags, typename Lanes::Words (&r_missing)[GROUPS]) {
	typename Lanes::Words any_missing = {};
	for (int g = 0; g < GROUPS; ++g) {
		r_missing[g] = missing_lanes<Lanes>(p_entries + g * Lanes::WIDTH, p_flags + g * Lanes::WIDTH);
		any_missing |= r_missing[g];
	}
	return Lanes::any_set(any_missing);
}

// Gives the flagged pixels of GROUPS lane groups that have no map entry yet
// their entries from their cell noise; the other entries stay as they are.
// With fresh maps whole groups need entries, so all their sines are taken
// together even where only some lanes keep theirs. p_range: where the
// flagged pixels' sine arguments lie.
enum class SineRange { KNOWN_IN_RANGE, ANY, PAST_SALT };

template <typename Lanes, int GROUPS, bool PAST_SALT_TAKEN, typename EntryOfNoise>
[[gnu::always_inline]] inline void fill_group_entries(float *r_entries, const int32_t *p_flags,
		const double *p_column_terms, double p_row_noise_term, const ReducedSaltTerm &p_salt, SineRange p_range,
		EntryOfNoise p_entry_of_noise) {
	typedef typename Lanes::Doubles Doubles;
	typename Lanes::Words missing[GROUPS];
	if (!find_missing_lanes<Lanes>(r_entries, p_flags, missing)) {
		return;
	}
	LaneGroups<GROUPS, Doubles> x_terms;
	for (int g = 0; g < GROUPS; ++g) {
		x_terms.group[g] = load_vector<Doubles>(p_column_terms + g * Lanes::WIDTH);
	}
	const LaneGroups<GROUPS, Doubles> arguments = (x_terms + p_row_noise_term) + p_salt.term;
	LaneGroups<GROUPS, Doubles> sines;
	if (PAST_SALT_TAKEN && p_range == SineRange::PAST_SALT) {
		sines = noise_sin_lane_groups_past_salt<Lanes, false>(arguments, p_salt);
	} else {
		sines = noise_sin_lane_groups<Lanes, false>(arguments, p_range == SineRange::KNOWN_IN_RANGE);
	}
	for (int g = 0; g < GROUPS; ++g) {
		merge_group_entries<Lanes>(r_entries + g * Lanes::WIDTH, missing[g], sines.group[g], p_entry_of_noise);
	}
}

// fill_group_entries over a batch. A last partial step is taken in place
// where p_step_in_maps says that a step's worth of entries past the batch
// lies in the map: its flags past the batch are cleared first, so that
// those entries are read and written back as they were. Elsewhere (at the
// very end of the image) its pixels are taken one at a time, so that no
// entry past the batch is read or written. A last step of at most two lane
// groups takes them one at a time, with no sines for the lanes past them.
// SPARSE: few flagged pixels miss an entry, as with the grain once a stroke
// has passed, where a new seed's edge brings a few pixels inside it for the
// first time; a step takes its groups one at a time unless every group
// misses one, so that one missing entry costs one group's sines, not a
// step's. One call of fill_group_entries for each width: its sines are the
// bulk of the walk's code, and each copy of them costs the compiler minutes
// under the sanitizers; the jitter's alone (not SPARSE) take a large seed's
// salt term into its reduction (noise_sin_lane_groups_past_salt), as the
// grain's salt term is small.
template <typename Lanes, bool SPARSE, typename EntryOfNoise>
[[gnu::always_inline]] inline void fill_missing_entries(float *r_entries, int32_t *r_flags, bool p_step_in_maps,
		const double *p_column_terms, int32_t p_count, double p_row_noise_term, const ReducedSaltTerm &p_salt,
		EntryOfNoise p_entry_of_noise) {
	const double salt_term = p_salt.term;
	// A pixel's sine argument grows with its column (each step of it rounds
	// monotonically), so the batch's first and last pixel bound all of them.
	const double first_argument = noise_argument(p_column_terms[0], p_row_noise_term, salt_term);
	const double last_argument = noise_argument(p_column_terms[p_count - 1], p_row_noise_term, salt_term);
	SineRange range = SineRange::ANY;
	if (first_argument >= -NOISE_SINE_BOUND && last_argument <= NOISE_SINE_BOUND) {
		range = SineRange::KNOWN_IN_RANGE;
	} else if (!SPARSE && p_salt.usable && (first_argument > NOISE_SINE_BOUND || last_argument < -NOISE_SINE_BOUND) &&
			first_argument - salt_term >= -SALT_REACH && last_argument - salt_term <= SALT_REACH) {
		// Each difference is exact (both multiples of 2^-32, not far apart).
		range = SineRange::PAST_SALT;
	}
	constexpr int32_t width = Lanes::WIDTH;
	constexpr int32_t step = SINE_STEP_PIXELS<Lanes>;
	const int32_t in_place_end = p_step_in_maps ? p_count : p_count - p_count % step;
	if (p_step_in_maps) {
		for (int32_t i = 0; i < step; ++i) {
			r_flags[p_count + i] = 0;
		}
	}
	for (int32_t offset = 0; offset < in_place_end; offset += step) {
		float *entries = r_entries + offset;
		const int32_t *flags = r_flags + offset;
		const int32_t pixels_left = p_count - offset;
		// Bit g for each group g taken on its own.
		uint32_t single_groups = 0;
		if (pixels_left > 2 * width) {
			if (SPARSE) {
				// Most steps miss nothing: one test for them.
				typename Lanes::Words missing[SINE_GROUPS];
				if (!find_missing_lanes<Lanes>(entries, flags, missing)) {
					continue;
				}
				for (int g = 0; g < SINE_GROUPS; ++g) {
					single_groups |= uint32_t(Lanes::any_set(missing[g])) << g;
				}
			}
			if (!SPARSE || single_groups == (1u << SINE_GROUPS) - 1) {
				fill_group_entries<Lanes, SINE_GROUPS, !SPARSE>(entries, flags, p_column_terms + offset,
						p_row_noise_term, p_salt, range, p_entry_of_noise);
				continue;
			}
		} else {
			single_groups = (1u << ((pixels_left + width - 1) / width)) - 1;
		}
		for (; single_groups != 0; single_groups &= single_groups - 1) {
			const int32_t group = __builtin_ctz(single_groups) * width;
			fill_group_entries<Lanes, 1, !SPARSE>(entries + group, flags + group, p_column_terms + offset + group,
					p_row_noise_term, p_salt, range, p_entry_of_noise);
		}
	}
	for (int32_t i = in_place_end; i < p_count; ++i) {
		if (r_flags[i] != 0 && r_entries[i] < 0.0f) {
			r_entries[i] = p_entry_of_noise(cell_noise_from_terms(p_column_terms[i], p_row_noise_term, salt_term));
		}
	}
}

// The lane groups from the first one with a kept pixel to the last one, by
// their index in the batch: none when first > last.
struct KeptGroups {
	int32_t first;
	int32_t last;
};

// Flags the near pixels inside their jittered edge and reads their grain,
// giving the kept pixels that have none theirs first; one loop for the
// three, which each vectorise, in steps as claim_and_form's second.
template <typename Lanes, bool WHOLE_STEPS>
[[gnu::always_inline]] inline KeptGroups keep_inside_edge(BatchBuffers &r_batch, const float *p_jitter_entries,
		float *r_grain_entries, bool p_sine_step_in_maps, int32_t p_x_first, int32_t p_count, const RunTerms &p_terms) {
	// A pixel that is not near may have no jitter (-1): it is not kept, and
	// its radius of -1 keeps the later steps in range.
	bool any_missing = false;
	bool any_kept = false;
	const int32_t end = steps_end<WHOLE_STEPS>(p_count);
	if (WHOLE_STEPS && Lanes::STEP_VECTORS) {
		StepFlags missing = {};
		StepFlags kept = {};
		for (int32_t i = 0; i < end; i += CLAIM_STEP_PIXELS) {
			const StepEntries jitter = load_vector<StepEntries>(p_jitter_entries + i);
			const DoubleLanes low_radius = widen_lanes(FloatLanes(__builtin_shufflevector(jitter, jitter, 0, 1, 2, 3)));
			const DoubleLanes high_radius =
					widen_lanes(FloatLanes(__builtin_shufflevector(jitter, jitter, 4, 5, 6, 7)));
			const StepFlags inside = step_flags(load_lanes(&r_batch.dist2[i]) <= low_radius * low_radius,
					load_lanes(&r_batch.dist2[i + PIXEL_LANES]) <= high_radius * high_radius);
			const StepFlags keep = inside & load_vector<StepFlags>(&r_batch.near_flags[i]);
			store_vector(&r_batch.kept_flags[i], keep);
			missing |= (load_vector<StepEntries>(r_grain_entries + i) < 0.0f) & keep;
			kept |= keep;
		}
		any_missing = Lanes::any_set(missing);
		any_kept = Lanes::any_set(kept);
	} else {
		int32_t missing = 0;
		int32_t kept = 0;
		for (int32_t i = 0; i < end; ++i) {
			const double jitter_radius = p_jitter_entries[i];
			const int32_t keep = r_batch.dist2[i] <= jitter_radius * jitter_radius ? r_batch.near_flags[i] : 0;
			r_batch.kept_flags[i] = keep;
			missing |= r_grain_entries[i] < 0.0f ? keep : 0;
			kept |= keep;
		}
		// Short of whole steps, the last lane group's flags past the batch
		// are cleared, as whole steps clear them: the kept range below reads
		// them, and they would be an earlier batch's or never written.
		for (int32_t i = end; i % PIXEL_LANES != 0; ++i) {
			r_batch.kept_flags[i] = 0;
		}
		any_missing = missing != 0;
		any_kept = kept != 0;
	}
	if (any_missing) {
		fill_missing_entries<Lanes, true>(r_grain_entries, r_batch.kept_flags, p_sine_step_in_maps,
				p_terms.column_noise_terms + p_x_first, p_count, p_terms.row_noise_term, GRAIN_SALT, GrainOfNoise());
	}
	KeptGroups kept = { 0, -1 };
	if (any_kept) {
		// The last group's flags past the batch are clear.
		while (!Lanes::any_set(load_lanes(&r_batch.kept_flags[kept.first * PIXEL_LANES]))) {
			++kept.first;
		}
		kept.last = (p_count - 1) / PIXEL_LANES;
		while (!Lanes::any_set(load_lanes(&r_batch.kept_flags[kept.last * PIXEL_LANES]))) {
			--kept.last;
		}
	}
	return kept;
}

// Where the strength finds each pixel's jitter and grain.
struct EntrySources {
	const float *jitter;
	const float *grain;
};

// The batch's map entries in its padded copies, and the batch padded to whole
// lane groups of p_width pixels with a centre pixel that is not kept.
[[gnu::always_inline]] inline EntrySources pad_to_lane_groups(BatchBuffers &r_batch, const float *p_jitter_entries,
		const float *p_grain_entries, int32_t p_count, int32_t p_width) {
	std::memcpy(r_batch.padded_jitter, p_jitter_entries, size_t(p_count) * sizeof(float));
	std::memcpy(r_batch.padded_grain, p_grain_entries, size_t(p_count) * sizeof(float));
	for (int32_t padded = p_count; padded % p_width != 0; ++padded) {
		r_batch.dist2[padded] = 0.0;
		r_batch.kept_flags[padded] = 0;
		r_batch.padded_jitter[padded] = 1.0f;
		r_batch.padded_grain[padded] = 0.0f;
		r_batch.pixel_words[padded] = 0;
	}
	return EntrySources{ r_batch.padded_jitter, r_batch.padded_grain };
}

// kept_strength on the lane group at p_offset, in two steps: the square root
// and division, then the falloff table. Every pixel's norm_radius stays
// within 0 to 1, the kept ones' by the edge test and the others' by the clamp
// (their radius is a positive jitter or -1, never 0 or NaN), so the table
// index is in range.
template <typename Lanes>
[[gnu::always_inline]] inline void form_norm_radius(
		BatchBuffers &r_batch, const EntrySources &p_entries, int32_t p_offset) {
	typedef typename Lanes::Doubles Doubles;
	const Doubles dist2 = load_vector<Doubles>(&r_batch.dist2[p_offset]);
	Doubles root;
	for (int32_t lane = 0; lane < Lanes::WIDTH; ++lane) {
		root[lane] = std::sqrt(dist2[lane]);
	}
	const typename Lanes::Floats jitter = load_vector<typename Lanes::Floats>(p_entries.jitter + p_offset);
	store_vector(&r_batch.norm_radius[p_offset], Lanes::clamp_unit(root / widen_lanes(jitter)));
}

// The falloff table's entry at each lane's step and the next one. The two are
// adjacent: one load for both, indexed from the steps in memory.
[[gnu::always_inline]] inline void falloff_entries(
		const float *p_table, IntLanes p_steps, FloatLanes &r_entries, FloatLanes &r_next_entries) {
	int32_t steps[PIXEL_LANES];
	std::memcpy(steps, &p_steps, sizeof(steps));
	keep_in_memory(steps);
	uint64_t entry_pairs[PIXEL_LANES];
	for (int32_t lane = 0; lane < PIXEL_LANES; ++lane) {
		std::memcpy(&entry_pairs[lane], &p_table[steps[lane]], sizeof(entry_pairs[lane]));
	}
	const PairLanes low_pairs = { entry_pairs[0], entry_pairs[1] };
	const PairLanes high_pairs = { entry_pairs[2], entry_pairs[3] };
	FloatLanes low_entries;
	FloatLanes high_entries;
	std::memcpy(&low_entries, &low_pairs, sizeof(low_entries));
	std::memcpy(&high_entries, &high_pairs, sizeof(high_entries));
	r_entries = __builtin_shufflevector(low_entries, high_entries, 0, 2, 4, 6);
	r_next_entries = __builtin_shufflevector(low_entries, high_entries, 1, 3, 5, 7);
	keep_in_register(r_entries);
}

#if DAUBWELL_HAS_AVX2_LANES
// The same for eight lanes, as two groups of four side by side (only the
// AVX-512 build's lanes are eight wide).
[[gnu::always_inline]] inline void falloff_entries(
		const float *p_table, WideWords p_steps, WideFloats &r_entries, WideFloats &r_next_entries) {
	int32_t steps[2 * PIXEL_LANES];
	std::memcpy(steps, &p_steps, sizeof(steps));
	keep_in_memory(steps);
	uint64_t entry_pairs[2 * PIXEL_LANES];
	for (int32_t lane = 0; lane < 2 * PIXEL_LANES; ++lane) {
		std::memcpy(&entry_pairs[lane], &p_table[steps[lane]], sizeof(entry_pairs[lane]));
	}
	FloatLanes quarters[4];
	for (int quarter = 0; quarter < 4; ++quarter) {
		const PairLanes pairs = { entry_pairs[2 * quarter], entry_pairs[2 * quarter + 1] };
		std::memcpy(&quarters[quarter], &pairs, sizeof(pairs));
	}
	// Entries 0, 1, 4, 5 and their next ones in one vector, 2, 3, 6, 7 in the other.
	const WideFloats first = __builtin_shufflevector(quarters[0], quarters[2], 0, 1, 2, 3, 4, 5, 6, 7);
	const WideFloats second = __builtin_shufflevector(quarters[1], quarters[3], 0, 1, 2, 3, 4, 5, 6, 7);
	r_entries = __builtin_shufflevector(first, second, 0, 2, 8, 10, 4, 6, 12, 14);
	r_next_entries = __builtin_shufflevector(first, second, 1, 3, 9, 11, 5, 7, 13, 15);
	keep_in_register(r_entries);
}
#endif

template <typename Lanes>
[[gnu::always_inline]] inline typename Lanes::Doubles strength_of_group(
		const BatchBuffers &p_batch, const EntrySources &p_entries, int32_t p_offset, const RunTerms &p_terms) {
	typedef typename Lanes::Doubles Doubles;
	typedef typename Lanes::Floats Floats;
	typedef typename Lanes::Words Words;
	const Doubles norm_radius = load_vector<Doubles>(&p_batch.norm_radius[p_offset]);
	const Doubles table_position = norm_radius * double(FALLOFF_STEPS);
	const Words last_step = splat_lanes<Words>(int32_t(FALLOFF_STEPS - 1));
	Words step = __builtin_convertvector(table_position, Words);
	step = step > last_step ? last_step : step;
	const Doubles step_fraction = table_position - widen_lanes(step);
	Floats entry;
	Floats next_entry;
	falloff_entries(p_terms.falloff_table, step, entry, next_entry);
	const Floats step_drop = next_entry - entry;
	const Doubles falloff = widen_lanes(entry) + widen_lanes(step_drop) * step_fraction;

	const Floats grain = load_vector<Floats>(p_entries.grain + p_offset);
	const Doubles strength = ((falloff * FALLOFF_WEIGHT + STRENGTH_FLOOR) * p_terms.opacity) * widen_lanes(grain);
	return Lanes::select(Lanes::less(splat_lanes<Doubles>(RIM_START), norm_radius), strength * RIM_FACTOR, strength);
}

// Lane groups whose square roots and divisions run ahead of their strength.
constexpr int32_t NORM_RADIUS_LEAD_GROUPS = 4;

// strength_of_group on every lane group from p_begin to p_end, with each
// group's norm_radius formed NORM_RADIUS_LEAD_GROUPS steps before its
// strength: the division and the table lookups then overlap, where each
// depends on a long chain of its own.
template <typename Lanes>
[[gnu::always_inline]] inline void form_strengths(
		BatchBuffers &r_batch, const EntrySources &p_entries, int32_t p_begin, int32_t p_end, const RunTerms &p_terms) {
	constexpr int32_t lead = NORM_RADIUS_LEAD_GROUPS * Lanes::WIDTH;
	for (int32_t offset = p_begin; offset < p_end && offset < p_begin + lead; offset += Lanes::WIDTH) {
		form_norm_radius<Lanes>(r_batch, p_entries, offset);
	}
	// Two loops, so that the one with a group to lead has no test for it.
	int32_t offset = p_begin;
	for (; offset + lead < p_end; offset += Lanes::WIDTH) {
		form_norm_radius<Lanes>(r_batch, p_entries, offset + lead);
		store_vector(&r_batch.strength[offset], strength_of_group<Lanes>(r_batch, p_entries, offset, p_terms));
	}
	for (; offset < p_end; offset += Lanes::WIDTH) {
		store_vector(&r_batch.strength[offset], strength_of_group<Lanes>(r_batch, p_entries, offset, p_terms));
	}
}

// Where the compositing finds a batch's pixels: the lane groups before
// in_place_end on the canvas itself, a last one that would reach past the run
// there in a padded copy.
struct BatchPixels {
	uint8_t *run;
	uint8_t *padded_tail; // by offset in the batch, like the pass buffers
	int32_t in_place_end;

	// The four bytes of each pixel of the group from p_offset on.
	[[gnu::always_inline]] uint8_t *at(int32_t p_offset) const {
		return (p_offset < in_place_end ? run : padded_tail) + int64_t(p_offset) * 4;
	}
};

// composite_pixel on every lane group from p_begin to p_end. The strength
// comes from a pass of its own: its table lookups in this loop cost more
// than the pass does.
template <typename Lanes, bool ERASE>
[[gnu::always_inline]] inline void composite_groups(BatchBuffers &r_batch, uint8_t *r_pixels, int32_t p_begin,
		int32_t p_end, const BrushLanes<typename Lanes::Doubles> &p_brush) {
	for (int32_t offset = p_begin; offset < p_end; offset += Lanes::WIDTH) {
		const typename Lanes::Doubles strength = load_vector<typename Lanes::Doubles>(&r_batch.strength[offset]);
		const typename Lanes::Words kept = load_vector<typename Lanes::Words>(&r_batch.kept_flags[offset]);
		uint8_t *pixels = r_pixels + int64_t(offset) * 4;
		if (ERASE) {
			erase_group<Lanes>(pixels, strength, kept);
		} else {
			paint_group<Lanes>(pixels, strength, kept, p_brush);
		}
	}
}

// composite_groups on the canvas up to the padded tail, then on the tail.
template <typename Lanes, bool ERASE>
[[gnu::always_inline]] inline void composite_batch(BatchBuffers &r_batch, const BatchPixels &p_pixels, int32_t p_begin,
		int32_t p_end, const BrushLanes<typename Lanes::Doubles> &p_brush) {
	const int32_t in_place_end = p_end < p_pixels.in_place_end ? p_end : p_pixels.in_place_end;
	composite_groups<Lanes, ERASE>(r_batch, p_pixels.run, p_begin, in_place_end, p_brush);
	const int32_t tail_begin = p_begin > in_place_end ? p_begin : in_place_end;
	composite_groups<Lanes, ERASE>(r_batch, p_pixels.padded_tail, tail_begin, p_end, p_brush);
}

template <typename Lanes, bool ERASE>
[[gnu::always_inline]] inline void walk_batch(BatchBuffers &r_batch, const CoverageCanvas &p_canvas,
		int64_t p_batch_start, int32_t p_x_first, int32_t p_count, const RunTerms &p_terms,
		const BrushLanes<typename Lanes::Doubles> &p_brush) {
	float *jitter_entries = p_canvas.jitter_map + p_batch_start;
	uint32_t *stamps = p_canvas.visit_stamps + p_batch_start;
	float *grain_entries = p_canvas.grain_map + p_batch_start;
	// In whole steps wherever a step's worth of entries past the batch lies in
	// the maps: everywhere but at the very end of the image.
	const bool whole_steps = p_batch_start + p_count + CLAIM_STEP_PIXELS <= p_terms.map_entries;
	const bool any_missing = whole_steps
			? claim_and_form<Lanes, true>(r_batch, stamps, jitter_entries, p_x_first, p_count, p_terms)
			: claim_and_form<Lanes, false>(r_batch, stamps, jitter_entries, p_x_first, p_count, p_terms);
	const bool sine_step_in_maps = p_batch_start + p_count + SINE_STEP_PIXELS<Lanes> <= p_terms.map_entries;
	if (any_missing) {
		fill_missing_entries<Lanes, false>(jitter_entries, r_batch.near_flags, sine_step_in_maps,
				p_terms.column_noise_terms + p_x_first, p_count, p_terms.row_noise_term, p_terms.seed_salt,
				JitterOfNoise());
	}
	const KeptGroups kept = whole_steps ? keep_inside_edge<Lanes, true>(r_batch, jitter_entries, grain_entries,
												  sine_step_in_maps, p_x_first, p_count, p_terms)
										: keep_inside_edge<Lanes, false>(r_batch, jitter_entries, grain_entries,
												  sine_step_in_maps, p_x_first, p_count, p_terms);
	if (kept.first > kept.last) {
		return; // nothing kept, no byte changes
	}
	// Only the lane groups from the first kept pixel to the last need the
	// strength and the compositing; a run's ends often keep nothing. Those
	// groups are Lanes::WIDTH pixels wide, and lie on multiples of it within
	// the batch, so that a wide group never reaches past the last step of
	// the claim and edge loops, whose flags are this batch's.
	constexpr int32_t width = Lanes::WIDTH;
	const int32_t begin = kept.first * PIXEL_LANES / width * width;
	const int32_t end = ((kept.last + 1) * PIXEL_LANES + width - 1) / width * width;
	// In whole steps the last lane group lies on the canvas too, and its
	// pixels past the batch are not kept: it is composited in place, and
	// their words go back as they were. Their distances are the claim loop's
	// (clamped at 0, never NaN) and their jitter and grain the maps' own
	// entries (-1 or filled), which keeps the later steps in range.
	const BatchPixels pixels = { p_canvas.pixels + p_batch_start * 4, reinterpret_cast<uint8_t *>(r_batch.pixel_words),
		whole_steps ? end : p_count - p_count % width };
	const bool tail_in_range = end > pixels.in_place_end;
	const size_t tail_bytes = size_t(p_count - pixels.in_place_end) * 4;
	if (tail_in_range) {
		std::memcpy(pixels.at(pixels.in_place_end), pixels.run + int64_t(pixels.in_place_end) * 4, tail_bytes);
	}
	const EntrySources entries = whole_steps
			? EntrySources{ jitter_entries, grain_entries }
			: pad_to_lane_groups(r_batch, jitter_entries, grain_entries, p_count, width);
	form_strengths<Lanes>(r_batch, entries, begin, end, p_terms);
	composite_batch<Lanes, ERASE>(r_batch, pixels, begin, end, p_brush);
	if (tail_in_range) {
		std::memcpy(pixels.run + int64_t(pixels.in_place_end) * 4, pixels.at(pixels.in_place_end), tail_bytes);
	}
}

// Pixels of a run whose cache lines are fetched ahead: a longer run streams
// well enough by itself.
constexpr int32_t PREFETCH_PIXELS = 1024;
// Pixels per cache line in each of the four arrays (four bytes a pixel).
constexpr int32_t PIXELS_PER_LINE = 16;

// A record's run clipped to the canvas.
struct ClippedRun {
	bool any;
	int32_t row;
	int32_t first;
	int32_t last;
};

[[gnu::always_inline]] inline ClippedRun clipped_run(const CoverageCanvas &p_canvas, const double *p_record) {
	ClippedRun run = { false, 0, 0, 0 };
	run.any = clip_run(p_record, p_canvas.width, p_canvas.height, run.row, run.first, run.last);
	return run;
}

// The cache lines of one pixel in each of the four arrays.
[[gnu::always_inline]] inline void prefetch_pixel(const CoverageCanvas &p_canvas, int64_t p_pixel) {
	__builtin_prefetch(p_canvas.visit_stamps + p_pixel, 1);
	__builtin_prefetch(p_canvas.jitter_map + p_pixel, 1);
	__builtin_prefetch(p_canvas.grain_map + p_pixel, 1);
	__builtin_prefetch(p_canvas.pixels + p_pixel * 4, 1);
}

// Asks for the next record's run while this one is worked on. The rows of a
// footprint lie a canvas row apart in each of the four arrays, and their
// short runs end before the hardware prefetcher picks them up.
[[gnu::always_inline]] inline void prefetch_run(const CoverageCanvas &p_canvas, const ClippedRun &p_run) {
	if (!p_run.any) {
		return;
	}
	const int64_t run_start = int64_t(p_run.row) * int64_t(p_canvas.width) + p_run.first;
	const int32_t count = p_run.last - p_run.first < PREFETCH_PIXELS ? p_run.last - p_run.first + 1 : PREFETCH_PIXELS;
	// A line's worth of pixels a step, and the last pixel too: an unaligned
	// run reaches into one line more than its length fills.
	for (int32_t i = 0; i < count; i += PIXELS_PER_LINE) {
		prefetch_pixel(p_canvas, run_start + i);
	}
	prefetch_pixel(p_canvas, run_start + count - 1);
}

template <typename Lanes, bool ERASE>
[[gnu::always_inline]] inline void walk_in_batches(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke) {
	const BrushLanes<typename Lanes::Doubles> brush(p_stroke.color);
	RunTerms terms{};
	terms.seed_salt = reduce_salt_term(double(p_stroke.seed) * NOISE_KSALT);
	terms.opacity = p_stroke.opacity;
	terms.generation = p_canvas.visit_generation;
	terms.falloff_table = p_canvas.falloff_table;
	terms.column_noise_terms = p_canvas.column_noise_terms;
	terms.map_entries = int64_t(p_canvas.width) * int64_t(p_canvas.height);
	BatchBuffers batch;

	// A trailing partial record, which the frame never passes, is not read.
	// Each record is clipped once, a record ahead, for its prefetch.
	ClippedRun next_run = p_value_count >= SPAN_FIELDS ? clipped_run(p_canvas, p_spans) : ClippedRun{};
	for (int64_t i = 0; i + SPAN_FIELDS <= p_value_count; i += SPAN_FIELDS) {
		const ClippedRun run = next_run;
		if (i + 2 * SPAN_FIELDS <= p_value_count) {
			next_run = clipped_run(p_canvas, p_spans + i + SPAN_FIELDS);
			prefetch_run(p_canvas, next_run);
		}
		if (!run.any) {
			continue;
		}
		note_walked_run(p_canvas, run.row, run.first, run.last);
		const double *record = p_spans + i;
		terms.quad_a = record[3];
		terms.quad_b_twice = record[4] + record[4];
		terms.quad_c = record[5];
		terms.center_x = record[6];
		terms.row_noise_term = double(run.row) * NOISE_KY;

		const int64_t row_start = int64_t(run.row) * int64_t(p_canvas.width);
		for (int32_t batch_first = run.first; batch_first <= run.last;) {
			const int32_t count = run.last - batch_first < BATCH_PIXELS ? run.last - batch_first + 1 : BATCH_PIXELS;
			walk_batch<Lanes, ERASE>(batch, p_canvas, row_start + batch_first, batch_first, count, terms, brush);
			if (count < BATCH_PIXELS) {
				break; // last - batch_first may be near INT32_MAX; do not step past it
			}
			batch_first += BATCH_PIXELS;
		}
	}
}

// The mode is fixed for the call: one branch here, none per pixel.
template <typename Lanes>
[[gnu::always_inline]] inline void walk_in_mode(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke) {
	if (p_stroke.erase) {
		walk_in_batches<Lanes, true>(p_canvas, p_spans, p_value_count, p_stroke);
	} else {
		walk_in_batches<Lanes, false>(p_canvas, p_spans, p_value_count, p_stroke);
	}
}

// noise_sin_lane_groups over p_count arguments, the last step padded with
// the last argument; with p_salt, noise_sin_lane_groups_past_salt.
template <typename Lanes>
[[gnu::always_inline]] inline void fill_noise_sines(
		const double *p_arguments, double *r_sines, int64_t p_count, const ReducedSaltTerm *p_salt) {
	constexpr int32_t step = SINE_STEP_PIXELS<Lanes>;
	for (int64_t i = 0; i < p_count; i += step) {
		LaneGroups<SINE_GROUPS, typename Lanes::Doubles> arguments;
		const int64_t lanes = p_count - i < step ? p_count - i : step;
		for (int64_t lane = 0; lane < step; ++lane) {
			arguments.group[lane / Lanes::WIDTH][lane % Lanes::WIDTH] = p_arguments[i + (lane < lanes ? lane : lanes - 1)];
		}
		const LaneGroups<SINE_GROUPS, typename Lanes::Doubles> sines = p_salt != nullptr
				? noise_sin_lane_groups_past_salt<Lanes, true>(arguments, *p_salt)
				: noise_sin_lane_groups<Lanes, true>(arguments, false);
		std::memcpy(r_sines + i, &sines, size_t(lanes) * sizeof(double));
	}
}

} // namespace

void noise_sines_portable(
		const double *p_arguments, double *r_sines, int64_t p_count, const ReducedSaltTerm *p_salt) {
	fill_noise_sines<PortableLanes>(p_arguments, r_sines, p_count, p_salt);
}

#if DAUBWELL_HAS_AVX2_WALK
__attribute__((target("avx2"))) void noise_sines_avx2(
		const double *p_arguments, double *r_sines, int64_t p_count, const ReducedSaltTerm *p_salt) {
	fill_noise_sines<Avx2WalkLanes>(p_arguments, r_sines, p_count, p_salt);
}

__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"))) void noise_sines_avx512(
		const double *p_arguments, double *r_sines, int64_t p_count, const ReducedSaltTerm *p_salt) {
	fill_noise_sines<Avx512WalkLanes>(p_arguments, r_sines, p_count, p_salt);
}
#endif

void walk_span_records_portable(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke) {
	walk_in_mode<PortableLanes>(p_canvas, p_spans, p_value_count, p_stroke);
}

#if DAUBWELL_HAS_AVX2_WALK
// Four doubles a lane group. No FMA: the target adds AVX2 alone, and
// -ffp-contract=off would forbid the fusing anyway.
__attribute__((target("avx2"))) void walk_span_records_avx2(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke) {
	walk_in_mode<Avx2WalkLanes>(p_canvas, p_spans, p_value_count, p_stroke);
}

// Eight doubles a lane group for the strength and the compositing;
// -ffp-contract=off keeps AVX-512's fused forms out as well.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"))) void walk_span_records_avx512(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke) {
	walk_in_mode<Avx512WalkLanes>(p_canvas, p_spans, p_value_count, p_stroke);
}
#endif

#endif // DAUBWELL_HAS_BATCHED_WALK

WalkBuild processor_walk_build() {
#if !DAUBWELL_HAS_BATCHED_WALK || defined(DAUBWELL_PIXEL_WALK)
	return WalkBuild::PIXEL;
#else
#if DAUBWELL_HAS_AVX2_WALK
	// A distributed library is built for baseline x86-64; the checks are
	// cached flag tests, once a call.
	if (has_avx512_walk()) {
		return WalkBuild::AVX512;
	}
	if (__builtin_cpu_supports("avx2")) {
		return WalkBuild::AVX2;
	}
#endif
	return WalkBuild::PORTABLE;
#endif
}

bool walk_build_runs(WalkBuild p_build) {
	switch (p_build) {
		case WalkBuild::PIXEL:
			return true;
#if DAUBWELL_HAS_BATCHED_WALK
		case WalkBuild::PORTABLE:
			return true;
#endif
#if DAUBWELL_HAS_AVX2_WALK
		case WalkBuild::AVX2:
			return __builtin_cpu_supports("avx2");
		case WalkBuild::AVX512:
			return has_avx512_walk();
#endif
		default:
			return false;
	}
}

void walk_span_records_in(WalkBuild p_build, const CoverageCanvas &p_canvas, const double *p_spans,
		int64_t p_value_count, const BrushStroke &p_stroke) {
	switch (p_build) {
#if DAUBWELL_HAS_BATCHED_WALK
		case WalkBuild::PORTABLE:
			walk_span_records_portable(p_canvas, p_spans, p_value_count, p_stroke);
			return;
#endif
#if DAUBWELL_HAS_AVX2_WALK
		case WalkBuild::AVX2:
			walk_span_records_avx2(p_canvas, p_spans, p_value_count, p_stroke);
			return;
		case WalkBuild::AVX512:
			walk_span_records_avx512(p_canvas, p_spans, p_value_count, p_stroke);
			return;
#endif
		default:
			walk_kept_pixels(p_canvas, p_spans, p_value_count, p_stroke.opacity, p_stroke.seed,
					[&p_stroke](uint8_t *r_pixel, double p_strength) {
						composite_pixel(r_pixel, p_strength, p_stroke.color, p_stroke.erase);
					});
	}
}

void walk_span_records(
		const CoverageCanvas &p_canvas, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke) {
	walk_span_records_in(processor_walk_build(), p_canvas, p_spans, p_value_count, p_stroke);
}

} // namespace daubwell
