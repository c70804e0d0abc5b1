// blend_spans as scripts reach it: the Variant path and the pointer path,
// reference counts, copies, and the frame's refusals seen from outside
// (calls outside the signature: out_of_contract_test.cpp).
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "address_space_limit.hpp"
#include "engine_test_support.hpp"

using namespace standin;
using namespace daubwell_test;

namespace {

// Selects which engine entry point a test goes through: VARIANT leads to engine.call and POINTER
// to engine.ptrcall. Suites that take it as a parameter run the same body once per path, so both
// must give the same answers.
enum class CallPath {
	VARIANT,
	POINTER,
};

// The result becomes part of test names, so it has to stay alphanumeric and differ for each path.
std::string path_name(CallPath p_path) {
	return p_path == CallPath::VARIANT ? "Variant" : "Pointer";
}

// An engine with the extension loaded and one raster in it. Members are destroyed in reverse
// order, so the raster's reference is given up while the engine still exists; keep engine declared
// first.
class LoadedRaster {
public:
	// Loading comes before initializing the levels, and both before the raster's class is asked
	// for. A failed load is recorded, not reported, because GoogleTest's ASSERT macros cannot be
	// used in a constructor; whoever builds this has to check loaded.
	LoadedRaster() {
		loaded = engine.load_extension(DAUBWELL_LIBRARY_PATH);
		engine.initialize_all_levels();
		raster = engine.instantiate("DaubwellRaster");
	}

	CallResult invoke(CallPath p_path, const std::vector<Value> &p_args) { return invoke_on(raster, p_path, p_args); }
	CallResult invoke_on(const ObjectRef &p_raster, CallPath p_path, const std::vector<Value> &p_args) {
		return p_path == CallPath::VARIANT ? engine.call(p_raster, "blend_spans", p_args)
										   : engine.ptrcall(p_raster, "blend_spans", p_args);
	}
	// What a raster that has seen nothing else makes of a call on a fresh image.
	std::vector<uint8_t> fresh_result(CallPath p_path, int32_t p_width, int32_t p_height, std::vector<double> p_spans) {
		// The new raster carries no state from earlier calls, and rgba_image fills every image of
		// one size with the same pattern. Comparing a used raster's output with this result
		// therefore shows whether anything from its earlier calls leaked into the painting.
		ObjectRef fresh = engine.instantiate("DaubwellRaster");
		ObjectRef image = rgba_image(engine, p_width, p_height);
		EXPECT_TRUE(answered_true(invoke_on(fresh, p_path, blend_args(image, std::move(p_spans)))));
		return Engine::image_bytes(image);
	}

	Engine engine;
	bool loaded = false;
	ObjectRef raster;
};

// Stops a test before its body when the library did not load or the raster is missing, and after
// the body requires that the engine reported no error. A test that expects engine errors has to
// cause them elsewhere, such as in a child process.
class LoadedFixture : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(loaded.loaded) << loaded.engine.load_error();
		ASSERT_FALSE(loaded.raster.is_null());
	}
	void TearDown() override {
		// The message is evaluated when the expectation fails, so front() is not reached on an
		// empty list.
		const std::vector<std::string> &errors = loaded.engine.engine_errors();
		EXPECT_TRUE(errors.empty()) << errors.front();
	}
	LoadedRaster loaded;
	// Refers into loaded and so must be declared after it.
	Engine &engine = loaded.engine;
};

class BlendCall : public LoadedFixture, public testing::WithParamInterface<CallPath> {
protected:
	CallResult invoke(const std::vector<Value> &p_args) { return loaded.invoke(GetParam(), p_args); }
};

TEST_P(BlendCall, AcceptedCallWritesTheImageBackWithOneCopy) {
	constexpr int32_t WIDTH = 8, HEIGHT = 4;
	ObjectRef image = rgba_image(engine, WIDTH, HEIGHT);
	const std::vector<uint8_t> before = Engine::image_bytes(image);
	// Counted just before the call, so that the difference measured afterwards belongs to the call
	// and not to the setup.
	const int64_t buffers = Engine::packed_array_buffers();

	ASSERT_TRUE(answered_true(invoke(blend_args(image, full_row_span(1, WIDTH)))));

	EXPECT_EQ(Engine::packed_array_buffers(), buffers + 1);
	EXPECT_EQ(Engine::reference_count(image), 1);
	EXPECT_EQ(Engine::reference_count(loaded.raster), 1);
	EXPECT_EQ(Engine::image_width(image), WIDTH);
	EXPECT_EQ(Engine::image_height(image), HEIGHT);
	EXPECT_EQ(Engine::image_format(image), FORMAT_RGBA8);
	EXPECT_FALSE(Engine::image_has_mipmaps(image));
	const std::vector<uint8_t> after = Engine::image_bytes(image);
	ASSERT_EQ(after.size(), before.size());
	// Eight pixels of four bytes make 32 bytes a row, so row 1 is bytes 32 to 63 of 128. The span
	// covers columns 0 to 7 of that row: it has to differ from before, and the other three rows
	// have to match byte for byte.
	const size_t row_bytes = WIDTH * 4;
	for (int32_t row = 0; row < HEIGHT; ++row) {
		const bool same = std::equal(after.begin() + row * row_bytes, after.begin() + (row + 1) * row_bytes,
				before.begin() + row * row_bytes);
		EXPECT_EQ(same, row != 1) << "row " << row;
	}
}

