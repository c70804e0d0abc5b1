// What a DaubwellRaster keeps between calls: the grain and jitter maps and
// the visit stamps laid out for one image shape, the falloff table, the seed
// the jitter map belongs to, the visit generation, and the columns of each
// row where the jitter map may hold values. Engine-free, so that
// every host of the pixel core (the blend frame, the web build's script
// host) keeps them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "span_coverage.h"

namespace daubwell {

// An array of the caches, allocated without exceptions. The engine's binding
// library builds everything that links it with exceptions disabled, so a
// std::vector whose memory cannot be had would end the engine; this array
// reports it instead. Its entries come from malloc, whose null answer is the
// same on every platform build: emscripten's new (std::nothrow) calls the
// throwing new, which aborts the module where exceptions are off. Entries
// are plain values (floats, integers, column ranges), aligned as malloc
// aligns; the walk's lanes load and store them through memcpy and need no
// more than that.
template <typename T> class CacheArray {
	static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
			"entries are plain values, filled and dropped without constructors or destructors");
	static_assert(alignof(T) <= alignof(std::max_align_t), "malloc aligns every entry");

	struct FreeEntries {
		void operator()(T *p_entries) const { std::free(p_entries); }
	};
	std::unique_ptr<T, FreeEntries> entries;
	size_t count = 0;

public:
	// A new array of p_count entries of p_value in place of this one's; false,
	// and this one as it was, when the memory cannot be had.
	bool refill(size_t p_count, T p_value);

	T *data() { return entries.get(); }
	const T *data() const { return entries.get(); }
	size_t size() const { return count; }
	bool empty() const { return count == 0; }
	T *begin() { return entries.get(); }
	T *end() { return entries.get() + count; }
	const T *begin() const { return entries.get(); }
	const T *end() const { return entries.get() + count; }
	T &operator[](size_t p_index) { return entries.get()[p_index]; }
	const T &operator[](size_t p_index) const { return entries.get()[p_index]; }
};

struct RasterCaches {
	CacheArray<float> grain_map;
	CacheArray<float> jitter_map;
	CacheArray<float> falloff_table;
	CacheArray<uint32_t> visit_stamps;
	uint32_t visit_generation = 0;
	int32_t map_width = 0;
	int32_t map_height = 0;
	int64_t jitter_seed = -1;
	// Per row, the columns that the records walked since the jitter map was
	// last all -1.0 reach: every entry outside them is still -1.0, so a new
	// seed refills these alone and leaves the map as a whole refill would.
	CacheArray<ColumnRange> jitter_written_columns;
	// The noise argument's x term of each column (fill_column_noise_terms),
	// laid out with the maps.
	CacheArray<double> column_noise_terms;

	// Readies the caches for one call on a p_width x p_height image with
	// p_seed: the maps laid out anew for another shape, the falloff table
	// filled once, the jitter map cleared for another seed, a new visit
	// generation. False, with every cache exactly as before, when the memory
	// for new maps or the table cannot be had.
	[[nodiscard]] bool begin_call(int32_t p_width, int32_t p_height, int64_t p_seed);

	// Walks p_value_count span values over p_pixels (map_width * map_height *
	// 4 bytes) with the call's maps, noting the columns the records reach: the
	// one way in to the maps, so that no jitter entry is written unnoted.
	// p_build: the processor's own unless a measurement picks another.
	void walk(uint8_t *p_pixels, const double *p_spans, int64_t p_value_count, const BrushStroke &p_stroke,
			WalkBuild p_build = processor_walk_build());

private:
	void advance_visit_generation();
	void forget_jitter();
};

} // namespace daubwell
