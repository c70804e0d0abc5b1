// White-box tests of a DaubwellRaster's per-image maps: the frame linked into
// the test and run through the stand-in engine, the object read from inside.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include <gdextension_interface.h>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include "../raster/caches_state.h"
#include "address_space_limit.hpp"
#include "daubwell_raster.h"
#include "engine_test_support.hpp"

using namespace standin;
using namespace daubwell_test;

extern "C" GDExtensionBool daubwell_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);

using RasterState = CachesState;

class DaubwellRasterTestAccess {
public:
	static DaubwellRaster &raster(const ObjectRef &p_object) {
		return *static_cast<DaubwellRaster *>(Engine::extension_instance(p_object));
	}
	static RasterState state(const ObjectRef &p_object) { return state_of(raster(p_object).caches); }
	static void set_visit_generation(const ObjectRef &p_object, uint32_t p_generation) {
		raster(p_object).caches.visit_generation = p_generation;
	}
	static daubwell::CacheArray<uint32_t> &visit_stamps(const ObjectRef &p_object) {
		return raster(p_object).caches.visit_stamps;
	}
};

namespace {

using Access = DaubwellRasterTestAccess;

Engine *engine = nullptr;

// The binding layer linked into this test keeps its set-up for the whole
// process, so one engine serves every test.
class LinkedLibrary : public testing::Environment {
public:
	void SetUp() override {
		engine = new Engine;
		ASSERT_TRUE(engine->load_linked_extension(&daubwell_init));
		engine->initialize_all_levels();
		ASSERT_TRUE(engine->has_class("DaubwellRaster"));
	}
	void TearDown() override {
		delete engine;
		engine = nullptr;
	}
};

bool all_equal(const std::vector<float> &p_map, float p_value) {
	return std::all_of(p_map.begin(), p_map.end(), [p_value](float p_entry) { return p_entry == p_value; });
}

bool all_zero(const std::vector<uint32_t> &p_stamps) {
	return std::all_of(p_stamps.begin(), p_stamps.end(), [](uint32_t p_stamp) { return p_stamp == 0; });
}

bool any_computed(const std::vector<float> &p_map) {
	return std::any_of(p_map.begin(), p_map.end(), [](float p_entry) { return p_entry >= 0.0f; });
}

class RasterMaps : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_NE(engine, nullptr);
		raster = engine->instantiate("DaubwellRaster");
		ASSERT_NE(Engine::extension_instance(raster), nullptr);
	}
	void TearDown() override {
		const std::vector<std::string> &errors = engine->engine_errors();
		EXPECT_TRUE(errors.empty()) << errors.front();
	}

	bool blend(const ObjectRef &p_image, std::vector<double> p_spans, int64_t p_seed) {
		return answered_true(engine->call(raster, "blend_spans", blend_args(p_image, std::move(p_spans), p_seed)));
	}
	RasterState state() const { return Access::state(raster); }

	ObjectRef raster;
};

TEST_F(RasterMaps, AFreshObjectHoldsNothing) {
	const RasterState fresh = state();
	EXPECT_TRUE(fresh.grain_map.empty());
	EXPECT_TRUE(fresh.jitter_map.empty());
	EXPECT_TRUE(fresh.falloff_table.empty());
	EXPECT_TRUE(fresh.visit_stamps.empty());
	EXPECT_EQ(fresh.visit_generation, 0u);
	EXPECT_EQ(fresh.map_width, 0);
	EXPECT_EQ(fresh.map_height, 0);
	EXPECT_EQ(fresh.jitter_seed, -1);
}

TEST_F(RasterMaps, TheFirstAcceptedCallLaysOutEveryMap) {
	ObjectRef image = rgba_image(*engine, 100, 50);
	ASSERT_TRUE(blend(image, {}, 7));
	const RasterState laid = state();
	EXPECT_EQ(laid.map_width, 100);
	EXPECT_EQ(laid.map_height, 50);
	EXPECT_EQ(laid.grain_map.size(), 5000u);
	EXPECT_EQ(laid.jitter_map.size(), 5000u);
	EXPECT_EQ(laid.visit_stamps.size(), 5000u);
	EXPECT_TRUE(all_equal(laid.grain_map, -1.0f));
	EXPECT_TRUE(all_equal(laid.jitter_map, -1.0f));
	EXPECT_TRUE(all_zero(laid.visit_stamps));
	ASSERT_EQ(laid.falloff_table.size(), 2049u);
	EXPECT_EQ(laid.falloff_table.front(), 1.0f);
	EXPECT_EQ(laid.falloff_table.back(), 0.0f);
	EXPECT_EQ(laid.visit_generation, 1u);
	EXPECT_EQ(laid.jitter_seed, 7);
}