// An empty span list is a valid call, not a refusal: it still makes the one pixel buffer of an
// accepted call, where a refused call makes none.
TEST_P(BlendCall, EmptySpansAnswerTrueWithTheBytesBackUnchanged) {
	ObjectRef image = rgba_image(engine, 5, 3);
	const std::vector<uint8_t> before = Engine::image_bytes(image);
	const int64_t buffers = Engine::packed_array_buffers();
	ASSERT_TRUE(answered_true(invoke(blend_args(image, {}))));
	EXPECT_EQ(Engine::image_bytes(image), before);
	EXPECT_EQ(Engine::packed_array_buffers(), buffers + 1);
	EXPECT_EQ(Engine::reference_count(image), 1);
}

TEST_P(BlendCall, ImageReferencesAreTheSameAfterTheCall) {
	ObjectRef image = rgba_image(engine, 4, 4);
	// A second reference makes the expected count 2, so both a lost and a leaked reference would
	// show.
	const ObjectRef second_holder = image;
	ASSERT_EQ(Engine::reference_count(image), 2);
	EXPECT_TRUE(answered_true(invoke(blend_args(image, full_row_span(0, 4)))));
	EXPECT_EQ(Engine::reference_count(image), 2);
	// Eight doubles are not a whole number of seven-value records, so this call takes the refusal
	// path, which must balance its references as well.
	EXPECT_TRUE(answered_false(invoke(blend_args(image, std::vector<double>(8, 0.0)))));
	EXPECT_EQ(Engine::reference_count(image), 2);
}

TEST_P(BlendCall, NoImageAnswersFalse) {
	EXPECT_TRUE(answered_false(invoke(blend_args(ObjectRef(), full_row_span(0, 4)))));
}

TEST_P(BlendCall, WrongPixelByteCountAnswersFalseAndLeavesTheImageUntouched) {
	constexpr int64_t BYTES = 6 * 2 * 4;
	// For a 6 x 2 image BYTES is 48, so the lengths tried are 0, 47, 49 and 96: nothing, one off
	// on either side, and an exact multiple that a divisibility check alone would let through.
	for (int64_t length : { int64_t(0), BYTES - 1, BYTES + 1, 2 * BYTES }) {
		SCOPED_TRACE("get_data answers " + std::to_string(length) + " bytes");
		ObjectRef image = rgba_image(engine, 6, 2);
		const std::vector<uint8_t> before = Engine::image_bytes(image);
		Engine::image_fake_data_length(image, length);
		const int64_t buffers = Engine::packed_array_buffers();
		EXPECT_TRUE(answered_false(invoke(blend_args(image, full_row_span(0, 6)))));
		EXPECT_EQ(Engine::packed_array_buffers(), buffers);
		EXPECT_EQ(Engine::image_bytes(image), before);
		EXPECT_EQ(Engine::image_width(image), 6);
		EXPECT_EQ(Engine::image_format(image), FORMAT_RGBA8);

		// Dropping the faked length makes the same image valid again. The same raster must then
		// paint it as a fresh one would, which shows that the refusal left nothing behind in
		// either.
		Engine::image_fake_data_length(image, std::nullopt);
		EXPECT_TRUE(answered_true(invoke(blend_args(image, full_row_span(0, 6)))));
		EXPECT_EQ(Engine::image_bytes(image), loaded.fresh_result(GetParam(), 6, 2, full_row_span(0, 6)));
	}
}

#if DAUBWELL_TEST_ADDRESS_SPACE_LIMIT

