// Variant calls outside blend_spans's signature: too few arguments, or one
// of a type its parameter does not take. The stand-in binding layer checks
// nothing on the Variant path, as the real one in its release configuration,
// so the library's own guard is what refuses them. The same table run on a
// build without the guard shows every row reaching the fault: a missing
// argument stops the process in the stand-in, a mistyped one reaches the
// method through the engine's conversion.
#include <gtest/gtest.h>

#include "engine_test_support.hpp"

using namespace standin;
using namespace daubwell_test;

namespace {

constexpr int32_t NO_POSITION = -1;

struct OutOfContractCall {
	const char *label;
	size_t argument_count; // the first this many of the six arguments...
	int32_t position; // ...with this one replaced, or NO_POSITION
	Value replacement;
	GDExtensionVariantType declared; // the replaced argument's declared type
};

const OutOfContractCall OUT_OF_CONTRACT_CALLS[] = {
	{ "NoArguments", 0, NO_POSITION, {}, GDEXTENSION_VARIANT_TYPE_NIL },
	{ "OneArgument", 1, NO_POSITION, {}, GDEXTENSION_VARIANT_TYPE_NIL },
	{ "FiveArguments", 5, NO_POSITION, {}, GDEXTENSION_VARIANT_TYPE_NIL },
	{ "IntForImage", 6, 0, int64_t(5), GDEXTENSION_VARIANT_TYPE_OBJECT },
	{ "StringForImage", 6, 0, std::string("image"), GDEXTENSION_VARIANT_TYPE_OBJECT },
	{ "ByteArrayForSpans", 6, 1, std::vector<uint8_t>(7, 0), GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY },
	{ "StringForSpans", 6, 1, std::string("spans"), GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY },
	{ "NilForSpans", 6, 1, std::monostate(), GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY },
	{ "FloatForColor", 6, 2, 1.0, GDEXTENSION_VARIANT_TYPE_COLOR },
	{ "StringForOpacity", 6, 3, std::string("0.5"), GDEXTENSION_VARIANT_TYPE_FLOAT },
	{ "BoolForOpacity", 6, 3, true, GDEXTENSION_VARIANT_TYPE_FLOAT },
	{ "FloatForSeed", 6, 4, 42.0, GDEXTENSION_VARIANT_TYPE_INT },
	{ "IntForErase", 6, 5, int64_t(1), GDEXTENSION_VARIANT_TYPE_BOOL },
	{ "NilForErase", 6, 5, std::monostate(), GDEXTENSION_VARIANT_TYPE_BOOL },
};

// Test output names a row by its label, not by its bytes.
void PrintTo(const OutOfContractCall &p_call, std::ostream *r_stream) {
	*r_stream << p_call.label;
}

std::vector<Value> out_of_contract_arguments(const OutOfContractCall &p_call, const ObjectRef &p_image) {
	std::vector<Value> arguments = blend_args(p_image, full_row_span(0, 4));
	if (p_call.position != NO_POSITION) {
		arguments[size_t(p_call.position)] = p_call.replacement;
	}
	arguments.resize(p_call.argument_count);
	return arguments;
}

std::string call_label(const testing::TestParamInfo<OutOfContractCall> &p_info) {
	return p_info.param.label;
}

class LoadedLibrary {
public:
	explicit LoadedLibrary(const char *p_path) {
		loaded = engine.load_extension(p_path);
		engine.initialize_all_levels();
		raster = engine.instantiate("DaubwellRaster");
	}
	Engine engine;
	bool loaded = false;
	ObjectRef raster;
};

class GuardedLibrary : public testing::TestWithParam<OutOfContractCall> {
protected:
	void SetUp() override {
		ASSERT_TRUE(library.loaded) << library.engine.load_error();
		ASSERT_FALSE(library.raster.is_null());
	}
	void TearDown() override {
		const std::vector<std::string> &errors = library.engine.engine_errors();
		EXPECT_TRUE(errors.empty()) << errors.front();
	}
	LoadedLibrary library{ DAUBWELL_LIBRARY_PATH };
};

TEST_P(GuardedLibrary, RefusesTheCallBeforeTheMethod) {
	const OutOfContractCall &call = GetParam();
	Engine &engine = library.engine;
	ObjectRef image = rgba_image(engine, 4, 4);
	const std::vector<uint8_t> before = Engine::image_bytes(image);
	const int32_t references = Engine::reference_count(image);
	const int64_t buffers = Engine::packed_array_buffers();

	const CallResult result = engine.call(library.raster, "blend_spans", out_of_contract_arguments(call, image));

	if (call.position == NO_POSITION) {
		EXPECT_EQ(result.error.error, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS);
		EXPECT_EQ(result.error.expected, 6);
	} else {
		EXPECT_EQ(result.error.error, GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT);
		EXPECT_EQ(result.error.argument, call.position);
		EXPECT_EQ(result.error.expected, int32_t(call.declared));
	}
	EXPECT_TRUE(std::holds_alternative<std::monostate>(result.result)) << "no result: the method was not reached";
	EXPECT_EQ(Engine::packed_array_buffers(), buffers);
	EXPECT_EQ(Engine::image_bytes(image), before);
	EXPECT_EQ(Engine::reference_count(image), references);

	// The raster goes on as one that never saw the call.
	ObjectRef target = rgba_image(engine, 7, 3);
	ObjectRef fresh_target = rgba_image(engine, 7, 3);
	ObjectRef fresh = engine.instantiate("DaubwellRaster");
	EXPECT_TRUE(answered_true(engine.call(library.raster, "blend_spans", blend_args(target, full_row_span(2, 7)))));
	EXPECT_TRUE(answered_true(engine.call(fresh, "blend_spans", blend_args(fresh_target, full_row_span(2, 7)))));
	EXPECT_EQ(Engine::image_bytes(target), Engine::image_bytes(fresh_target));
}

INSTANTIATE_TEST_SUITE_P(OutOfContract, GuardedLibrary, testing::ValuesIn(OUT_OF_CONTRACT_CALLS), call_label);

// Without the guard, each row must reach the fault that the guard keeps
// from the method, or the table above could pass without proving anything.
class UnguardedLibraryDeathTest : public testing::TestWithParam<OutOfContractCall> {
protected:
	void SetUp() override {
		ASSERT_TRUE(library.loaded) << library.engine.load_error();
		ASSERT_FALSE(library.raster.is_null());
	}
	LoadedLibrary library{ DAUBWELL_UNGUARDED_LIBRARY_PATH };
};

TEST_P(UnguardedLibraryDeathTest, ReachesTheFault) {
	const OutOfContractCall &call = GetParam();
	Engine &engine = library.engine;
	ObjectRef image = rgba_image(engine, 4, 4);
	const std::vector<Value> arguments = out_of_contract_arguments(call, image);
	if (call.position == NO_POSITION) {
		// Only '.' and '*': the regular expressions of every platform's GoogleTest have them.
		EXPECT_DEATH(engine.call(library.raster, "blend_spans", arguments),
				"Variant call of DaubwellRaster::blend_spans with .* of its 6 arguments reads default value -.* of 0, "
				"which does not exist");
	} else {
		const CallResult result = engine.call(library.raster, "blend_spans", arguments);
		EXPECT_EQ(result.error.error, GDEXTENSION_CALL_OK);
		EXPECT_TRUE(std::holds_alternative<bool>(result.result)) << "a bool result: the method ran";
	}
}

INSTANTIATE_TEST_SUITE_P(
		OutOfContract, UnguardedLibraryDeathTest, testing::ValuesIn(OUT_OF_CONTRACT_CALLS), call_label);

} // namespace
