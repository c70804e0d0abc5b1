// daubwell's cost, measured against things that set its scale: libmypaint's
// dab engine painting the same footprints, one memcpy of the canvas, and
// itself at other cache states, canvas sizes and batch sizes. Absolute times
// on shared machines are noise; the report compares runs of one process.
#include <benchmark/benchmark.h>

#include <mypaint-fixed-tiled-surface.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <standin_engine/engine.hpp>

#include "daubwell_tools/core_canvas.h"
#include "daubwell_tools/dab_spans.h"
#include "daubwell_tools/footprint_spans.h"
#include "daubwell_tools/stroke_dabs.h"
#include "daubwell_tools/stroke_footprint.h"
#include "daubwell_tools/tile_footprints.h"
#include "long_run_record.h"
#include "raster_caches.h"
#include "span_coverage.h"
#include "walk_choice.h"

namespace {

constexpr int32_t PEER_CANVAS_SIDE = 1024;
constexpr int32_t FLOOR_CANVAS_SIDE = 2048;
constexpr int32_t BATCH_CANVAS_SIDE = 1024;
constexpr double GROWTH_DAB_RADIUS = 16.0;
// The fixed batch of the canvas-size series stays inside the smallest canvas.
constexpr int GROWTH_BATCH_DABS = 100;
constexpr int32_t GROWTH_BATCH_AREA_SIDE = 256;
constexpr int32_t IMAGE_FORMAT_RGBA8 = 5;
constexpr int32_t STROKE_CANVAS_SIDE = 1024;
constexpr double STROKE_DAB_RADIUS = 16.0;
constexpr double STROKE_SPACING = 4.0;
constexpr size_t STROKE_SEGMENT_DABS = 8;
constexpr int64_t STROKE_SEED = 7;
// The tiled canvas: the demo's tiles on a canvas where one image costs a fresh mapping per call.
constexpr int32_t BIG_CANVAS_SIDE = 4096;
constexpr int32_t TILE_SIDE = 256;
constexpr float BRUSH_RED = 0.2f;
constexpr float BRUSH_GREEN = 0.4f;
constexpr float BRUSH_BLUE = 0.8f;
constexpr float LIBMYPAINT_HARDNESS = 0.8f;
constexpr double MIN_TIME_SECONDS = 0.2;
constexpr size_t PAGE_SIZE = 4096;

// The walk timed: the processor's own, or DAUBWELL_WALK's (walk_choice.h).
const daubwell::WalkBuild WALK_BUILD = daubwell_bench::chosen_walk_build();

const daubwell::BrushStroke OPAQUE_STROKE{ { BRUSH_RED, BRUSH_GREEN, BRUSH_BLUE, 1.0f }, 1.0, STROKE_SEED, false };

// Dabs and their records, one run of records per dab.
struct DabSet {
	std::vector<daubwell_tools::Dab> dabs;
	std::vector<double> spans;
	std::vector<size_t> dab_value_start; // dabs.size() + 1 entries
	// Clipped run lengths of all records, and the distinct pixels of those
	// runs: what one call over all of them claims.
	int64_t walked_pixels = 0;
	int64_t claimed_pixels = 0;

	size_t value_count(size_t p_dab) const { return dab_value_start[p_dab + 1] - dab_value_start[p_dab]; }
	const double *dab_spans(size_t p_dab) const { return spans.data() + dab_value_start[p_dab]; }
	double dab_area() const {
		double area = 0.0;
		for (const daubwell_tools::Dab &dab : dabs) {
			area += M_PI * dab.radius_x * dab.radius_y;
		}
		return area;
	}
};

DabSet records_for(std::vector<daubwell_tools::Dab> p_dabs, int32_t p_canvas_side) {
	DabSet set;
	set.dabs = std::move(p_dabs);
	set.dab_value_start.push_back(0);
	for (const daubwell_tools::Dab &dab : set.dabs) {
		daubwell_tools::append_dab_spans(dab, { p_canvas_side, p_canvas_side }, set.spans);
		set.dab_value_start.push_back(set.spans.size());
	}
	std::vector<bool> claimed(size_t(p_canvas_side) * size_t(p_canvas_side), false);
	for (size_t i = 0; i < set.spans.size(); i += daubwell::SPAN_FIELDS) {
		const size_t row_start = size_t(set.spans[i]) * size_t(p_canvas_side);
		for (size_t x = size_t(set.spans[i + 1]); x <= size_t(set.spans[i + 2]); ++x) {
			set.walked_pixels += 1;
			set.claimed_pixels += claimed[row_start + x] ? 0 : 1;
			claimed[row_start + x] = true;
		}
	}
	return set;
}

// Round dabs of one radius scattered over the canvas without touching one
// another: one per cell of a grid, at a random spot of the cell, painted in a
// random order. Disjoint footprints keep the new-seed and fresh-canvas runs
// honest: every pixel of every dab meets an empty map entry.
const DabSet &scattered_disjoint_dabs(int p_radius) {
	static std::map<int, DabSet> cache;
	auto found = cache.find(p_radius);
	if (found != cache.end()) {
		return found->second;
	}
	const double reach = std::sqrt(daubwell::QUICK_REJECT_DIST2) * p_radius + 2.0;
	const int cell = int(std::ceil(2.0 * reach)) + 2;
	const int cells_per_side = PEER_CANVAS_SIDE / cell;
	std::mt19937_64 random(uint64_t(p_radius) * 7919u + 1u);
	std::uniform_real_distribution<double> spot(reach, cell - reach);
	std::vector<daubwell_tools::Dab> dabs;
	for (int cell_y = 0; cell_y < cells_per_side; ++cell_y) {
		for (int cell_x = 0; cell_x < cells_per_side; ++cell_x) {
			const double center_x = cell_x * cell + spot(random);
			const double center_y = cell_y * cell + spot(random);
			dabs.push_back({ center_x, center_y, double(p_radius), double(p_radius), 0.0 });
		}
	}
	std::shuffle(dabs.begin(), dabs.end(), random);
	return cache.emplace(p_radius, records_for(std::move(dabs), PEER_CANVAS_SIDE)).first->second;
}

// Round dabs anywhere in the square [0, p_area_side)², overlapping as a stroke's dabs do.
DabSet scattered_dabs(int p_count, double p_radius, int32_t p_area_side, int32_t p_canvas_side) {
	std::mt19937_64 random(uint64_t(p_count) * 104729u + 3u);
	std::uniform_real_distribution<double> position(0.0, double(p_area_side));
	std::vector<daubwell_tools::Dab> dabs;
	for (int i = 0; i < p_count; ++i) {
		const double center_x = position(random);
		const double center_y = position(random);
		dabs.push_back({ center_x, center_y, p_radius, p_radius, 0.0 });
	}
	return records_for(std::move(dabs), p_canvas_side);
}

// The core with the state the engine-facing frame keeps between calls.
class TimedCanvas {
public:
	explicit TimedCanvas(int32_t p_side) : TimedCanvas(p_side, p_side) {}
	TimedCanvas(int32_t p_width, int32_t p_height) : core(p_width, p_height, 0) {}

