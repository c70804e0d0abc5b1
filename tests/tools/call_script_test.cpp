// Script fields that C libraries read differently: the parser gives them the
// same bits on every platform.
#include <call_script.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include <daubwell_tools/png_io.h>
#include <gtest/gtest.h>

namespace {

using daubwell::script::BlendCall;
using daubwell::script::ParsedScript;

ParsedScript parse(const std::string &p_text) {
	return daubwell::script::parse_call_script(p_text, { 4096, 4096, 4096 * 4096 }, "");
}

uint64_t bits_of(double p_value) {
	uint64_t bits;
	std::memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

uint32_t bits_of(float p_value) {
	uint32_t bits;
	std::memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

struct NanField {
	const char *field;
	uint64_t double_bits;
	uint32_t float_bits;
};

// glibc's readings: a quiet NaN of the field's sign, the characters in the
// parentheses read as an unsigned number with base 0 in its low bits, and 0
// there when they are no number. MinGW's strtod read "nan(123)" as
// 0x7ff0000000000123, a signalling NaN.
const NanField NAN_FIELDS[] = {
	{ "nan", 0x7ff8000000000000, 0x7fc00000 },
	{ "-nan", 0xfff8000000000000, 0xffc00000 },
	{ "+NaN", 0x7ff8000000000000, 0x7fc00000 },
	{ "nan()", 0x7ff8000000000000, 0x7fc00000 },
	{ "nan(123)", 0x7ff800000000007b, 0x7fc0007b },
	{ "-NAN(0x10)", 0xfff8000000000010, 0xffc00010 },
	{ "nan(0777)", 0x7ff80000000001ff, 0x7fc001ff },
	{ "nan(abc)", 0x7ff8000000000000, 0x7fc00000 },
	{ "nan(1_2)", 0x7ff8000000000000, 0x7fc00000 },
	// The quiet bit and above are not the payload's.
	{ "nan(0x8000000000000)", 0x7ff8000000000000, 0x7fc00000 },
	{ "nan(0xffffffffffffffff)", 0x7fffffffffffffff, 0x7fffffff },
	{ "nan(99999999999999999999999)", 0x7fffffffffffffff, 0x7fffffff },
};

TEST(CallScript, NanFieldsHaveGlibcsBitsEverywhere) {
	for (const NanField &nan : NAN_FIELDS) {
		SCOPED_TRACE(nan.field);
		const std::string field = nan.field;
		const ParsedScript parsed = parse("canvas 2 2\nblend " + field + " 0 0 1 1 7 0\nvalues " + field + "\nend\n");
		ASSERT_FALSE(parsed.error) << parsed.error->message;
		const BlendCall &call = std::get<BlendCall>(parsed.steps.at(1));
		EXPECT_EQ(bits_of(call.color[0]), nan.float_bits);
		ASSERT_EQ(call.spans.size(), 1u);
		EXPECT_EQ(bits_of(call.spans[0]), nan.double_bits);
	}
}

TEST(CallScript, MalformedNanFieldsAreNoNumbers) {
	for (const char *field : { "nan(", "nan)", "nan(-1)", "nan( 1)", "nan(1)x", "nanx", "--nan", "nan(()" }) {
		SCOPED_TRACE(field);
		const ParsedScript parsed = parse(std::string("canvas 2 2\nblend 1 0 0 1 1 7 0\nvalues ") + field + "\nend\n");
		ASSERT_TRUE(parsed.error);
		EXPECT_NE(parsed.error->message.find("is not a number"), std::string::npos) << parsed.error->message;
	}
}

// Hex floats, infinities, subnormals and decimal rounding, which every C
// library here reads alike, to the bit.
TEST(CallScript, NumbersReadToTheBit) {
	const ParsedScript parsed = parse("canvas 2 2\nblend 1 0 0 1 1 7 0\nvalues 0x1.8p1 -inf INFINITY 0x1p-1074 "
									  "4.9406564584124654e-324 2.4703282292062328e-324 1e400 -0x1.fffffffffffffp1023 "
									  "0.1 2.2250738585072011e-308\nend\n");
	ASSERT_FALSE(parsed.error) << parsed.error->message;
	const std::vector<uint64_t> expected = { 0x4008000000000000, 0xfff0000000000000, 0x7ff0000000000000, 1, 1, 1,
		0x7ff0000000000000, 0xffefffffffffffff, 0x3fb999999999999a, 0x000fffffffffffff };
	const BlendCall &call = std::get<BlendCall>(parsed.steps.at(1));
	ASSERT_EQ(call.spans.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i) {
		EXPECT_EQ(bits_of(call.spans[i]), expected[i]) << i;
	}
}

// Each of a script's limits counted over the whole script, at its line, before the work that would pass it: a
// stamped stroke's dabs from its length, a path stroke's pieces a point at a time. The limits here are small, so
// that a few commands reach them.
struct LimitCase {
	const char *name;
	daubwell::script::ScriptLimits limits;
	const char *script;
	int64_t line; // 0: accepted
	const char *reason_part;
};

const LimitCase LIMIT_CASES[] = {
	{ "dabs up to the limit", { 100, 3, 100, 100, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\ndab 1 1 1 1 0\nend\nblend 1 0 0 1 1 0 0\ndab 2 2 1 1 0\ndab 3 3 1 1 0\n"
			"end\n",
			0, nullptr },
	{ "dabs beyond it in a later call", { 100, 3, 100, 100, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\ndab 1 1 1 1 0\ndab 2 2 1 1 0\nend\nblend 1 0 0 1 1 0 0\ndab 2 2 1 1 0\n"
			"dab 3 3 1 1 0\nend\n",
			8, "more than 3 dabs, path points and pieces" },
	{ "a stamped stroke by its length", { 100, 10, 100, 100, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 1 0 0 9 0\nend\n", 3, "more than 10 dabs" },
	{ "a stamped stroke far off the canvas", { 100, 1000, 100, 100, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 0.001 1e6 0 1e6 100\nend\n", 3, "more than 1000" },
	{ "a path stroke's pieces, a point at a time", { 100, 2050, 100, 100, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\nscaled_stroke 1 1 0 10 10 0 50 10 1000 50 50 0\nend\n", 3,
			"more than 2050" },
	{ "a stamped pen stroke's segment by its length", { 100, 100, 100, 100, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\nstamped_pen_stroke 1 1 0 0.1 0 0 1 1000 0 1\nend\n", 3,
			"more than 100" },
	{ "squares each dab reaches", { 100, 100, 8, 1000, 100 },
			"canvas 256 256\nblend 1 0 0 1 1 0 0\ndab 64 64 10 10 0\ndab 64 64 10 10 0\ndab 64 64 10 10 0\nend\n", 5,
			"more than 8 squares of 64 x 64 pixels" },
	{ "squares left off the canvas", { 100, 100, 8, 1000, 100 },
			"canvas 256 256\nblend 1 0 0 1 1 0 0\ndab -500 64 10 10 0\ndab -500 64 10 10 0\ndab -500 64 10 10 0\nend\n",
			0, nullptr },
	{ "span records of a footprint once made", { 100, 100, 100, 30, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\ndab 32 32 20 20 0\nend\n", 4, "more than 30 span records" },
	{ "calls", { 2, 100, 100, 100, 100 },
			"canvas 4 4\nblend 1 0 0 1 1 0 0\nend\nblend 1 0 0 1 1 0 0\nend\ncanvas 2 2\n"
			"blend 1 0 0 1 1 0 0\nend\n",
			7, "more than 2 calls" },
	{ "raw span records", { 100, 100, 100, 2, 100 },
			"canvas 64 64\nblend 1 0 0 1 1 0 0\nspan 0 0 1 0 0 0 0\nvalues 1 0 1 0 0 0 0\nvalues 0\nend\n", 5,
			"more than 2 span records" },
};

TEST(CallScript, ScriptsAreRefusedAtTheirLimits) {
	for (const LimitCase &limit : LIMIT_CASES) {
		SCOPED_TRACE(limit.name);
		const ParsedScript parsed =
				daubwell::script::parse_call_script(limit.script, { 4096, 4096, 4096 * 4096 }, "", limit.limits);
		if (limit.line == 0) {
			EXPECT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
			continue;
		}
		ASSERT_TRUE(parsed.error);
		EXPECT_EQ(parsed.error->line, limit.line) << parsed.error->message;
		EXPECT_NE(parsed.error->message.find(limit.reason_part), std::string::npos) << parsed.error->message;
	}
}

// A line's fields cost many times its bytes: a line of more than MAX_LINE_FIELDS is refused, one of that many is not.
TEST(CallScript, LinesOfTooManyFieldsAreRefused) {
	std::string values = "values";
	for (size_t i = 1; i < daubwell::script::MAX_LINE_FIELDS; ++i) {
		values += " 0";
	}
	const ParsedScript longest = parse("canvas 2 2\nblend 1 0 0 1 1 7 0\n" + values + "\nend\n");
	ASSERT_FALSE(longest.error) << longest.error->message;
	EXPECT_EQ(std::get<BlendCall>(longest.steps.at(1)).spans.size(), daubwell::script::MAX_LINE_FIELDS - 1);
	const ParsedScript longer = parse("canvas 2 2\nblend 1 0 0 1 1 7 0\n" + values + " 0\nend\n");
	ASSERT_TRUE(longer.error);
	EXPECT_EQ(longer.error->line, 3);
	EXPECT_EQ(longer.error->message, "the line has more than 1048576 fields; give its values in several commands");
}

#ifdef DAUBWELL_TEST_PNG
// Pictures count by their pixels while they are held; one replaced before any call is not held, and its pixels
// are not counted.
TEST(CallScript, LoadedPicturesCountWhileHeld) {
	const std::string path = ::testing::TempDir() + "daubwell-picture-4x4.png";
	std::string error;
	daubwell_tools::RgbaImage picture{ 4, 4, std::vector<uint8_t>(64, 7) };
	ASSERT_TRUE(daubwell_tools::write_png_file(path, picture, error)) << error;
	daubwell::script::ScriptLimits limits;
	limits.max_picture_pixels = 40;
	const std::string load = "load " + path + "\n";
	const std::string call = "blend 1 0 0 1 1 0 0\nend\n";
	const auto parse_with_limits = [&](const std::string &p_text) {
		return daubwell::script::parse_call_script(p_text, { 4096, 4096, 4096 * 4096 }, "", limits);
	};
	const ParsedScript replaced = parse_with_limits(load + load + load + load + call + load + call);
	ASSERT_FALSE(replaced.error) << replaced.error->message;
	EXPECT_EQ(replaced.steps.size(), 4u) << "the canvases replaced before any call are held";
	const ParsedScript held = parse_with_limits(load + call + load + call + load + call);
	ASSERT_TRUE(held.error);
	EXPECT_EQ(held.error->line, 7);
	EXPECT_NE(held.error->message.find("too many pixels: 4 x 4, more than 8 (what is left of the 40 pixels"),
			std::string::npos)
			<< held.error->message;
	std::remove(path.c_str());
}
#endif

} // namespace