// Run in a child process: calls on a canvas whose pixel copy does not fit in
// what is left of the address space, by a raster laid out for the canvas and
// by one whose new maps for it still fit. Exits with 0 when everything holds,
// else with the number of the first check that failed, named on standard error.
[[noreturn]] void blend_without_room_for_the_pixel_copy(LoadedRaster &p_loaded, CallPath p_path) {
	// Has to come before the large allocations: buffers freed later then leave the address space,
	// and the limits below, set from what is in use, are not undermined by memory kept for reuse.
	map_large_blocks_apart();
	ChildChecks checks;
	// The canvas's bytes take 16 MiB, as does their copy; its three maps 48 MiB.
	constexpr int32_t WIDTH = 2048, HEIGHT = 2048;
	constexpr int64_t CANVAS_BYTES = int64_t(WIDTH) * HEIGHT * 4;
	constexpr int64_t MAP_BYTES = int64_t(WIDTH) * HEIGHT * (sizeof(float) + sizeof(float) + sizeof(uint32_t));
	Engine &engine = p_loaded.engine;
	auto blend_on = [&](const ObjectRef &p_raster, const ObjectRef &p_image, std::vector<double> p_spans) {
		return p_loaded.invoke_on(p_raster, p_path, blend_args(p_image, std::move(p_spans)));
	};
	ObjectRef canvas = rgba_image(engine, WIDTH, HEIGHT);
	const std::vector<uint8_t> canvas_before = Engine::image_bytes(canvas);
	ObjectRef laid_out = engine.instantiate("DaubwellRaster");
	ObjectRef other_shape = engine.instantiate("DaubwellRaster");
	// Empty spans make the raster lay out its maps for this size without changing a pixel, so the
	// first limited call needs room for the copy alone.
	checks.expect(answered_true(blend_on(laid_out, canvas, {})), "the maps laid out for the canvas with room");
	checks.expect(answered_true(blend_on(other_shape, rgba_image(engine, 16, 8), full_row_span(3, 16))),
			"a call on a 16 x 8 image");
	{
		// Leaves 8 MiB, half of what the copy needs. The braces end the limit before the canvas is
		// compared, so the comparison itself does not run short of memory.
		const AddressSpaceLimit limit(address_space_in_use() + CANVAS_BYTES / 2);
		checks.expect(answered_false(blend_on(laid_out, canvas, full_row_span(0, WIDTH))),
				"the laid-out raster answers false, without a call error");
	}
	checks.expect(Engine::image_bytes(canvas) == canvas_before, "the canvas is as before");
	{
		// Measured anew, this leaves 48 + 8 = 56 MiB: the new maps fit, but the 16 MiB copy after
		// them would need 64. The failure thus falls after the raster has already changed its
		// layout.
		const AddressSpaceLimit limit(address_space_in_use() + MAP_BYTES + CANVAS_BYTES / 2);
		checks.expect(answered_false(blend_on(other_shape, canvas, full_row_span(0, WIDTH))),
				"with room for the new maps but not the copy, false, without a call error");
	}
	checks.expect(Engine::image_bytes(canvas) == canvas_before, "the canvas is as before once more");
	checks.expect(Engine::image_width(canvas) == WIDTH && Engine::image_height(canvas) == HEIGHT &&
					Engine::image_format(canvas) == FORMAT_RGBA8 && !Engine::image_has_mipmaps(canvas),
			"the canvas keeps its shape and format");
	// One report for each of the two refused calls. They are recorded in the child's engine, so
	// the fixture's check for an empty error list in the parent does not see them.
	const std::vector<std::string> &errors = engine.engine_errors();
	checks.expect(std::count(errors.begin(), errors.end(), "Parameter \"mem\" is null.") == 2,
			"the engine reported each buffer it could not make");

	// With the room back, both rasters paint the canvas as a fresh one does.
	ObjectRef control = rgba_image(engine, WIDTH, HEIGHT);
	checks.expect(answered_true(blend_on(engine.instantiate("DaubwellRaster"), control, full_row_span(0, WIDTH))),
			"a fresh raster paints the control canvas");
	checks.expect(answered_true(blend_on(laid_out, canvas, full_row_span(0, WIDTH))) &&
					Engine::image_bytes(canvas) == Engine::image_bytes(control),
			"the laid-out raster paints the canvas once there is room");
	// The previous check painted the canvas, so this one starts from a new image with the original
	// pattern; blending over the painted one would not match the control.
	canvas = rgba_image(engine, WIDTH, HEIGHT);
	checks.expect(answered_true(blend_on(other_shape, canvas, full_row_span(0, WIDTH))) &&
					Engine::image_bytes(canvas) == Engine::image_bytes(control),
			"so does the raster whose maps were laid out by the refused call");
	checks.pass();
}

#endif