TEST_F(RasterMaps, RefusedCallsChangeNothing) {
	ObjectRef rgb = engine->new_image(4, 4, 4, false, {});
	ObjectRef mipmapped = engine->new_image(4, 4, FORMAT_RGBA8, true, {});
	ObjectRef rgba = rgba_image(*engine, 4, 4);
	const std::vector<std::pair<ObjectRef, size_t>> refusals = {
		{ ObjectRef(), 7 },
		{ rgb, 7 },
		{ mipmapped, 7 },
		{ rgba, 6 },
		{ rgba, 8 },
	};
	// Once on a fresh object, once on one laid out for another shape and seed.
	for (int round = 0; round < 2; ++round) {
		SCOPED_TRACE(round == 0 ? "fresh object" : "laid out for 9 x 2");
		const RasterState before = state();
		for (const auto &refusal : refusals) {
			std::vector<double> spans = full_row_span(0, 4);
			spans.resize(refusal.second, 0.5);
			EXPECT_FALSE(blend(refusal.first, spans, 99));
			EXPECT_EQ(state(), before);
		}
		ObjectRef other_shape = rgba_image(*engine, 9, 2);
		ASSERT_TRUE(blend(other_shape, full_row_span(1, 9), 3));
	}
}

TEST_F(RasterMaps, AWrongPixelByteCountStillBringsTheMapsUpToDate) {
	ObjectRef image = rgba_image(*engine, 10, 5);
	Engine::image_fake_data_length(image, 10 * 5 * 4 - 4);
	EXPECT_FALSE(blend(image, full_row_span(0, 10), 12));
	const RasterState after = state();
	EXPECT_EQ(after.map_width, 10);
	EXPECT_EQ(after.map_height, 5);
	EXPECT_EQ(after.grain_map.size(), 50u);
	EXPECT_EQ(after.falloff_table.size(), 2049u);
	EXPECT_EQ(after.jitter_seed, 12);
	EXPECT_EQ(after.visit_generation, 1u);
	EXPECT_FALSE(any_computed(after.grain_map)) << "no record was walked";
}

TEST_F(RasterMaps, AnotherShapeOfTheSamePixelCountReLaysEveryMap) {
	ObjectRef wide = rgba_image(*engine, 100, 50);
	ASSERT_TRUE(blend(wide, full_row_span(10, 100), 5));
	ASSERT_TRUE(blend(wide, {}, 5));
	const RasterState painted = state();
	ASSERT_TRUE(any_computed(painted.grain_map));
	ASSERT_TRUE(any_computed(painted.jitter_map));
	ASSERT_FALSE(all_zero(painted.visit_stamps));
	ASSERT_EQ(painted.visit_generation, 2u);

	ObjectRef tall = rgba_image(*engine, 50, 100);
	ASSERT_TRUE(blend(tall, {}, 5));
	const RasterState relaid = state();
	EXPECT_EQ(relaid.map_width, 50);
	EXPECT_EQ(relaid.map_height, 100);
	EXPECT_EQ(relaid.grain_map.size(), 5000u);
	EXPECT_TRUE(all_equal(relaid.grain_map, -1.0f));
	EXPECT_TRUE(all_equal(relaid.jitter_map, -1.0f));
	EXPECT_TRUE(all_zero(relaid.visit_stamps));
	EXPECT_EQ(relaid.visit_generation, 1u);
	EXPECT_EQ(relaid.jitter_seed, 5);
	EXPECT_EQ(relaid.falloff_table, painted.falloff_table);
}