	// What a new seed does to the caches.
	void forget_jitter() { std::fill(core.jitter_map.begin(), core.jitter_map.end(), -1.0f); }
	// What a canvas of a new shape does to them.
	void forget_noise() {
		forget_jitter();
		std::fill(core.grain_map.begin(), core.grain_map.end(), -1.0f);
	}

	// One call: a new visit generation, then the walk.
	void blend(const double *p_spans, int64_t p_value_count, const daubwell::BrushStroke &p_stroke) {
		core.visit_generation += 1;
		if (core.visit_generation == 0) {
			std::fill(core.visit_stamps.begin(), core.visit_stamps.end(), 0u);
			core.visit_generation = 1;
		}
		daubwell::walk_span_records_in(WALK_BUILD, core.view(), p_spans, p_value_count, p_stroke);
	}

	void blend_each_dab(const DabSet &p_dabs, const daubwell::BrushStroke &p_stroke = OPAQUE_STROKE) {
		for (size_t i = 0; i < p_dabs.dabs.size(); ++i) {
			blend(p_dabs.dab_spans(i), int64_t(p_dabs.value_count(i)), p_stroke);
		}
	}

private:
	daubwell_tools::CoreCanvas core;
};

template <typename Work> double seconds_of(Work &&p_work) {
	const auto start = std::chrono::steady_clock::now();
	p_work();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report_dab_counters(benchmark::State &r_state, const DabSet &p_dabs, int p_radius) {
	r_state.counters["radius"] = p_radius;
	r_state.counters["dabs"] = double(p_dabs.dabs.size());
	r_state.counters["dab_area"] = p_dabs.dab_area();
}

enum class CacheState {
	WARM, // both noise maps filled
	NEW_SEED, // grain filled, jitter reset
	FRESH_CANVAS, // both empty
	NEW_LARGE_SEED, // as NEW_SEED, with a seed of 100,003: past the noise sine's short reduction
	NEW_TOP_SEED, // as NEW_SEED, with a seed near 2^63
};

// The stroke of each cache state: a large seed's noise takes another path.
daubwell::BrushStroke stroke_of(CacheState p_cache) {
	daubwell::BrushStroke stroke = OPAQUE_STROKE;
	stroke.seed = p_cache == CacheState::NEW_LARGE_SEED ? 100003
			: p_cache == CacheState::NEW_TOP_SEED		? INT64_MAX - 7
														: stroke.seed;
	return stroke;
}

// One call per dab, the whole set per iteration; the cache reset between
// iterations is not timed.
void daubwell_dabs(benchmark::State &r_state, CacheState p_cache) {
	const int radius = int(r_state.range(0));
	const DabSet &dabs = scattered_disjoint_dabs(radius);
	TimedCanvas canvas(PEER_CANVAS_SIDE);
	const daubwell::BrushStroke stroke = stroke_of(p_cache);
	canvas.blend_each_dab(dabs, stroke);
	for (auto _ : r_state) {
		if (p_cache == CacheState::FRESH_CANVAS) {
			canvas.forget_noise();
		} else if (p_cache != CacheState::WARM) {
			canvas.forget_jitter();
		}
		r_state.SetIterationTime(seconds_of([&] { canvas.blend_each_dab(dabs, stroke); }));
	}
	report_dab_counters(r_state, dabs, radius);
}

// The walk at its best (long_run_record), its maps in the cache too: no dab
// costs less per pixel of its area. As with the dabs, the reset of the maps is
// not timed.
void long_run_floor(benchmark::State &r_state, CacheState p_cache) {
	using daubwell_bench::LONG_RUN_PIXELS;
	const std::vector<double> record = daubwell_bench::long_run_record();
	TimedCanvas canvas(LONG_RUN_PIXELS, 1);
	canvas.blend(record.data(), int64_t(record.size()), OPAQUE_STROKE);
	for (auto _ : r_state) {
		if (p_cache == CacheState::NEW_SEED) {
			canvas.forget_jitter();
		} else if (p_cache == CacheState::FRESH_CANVAS) {
			canvas.forget_noise();
		}
		r_state.SetIterationTime(
				seconds_of([&] { canvas.blend(record.data(), int64_t(record.size()), OPAQUE_STROKE); }));
	}
	r_state.counters["pixels"] = LONG_RUN_PIXELS;
}

// The same dabs as a painting app hands them to libmypaint: opaque, one
// atomic section per dab, the section's end being where the tiles are painted.
void libmypaint_dabs(benchmark::State &r_state) {
	const int radius = int(r_state.range(0));
	const DabSet &dabs = scattered_disjoint_dabs(radius);
	MyPaintFixedTiledSurface *fixed_surface = mypaint_fixed_tiled_surface_new(PEER_CANVAS_SIDE, PEER_CANVAS_SIDE);
	if (fixed_surface == nullptr) {
		r_state.SkipWithError("mypaint_fixed_tiled_surface_new failed");
		return;
	}
	MyPaintSurface *surface = mypaint_fixed_tiled_surface_interface(fixed_surface);
	const auto paint_all = [&] {
		for (const daubwell_tools::Dab &dab : dabs.dabs) {
			MyPaintRectangle changed{ 0, 0, 0, 0 };
			mypaint_surface_begin_atomic(surface);
			mypaint_surface_draw_dab(surface, float(dab.center_x), float(dab.center_y), float(dab.radius_x), BRUSH_RED,
					BRUSH_GREEN, BRUSH_BLUE, 1.0f, LIBMYPAINT_HARDNESS, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
			mypaint_surface_end_atomic(surface, &changed);
			benchmark::DoNotOptimize(changed);
		}
	};
	paint_all();
	for (auto _ : r_state) {
		r_state.SetIterationTime(seconds_of(paint_all));
	}
	mypaint_surface_unref(surface);
	report_dab_counters(r_state, dabs, radius);
}

// The stand-in engine with the built library loaded, made on first use. One
// engine per process; main unloads it before exit, while the library's own
// statics still live.
std::unique_ptr<standin::Engine> shared_engine;
std::string shared_engine_error;

standin::Engine *loaded_engine(std::string &r_error) {
	if (!shared_engine && shared_engine_error.empty()) {
		auto candidate = std::make_unique<standin::Engine>();
		if (!candidate->load_extension(DAUBWELL_LIBRARY_PATH)) {
			shared_engine_error = "cannot load " DAUBWELL_LIBRARY_PATH ": " + candidate->load_error();
		} else {
			candidate->initialize_all_levels();
			shared_engine = std::move(candidate);
		}
	}
	r_error = shared_engine_error;
	return shared_engine.get();
}

// A raster object and an image of its own, driven through Engine::ptrcall.
struct EngineCanvas {
	standin::Engine *engine = nullptr;
	standin::ObjectRef raster;
	standin::ObjectRef image;
	std::string error;

	explicit EngineCanvas(int32_t p_side) {
		engine = loaded_engine(error);
		if (engine == nullptr) {
			return;
		}
		raster = engine->instantiate("DaubwellRaster");
		image = engine->new_image(p_side, p_side, IMAGE_FORMAT_RGBA8, false,
				std::vector<uint8_t>(size_t(p_side) * size_t(p_side) * 4, 0));
		if (raster.is_null() || image.is_null()) {
			error = "cannot create the raster object or its image";
		}
	}

	// blend_spans's arguments, built once so that the loop times the call.
	std::vector<standin::Value> arguments(const std::vector<double> &p_spans) const {
		return { image, p_spans, standin::ColorValue{ BRUSH_RED, BRUSH_GREEN, BRUSH_BLUE, 1.0f }, 1.0, STROKE_SEED,
			false };
	}

	bool blend(const std::vector<standin::Value> &p_arguments) {
		const standin::CallResult result = engine->ptrcall(raster, "blend_spans", p_arguments);
		const bool *answer = std::get_if<bool>(&result.result);
		return result.error.error == GDEXTENSION_CALL_OK && answer != nullptr && *answer;
	}
};

// Times blend_spans calls with p_spans; the first call, which lays out the maps, is not timed.
void time_engine_calls(benchmark::State &r_state, int32_t p_side, const std::vector<double> &p_spans) {
	EngineCanvas canvas(p_side);
	if (!canvas.error.empty()) {
		r_state.SkipWithError(canvas.error.c_str());
		return;
	}
	const std::vector<standin::Value> arguments = canvas.arguments(p_spans);
	if (!canvas.blend(arguments)) {
		r_state.SkipWithError("blend_spans failed");
		return;
	}
	for (auto _ : r_state) {
		canvas.blend(arguments);
	}
	r_state.counters["side"] = p_side;
}

// One record of nine pixels across the middle of the canvas.
void call_floor(benchmark::State &r_state) {
	const double row = FLOOR_CANVAS_SIDE / 2;
	const double center_x = FLOOR_CANVAS_SIDE / 2 + 0.5;
	time_engine_calls(
			r_state, FLOOR_CANVAS_SIDE, { row, center_x - 4.5, center_x + 3.5, 1.0 / 16, 0.0, 0.0, center_x });
}

// The start of a page inside p_buffer, plus p_offset.
uint8_t *page_start_plus(std::vector<uint8_t> &p_buffer, size_t p_offset) {
	const uintptr_t address = reinterpret_cast<uintptr_t>(p_buffer.data());
	return p_buffer.data() + ((PAGE_SIZE - address % PAGE_SIZE) % PAGE_SIZE) + p_offset;
}

// What the engine spends on a call at the least: one copy of the canvas bytes.
// Source and destination sit half a page apart: glibc's memcpy on some
// processors slows down many times over when the two share their offset within
// a page, and the reference should be the copy at its best.
void canvas_copy(benchmark::State &r_state) {
	const int32_t side = int32_t(r_state.range(0));
	const size_t byte_count = size_t(side) * size_t(side) * 4;
	std::vector<uint8_t> source_buffer(byte_count + PAGE_SIZE, 1);
	std::vector<uint8_t> destination_buffer(byte_count + 2 * PAGE_SIZE, 0);
	const uint8_t *source = page_start_plus(source_buffer, 0);
	uint8_t *destination = page_start_plus(destination_buffer, PAGE_SIZE / 2);
	for (auto _ : r_state) {
		std::memcpy(destination, source, byte_count);
		benchmark::DoNotOptimize(destination);
		benchmark::ClobberMemory();
	}
	r_state.counters["side"] = side;
}

void report_batch_counters(benchmark::State &r_state, const DabSet &p_dabs) {
	r_state.counters["dabs"] = double(p_dabs.dabs.size());
	r_state.counters["walked_pixels"] = double(p_dabs.walked_pixels);
	r_state.counters["claimed_pixels"] = double(p_dabs.claimed_pixels);
}

void fixed_batch_by_canvas_side(benchmark::State &r_state) {
	const int32_t side = int32_t(r_state.range(0));
	const DabSet dabs = scattered_dabs(GROWTH_BATCH_DABS, GROWTH_DAB_RADIUS, GROWTH_BATCH_AREA_SIDE, side);
	time_engine_calls(r_state, side, dabs.spans);
	report_batch_counters(r_state, dabs);
}

void batch_by_dab_count(benchmark::State &r_state) {
	const int count = int(r_state.range(0));
	const DabSet dabs = scattered_dabs(count, GROWTH_DAB_RADIUS, BATCH_CANVAS_SIDE, BATCH_CANVAS_SIDE);
	time_engine_calls(r_state, BATCH_CANVAS_SIDE, dabs.spans);
	report_batch_counters(r_state, dabs);
}

// A stroke of radius-16 dabs at spacing 4, a wave across a canvas of p_side, cut into segments of 8 dabs: the
// segments a painting application paints while the pointer moves.
std::vector<std::vector<daubwell_tools::Dab>> wave_segments(int32_t p_side) {
	daubwell_tools::ScaledStroke stroke;
	stroke.shape = { 0, 0, STROKE_DAB_RADIUS, STROKE_DAB_RADIUS, 0 };
	stroke.spacing = STROKE_SPACING;
	for (double x = 64; x <= p_side - 64; x += 16) {
		stroke.polyline.push_back({ x, p_side / 2 + 300 * std::sin(x / 90) });
	}
	std::vector<daubwell_tools::Dab> dabs;
	daubwell_tools::append_stroke_dabs(stroke, dabs);
	std::vector<std::vector<daubwell_tools::Dab>> segments;
	for (size_t first = 0; first < dabs.size(); first += STROKE_SEGMENT_DABS) {
		segments.emplace_back(dabs.begin() + first, dabs.begin() + std::min(dabs.size(), first + STROKE_SEGMENT_DABS));
	}
	return segments;
}

// How a stroke segment's records are laid out.
enum class SegmentRecords { ONE_DAB_AFTER_ANOTHER, FOOTPRINT };

// A stroke of radius-16 dabs at spacing 4, a wave across the canvas, as a painting application paints it while
// the pointer moves: a call per segment of 8 dabs.
struct StrokeSegments {
	std::vector<std::vector<double>> spans; // one call's records each
	double records_per_segment = 0.0;
	double walked_per_segment = 0.0;

	explicit StrokeSegments(SegmentRecords p_records) {
		const daubwell_tools::CanvasSize canvas{ STROKE_CANVAS_SIDE, STROKE_CANVAS_SIDE };
		size_t records = 0;
		int64_t walked = 0;
		for (const std::vector<daubwell_tools::Dab> &segment : wave_segments(STROKE_CANVAS_SIDE)) {
			std::vector<double> segment_spans;
			if (p_records == SegmentRecords::FOOTPRINT) {
				daubwell_tools::append_footprint_spans(segment, canvas, segment_spans);
			} else {
				for (const daubwell_tools::Dab &dab : segment) {
					daubwell_tools::append_dab_spans(dab, canvas, segment_spans);
				}
			}
			for (size_t i = 0; i < segment_spans.size(); i += daubwell_tools::SPAN_FIELDS) {
				walked += int64_t(segment_spans[i + 2] - segment_spans[i + 1]) + 1;
			}
			records += segment_spans.size() / daubwell_tools::SPAN_FIELDS;
			spans.push_back(std::move(segment_spans));
		}
		records_per_segment = double(records) / double(spans.size());
		walked_per_segment = double(walked) / double(spans.size());
	}

	void report(benchmark::State &r_state) const {
		r_state.counters["segments"] = double(spans.size());
		r_state.counters["records_per_segment"] = records_per_segment;
		r_state.counters["walked_per_segment"] = walked_per_segment;
	}
};

// The segments through the engine, one blend_spans call each, the canvas copy included; each iteration paints the
// next segment. One pass first lays out the maps and fills the noise of the stroke's pixels: the timed ones are warm.
void stroke_segment_calls(benchmark::State &r_state, SegmentRecords p_records) {
	const StrokeSegments segments(p_records);
	EngineCanvas canvas(STROKE_CANVAS_SIDE);
	if (!canvas.error.empty()) {
		r_state.SkipWithError(canvas.error.c_str());
		return;
	}
	std::vector<std::vector<standin::Value>> calls;
	for (const std::vector<double> &spans : segments.spans) {
		calls.push_back(canvas.arguments(spans));
		if (!canvas.blend(calls.back())) {
			r_state.SkipWithError("blend_spans failed");
			return;
		}
	}
	size_t next = 0;
	for (auto _ : r_state) {
		canvas.blend(calls[next]);
		next = next + 1 == calls.size() ? 0 : next + 1;
	}
	segments.report(r_state);
}

// The same segments' walk on the pixel core alone, without the engine's copy of the canvas; the time is per segment.
void stroke_segment_walks(benchmark::State &r_state, SegmentRecords p_records) {
	const StrokeSegments segments(p_records);
	TimedCanvas canvas(STROKE_CANVAS_SIDE);
	const auto paint_all = [&] {
		for (const std::vector<double> &spans : segments.spans) {
			canvas.blend(spans.data(), int64_t(spans.size()), OPAQUE_STROKE);
		}
	};
	paint_all();
	for (auto _ : r_state) {
		r_state.SetIterationTime(seconds_of(paint_all) / double(segments.spans.size()));
	}
	segments.report(r_state);
}

// The wave's segments on a BIG_CANVAS_SIDE canvas, each the footprint of its dabs: for the whole canvas in one
// image, and split per tile of TILE_SIDE (append_tile_footprints), only the tiles a segment reaches called.
struct BigCanvasSegments {
	std::vector<std::vector<double>> whole;
	std::vector<std::vector<daubwell_tools::TileCall>> tiled;
	double tiles_per_segment = 0.0;

	BigCanvasSegments() {
		size_t tile_calls = 0;
		for (const std::vector<daubwell_tools::Dab> &segment : wave_segments(BIG_CANVAS_SIDE)) {
			const daubwell_tools::CanvasSize canvas{ BIG_CANVAS_SIDE, BIG_CANVAS_SIDE };
			whole.emplace_back();
			daubwell_tools::append_footprint_spans(segment, canvas, whole.back());
			tiled.emplace_back();
			daubwell_tools::append_tile_footprints(
					segment, daubwell_tools::footprint_region(segment, canvas), TILE_SIDE, tiled.back());
			tile_calls += tiled.back().size();
		}
		tiles_per_segment = double(tile_calls) / double(tiled.size());
	}

	static int32_t tile_index(const daubwell_tools::TileCall &p_call) {
		return p_call.row * (BIG_CANVAS_SIDE / TILE_SIDE) + p_call.column;
	}
};

// A segment a call through the engine on the 4096 x 4096 canvas as one image (/0), or as tiles of 256 x 256, each
// its own image and raster, a call per tile the segment reaches (/1); each iteration paints the next segment. One
// pass first lays out every object's maps.
void big_canvas_segments(benchmark::State &r_state) {
	static const BigCanvasSegments segments;
	const bool tiled = r_state.range(0) == 1;
	std::map<int32_t, EngineCanvas> tiles;
	std::vector<std::vector<std::pair<EngineCanvas *, std::vector<standin::Value>>>> calls;
	for (size_t i = 0; i < segments.whole.size(); ++i) {
		calls.emplace_back();
		if (!tiled) {
			EngineCanvas &canvas = tiles.try_emplace(0, BIG_CANVAS_SIDE).first->second;
			calls.back().emplace_back(&canvas, canvas.arguments(segments.whole[i]));
			continue;
		}
		for (const daubwell_tools::TileCall &call : segments.tiled[i]) {
			EngineCanvas &canvas = tiles.try_emplace(BigCanvasSegments::tile_index(call), TILE_SIDE).first->second;
			calls.back().emplace_back(&canvas, canvas.arguments(call.spans));
		}
	}
	for (const auto &segment_calls : calls) {
		for (const auto &[canvas, arguments] : segment_calls) {
			if (!canvas->error.empty() || !canvas->blend(arguments)) {
				r_state.SkipWithError(canvas->error.empty() ? "blend_spans failed" : canvas->error.c_str());
				return;
			}
		}
	}
	size_t next = 0;
	for (auto _ : r_state) {
		for (const auto &[canvas, arguments] : calls[next]) {
			canvas->blend(arguments);
		}
		next = next + 1 == calls.size() ? 0 : next + 1;
	}
	r_state.counters["tiles_per_segment"] = tiled ? segments.tiles_per_segment : 1.0;
}

// Tiles painted from r_state.range(0) threads at once, each thread with tiles of its own (distinct objects share
// nothing): every thread paints the tile calls of the same 64 segments on the pixel core. The time is for all threads
// to finish, so it stays flat while the threads run side by side.
void tiles_from_threads(benchmark::State &r_state) {
	static const BigCanvasSegments segments;
	constexpr size_t SEGMENTS = 64;
	const size_t thread_count = size_t(r_state.range(0));
	std::vector<std::map<int32_t, TimedCanvas>> tiles(thread_count);
	const auto paint = [&](size_t p_thread) {
		for (size_t i = 0; i < SEGMENTS && i < segments.tiled.size(); ++i) {
			for (const daubwell_tools::TileCall &call : segments.tiled[i]) {
				TimedCanvas &tile =
						tiles[p_thread].try_emplace(BigCanvasSegments::tile_index(call), TILE_SIDE).first->second;
				tile.blend(call.spans.data(), int64_t(call.spans.size()), OPAQUE_STROKE);
			}
		}
	};
	const auto paint_from_threads = [&] {
		std::vector<std::thread> threads;
		for (size_t thread = 0; thread < thread_count; ++thread) {
			threads.emplace_back(paint, thread);
		}
		for (std::thread &thread : threads) {
			thread.join();
		}
	};
	paint_from_threads();
	for (auto _ : r_state) {
		paint_from_threads();
	}
	r_state.counters["threads"] = double(thread_count);
}

// A painter's stroke on a PAINTER_WIDTH x PAINTER_HEIGHT canvas: stamped dabs at a quarter of the radius, a
// pointer move every 8 of them along a wave from left to right, a call per move (per tile the move reaches, on
// the demo's tiles), a stroke seed per stroke. The pixel core as an application drives it (daubwell_tools::Stroke,
// the addon's twin): the move's region and its records made, the region restored from the picture before the
// stroke, then the call (RasterCaches's begin_call and walk, as the blend frame does, without the engine's copy
// of the image). The time is per move.
constexpr int32_t PAINTER_WIDTH = 2048;
constexpr int32_t PAINTER_HEIGHT = 1536;
constexpr double PAINTER_SPACING = 0.25;
constexpr int PAINTER_MOVE_DABS = 8;

// Where the pointer is after each move of a stroke of dabs of p_radius.
std::vector<daubwell_tools::Point> painter_moves(double p_radius) {
	std::vector<daubwell_tools::Point> points;
	const double step = PAINTER_MOVE_DABS * PAINTER_SPACING * p_radius;
	for (double x = 100.0; x <= PAINTER_WIDTH - 100.0; x += step) {
		points.push_back({ x, PAINTER_HEIGHT / 2 + 400.0 * std::sin(x / 300.0) });
	}
	return points;
}

// How the stroke's seeds are chosen: as the page and the demo choose them (the page's up to 2^31 - 1, the
// demo's tiles stroke seed 65536 + tile), or small ones, whose noise takes the sine's short reduction.
enum class PainterSeeds { APPLICATION, SMALL };

// The seed of stroke p_stroke in the tile at p_column, p_row (0, 0 for one image).
int64_t painter_seed(PainterSeeds p_seeds, bool p_tiled, int64_t p_stroke, int32_t p_column, int32_t p_row) {
	if (p_seeds == PainterSeeds::SMALL) {
		return (p_stroke % 256) * 128 + p_row * 8 + p_column; // below 2^15
	}
	if (p_tiled) {
		return daubwell_tools::tile_seed(p_stroke + 1, p_column, p_row);
	}
	return int64_t((uint64_t(p_stroke) * 2654435761u) % 2147483647u); // the page's range
}

// One image (p_tile_side = the canvas) or the demo's tiles, each with its pixels, caches and the picture before
// the stroke.
struct PainterTile {
	int32_t column;
	int32_t row;
	std::vector<uint8_t> pixels;
	std::vector<uint8_t> before;
	daubwell::RasterCaches caches;
};

void painter_stroke(benchmark::State &r_state, bool p_tiled, PainterSeeds p_seeds) {
	const double radius = double(r_state.range(0));
	const std::vector<daubwell_tools::Point> moves = painter_moves(radius);
	const int32_t tile_side = p_tiled ? TILE_SIDE : PAINTER_WIDTH;
	const int32_t tile_height = p_tiled ? TILE_SIDE : PAINTER_HEIGHT;
	const int32_t columns = PAINTER_WIDTH / tile_side;
	std::vector<PainterTile> tiles(size_t(columns * (PAINTER_HEIGHT / tile_height)));
	for (size_t i = 0; i < tiles.size(); ++i) {
		tiles[i].column = int32_t(i) % columns;
		tiles[i].row = int32_t(i) / columns;
		tiles[i].pixels.assign(size_t(tile_side) * size_t(tile_height) * 4, 255);
	}
	std::vector<double> spans;
	int64_t stroke_index = 0;
	// The copy of the picture before the stroke is the application's once per stroke: not timed.
	const auto keep_picture = [&] {
		for (PainterTile &tile : tiles) {
			tile.before = tile.pixels;
		}
	};
	const auto paint_stroke = [&]() -> bool {
		daubwell_tools::Stroke stroke({ PAINTER_WIDTH, PAINTER_HEIGHT }, radius, radius, 0.0, PAINTER_SPACING);
		stroke.add_point(moves[0].x - PAINTER_MOVE_DABS * PAINTER_SPACING * radius, moves[0].y, 1.0);
		bool painted = true;
		for (const daubwell_tools::Point &point : moves) {
			const daubwell_tools::PixelRegion region = stroke.add_point(point.x, point.y, 1.0);
			if (region.width <= 0 || region.height <= 0) {
				continue;
			}
			const int32_t first_column = region.x / tile_side;
			const int32_t last_column = (region.x + region.width - 1) / tile_side;
			const int32_t first_row = region.y / tile_height;
			const int32_t last_row = (region.y + region.height - 1) / tile_height;
			for (int32_t row = first_row; row <= last_row; ++row) {
				for (int32_t column = first_column; column <= last_column; ++column) {
					PainterTile &tile = tiles[size_t(row * columns + column)];
					const int32_t origin_x = column * tile_side;
					const int32_t origin_y = row * tile_height;
					const int32_t x0 = std::max(region.x, origin_x);
					const int32_t y0 = std::max(region.y, origin_y);
					const int32_t x1 = std::min(region.x + region.width, origin_x + tile_side);
					const int32_t y1 = std::min(region.y + region.height, origin_y + tile_height);
					spans.clear();
					stroke.append_spans_in({ x0, y0, x1 - x0, y1 - y0 }, spans);
					if (spans.empty()) {
						continue;
					}
					for (size_t i = 0; i < spans.size(); i += daubwell_tools::SPAN_FIELDS) {
						spans[i] -= origin_y;
						spans[i + 1] -= origin_x;
						spans[i + 2] -= origin_x;
						spans[i + 6] -= origin_x;
					}
					for (int32_t y = y0; y < y1; ++y) {
						const size_t start = (size_t(y - origin_y) * size_t(tile_side) + size_t(x0 - origin_x)) * 4;
						std::memcpy(&tile.pixels[start], &tile.before[start], size_t(x1 - x0) * 4);
					}
					daubwell::BrushStroke brush = OPAQUE_STROKE;
					brush.seed = painter_seed(p_seeds, p_tiled, stroke_index, column, row);
					painted = painted && tile.caches.begin_call(tile_side, tile_height, brush.seed);
					tile.caches.walk(tile.pixels.data(), spans.data(), int64_t(spans.size()), brush, WALK_BUILD);
				}
			}
		}
		stroke_index += 1;
		return painted;
	};
	keep_picture();
	if (!paint_stroke()) {
		r_state.SkipWithError("the caches cannot be laid out");
		return;
	}
	for (auto _ : r_state) {
		keep_picture();
		r_state.SetIterationTime(seconds_of(paint_stroke) / double(moves.size()));
	}
	r_state.counters["moves"] = double(moves.size());
	r_state.counters["tiles"] = double(tiles.size());
}

// The same stroke's dabs as a painting application hands them to libmypaint: the move's 8 dabs between its two
// pointer positions in one atomic section, on a MyPaintFixedTiledSurface of the canvas.
void painter_stroke_libmypaint(benchmark::State &r_state) {
	const double radius = double(r_state.range(0));
	const std::vector<daubwell_tools::Point> moves = painter_moves(radius);
	MyPaintFixedTiledSurface *fixed_surface = mypaint_fixed_tiled_surface_new(PAINTER_WIDTH, PAINTER_HEIGHT);
	if (fixed_surface == nullptr) {
		r_state.SkipWithError("mypaint_fixed_tiled_surface_new failed");
		return;
	}
	MyPaintSurface *surface = mypaint_fixed_tiled_surface_interface(fixed_surface);
	const auto paint_stroke = [&] {
		daubwell_tools::Point last = { moves[0].x - PAINTER_MOVE_DABS * PAINTER_SPACING * radius, moves[0].y };
		for (const daubwell_tools::Point &point : moves) {
			MyPaintRectangle changed{ 0, 0, 0, 0 };
			mypaint_surface_begin_atomic(surface);
			for (int dab = 1; dab <= PAINTER_MOVE_DABS; ++dab) {
				const double share = double(dab) / PAINTER_MOVE_DABS;
				mypaint_surface_draw_dab(surface, float(last.x + (point.x - last.x) * share),
						float(last.y + (point.y - last.y) * share), float(radius), BRUSH_RED, BRUSH_GREEN, BRUSH_BLUE,
						1.0f, LIBMYPAINT_HARDNESS, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
			}
			mypaint_surface_end_atomic(surface, &changed);
			benchmark::DoNotOptimize(changed);
			last = point;
		}
	};
	paint_stroke();
	for (auto _ : r_state) {
		r_state.SetIterationTime(seconds_of(paint_stroke) / double(moves.size()));
	}
	mypaint_surface_unref(surface);
	r_state.counters["moves"] = double(moves.size());
}

// The dab runs time only the painting (manual time); the engine calls and the
// copy are timed on the wall clock, page faults and all.
benchmark::internal::Benchmark *timed_by_hand(benchmark::internal::Benchmark *p_benchmark) {
	return p_benchmark->UseManualTime()->MinTime(MIN_TIME_SECONDS)->Unit(benchmark::kMicrosecond);
}

benchmark::internal::Benchmark *timed_by_clock(benchmark::internal::Benchmark *p_benchmark) {
	return p_benchmark->UseRealTime()->MinTime(MIN_TIME_SECONDS)->Unit(benchmark::kMicrosecond);
}

void register_benchmarks() {
	// Each radius's four runs side by side, so that drift on the machine hits all of them alike.
	for (const int radius : { 4, 16, 32, 96 }) {
		timed_by_hand(benchmark::RegisterBenchmark("libmypaint_dabs", libmypaint_dabs)->Arg(radius));
		timed_by_hand(benchmark::RegisterBenchmark("daubwell_dabs_warm", daubwell_dabs, CacheState::WARM)->Arg(radius));
		timed_by_hand(benchmark::RegisterBenchmark("daubwell_dabs_new_seed", daubwell_dabs, CacheState::NEW_SEED)
							  ->Arg(radius));
		timed_by_hand(benchmark::RegisterBenchmark(
				"daubwell_dabs_new_large_seed", daubwell_dabs, CacheState::NEW_LARGE_SEED)
							  ->Arg(radius));
		timed_by_hand(
				benchmark::RegisterBenchmark("daubwell_dabs_new_top_seed", daubwell_dabs, CacheState::NEW_TOP_SEED)
						->Arg(radius));
		timed_by_hand(
				benchmark::RegisterBenchmark("daubwell_dabs_fresh_canvas", daubwell_dabs, CacheState::FRESH_CANVAS)
						->Arg(radius));
	}
	for (const CacheState cache : { CacheState::WARM, CacheState::NEW_SEED, CacheState::FRESH_CANVAS }) {
		timed_by_hand(benchmark::RegisterBenchmark("long_run_floor", long_run_floor, cache)->Arg(int(cache)));
	}
	// The painter's strokes of each radius side by side.
	for (const int radius : { 8, 32, 128 }) {
		timed_by_hand(benchmark::RegisterBenchmark("painter_libmypaint", painter_stroke_libmypaint)->Arg(radius));
		timed_by_hand(benchmark::RegisterBenchmark("painter_image", painter_stroke, false, PainterSeeds::APPLICATION)
							  ->Arg(radius));
		timed_by_hand(
				benchmark::RegisterBenchmark("painter_image_small_seeds", painter_stroke, false, PainterSeeds::SMALL)
						->Arg(radius));
		timed_by_hand(benchmark::RegisterBenchmark("painter_tiles", painter_stroke, true, PainterSeeds::APPLICATION)
							  ->Arg(radius));
		timed_by_hand(
				benchmark::RegisterBenchmark("painter_tiles_small_seeds", painter_stroke, true, PainterSeeds::SMALL)
						->Arg(radius));
	}
	timed_by_clock(benchmark::RegisterBenchmark("canvas_copy", canvas_copy)->RangeMultiplier(2)->Range(256, 4096));
	timed_by_clock(benchmark::RegisterBenchmark("call_floor", call_floor));
	timed_by_clock(benchmark::RegisterBenchmark("fixed_batch_by_canvas_side", fixed_batch_by_canvas_side)
						   ->RangeMultiplier(2)
						   ->Range(256, 4096));
	for (const SegmentRecords records : { SegmentRecords::ONE_DAB_AFTER_ANOTHER, SegmentRecords::FOOTPRINT }) {
		const std::string parameter = records == SegmentRecords::FOOTPRINT ? "/1" : "/0";
		timed_by_clock(benchmark::RegisterBenchmark(
				("stroke_segment_calls" + parameter).c_str(), stroke_segment_calls, records));
		timed_by_hand(benchmark::RegisterBenchmark(
				("stroke_segment_walks" + parameter).c_str(), stroke_segment_walks, records));
	}
	timed_by_clock(benchmark::RegisterBenchmark("big_canvas_segments", big_canvas_segments)->Arg(0)->Arg(1));
	timed_by_clock(benchmark::RegisterBenchmark("tiles_from_threads", tiles_from_threads)->Arg(1)->Arg(2)->Arg(4));
	timed_by_clock(benchmark::RegisterBenchmark("batch_by_dab_count", batch_by_dab_count)
						   ->RangeMultiplier(10)
						   ->Range(1, 10000));
}

} // namespace

int main(int p_argc, char **p_argv) {
	// libgomp reads OMP_NUM_THREADS when it is loaded, before main runs, so
	// the variable only takes effect for a process started with it.
	const char *threads = std::getenv("OMP_NUM_THREADS");
	if (threads == nullptr || std::strcmp(threads, "1") != 0) {
		setenv("OMP_NUM_THREADS", "1", 1);
		execv("/proc/self/exe", p_argv);
		std::perror("daubwell-bench: cannot restart itself with OMP_NUM_THREADS=1");
		return 1;
	}
	register_benchmarks();
	benchmark::Initialize(&p_argc, p_argv);
	benchmark::AddCustomContext("walk_build", daubwell_bench::walk_build_name(WALK_BUILD));
	if (benchmark::ReportUnrecognizedArguments(p_argc, p_argv)) {
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	shared_engine.reset();
	return 0;
}