// Write access to the image's own bytes would make their copy, and the
// engine ends itself when it cannot: the frame must find out before.
TEST_P(BlendCall, WithoutMemoryForThePixelCopyTheCallAnswersFalseAndLeavesTheImage) {
	// Where the limit helpers are not compiled in, a reason is always returned, so the test is
	// skipped here and does not pass with an empty body.
	if (const char *why = address_space_limit_unavailable()) {
		GTEST_SKIP() << why;
	}
#if DAUBWELL_TEST_ADDRESS_SPACE_LIMIT
	// The child inherits the loaded raster and has to exit with 0; any other code is the number of
	// the failed check, so 3 means the first limited call. The empty pattern accepts whatever was
	// written to standard error.
	EXPECT_EXIT(blend_without_room_for_the_pixel_copy(loaded, GetParam()), testing::ExitedWithCode(0), "");
#endif
}

INSTANTIATE_TEST_SUITE_P(Paths, BlendCall, testing::Values(CallPath::VARIANT, CallPath::POINTER),
		[](const testing::TestParamInfo<CallPath> &p_info) { return path_name(p_info.param); });

// Calls that the frame refuses: each breaks one rule and keeps every other.
struct Refusal {
	// Forms the first part of the test's name, so it must be unique in the table and alphanumeric.
	const char *label;
	// A function and not an image, because the table is built before any test has an engine; each
	// test makes the image in its own.
	std::function<ObjectRef(Engine &)> make_image;
	// How many doubles to pass. Seven is one whole record, so rows that break an image rule use 7.
	size_t span_values;
};

// The first five rows vary the image and keep a valid span; the last four keep a valid RGBA8 image
// and vary the span length. A new row should break one rule only, or it no longer shows which rule
// refused it.
const Refusal REFUSALS[] = {
	{ "RgbImage", [](Engine &p_engine) { return p_engine.new_image(4, 4, 4, false, {}); }, 7 },
	{ "L8Image", [](Engine &p_engine) { return p_engine.new_image(4, 4, 0, false, {}); }, 7 },
	{ "RgbaFloatImage", [](Engine &p_engine) { return p_engine.new_image(4, 4, 11, false, {}); }, 7 },
	{ "DefaultImage", [](Engine &p_engine) { return p_engine.instantiate("Image"); }, 7 },
	{ "RgbaWithMipmaps", [](Engine &p_engine) { return p_engine.new_image(4, 4, FORMAT_RGBA8, true, {}); }, 7 },
	{ "OneDouble", [](Engine &p_engine) { return rgba_image(p_engine, 4, 4); }, 1 },
	{ "SixDoubles", [](Engine &p_engine) { return rgba_image(p_engine, 4, 4); }, 6 },
	{ "EightDoubles", [](Engine &p_engine) { return rgba_image(p_engine, 4, 4); }, 8 },
	{ "ThirteenDoubles", [](Engine &p_engine) { return rgba_image(p_engine, 4, 4); }, 13 },
};

// The parameter is an index into REFUSALS together with the call path. This suite does not use
// LoadedFixture, so the test checks the load and the engine's error list itself.
class RefusedCall : public testing::TestWithParam<std::tuple<size_t, CallPath>> {};

TEST_P(RefusedCall, AnswersFalseChangingNothing) {
	const Refusal &refusal = REFUSALS[std::get<0>(GetParam())];
	const CallPath path = std::get<1>(GetParam());
	LoadedRaster loaded;
	ASSERT_TRUE(loaded.loaded);
	ObjectRef image = refusal.make_image(loaded.engine);
	ASSERT_FALSE(image.is_null());
	const std::vector<uint8_t> bytes = Engine::image_bytes(image);
	const int32_t format = Engine::image_format(image);
	const bool mipmaps = Engine::image_has_mipmaps(image);
	std::vector<double> spans = full_row_span(0, 4);
	// Cuts or pads the seven-value record: 6 drops its last value, 8 appends one 0.5 and 13
	// appends six.
	spans.resize(refusal.span_values, 0.5);
	const int64_t buffers = Engine::packed_array_buffers();

	EXPECT_TRUE(answered_false(loaded.invoke(path, blend_args(image, spans))));

	EXPECT_EQ(Engine::image_bytes(image), bytes);
	EXPECT_EQ(Engine::image_format(image), format);
	EXPECT_EQ(Engine::image_has_mipmaps(image), mipmaps);
	EXPECT_EQ(Engine::reference_count(image), 1);
	EXPECT_EQ(Engine::packed_array_buffers(), buffers);
	EXPECT_TRUE(loaded.engine.engine_errors().empty());

	// The raster goes on as if the refused call had never been made.
	ObjectRef target = rgba_image(loaded.engine, 7, 3);
	EXPECT_TRUE(answered_true(loaded.invoke(path, blend_args(target, full_row_span(2, 7)))));
	EXPECT_EQ(Engine::image_bytes(target), loaded.fresh_result(path, 7, 3, full_row_span(2, 7)));
}