TEST_F(RasterMaps, TheSameShapeAndSeedResetNothing) {
	ObjectRef first = rgba_image(*engine, 12, 6);
	ASSERT_TRUE(blend(first, full_row_span(2, 12), 8));
	const RasterState after_first = state();
	// Another image of the same shape is served from the same maps.
	ObjectRef second = rgba_image(*engine, 12, 6);
	ASSERT_TRUE(blend(second, full_row_span(2, 12), 8));
	const RasterState after_second = state();
	EXPECT_EQ(after_second.visit_generation, 2u);
	EXPECT_EQ(after_second.grain_map, after_first.grain_map);
	EXPECT_EQ(after_second.jitter_map, after_first.jitter_map);
	EXPECT_EQ(after_second.jitter_seed, 8);
	// The stamps of the first call do not count as visited in the second.
	EXPECT_EQ(Engine::image_bytes(second), Engine::image_bytes(first));
}

TEST_F(RasterMaps, ANewSeedResetsOnlyTheJitterMap) {
	ObjectRef image = rgba_image(*engine, 12, 6);
	ASSERT_TRUE(blend(image, full_row_span(3, 12), 1));
	const RasterState seeded = state();
	ASSERT_TRUE(any_computed(seeded.jitter_map));
	ASSERT_TRUE(blend(image, {}, 2));
	const RasterState reseeded = state();
	EXPECT_TRUE(all_equal(reseeded.jitter_map, -1.0f));
	EXPECT_EQ(reseeded.jitter_seed, 2);
	EXPECT_EQ(reseeded.grain_map, seeded.grain_map);
	EXPECT_EQ(reseeded.visit_stamps, seeded.visit_stamps);
	EXPECT_EQ(reseeded.visit_generation, 2u);
}

TEST_F(RasterMaps, SeedMinusOneMatchesTheFreshMapUntilAnotherSeedCame) {
	ObjectRef image = rgba_image(*engine, 6, 6);
	ASSERT_TRUE(blend(image, {}, -1));
	EXPECT_EQ(state().jitter_seed, -1);
	EXPECT_TRUE(all_equal(state().jitter_map, -1.0f));
	ASSERT_TRUE(blend(image, full_row_span(0, 6), 5));
	EXPECT_EQ(state().jitter_seed, 5);
	EXPECT_TRUE(any_computed(state().jitter_map));
	ASSERT_TRUE(blend(image, {}, -1));
	EXPECT_EQ(state().jitter_seed, -1);
	EXPECT_TRUE(all_equal(state().jitter_map, -1.0f));
}

// Records of a round dab of p_radius around (p_center_x, p_center_y), a row
// above and below it and two columns either side more than it covers, so that
// some of them reach past the canvas and are clipped or skipped.
std::vector<double> round_dab_records(double p_center_x, double p_center_y, double p_radius) {
	std::vector<double> records;
	const double radius2 = p_radius * p_radius;
	for (int32_t row = int32_t(std::floor(p_center_y - p_radius)) - 1; row <= int32_t(p_center_y + p_radius) + 1;
			++row) {
		const double dy = (row + 0.5) - p_center_y;
		records.insert(records.end(),
				{ double(row), std::floor(p_center_x - p_radius) - 2.0, std::floor(p_center_x + p_radius) + 2.0,
						1.0 / radius2, 0.0, dy * dy / radius2, p_center_x });
	}
	return records;
}

// Every computed jitter entry is the jitter of its pixel under p_seed.
void expect_jitter_of_seed(const RasterState &p_state, int64_t p_seed) {
	const double salt_term = double(p_seed) * daubwell::NOISE_KSALT;
	for (size_t k = 0; k < p_state.jitter_map.size(); ++k) {
		if (p_state.jitter_map[k] < 0.0f) {
			continue;
		}
		const double x = double(k % size_t(p_state.map_width));
		const double y = double(k / size_t(p_state.map_width));
		ASSERT_EQ(
				p_state.jitter_map[k], daubwell::jitter_of_noise(daubwell::cell_noise_with_salt_term(x, y, salt_term)))
				<< "entry " << k << " under seed " << p_seed;
	}
}

