// A painting session makes and drops raster objects and images by the
// thousand; none of that may leave engine memory or objects behind, whatever
// order they die in, and unloading the library gives back the rest.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <standin_engine/engine.hpp>

#include "engine_test_support.hpp"

namespace {

using daubwell_test::answered_false;
using daubwell_test::answered_true;
using daubwell_test::blend_args;
using daubwell_test::full_row_span;
using daubwell_test::rgba_image;
using standin::Engine;
using standin::ObjectRef;

constexpr int ROUNDS = 20;
constexpr int OBJECTS_PER_ROUND = 64;

// Each object gets calls that lay out, re-lay and reuse its maps, on both
// paths, with a refused call among them.
void use_raster(Engine &p_engine, const ObjectRef &p_raster, int p_index) {
	const int32_t width = 1 + p_index % 9;
	const int32_t height = 1 + p_index % 5;
	ObjectRef image = rgba_image(p_engine, width, height);
	ObjectRef other_shape = rgba_image(p_engine, height, width + 1);
	EXPECT_TRUE(answered_true(p_engine.call(p_raster, "blend_spans", blend_args(image, full_row_span(0, width)))));
	EXPECT_TRUE(answered_true(
			p_engine.ptrcall(p_raster, "blend_spans", blend_args(other_shape, full_row_span(0, height + 1), 7))));
	EXPECT_TRUE(answered_false(p_engine.call(p_raster, "blend_spans", blend_args(image, { 1.0, 2.0 }))));
	EXPECT_TRUE(answered_true(
			p_engine.ptrcall(p_raster, "blend_spans", blend_args(image, full_row_span(height - 1, width), 7, true))));
}

TEST(ManyObjects, EngineMemoryReturnsToItsLevelAfterEveryRoundAndToZeroAfterUnload) {
	const int64_t allocations_before_load = Engine::live_allocations();
	Engine engine;
	ASSERT_TRUE(engine.load_extension(DAUBWELL_LIBRARY_PATH)) << engine.load_error();
	engine.initialize_all_levels();
	const int64_t allocations_loaded = Engine::live_allocations();
	const int64_t objects_loaded = Engine::live_objects();

	std::mt19937 random(5);
	for (int round = 0; round < ROUNDS; ++round) {
		SCOPED_TRACE("round " + std::to_string(round));
		std::vector<ObjectRef> rasters;
		for (int i = 0; i < OBJECTS_PER_ROUND; ++i) {
			rasters.push_back(engine.instantiate("DaubwellRaster"));
			ASSERT_FALSE(rasters.back().is_null());
			use_raster(engine, rasters.back(), round * OBJECTS_PER_ROUND + i);
		}
		// Copies and drops in random order: the last reference may go anywhere.
		std::vector<ObjectRef> copies(rasters.begin(), rasters.end());
		std::shuffle(rasters.begin(), rasters.end(), random);
		std::shuffle(copies.begin(), copies.end(), random);
		EXPECT_GT(Engine::live_allocations(), allocations_loaded) << "instances come from mem_alloc";
		while (!rasters.empty()) {
			rasters.pop_back();
			copies.pop_back();
		}
		EXPECT_EQ(Engine::live_allocations(), allocations_loaded);
		EXPECT_EQ(Engine::live_objects(), objects_loaded);
	}

	engine.unload_extension();
	EXPECT_EQ(Engine::live_allocations(), allocations_before_load);
	EXPECT_EQ(Engine::live_objects(), 0);
}

// An image that outlives the raster that painted it, and a raster that
// outlives its images, both let go of everything.
TEST(ManyObjects, ImagesAndRastersMayDieInEitherOrder) {
	const int64_t allocations_before_load = Engine::live_allocations();
	{
		Engine engine;
		ASSERT_TRUE(engine.load_extension(DAUBWELL_LIBRARY_PATH)) << engine.load_error();
		engine.initialize_all_levels();
		ObjectRef kept_image = rgba_image(engine, 6, 3);
		{
			ObjectRef raster = engine.instantiate("DaubwellRaster");
			EXPECT_TRUE(answered_true(engine.call(raster, "blend_spans", blend_args(kept_image, full_row_span(1, 6)))));
		}
		ObjectRef kept_raster = engine.instantiate("DaubwellRaster");
		{
			ObjectRef image = rgba_image(engine, 4, 4);
			EXPECT_TRUE(
					answered_true(engine.ptrcall(kept_raster, "blend_spans", blend_args(image, full_row_span(2, 4)))));
		}
		EXPECT_TRUE(
				answered_true(engine.call(kept_raster, "blend_spans", blend_args(kept_image, full_row_span(0, 6)))));
	}
	EXPECT_EQ(Engine::live_allocations(), allocations_before_load);
	EXPECT_EQ(Engine::live_objects(), 0);
}

} // namespace