// Range excludes its end, so the nine rows and two paths give 18 tests, with names such as
// RgbImageVariant. Rows added to the table are picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Frame, RefusedCall,
		testing::Combine(
				testing::Range(size_t(0), std::size(REFUSALS)), testing::Values(CallPath::VARIANT, CallPath::POINTER)),
		[](const testing::TestParamInfo<std::tuple<size_t, CallPath>> &p_info) {
			return std::string(REFUSALS[std::get<0>(p_info.param)].label) + path_name(std::get<1>(p_info.param));
		});

class VariantCall : public LoadedFixture {};

// Each entry is an object or null, so it passes as the image argument's type and the method itself
// has to answer false. The spans are empty, which a valid image would be accepted with, so the
// refusal can come only from the object.
TEST_F(VariantCall, NonImageObjectsReachTheMethodAsNoImage) {
	std::vector<ObjectRef> objects = { ObjectRef(), engine.instantiate("Resource"), engine.instantiate("RefCounted"),
		engine.instantiate("Object"), engine.instantiate("DaubwellRaster") };
	for (const ObjectRef &object : objects) {
		SCOPED_TRACE("image holds " + (object.is_null() ? std::string("no object") : Engine::class_of(object)));
		const int32_t references = Engine::reference_count(object);
		EXPECT_TRUE(answered_false(engine.call(loaded.raster, "blend_spans", blend_args(object, {}))));
		EXPECT_EQ(Engine::reference_count(object), references);
	}
}

// A script's integer literal for the opacity is taken at its exact value.
TEST_F(VariantCall, AnIntegerOpacityActsAsTheEqualFloat) {
	auto opacity_result = [&](Value p_opacity) {
		ObjectRef image = rgba_image(engine, 6, 2);
		std::vector<Value> args = blend_args(image, full_row_span(0, 6));
		// Index 3 is the opacity in the order blend_args builds. The int64_t casts below choose
		// the integer alternative of Value, where 1.0 and 0.0 choose the floating-point one.
		args[3] = p_opacity;
		EXPECT_TRUE(answered_true(engine.call(loaded.raster, "blend_spans", args)));
		return Engine::image_bytes(image);
	};
	EXPECT_EQ(opacity_result(int64_t(1)), opacity_result(1.0));
	EXPECT_EQ(opacity_result(int64_t(0)), opacity_result(0.0));
}

TEST_F(VariantCall, ASeventhArgumentIsIgnored) {
	ObjectRef image = rgba_image(engine, 6, 3);
	std::vector<Value> args = blend_args(image, full_row_span(1, 6));
	args.push_back(std::string("ignored"));
	ASSERT_TRUE(answered_true(engine.call(loaded.raster, "blend_spans", args)));
	EXPECT_EQ(Engine::image_bytes(image), loaded.fresh_result(CallPath::VARIANT, 6, 3, full_row_span(1, 6)));
	// Without this, two results that both left the image unpainted would count as equal and the
	// test would pass; patterned_bytes gives the image's starting content.
	EXPECT_NE(Engine::image_bytes(image), patterned_bytes(6 * 3 * 4));
}

class PointerCall : public LoadedFixture {};

// A bool holds 0 or 1, so the integers 2 and 0x80 stand for bytes that a plain true does not
// produce. 0x80 has just its top bit set, which a test of the lowest bit would miss.
TEST_F(PointerCall, AnyNonZeroEraseByteErases) {
	auto erase_result = [&](Value p_erase) {
		ObjectRef image = rgba_image(engine, 6, 2);
		std::vector<Value> args = blend_args(image, full_row_span(0, 6));
		args[5] = p_erase;
		EXPECT_TRUE(answered_true(engine.ptrcall(loaded.raster, "blend_spans", args)));
		return Engine::image_bytes(image);
	};
	const std::vector<uint8_t> erased = erase_result(true);
	// Shows first that erasing changes the outcome at all; otherwise the two equalities below
	// would prove nothing.
	EXPECT_NE(erased, erase_result(false));
	EXPECT_EQ(erase_result(int64_t(2)), erased);
	EXPECT_EQ(erase_result(int64_t(0x80)), erased);
}

} // namespace