TEST_F(RasterMaps, ANewSeedClearsWhatEveryCallOfTheOldSeedComputed) {
	ObjectRef image = rgba_image(*engine, 40, 12);
	ASSERT_TRUE(blend(image, full_row_span(0, 40), 3));
	// Clipped at both ends, and on the last row and column.
	ASSERT_TRUE(blend(image, { 5.0, -10.0, 100.0, 0.0, 0.0, 0.0, 20.0 }, 3));
	ASSERT_TRUE(blend(image, { 11.0, 39.0, 39.0, 0.0, 0.0, 0.0, 39.5 }, 3));
	// Two records of one row far apart, and one left of an earlier one.
	ASSERT_TRUE(blend(image, { 8.0, 30.0, 35.0, 0.0, 0.0, 0.0, 32.0, 8.0, 1.0, 2.0, 0.0, 0.0, 0.0, 1.5 }, 3));
	ASSERT_TRUE(blend(image, { 8.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5 }, 3));
	const RasterState painted = state();
	for (const size_t k : { size_t(0), size_t(39), size_t(5 * 40), size_t(5 * 40 + 39), size_t(11 * 40 + 39),
				 size_t(8 * 40), size_t(8 * 40 + 1), size_t(8 * 40 + 35) }) {
		ASSERT_GE(painted.jitter_map[k], 0.0f) << "entry " << k;
	}
	ASSERT_TRUE(blend(image, {}, 4));
	EXPECT_TRUE(all_equal(state().jitter_map, -1.0f));
	// Once more, now that the map was cleared for seed 4.
	ASSERT_TRUE(blend(image, full_row_span(11, 40), 4));
	ASSERT_TRUE(any_computed(state().jitter_map));
	ASSERT_TRUE(blend(image, {}, 3));
	EXPECT_TRUE(all_equal(state().jitter_map, -1.0f));
}

TEST_F(RasterMaps, ANewSeedAfterAnotherShapeClearsWhatTheNewShapeComputed) {
	ObjectRef wide = rgba_image(*engine, 30, 20);
	ASSERT_TRUE(blend(wide, full_row_span(19, 30), 1));
	ObjectRef tall = rgba_image(*engine, 20, 30);
	ASSERT_TRUE(blend(tall, {}, 2));
	EXPECT_TRUE(all_equal(state().jitter_map, -1.0f));
	ASSERT_TRUE(blend(tall, full_row_span(29, 20), 2));
	ASSERT_TRUE(blend(tall, full_row_span(3, 20), 2));
	ASSERT_TRUE(any_computed(state().jitter_map));
	ASSERT_TRUE(blend(tall, {}, 1));
	EXPECT_TRUE(all_equal(state().jitter_map, -1.0f));
}

// Many seeds, some calls keeping the last one's, over dabs that overlap and
// reach past the canvas: each call leaves only the jitter of its own seed and
// paints what a fresh object paints.
TEST_F(RasterMaps, ManySeedsPaintAsAFreshObjectDoes) {
	constexpr int32_t WIDTH = 48;
	constexpr int32_t HEIGHT = 28;
	std::mt19937_64 random(18);
	std::uniform_real_distribution<double> center_x(-4.0, WIDTH + 4.0);
	std::uniform_real_distribution<double> center_y(-4.0, HEIGHT + 4.0);
	std::uniform_real_distribution<double> radius(1.0, 7.0);
	const int64_t seeds[] = { 7, 7, 8, -1, -1, 9, 8, 0, 0, 0, 7, 123456789012345, -5 };
	for (int call = 0; call < 60; ++call) {
		const int64_t seed = seeds[call % 13];
		std::vector<double> records;
		for (int dab = 0; dab < 1 + call % 4; ++dab) {
			const std::vector<double> dab_records =
					round_dab_records(center_x(random), center_y(random), radius(random));
			records.insert(records.end(), dab_records.begin(), dab_records.end());
		}
		ObjectRef image = rgba_image(*engine, WIDTH, HEIGHT);
		ASSERT_TRUE(blend(image, records, seed));
		expect_jitter_of_seed(state(), seed);

		ObjectRef fresh_raster = engine->instantiate("DaubwellRaster");
		ObjectRef control = rgba_image(*engine, WIDTH, HEIGHT);
		ASSERT_TRUE(answered_true(engine->call(fresh_raster, "blend_spans", blend_args(control, records, seed))));
		ASSERT_EQ(Engine::image_bytes(image), Engine::image_bytes(control)) << "call " << call;
	}
}

