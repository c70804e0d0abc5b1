// Script fields that C libraries read differently: the parser gives them the
// same bits on every platform.
#include <call_script.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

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

} // namespace
