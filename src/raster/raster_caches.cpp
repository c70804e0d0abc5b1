#include "raster_caches.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace daubwell {

template <typename T> bool CacheArray<T>::refill(size_t p_count, T p_value) {
	if (p_count > std::numeric_limits<size_t>::max() / sizeof(T)) {
		return false;
	}
	// At least one entry's bytes: malloc(0) may answer null.
	std::unique_ptr<T, FreeEntries> fresh(static_cast<T *>(std::malloc(std::max<size_t>(p_count, 1) * sizeof(T))));
	if (fresh == nullptr) {
		return false;
	}
	std::uninitialized_fill_n(fresh.get(), p_count, p_value);
	entries = std::move(fresh);
	count = p_count;
	return true;
}

template class CacheArray<float>;
template class CacheArray<uint32_t>;
template class CacheArray<ColumnRange>;
template class CacheArray<double>;

// No column of a row yet.
constexpr ColumnRange NO_COLUMNS = { INT32_MAX, -1 };

void RasterCaches::advance_visit_generation() {
	visit_generation += 1; // wraps modulo 2^32
	if (visit_generation == 0) {
		std::fill(visit_stamps.begin(), visit_stamps.end(), 0u);
		visit_generation = 1;
	}
}

bool RasterCaches::begin_call(int32_t p_width, int32_t p_height, int64_t p_seed) {
	// What has to be allocated comes first, into arrays of its own: the
	// caches change only once all of it has been had.
	const bool new_shape = p_width != map_width || p_height != map_height;
	CacheArray<float> grain, jitter, falloff;
	CacheArray<uint32_t> stamps;
	CacheArray<ColumnRange> written_columns;
	CacheArray<double> column_terms;
	if (new_shape) {
		const uint64_t pixel_count = uint64_t(int64_t(p_width) * int64_t(p_height));
		if (pixel_count > std::numeric_limits<size_t>::max()) {
			return false;
		}
		if (!grain.refill(size_t(pixel_count), -1.0f) || !jitter.refill(size_t(pixel_count), -1.0f) ||
				!stamps.refill(size_t(pixel_count), 0u) || !written_columns.refill(size_t(p_height), NO_COLUMNS) ||
				!column_terms.refill(size_t(p_width) + COLUMN_TERMS_PAST_WIDTH, 0.0)) {
			return false;
		}
		fill_column_noise_terms(column_terms.data(), p_width);
	}
	const bool new_table = falloff_table.empty();
	if (new_table && !falloff.refill(FALLOFF_TABLE_SIZE, 0.0f)) {
		return false;
	}

	if (new_shape) {
		map_width = p_width;
		map_height = p_height;
		grain_map = std::move(grain);
		jitter_map = std::move(jitter);
		visit_stamps = std::move(stamps);
		jitter_written_columns = std::move(written_columns);
		column_noise_terms = std::move(column_terms);
		jitter_seed = -1;
		visit_generation = 0;
	}
	if (new_table) {
		fill_falloff_table(falloff.data());
		falloff_table = std::move(falloff);
	}
	if (p_seed != jitter_seed) {
		forget_jitter();
		jitter_seed = p_seed;
	}
	advance_visit_generation();
	return true;
}

// Sets the written columns of each row to -1 and forgets them, a vector of
// entries at a time (Entries: 4 or 8 floats), the last vector of a row
// overlapping the ones before it instead of ending in single entries: a new
// seed resets a few dozen entries a row, where a plain loop's set-up and tail
// cost as much as its stores.
template <typename Entries>
[[gnu::always_inline]] inline void forget_written_rows(
		float *r_map, ColumnRange *r_written_columns, int32_t p_rows, int32_t p_width) {
	constexpr int32_t width = int32_t(sizeof(Entries) / sizeof(float));
	Entries unset;
	for (int32_t i = 0; i < width; ++i) {
		unset[i] = -1.0f;
	}
	for (int32_t row = 0; row < p_rows; ++row) {
		ColumnRange &written = r_written_columns[row];
		if (written.first > written.last) {
			continue;
		}
		float *entries = r_map + int64_t(row) * int64_t(p_width) + written.first;
		const int32_t count = written.last - written.first + 1;
		written = NO_COLUMNS;
		if (count < width) {
			std::fill_n(entries, count, -1.0f);
			continue;
		}
		for (int32_t i = 0; i < count - width; i += width) {
			std::memcpy(entries + i, &unset, sizeof(unset));
		}
		std::memcpy(entries + count - width, &unset, sizeof(unset));
	}
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) static void forget_written_rows_avx2(
		float *r_map, ColumnRange *r_written_columns, int32_t p_rows, int32_t p_width) {
	typedef float Entries __attribute__((vector_size(32)));
	forget_written_rows<Entries>(r_map, r_written_columns, p_rows, p_width);
}
#endif

void RasterCaches::forget_jitter() {
#if defined(__x86_64__)
	if (__builtin_cpu_supports("avx2")) {
		forget_written_rows_avx2(jitter_map.data(), jitter_written_columns.data(), map_height, map_width);
		return;
	}
#endif
	typedef float Entries __attribute__((vector_size(16)));
	forget_written_rows<Entries>(jitter_map.data(), jitter_written_columns.data(), map_height, map_width);
}

void RasterCaches::walk(uint8_t *p_pixels, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke,
		WalkBuild p_build) {
	const CoverageCanvas canvas = { p_pixels, map_width, map_height, grain_map.data(), jitter_map.data(),
		falloff_table.data(), visit_stamps.data(), visit_generation, jitter_written_columns.data(),
		column_noise_terms.data() };
	walk_span_records_in(p_build, canvas, p_spans, p_value_count, p_stroke);
}

} // namespace daubwell