TEST_F(RasterMaps, TheGenerationWrapsToOneAndClearsEveryStamp) {
	ObjectRef image = rgba_image(*engine, 8, 3);
	ASSERT_TRUE(blend(image, {}, 4));
	daubwell::CacheArray<uint32_t> &stamps = Access::visit_stamps(raster);
	for (size_t i = 0; i < stamps.size(); ++i) {
		stamps[i] = i % 2 ? 1u : 4294967295u; // stale stamps equal to either generation
	}
	Access::set_visit_generation(raster, 4294967294u);
	ASSERT_TRUE(blend(image, {}, 4));
	EXPECT_EQ(state().visit_generation, 4294967295u);
	EXPECT_FALSE(all_zero(state().visit_stamps)) << "no clearing before the wrap";

	ObjectRef target = rgba_image(*engine, 8, 3);
	ASSERT_TRUE(blend(target, full_row_span(1, 8), 4));
	const RasterState wrapped = state();
	EXPECT_EQ(wrapped.visit_generation, 1u);
	for (size_t i = 0; i < wrapped.visit_stamps.size(); ++i) {
		EXPECT_EQ(wrapped.visit_stamps[i], i / 8 == 1 ? 1u : 0u) << "pixel " << i;
	}
	// Every pixel of the row was painted: no stale stamp counted as a visit.
	ObjectRef fresh_raster = engine->instantiate("DaubwellRaster");
	ObjectRef control = rgba_image(*engine, 8, 3);
	ASSERT_TRUE(answered_true(engine->call(fresh_raster, "blend_spans", blend_args(control, full_row_span(1, 8), 4))));
	EXPECT_EQ(Engine::image_bytes(target), Engine::image_bytes(control));
}

#if DAUBWELL_TEST_ADDRESS_SPACE_LIMIT

// Run in a child process: blend calls on a canvas whose maps do not fit in
// what is left of the address space, by an object laid out for another shape
// and by a fresh one. Exits with 0 when everything holds, else with the
// number of the first check that failed, named on standard error.
[[noreturn]] void blend_without_room_for_the_maps() {
	ChildChecks checks;
	// The canvas's bytes take 16 MiB; its three maps would take 48 MiB more.
	constexpr int32_t WIDTH = 2048, HEIGHT = 2048;
	constexpr int64_t MAP_BYTES = int64_t(WIDTH) * HEIGHT * (sizeof(float) + sizeof(float) + sizeof(uint32_t));
	auto blend_on = [](const ObjectRef &p_raster, const ObjectRef &p_image, std::vector<double> p_spans,
							int64_t p_seed) {
		return engine->call(p_raster, "blend_spans", blend_args(p_image, std::move(p_spans), p_seed));
	};

	ObjectRef laid_out = engine->instantiate("DaubwellRaster");
	ObjectRef fresh = engine->instantiate("DaubwellRaster");
	ObjectRef small = rgba_image(*engine, 16, 8);
	checks.expect(answered_true(blend_on(laid_out, small, full_row_span(3, 16), 7)), "a call on a 16 x 8 image");
	const RasterState laid_out_before = Access::state(laid_out);
	const RasterState fresh_before = Access::state(fresh);
	ObjectRef canvas = rgba_image(*engine, WIDTH, HEIGHT);
	const std::vector<uint8_t> canvas_before = Engine::image_bytes(canvas);
	{
		// Room for two thirds of the maps: the first of them fits, not all three.
		const AddressSpaceLimit limit(address_space_in_use() + MAP_BYTES * 2 / 3);
		checks.expect(answered_false(blend_on(laid_out, canvas, full_row_span(0, WIDTH), 9)),
				"the laid-out object answers false, without a call error");
		checks.expect(Access::state(laid_out) == laid_out_before,
				"the laid-out object keeps its maps, falloff table, shape, seed and generation");
		checks.expect(answered_false(blend_on(fresh, canvas, full_row_span(0, WIDTH), 9)),
				"the fresh object answers false, without a call error");
		checks.expect(
				Access::state(fresh) == fresh_before, "the fresh object stays fresh, without even a falloff table");
		checks.expect(Engine::image_bytes(canvas) == canvas_before, "the canvas is as before");
		checks.expect(Engine::image_width(canvas) == WIDTH && Engine::image_height(canvas) == HEIGHT &&
						Engine::image_format(canvas) == FORMAT_RGBA8 && !Engine::image_has_mipmaps(canvas),
				"the canvas keeps its shape and format");
		checks.expect(answered_true(blend_on(laid_out, small, full_row_span(4, 16), 7)),
				"the laid-out object still paints its own shape");
	}
	// With the room back, the same call goes through.
	checks.expect(answered_true(blend_on(laid_out, canvas, full_row_span(0, WIDTH), 9)), "the call once there is room");
	checks.expect(Access::state(laid_out).map_width == WIDTH && Access::state(laid_out).jitter_seed == 9,
			"the maps laid out for the canvas");
	checks.pass();
}

// Run in a child process: what the engine answers when a 16 MiB byte array
// needs a new buffer that does not fit in what is left of the address space,
// as Godot 4.6 (its web build, under a full memory) answers in GDScript: a
// resize that needs a buffer answers ERR_OUT_OF_MEMORY and leaves the array
// as it was, one to the same size needs none and keeps sharing. Exits as
// blend_without_room_for_the_maps does.
[[noreturn]] void resize_without_room_for_a_buffer() {
	map_large_blocks_apart();
	ChildChecks checks;
	constexpr int64_t BYTES = int64_t(16) << 20;
	godot::PackedByteArray source;
	checks.expect(source.resize(BYTES) == godot::OK && source.size() == BYTES, "a 16 MiB array with room");
	const int64_t buffers = Engine::packed_array_buffers();
	{
		const AddressSpaceLimit limit(address_space_in_use() + BYTES / 2);
		godot::PackedByteArray fresh;
		checks.expect(fresh.resize(BYTES) == godot::ERR_OUT_OF_MEMORY && fresh.size() == 0,
				"a new array's resize answers ERR_OUT_OF_MEMORY and leaves it empty");
		for (const int64_t size : { BYTES + 1, BYTES - 1 }) {
			godot::PackedByteArray shared = source;
			checks.expect(shared.resize(size) == godot::ERR_OUT_OF_MEMORY && shared.size() == BYTES &&
							shared.ptr() == source.ptr(),
					"a shared array's resize to another size answers ERR_OUT_OF_MEMORY and keeps sharing");
		}
		godot::PackedByteArray shared = source;
		checks.expect(shared.resize(BYTES) == godot::OK && shared.ptr() == source.ptr(),
				"a shared array's resize to its own size needs no buffer and keeps sharing");
	}
	checks.expect(Engine::packed_array_buffers() == buffers, "no buffer made");
	const std::vector<std::string> &errors = engine->engine_errors();
	checks.expect(std::count(errors.begin(), errors.end(), "Parameter \"mem\" is null.") == 3,
			"the engine reported each buffer it could not make");
	checks.pass();
}

// Run in a child process: write access to a shared 16 MiB byte array whose
// copy does not fit, which in Godot 4.6 ends the engine.
[[noreturn]] void write_without_room_for_the_copy() {
	map_large_blocks_apart();
	constexpr int64_t BYTES = int64_t(16) << 20;
	godot::PackedByteArray source;
	source.resize(BYTES);
	godot::PackedByteArray shared = source;
	const AddressSpaceLimit limit(address_space_in_use() + BYTES / 2);
	shared.ptrw()[0] = 1;
	std::_Exit(0);
}

#endif

// The binding library builds the extension without exceptions, so running out
// of memory must be an answer, not the end of the engine.
TEST_F(RasterMaps, WithoutMemoryForTheMapsTheCallAnswersFalseAndChangesNothing) {
	if (const char *why = address_space_limit_unavailable()) {
		GTEST_SKIP() << why;
	}
#if DAUBWELL_TEST_ADDRESS_SPACE_LIMIT
	EXPECT_EXIT(blend_without_room_for_the_maps(), testing::ExitedWithCode(0), "");
#endif
}

// The stand-in makes a new buffer for a packed array as the engine does when
// its memory cannot be had, so that the frame's tests meet the engine's answers.
TEST(EngineWithoutMemory, AResizeAnswersOutOfMemoryAndWriteAccessEndsTheEngine) {
	if (const char *why = address_space_limit_unavailable()) {
		GTEST_SKIP() << why;
	}
#if DAUBWELL_TEST_ADDRESS_SPACE_LIMIT
	EXPECT_EXIT(resize_without_room_for_a_buffer(), testing::ExitedWithCode(0), "");
	EXPECT_DEATH(write_without_room_for_the_copy(), "FATAL: Condition \"_copy_on_write\\(\\)\" is true\\.");
#endif
}

} // namespace

int main(int argc, char **argv) {
	testing::InitGoogleTest(&argc, argv);
	testing::AddGlobalTestEnvironment(new LinkedLibrary);
	return RUN_ALL_TESTS();
}
